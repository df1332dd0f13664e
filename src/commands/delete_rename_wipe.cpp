// Delete, ReName and Wipe of the marked files (or the one under the bar), one file at
// a time with a confirmation for each.
//
// The wipe overwrites the file where it lies: truncating it and writing it again
// would put the spaces in fresh blocks and leave the old content on the disk. The
// spaces are flushed to the disk before the file is deleted.

#include <cstring>
#include <string>

#include "browser/state.h"
#include "commands/commands.h"
#include "commands/data_dialog.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace {

constexpr int WriteFault = 101;

// Overwrites the whole file with the spaces of TransferBuffer in blocks of
// TransferBufferSize, flushes it, closes and deletes it. Returns the first failure:
// a file that cannot be opened for writing (read-only) is left as it is; after a
// failed write the file is closed and deleted all the same.
int WipeFile(const PathText& fullName) {
  int handle = -1;
  int code = dos::Open(fullName, dos::ReadWriteAccess, handle);
  if (code != 0) return code;
  std::int32_t remaining = 0;
  code = dos::Seek(handle, 0, 2, remaining);
  std::int32_t start = 0;
  if (code == 0) code = dos::Seek(handle, 0, 0, start);
  if (code != 0) {
    dos::Close(handle);
    return code;
  }
  console::WriteLn();
  console::WriteLn("Please wait... ");
  while (code == 0 && remaining > 0) {
    auto count = static_cast<std::uint16_t>(TransferBufferSize < remaining ? TransferBufferSize : remaining);
    std::uint16_t written = 0;
    code = dos::Write(handle, TransferBuffer, count, written);
    if (code == 0 && written != count) code = WriteFault;
    remaining -= TransferBufferSize;
  }
  if (code == 0) code = dos::Commit(handle);
  int closed = dos::Close(handle);
  if (closed == 0) {
    int deleted = dos::Delete(fullName);
    // A file that was overwritten but is still there must not pass for wiped.
    if (code == 0) code = deleted;
  }
  return code;
}

}  // namespace

void DeleteRenameWipeCommand(char letter, const NameText& name) {
  SaveScreen(1);
  SelectOnly(name);
  PathText directory = DirectoryPart(CurrentPathSpec);
  std::string label;
  if (letter == 'D') {
    ShowCommandTitle("File Delete Service ");
    label = "File to Delete ";
  } else if (letter == 'N') {
    ShowCommandTitle("File Rename Service ");
    label = "File to Rename ";
  } else {
    ShowCommandTitle("File Wipe Service ");
    label = "File to Wipe ";
    std::memset(TransferBuffer, ' ', TransferBufferSize);
  }
  console::Window(3, 8, 78, 21);
  console::ClrScr();

  for (int i = 1; i <= SelectedCount; ++i) {
    PathText fullName = directory + SelectionList[i].Name;
    console::Window(20, 10, 78, 21);
    console::ClrScr();
    console::WriteLn();
    console::WriteLn(label + "= " + fullName);
    console::WriteLn();
    PathText newName;
    if (letter == 'N') {
      console::Write("Enter new name = ");
      newName = console::ReadLine();
      console::WriteLn();
    }
    char answer = AskProceed();
    if (answer == EscKey) break;
    if (answer == 'N') continue;

    int code = 0;
    if (letter == 'D') {
      code = dos::Delete(fullName);
    } else if (letter == 'N') {
      code = dos::Rename(fullName, directory + UpperCaseText(newName));
    } else {
      code = WipeFile(fullName);
    }
    if (code != 0) {
      console::WriteLn();
      if (ShowAndWait(DosErrorMessage(code)) == EscKey) break;
    }
  }

  RestoreScreen(1);
  console::Window(3, 8, 78, 21);
}
