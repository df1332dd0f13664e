// The command line and the path specifications of the main loop.
#include <string>

#include "browser/startup.h"
#include "browser/state.h"
#include "screen/screen.h"

// The first character picks the setting and the rest, in upper case, is its value; unknown ones
// are ignored.
void ApplyParameter(std::string_view parameter) {
  std::string p = UpperCaseText(parameter.substr(0, 100));
  if (p.empty()) return;
  std::string rest = p.substr(1);
  switch (p[0]) {
    case '1':
      if (!rest.empty() && rest[0] == 'M' && ColourAdapter) MonochromeMode = true;
      break;
    case '2':
      // 2C:\HELP gives C:\HELP\, and a bare 2 gives \.
      if (rest.empty() || rest.back() != '\\') rest += '\\';
      HelpDirectory = rest;
      break;
    case '3':
      CurrentPathSpec = rest;
      break;
    default:
      break;
  }
}

void CompletePathSpec() {
  if (!CurrentPathSpec.Empty() && CurrentPathSpec[CurrentPathSpec.Length() - 1] == '\\')
    CurrentPathSpec += "*.*";
  else
    CurrentPathSpec += "\\*.*";
}

// With C:\WORK\*.* listed, opening SUB gives C:\WORK\SUB\*.*.
void EnterOpenedDirectory() {
  if (DirectoryToEnter == std::string_view("<PARENT>"))
    CurrentPathSpec = ParentDirectorySpec(CurrentPathSpec);
  else
    CurrentPathSpec = DirectoryPart(CurrentPathSpec) + DirectoryToEnter + "\\*.*";
}
