// The Path command: a new drive, directory and file pattern for the browser to list.
#include <string>

#include "platform/console.h"
#include "platform/keys.h"
#include "zoryx/commands/commands.h"
#include "zoryx/screen/screen.h"

namespace {

constexpr std::string_view Title = "Change Drive/Path/FileSpec Service ";

void ShowDrivePrompt() {
  ActivateDialogWindow();
  console::ClrScr();
  console::WriteLn();
  console::WriteLn();
  console::Write("Enter new drive ('A'...'Z')   = ");
}

// Reads keys until a letter or Enter; an extended key is one press and never a letter.
// After the no-file notice, Esc asks whether to end the program: on a drive where
// nothing can be found, the notice and this prompt would otherwise follow each other
// for ever.
char ReadDriveKey(PathStart start) {
  for (;;) {
    char key = ReadAnswerKey();
    if ((key >= 'A' && key <= 'Z') || key == key::Enter) return key;
    if (key == key::Esc && start == PathStart::NoFileNotice) {
      // The question appears over the browser's screen, as after Q; slot 1 keeps that
      // screen for the end of the command.
      RestoreScreen(ScreenSlot::Command);
      ConfirmExit();
      ShowCommandTitle(Title);
      console::ClrScr();
      ShowDrivePrompt();
    }
  }
}

}  // namespace

void PathCommand(PathStart start, const PathText& currentDirectory, PathText& pathSpec) {
  CommandFrame frame(Title);
  ShowDrivePrompt();
  char drive = ReadDriveKey(start);
  if (drive == key::Enter) {
    pathSpec = currentDirectory;
    if (pathSpec.Empty() || pathSpec[pathSpec.Length() - 1] != '\\') pathSpec.AppendCut("\\");
    pathSpec.AppendCut("*.*");
  } else {
    console::Write(drive);
    console::WriteLn();
    console::WriteLn();
    console::Write("Enter new path (def. is '\\')  = ");
    int column = console::WhereX();
    int row = console::WhereY();
    PathText path = console::ReadLine();
    if (path.Empty()) {
      path = "\\";
      console::GotoXY(column, row);
      console::Write(path);
      console::WriteLn();
    }
    if (path[path.Length() - 1] != '\\') path.AppendCut("\\");
    if (path[0] != '\\') path = PathText::Cut("\\" + path);
    console::WriteLn();
    console::Write("Enter filespec (def. is '*.*')= ");
    column = console::WhereX();
    row = console::WhereY();
    PathText pattern = console::ReadLine();
    if (pattern.Empty()) {
      pattern = "*.*";
      console::GotoXY(column, row);
      console::Write(pattern);
      console::Delay(100);
    }
    pathSpec = PathText::Cut(std::string(1, drive) + ":" + path + pattern);
  }
  pathSpec = dos::UpperCaseText(pathSpec);
}
