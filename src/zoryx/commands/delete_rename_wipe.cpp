// Delete, ReName and Wipe of the marked files (or the one under the bar), one file at
// a time with a confirmation for each.
//
// The wipe overwrites the file where it lies, every byte of it whatever its size, and
// flushes the spaces to the disk before the file is deleted. A termination request stops
// it at its next block: the file stays, partly overwritten. A symbolic link is not
// wiped: the spaces would land on the file it points to, which may lie anywhere.

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/data_dialog.h"
#include "zoryx/commands/overwrite.h"
#include "zoryx/commands/program_state.h"
#include "zoryx/screen/screen.h"

namespace {

// Overwrites the whole file with the spaces in `spaces`, then closes and deletes
// it. Returns the first failure: a file that cannot be opened for writing (read-only)
// is left as it is; after a failed write the file is closed and deleted all the same.
int WipeFile(const PathText& fullName, const TransferBuffer& spaces) {
  int handle = -1;
  int code = dos::OpenInPlace(fullName, handle);
  if (code != dos::Success) return code;
  console::WriteLn();
  console::WriteLn("Please wait... ");
  code = OverwriteInPlace(handle, spaces, true);
  int closed = dos::Close(handle);
  // Stopped part-way: the file stays, partly overwritten; it is not deleted as if wiped.
  if (host::TerminationRequested()) host::EndForTermination();
  // A close that failed may not have written the last spaces (an image writes at
  // Close): the file is kept and the failure told.
  if (code == dos::Success) code = closed;
  if (closed == dos::Success) {
    int deleted = dos::Delete(fullName);
    // A file that was overwritten but is still there must not pass for wiped.
    if (code == dos::Success) code = deleted;
  }
  return code;
}

}  // namespace

void DeleteRenameWipeCommand(FileOperation operation, const PathText& pathSpec, Selection& selection,
                             TransferBuffer& buffer, const NameText& name) {
  const std::string_view title = operation == FileOperation::Delete   ? "File Delete Service "
                                 : operation == FileOperation::Rename ? "File Rename Service "
                                                                      : "File Wipe Service ";
  CommandFrame frame(title);
  SelectOnly(selection, name);
  PathText directory = dos::DirectoryPart(pathSpec);
  std::string_view label;
  if (operation == FileOperation::Delete) {
    label = "File to Delete = ";
  } else if (operation == FileOperation::Rename) {
    label = "File to Rename = ";
  } else {
    label = "File to Wipe = ";
    std::memset(buffer.Bytes, ' ', TransferBufferCapacity);
  }

  ForEachMarkedFile(selection, directory, label, [&](const PathText& fullName, const NameText&) {
    ActivateDialogWindow();
    console::ClrScr();
    console::WriteLn();
    console::WriteLn(std::string(label) + fullName);
    console::WriteLn();
    PathText newName;
    if (operation == FileOperation::Rename) {
      console::Write("Enter new name = ");
      newName = console::ReadLine();
      console::WriteLn();
    }
    char answer = AskProceed();
    if (answer != 'Y') return answer != key::Esc;

    int code = dos::Success;
    if (operation == FileOperation::Delete) {
      code = dos::Delete(fullName);
    } else if (operation == FileOperation::Rename) {
      PathText target;
      if (!dos::JoinPath(directory, dos::UpperCaseText(newName), target)) return ShowFileProblem(PathTooLongMessage);
      code = dos::Rename(fullName, target);
    } else {
      code = WipeFile(fullName, buffer);
    }
    return code == dos::Success || ShowFileProblem(DosErrorMessage(code));
  });
}
