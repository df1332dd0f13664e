// Copy: the marked files (or the one under the bar) to a directory the user names by
// drive and path, or, in the listed directory itself, to a new name. The copy keeps
// the source's date and time and replaces an existing target without asking.

#include <string>

#include "commands/program_state.h"
#include "commands/commands.h"
#include "commands/copy_target.h"
#include "commands/data_dialog.h"
#include "commands/overwrite.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace {

constexpr int NoHandle = -1;

PathText SourceDirectory;
PathText TargetDirectory;
bool SameDirectory = false;

// Reads the target drive letter; 0 after Esc.
char AskTargetDrive() {
  console::Write("Enter target drive = ");
  for (;;) {
    char key = ReadQuestionKey();
    if (key == EscKey) return 0;
    if (key >= 'A' && key <= 'Z') {
      console::Write(key);
      console::WriteLn();
      return key;
    }
  }
}

void AskTargetPath(char drive) {
  console::Write("Enter target path  = ");
  int column = console::WhereX();
  int row = console::WhereY();
  PathText typed = console::ReadLine();
  PathText path = UpperCaseText(NormaliseTargetPath(typed));
  console::GotoXY(column, row);
  console::Write(path);
  console::WriteLn();
  TargetDirectory = std::string(1, drive) + ":" + path;
}

// Closes both files, removes the unfinished {TEMP} when there is one, shows the failure
// and waits. False after Esc.
bool ReportFailure(int code, int& source, int& target, const PathText& unfinished = PathText()) {
  if (source != NoHandle) dos::Close(source);
  if (target != NoHandle) dos::Close(target);
  source = target = NoHandle;
  if (!unfinished.Empty()) dos::Delete(unfinished);
  console::WriteLn();
  return ShowAndWait(DosErrorMessage(code)) != EscKey;
}

bool RefuseOntoItself() {
  console::WriteLn();
  return ShowAndWait("Cannot copy file onto itself.") != EscKey;
}

// An existing target that the copy could replace (one DOS lets us write).
bool TargetIsReplaceable(const PathText& targetName) {
  int handle = NoHandle;
  if (dos::Open(targetName, dos::ReadWriteAccess, handle) != 0) return false;
  dos::Close(handle);
  return true;
}

// One marked file. False when the user pressed Esc.
bool CopyEntry(const NameText& entryName) {
  console::Window(20, 12, 78, 21);
  console::ClrScr();
  PathText sourceName = SourceDirectory + entryName;
  console::WriteLn();
  console::WriteLn("File to copy = " + sourceName);
  console::WriteLn();
  char answer = AskProceed();
  if (answer != 'Y') return answer != EscKey;

  PathText targetName;
  if (SameDirectory) {
    console::WriteLn();
    console::Write("Enter target filename = ");
    PathText typed = UpperCaseText(console::ReadLine());
    if (typed.Empty() || typed.View() == UpperCaseText(entryName)) return RefuseOntoItself();
    targetName = SourceDirectory + typed;
  } else {
    targetName = TargetDirectory + entryName;
  }
  targetName = UpperCaseText(targetName);
  // Another way of writing the same directory (.., an alias, a link, a second drive
  // letter on the same host directory) must not truncate the source: compare the files.
  if (dos::SameFile(sourceName, targetName)) return RefuseOntoItself();

  // An existing target is replaced, so its size counts as free.
  std::int64_t sourceSize = FileSizeOf(sourceName);
  std::int64_t freeSpace = dos::DiskFreeBytes(DriveNumberOf(targetName));
  if (!(sourceSize < freeSpace + FileSizeOf(targetName))) {
    console::WriteLn();
    return ShowAndWait("Insufficient disk space") != EscKey;
  }
  // An existing target stays whole until its replacement is: when the copy fits beside
  // it, the data goes to {TEMP} of the target's directory, which takes the target's name
  // once complete and on the disk. Only a copy that fits nowhere but in the target's
  // own place is written over it.
  PathText besideTarget;
  std::string tempName = std::string(DirectoryPart(targetName).View()) + "{TEMP}";
  if (sourceSize < freeSpace && tempName.size() <= PathText::Capacity && TargetIsReplaceable(targetName)) {
    besideTarget = tempName;
  }

  int source = NoHandle;
  int target = NoHandle;
  int code = dos::Open(sourceName, dos::ReadWriteAccess, source);
  if (code != 0) {
    source = NoHandle;
    return ReportFailure(code, source, target);
  }
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  dos::GetFileDateTime(source, time, date);
  if (!besideTarget.Empty()) {
    // A {TEMP} already there may hold a locked file's only copy: never touch it. When
    // none can be made (a directory that takes no new entries), the target is written
    // over in place as before.
    if (dos::CreateNew(besideTarget, 0, target) != 0) {
      target = NoHandle;
      besideTarget.Clear();
    }
  }
  if (besideTarget.Empty()) {
    code = dos::Create(targetName, 0, target);
    if (code != 0) {
      target = NoHandle;
      return ReportFailure(code, source, target);
    }
  }
  console::WriteLn();
  console::WriteLn("Copying... Please wait... ");

  for (;;) {
    std::uint16_t bytesRead = 0;
    code = dos::Read(source, TransferBuffer, TransferBufferSize, bytesRead);
    if (code != 0) return ReportFailure(code, source, target, besideTarget);
    if (bytesRead == 0) break;
    // A short write (a disk that filled up after the check) leaves an incomplete
    // target: report it, and do not give it the source's stamp as if it were whole.
    code = WriteExactly(target, TransferBuffer, bytesRead);
    if (code != 0) return ReportFailure(code, source, target, besideTarget);
  }
  dos::SetFileDateTime(target, time, date);
  if (!besideTarget.Empty()) {
    code = dos::Commit(target);
    if (code != 0) return ReportFailure(code, source, target, besideTarget);
  }
  dos::Close(source);
  dos::Close(target);
  if (besideTarget.Empty()) return true;

  // The whole copy is on the disk: now the old target may go.
  source = target = NoHandle;
  code = dos::Delete(targetName);
  if (code == 0) code = dos::Rename(besideTarget, targetName);
  if (code != 0) return ReportFailure(code, source, target, besideTarget);
  return true;
}

}  // namespace

void CopyCommand(const NameText& name) {
  SaveScreen(1);
  ShowCommandTitle("File Copy Service ");
  console::Window(3, 8, 78, 21);
  console::ClrScr();
  SelectOnly(name);
  SourceDirectory = UpperCaseText(DirectoryPart(CurrentPathSpec));

  console::Window(20, 9, 78, 21);
  console::ClrScr();
  char drive = AskTargetDrive();
  if (drive != 0) {
    AskTargetPath(drive);
    SameDirectory = TargetDirectory.View() == SourceDirectory.View();
    for (int i = 1; i <= SelectedCount; ++i) {
      if (!CopyEntry(SelectionList[i].Name)) break;
    }
  }

  RestoreScreen(1);
  console::Window(3, 8, 78, 21);
}
