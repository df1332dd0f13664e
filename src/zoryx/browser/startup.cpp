#include "zoryx/browser/startup.h"

#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/printer.h"
#include "zoryx/browser/browse.h"
#include "zoryx/browser/display.h"
#include "zoryx/browser/state.h"
#include "zoryx/screen/notice.h"
#include "zoryx/screen/screen.h"

void RunZoryx(int argc, char** argv) {
  ChooseVideoBuffer();
  // A printer that cannot be opened fails at each print, where the user is told.
  static_cast<void>(printer::Open());
  MonochromeMode = !ColourAdapter;
  HelpDirectory.Clear();
  // The default drive always has a current directory; should it fail, its root.
  std::string directory;
  if (dos::GetCurrentDirectory(0, directory) != dos::Success) directory.clear();
  PathText root = "C:\\";
  root[0] = static_cast<char>('A' + dos::DefaultDrive());
  // One too deep for a path is not listed cut short: its root is, as on a failure.
  if (!CurrentPathSpec.AssignWhole(root + directory)) CurrentPathSpec = root;
  for (int i = 1; i < argc; ++i) ApplyParameter(argv[i]);
  dos::SetBreakCheck(false);
  SetCursorShape(CursorShape::Hidden);
  ShowNotice();
  Settings = SettingsRecord();
  CompletePathSpec();
  // Any key goes on, but one that types nothing at all (Ctrl-Break).
  while (console::ReadKey().Code() == 0) {}
  for (;;) {
    std::optional<NameText> opened = Browse();
    if (opened && !EnterOpenedDirectory(*opened)) TellInList(" " + std::string(PathTooLongMessage));
  }
}
