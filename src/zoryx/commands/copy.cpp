// Copy: the marked files (or the one under the bar) to a directory the user names by
// drive and path, or, in the listed directory itself, to a new name. The copy keeps
// the source's date and time and replaces an existing target without asking.

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/copy_target.h"
#include "zoryx/commands/data_dialog.h"
#include "zoryx/commands/overwrite.h"
#include "zoryx/commands/program_state.h"
#include "zoryx/screen/screen.h"

namespace {

// Where one Copy command copies from and to.
struct CopyPlan {
  PathText sourceDirectory;
  PathText targetDirectory;
  bool sameDirectory = false;
};

// Reads the target drive letter; 0 after Esc.
char AskTargetDrive() {
  console::Write("Enter target drive = ");
  for (;;) {
    char key = ReadAnswerKey();
    if (key == key::Esc) return 0;
    if (key >= 'A' && key <= 'Z') {
      console::Write(key);
      console::WriteLn();
      return key;
    }
  }
}

PathText AskTargetPath(char drive) {
  console::Write("Enter target path  = ");
  int column = console::WhereX();
  int row = console::WhereY();
  const std::string path = dos::UpperCaseText(NormaliseTargetPath(console::ReadLine()));
  console::GotoXY(column, row);
  console::Write(path);
  console::WriteLn();
  PathText target;
  // A typed line and three characters more always fit.
  static_cast<void>(target.AssignWhole(std::string(1, drive) + ":" + path));
  return target;
}

bool RefuseOntoItself() { return ShowFileProblem("Cannot copy file onto itself."); }

constexpr std::string_view AnotherFilesAliasMessage = "ERROR: Target name is another file's alias";

// The host length of an existing target that the copy could replace (one DOS lets us
// write), or -1 when there is none such.
std::int64_t ReplaceableLength(const PathText& targetName) {
  int handle = NoHandle;
  if (dos::Open(targetName, dos::ReadWriteAccess, handle) != dos::Success) return -1;
  std::int64_t length = 0;
  if (dos::GetFileLength(handle, length) != dos::Success) length = -1;
  CloseUnwritten(handle);
  return length;
}

// One file's copy as it goes: its names, the sizes the space check saw, the handles and
// where the data is written. Each step below returns its Outcome.
struct CopyJob {
  PathText sourceName;
  PathText targetName;
  TargetNaming naming = TargetNaming::AsTyped;  // known once the target is named
  std::int64_t sourceSize = 0;
  std::int64_t freeSpace = -1;
  std::int64_t replaceable = -1;  // the length of an existing target the copy replaces
  int source = NoHandle;
  int target = NoHandle;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  bool stampKnown = false;  // the source's stamp was read
};
// Where a step of one file's copy leaves the command: the next step goes on, the walk
// goes to the next file (this one done or given up), or Esc ends the whole command.
enum class Outcome { GoOn, NextFile, EndCommand };

// The outcome of a step that ended the file with a message or question: false after Esc.
Outcome EndOfFile(bool goOn) { return goOn ? Outcome::NextFile : Outcome::EndCommand; }

// Closes both files after a failure and shows it; false after Esc. A new target keeps
// the blocks written so far; a replacement is given up, and the old target stays whole.
bool ReportFailure(int code, CopyJob& job) {
  CloseIfOpen(job.source);
  if (job.target != NoHandle && job.replaceable >= 0) {
    static_cast<void>(dos::Abandon(job.target));  // the failure above is what is told
    job.target = NoHandle;
  }
  CloseIfOpen(job.target);
  return ShowFileProblem(DosErrorMessage(code));
}

// Asked to end: what the copy made is given up (the old target, if any, stays whole),
// and the program ends.
[[noreturn]] void GiveUpAndEnd(CopyJob& job) {
  CloseIfOpen(job.source);
  // Ending anyway: a file that could not be given up is a drive's to clean.
  if (job.target != NoHandle) static_cast<void>(dos::Abandon(job.target));
  host::EndForTermination();
}

// The name: the source's whole name, shown, and the question whether to copy it.
// The file's line in the copy's own window, under the target's drive and path.
void ShowFileToCopy(const CopyPlan& plan, const NameText& entryName) {
  console::Window(20, 12, 78, 21);
  console::ClrScr();
  console::WriteLn();
  console::WriteLn("File to copy = " + plan.sourceDirectory + entryName);
  console::WriteLn();
}

// A file whose full name does not fit a path, refused there. False after Esc.
bool RefuseToCopy(const CopyPlan& plan, const NameText& entryName) {
  ShowFileToCopy(plan, entryName);
  return ShowAndWait(PathTooLongMessage) != key::Esc;
}

Outcome AskToCopy(const CopyPlan& plan, const PathText& fullName, const NameText& entryName, CopyJob& job) {
  job.sourceName = fullName;
  ShowFileToCopy(plan, entryName);
  char answer = AskProceed();
  if (answer != 'Y') return EndOfFile(answer != key::Esc);
  return Outcome::GoOn;
}

// The target: the source's name outside DOS decides which file the copy may replace.
Outcome NameTarget(const CopyPlan& plan, const NameText& entryName, CopyJob& job) {
  std::string sourceHostName;
  if (dos::GetHostName(job.sourceName, sourceHostName) != dos::Success) sourceHostName.clear();
  CopyTarget chosen;
  if (plan.sameDirectory) {
    console::WriteLn();
    console::Write("Enter target filename = ");
    PathText typed = dos::UpperCaseText(console::ReadLine());
    if (typed.Empty() || typed.View() == dos::UpperCaseText(entryName)) return EndOfFile(RefuseOntoItself());
    chosen = ChooseCopyTarget(plan.sourceDirectory, typed, sourceHostName, TargetNaming::AsTyped, job.targetName);
  } else {
    chosen = ChooseCopyTarget(plan.targetDirectory, entryName, sourceHostName, TargetNaming::UnderSourceName,
                              job.targetName);
  }
  if (chosen == CopyTarget::PathTooLong) return EndOfFile(ShowFileProblem(PathTooLongMessage));
  if (chosen == CopyTarget::AnotherFilesAlias) return EndOfFile(ShowFileProblem(AnotherFilesAliasMessage));
  // Another way of writing the same directory (.., an alias, a link, a second drive
  // letter on the same host directory) must not truncate the source: compare the files.
  if (dos::SameFile(job.sourceName, job.targetName)) return EndOfFile(RefuseOntoItself());
  // The usual copy, under the source's own DOS name, is a copy of the host file too.
  job.naming = plan.sameDirectory ? TargetNaming::AsTyped : TargetNaming::UnderSourceName;
  return Outcome::GoOn;
}

// The room: the space check comes first, whatever the source's state: the host's real
// sizes and free space (only the screen shows the DOS caps); a drive that does not
// exist has none. An existing target is replaced, so its size counts as free.
Outcome CheckRoom(CopyJob& job) {
  job.sourceSize = HostLengthOf(job.sourceName);
  if (dos::GetFreeSpace(dos::DriveNumberOf(job.targetName), job.freeSpace) != dos::Success) job.freeSpace = -1;
  job.replaceable = ReplaceableLength(job.targetName);
  // A new entry may need room of its own (a directory cluster on an image): a copy that
  // passes must not fail half-way for it.
  std::int64_t entryRoom = 0;
  const PathText model = job.naming == TargetNaming::UnderSourceName ? job.sourceName : PathText();
  if (job.replaceable < 0 && dos::NewEntryRoom(job.targetName, model, entryRoom) != dos::Success) entryRoom = 0;
  if (!(job.sourceSize + entryRoom < job.freeSpace + std::max<std::int64_t>(job.replaceable, 0))) {
    return EndOfFile(ShowFileProblem("Insufficient disk space"));
  }
  return Outcome::GoOn;
}

// The source opened and the file the bytes go to made. The copy has no name until it is
// whole (a drive that can, keeps it apart until Close); a target that is replaced stays
// as it was until then.
Outcome OpenBoth(CopyJob& job) {
  // Read only: a file the user may read but not write is copied all the same.
  int code = dos::Open(job.sourceName, dos::ReadAccess, job.source);
  if (code != dos::Success) {
    job.source = NoHandle;
    return EndOfFile(ReportFailure(code, job));
  }
  job.stampKnown = dos::GetFileDateTime(job.source, job.time, job.date) == dos::Success;
  if (job.replaceable >= 0) {
    code = dos::CreateReplacement(job.targetName, job.sourceSize, job.target);
  } else {
    // A new file under the source's DOS name takes its host name and permission bits.
    code = dos::FileExists;
    if (job.naming == TargetNaming::UnderSourceName) {
      code = dos::CreateNewCopyOf(job.targetName, job.source, job.target);
    }
    if (code == dos::FileExists) code = dos::Create(job.targetName, 0, job.target);
  }
  if (code != dos::Success) {
    job.target = NoHandle;
    return EndOfFile(ReportFailure(code, job));
  }
  return Outcome::GoOn;
}

// The bytes, block by block, until the source ends, a block fails or the program is
// asked to end; Success or the code of the failure. A hole in the source stays a hole
// where the target's drive keeps holes.
int CopyBytes(CopyJob& job, TransferBuffer& buffer) {
  while (!host::TerminationRequested()) {
    std::uint16_t count = TransferBufferCapacity;
    if (int code = dos::PassHole(job.source, job.target, count); code != dos::Success) return code;
    std::uint16_t bytesRead = 0;
    if (int code = dos::Read(job.source, buffer.Bytes, count, bytesRead); code != dos::Success) return code;
    if (bytesRead == 0) return dos::Success;
    // A short write (a disk that filled up after the check) leaves an incomplete
    // target: report it, and do not give it the source's stamp as if it were whole.
    if (int code = WriteExactly(job.target, buffer.Bytes, bytesRead); code != dos::Success) return code;
  }
  return dos::Success;
}

// The source's stamp on the whole copy, both closed: the copy takes its name, or the
// place of the target it replaces.
bool FinishCopy(CopyJob& job) {
  // The copy is whole without its stamp: a stamp that cannot be set leaves the target's
  // own time, and a target that became another's fails at its close below.
  if (job.naming == TargetNaming::UnderSourceName) {
    static_cast<void>(dos::KeepHostProperties(job.source, job.target, dos::HostProperties::ExactTime));
  } else if (job.stampKnown) {
    static_cast<void>(dos::SetFileDateTime(job.target, job.time, job.date));
  }
  CloseIfOpen(job.source);
  // The last writes of a file happen at Close (its name given, an image's FAT and
  // entry): a failed close is a failed copy, and a replacement that fails there leaves
  // the old target as it was.
  int code = dos::Close(job.target);
  job.target = NoHandle;
  if (code != dos::Success) return ReportFailure(code, job);
  return true;
}

// One marked file. False when the user pressed Esc.
bool CopyEntry(const CopyPlan& plan, TransferBuffer& buffer, const PathText& fullName, const NameText& entryName) {
  CopyJob job;
  Outcome outcome = AskToCopy(plan, fullName, entryName, job);
  if (outcome == Outcome::GoOn) outcome = NameTarget(plan, entryName, job);
  if (outcome == Outcome::GoOn) outcome = CheckRoom(job);
  if (outcome == Outcome::GoOn) outcome = OpenBoth(job);
  if (outcome != Outcome::GoOn) return outcome == Outcome::NextFile;
  console::WriteLn();
  console::WriteLn("Copying... Please wait... ");
  int code = CopyBytes(job, buffer);
  if (host::TerminationRequested()) GiveUpAndEnd(job);
  if (code != dos::Success) return ReportFailure(code, job);
  return FinishCopy(job);
}

}  // namespace

void CopyCommand(const PathText& pathSpec, Selection& selection, TransferBuffer& buffer, const NameText& name) {
  CommandFrame frame("File Copy Service ");
  SelectOnly(selection, name);
  CopyPlan plan;
  plan.sourceDirectory = dos::UpperCaseText(dos::DirectoryPart(pathSpec));

  console::Window(20, 9, 78, 21);
  console::ClrScr();
  char drive = AskTargetDrive();
  if (drive != 0) {
    plan.targetDirectory = AskTargetPath(drive);
    plan.sameDirectory = plan.targetDirectory.View() == plan.sourceDirectory.View();
    WalkMarkedFiles(
        selection, plan.sourceDirectory,
        [&](const PathText& fullName, const NameText& entryName) {
          return CopyEntry(plan, buffer, fullName, entryName);
        },
        [&](const NameText& entryName) { return RefuseToCopy(plan, entryName); });
  }
}
