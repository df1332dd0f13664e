// The command line and the listed paths and patterns of the main loop.
#include <string>

#include "platform/dos.h"
#include "zoryx/browser/startup.h"
#include "zoryx/browser/state.h"
#include "zoryx/commands/help_location.h"
#include "zoryx/screen/screen.h"

void ApplyParameter(std::string_view parameter) {
  std::string p = dos::UpperCaseText(parameter.substr(0, ParameterLength));
  if (p.empty()) return;
  std::string rest = p.substr(1);
  switch (p[0]) {
    case '1':
      if (!rest.empty() && rest[0] == 'M' && ColourAdapter) MonochromeMode = true;
      break;
    case '2':
      if (rest.empty() || rest.back() != '\\') rest += '\\';
      static_cast<void>(HelpDirectory.AssignWhole(rest));  // at most 100 characters: it fits
      break;
    case '3':
      static_cast<void>(CurrentPathSpec.AssignWhole(rest));  // at most 99 characters: it fits
      break;
    default: break;
  }
}

void CompletePathSpec() {
  const bool slash = !CurrentPathSpec.Empty() && CurrentPathSpec[CurrentPathSpec.Length() - 1] == '\\';
  if (CurrentPathSpec.AppendWhole(slash ? "*.*" : "\\*.*")) return;
  // Only a current directory this deep gets here (a parameter is shorter): the root of
  // its drive is listed, never a directory cut short.
  PathText root = "C:\\*.*";
  root[0] = CurrentPathSpec[0];
  CurrentPathSpec = root;
}

namespace {

// A listed path relative to a drive's current directory (C:SUB\*.*, SUB\*.*, from the
// command line) written from the root of its drive, so that its parent can be found by
// dropping its last directory. Any other path is returned as it is. Longer than a path
// may be: only its parent has to fit.
std::string FromTheRoot(const PathText& pathSpec) {
  std::string text(pathSpec.View());
  bool drive = text.size() >= 2 && text[1] == ':';
  std::size_t rest = drive ? 2 : 0;
  if (rest >= text.size() || text[rest] == '\\') return text;
  int number = drive ? text[0] - 'A' + 1 : 0;
  std::string current;
  if (number < 0 || number > 26 || dos::GetCurrentDirectory(number, current) != dos::Success) return text;
  char letter = drive ? text[0] : static_cast<char>('A' + dos::DefaultDrive());
  std::string root = std::string(1, letter) + ":\\" + current;
  if (!current.empty()) root += '\\';
  return root + text.substr(rest);
}

}  // namespace

bool EnterOpenedDirectory(const NameText& directory) {
  PathText opened;
  const bool fits = directory == "<PARENT>"
                        ? dos::ParentDirectorySpec(FromTheRoot(CurrentPathSpec), opened)
                        : opened.AssignWhole(dos::DirectoryPart(CurrentPathSpec) + directory + "\\*.*");
  if (fits) CurrentPathSpec = opened;
  return fits;
}
