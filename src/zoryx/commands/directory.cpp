// ChDir, MkDir and RmDir: ask for a directory name, confirm, call DOS. ChDir also
// moves the browser to the directory it lands in.

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/data_dialog.h"
#include "zoryx/screen/screen.h"

namespace {

const char* TitleOf(DirectoryOperation operation) {
  switch (operation) {
    case DirectoryOperation::Remove: return "Remove Directory Service ";
    case DirectoryOperation::Make: return "Make Directory Service ";
    default: return "Change Directory Service ";
  }
}

// Changes the default drive when the name starts with one, then the directory when
// something follows the colon. When the directory cannot be changed, the default
// drive goes back to what it was: a failed ChDir changes nothing.
int ChangeTo(const std::string& name) {
  if (name.size() < 2 || name[1] != ':') return dos::ChangeDirectory(name);
  int drive = name[0] - 'A';
  if (drive < 0 || drive > 25) return dos::InvalidDrive;
  const int previous = dos::DefaultDrive();
  dos::SelectDisk(drive);
  if (dos::DefaultDrive() != drive) return dos::InvalidDrive;
  if (name.size() == 2) return dos::Success;
  int code = dos::ChangeDirectory(name.substr(2));
  if (code != dos::Success) dos::SelectDisk(previous);
  return code;
}

// After a ChDir: list the current directory of the default drive. A failed read
// leaves `pathSpec` as it was; so does a directory too deep for a listed path (cut
// short, it would be another directory's), and then the result is false.
bool FollowCurrentDirectory(PathText& pathSpec) {
  std::string path;
  if (dos::GetCurrentDirectory(0, path) != dos::Success) return true;
  std::string listed = std::string(1, static_cast<char>('A' + dos::DefaultDrive())) + ":\\" + path;
  if (listed.back() != '\\') listed += '\\';
  return pathSpec.AssignWhole(listed + "*.*");
}

}  // namespace

void DirectoryCommand(DirectoryOperation operation, const PathText& currentDirectory, PathText& pathSpec) {
  CommandFrame frame(TitleOf(operation));
  ActivateDialogWindow();
  console::ClrScr();

  console::WriteLn();
  console::WriteLn("Current directory is = " + currentDirectory);
  console::WriteLn();
  console::Write("Enter directory name = ");
  console::TypedLine name = console::ReadLine();

  bool confirmed = false;
  if (!name.Empty()) {
    console::WriteLn();
    // An extended key is read whole, so that its second half is never taken for a Y
    // or an N.
    confirmed = AskProceed() == 'Y';
  }

  if (confirmed) {
    // DOS takes at most 127 characters of a path.
    std::string upper = dos::UpperCaseText(name.View()).substr(0, 127);
    int code = dos::Success;
    switch (operation) {
      case DirectoryOperation::Remove: code = dos::RemoveDirectory(upper); break;
      case DirectoryOperation::Make: code = dos::MakeDirectory(upper); break;
      default:
        code = ChangeTo(upper == "<PARENT>" ? std::string("..") : upper);
        if (code == dos::Success && !FollowCurrentDirectory(pathSpec)) {
          console::WriteLn();
          console::WriteLn(PathTooLongMessage);
          WaitForKey();
        }
        break;
    }
    if (code != dos::Success) {
      console::WriteLn();
      console::WriteLn(DosErrorMessage(code).View());
      WaitForKey();
    }
  }
}
