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

// The listed path of the current directory: false when it does not fit (a current
// directory too deep for a path is read as empty).
bool CurrentDirectoryListing(const PathText& currentDirectory, PathText& listing) {
  if (currentDirectory.Empty()) return false;
  listing = currentDirectory;
  return listing.AppendWhole(listing[listing.Length() - 1] == '\\' ? "*.*" : "\\*.*");
}

// The letter, then the path and the pattern the user types: false when together they do
// not fit.
bool TypedListing(char drive, PathText& listing) {
  console::Write(drive);
  console::WriteLn();
  console::WriteLn();
  console::Write("Enter new path (def. is '\\')  = ");
  int column = console::WhereX();
  int row = console::WhereY();
  std::string path = console::ReadLine().Str();
  if (path.empty()) {
    path = "\\";
    console::GotoXY(column, row);
    console::Write(path);
    console::WriteLn();
  }
  if (path.back() != '\\') path += "\\";
  if (path.front() != '\\') path = "\\" + path;
  console::WriteLn();
  console::Write("Enter filespec (def. is '*.*')= ");
  column = console::WhereX();
  row = console::WhereY();
  console::TypedLine pattern = console::ReadLine();
  if (pattern.Empty()) {
    pattern = "*.*";
    console::GotoXY(column, row);
    console::Write(pattern);
    console::Delay(100);
  }
  return listing.AssignWhole(std::string(1, drive) + ":" + path + pattern);
}

}  // namespace

void PathCommand(PathStart start, const PathText& currentDirectory, PathText& pathSpec) {
  CommandFrame frame(Title);
  ShowDrivePrompt();
  char drive = ReadDriveKey(start);
  PathText listing;
  const bool fits =
      drive == key::Enter ? CurrentDirectoryListing(currentDirectory, listing) : TypedListing(drive, listing);
  // Cut short, it would be another directory's: the listed one stays.
  if (!fits) {
    console::WriteLn();
    console::WriteLn(PathTooLongMessage);
    WaitForKey();
    return;
  }
  pathSpec = dos::UpperCaseText(listing);
}
