// Encrypt and Decrypt: lock and unlock files under a password.
//
// Both directions rewrite a file through the temporary file {TEMP} of the listed
// directory. The order of the steps is what keeps the content safe (TakePlace): the new
// content is written to {TEMP} in full and flushed to disk before the original is
// touched; then the original loses its name, its old content is overwritten with zeros
// where it lies, and {TEMP} takes its name. A failure before the original is touched
// removes {TEMP} (the original is whole); a failure after it keeps {TEMP} and says so.
// A termination request while {TEMP} is written removes it; once the original's name is
// gone, the rewrite is finished first.
//
// {TEMP} is private to its owner while it is written and takes the original's
// permission bits (and owner and group where the process may set them) before the
// original is touched: neither a plaintext nor a program comes out wider or narrower.
// A file of 2 GiB or more, whose size DOS cannot hold, and a symbolic link, whose
// target would be zeroed while only the link is replaced, are refused untouched.

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/data_dialog.h"
#include "zoryx/commands/locking_cipher.h"
#include "zoryx/commands/overwrite.h"
#include "zoryx/commands/program_state.h"
#include "zoryx/screen/screen.h"

namespace {

// Working state of one command, shared by the per-file steps.
struct LockWork {
  LockWork(TransferBuffer& transfer, LockOperation command) : buffer(transfer), operation(command) {}
  TransferBuffer& buffer;  // the blocks on their way through the cipher
  LockOperation operation;
  PathText fullName;
  PathText tempLockFile;
  KeyBytes keys;
  std::uint16_t stampTime = 0;
  std::uint16_t stampDate = 0;
  bool stampKnown = false;  // the original's stamp was read
  int file = NoHandle;      // the file being locked or unlocked
  int tempFile = NoHandle;  // TempLockFile
  char lastKey = 0;         // the key that answered the last message of a step
};

// What becomes of TempLockFile when a step fails.
enum class TempFate {
  NotCreated,  // it was never ours: leave whatever is there alone
  Remove,      // partial, and the original is whole: remove it
  Keep,        // it holds the only whole content: keep it and tell the user
};

// The second line of a two-line message goes on the dialog's last row without a line
// end, so that the window does not scroll the file's name out of sight.
void TellWhereContentIs(const LockWork& work) { console::Write("The file's content is kept in " + work.tempLockFile); }

// Closes what is open, shows the failure and waits for a key (lastKey). The files are
// closed first, so that a program ended at the key wait leaves nothing half-done.
void ReportIoFailure(LockWork& work, int code, TempFate fate) {
  CloseIfOpen(work.file);
  CloseIfOpen(work.tempFile);
  // A partial {TEMP} that cannot be removed is only in the way; the original is whole.
  if (fate == TempFate::Remove) static_cast<void>(dos::Delete(work.tempLockFile));
  console::WriteLn(DosErrorMessage(code));
  if (fate == TempFate::Keep) TellWhereContentIs(work);
  work.lastKey = WaitForKey();
}

// Asked to end while {TEMP} is written: the original is whole, so {TEMP} goes (the next
// run would refuse it), and the program ends.
[[noreturn]] void GiveUpAndEnd(LockWork& work) {
  CloseIfOpen(work.file);
  if (work.tempFile != NoHandle) static_cast<void>(dos::Abandon(work.tempFile));  // removed by name below
  work.tempFile = NoHandle;
  static_cast<void>(dos::Delete(work.tempLockFile));  // ending anyway; a {TEMP} left is refused next time
  host::EndForTermination();
}

// Refusal of the command itself (not a DOS failure): message, key, file closed.
void Refuse(LockWork& work, std::string_view message) {
  work.lastKey = ShowAndWait(message);
  CloseIfOpen(work.file);
}

int ReadExactly(int handle, void* buffer, std::uint16_t count) {
  std::uint16_t got = 0;
  int code = dos::Read(handle, buffer, count, got);
  if (code == dos::Success && got != count) code = dos::ShortRead;
  return code;
}

// Creates TempLockFile without ever truncating one that is there: it may be the only
// copy of a file whose earlier rewrite failed. False when the file was refused or the
// create failed (both reported).
bool CreateTempLockFile(LockWork& work) {
  int code = dos::CreateNewPrivate(work.tempLockFile, work.tempFile);
  if (code == dos::Success) return true;
  work.tempFile = NoHandle;
  if (code == dos::FileExists) {
    console::WriteLn("Temporary file " + work.tempLockFile + " already exists:");
    console::Write("it may hold a file's only copy. Rename it, then try again.");
    work.lastKey = WaitForKey();
    CloseIfOpen(work.file);
  } else {
    ReportIoFailure(work, code, TempFate::NotCreated);
  }
  return false;
}

// Copies the rest of the file (from its current position) through the cipher into
// TempLockFile, then puts TempLockFile in the original's place.
void RewriteThroughTemp(LockWork& work) {
  for (;;) {
    if (host::TerminationRequested()) GiveUpAndEnd(work);
    std::uint16_t count = 0;
    int code = dos::Read(work.file, work.buffer.Bytes, TransferBufferCapacity, count);
    if (code != dos::Success) return ReportIoFailure(work, code, TempFate::Remove);
    if (count == 0) break;
    ApplyLockCipher(work.buffer.Bytes, count, work.keys);
    code = WriteExactly(work.tempFile, work.buffer.Bytes, count);
    if (code != dos::Success) return ReportIoFailure(work, code, TempFate::Remove);
  }
  if (host::TerminationRequested()) GiveUpAndEnd(work);

  // The result is whole without the original's stamp (a failed close below still counts).
  if (work.stampKnown) static_cast<void>(dos::SetFileDateTime(work.tempFile, work.stampTime, work.stampDate));
  int code = dos::KeepHostProperties(work.file, work.tempFile, dos::HostProperties::ModeAndOwner);
  if (code != dos::Success) return ReportIoFailure(work, code, TempFate::Remove);

  Replacement replacement{work.tempFile, work.fullName, work.tempLockFile, work.file};
  work.file = work.tempFile = NoHandle;  // TakePlace closes them
  ContentAt at = ContentAt::Old;
  code = TakePlace(replacement, work.buffer, at);
  if (code == dos::Success) return;
  if (at == ContentAt::Placed) {
    // The result has its name; only the zeroing of the old content failed.
    console::WriteLn(DosErrorMessage(code));
    work.lastKey = WaitForKey();
    return;
  }
  ReportIoFailure(work, code, at == ContentAt::Temporary ? TempFate::Keep : TempFate::Remove);
}

// Opens the file, checks its size against DOS's field and the free space, and reads its
// first eight bytes; false when one of them failed or refused (reported).
bool OpenAndReadSignature(LockWork& work, std::uint8_t signature[8]) {
  // The space check comes before the file is opened, against the DOS free-space figure
  // (-1 for a drive that does not exist): its cap of just under 2 GiB also keeps every
  // locked file small enough for DOS to read back.
  // The size as DOS's open for reading and writing finds it: 0 for a file it refuses
  // (read-only), whose open below then says why.
  const std::int64_t neededSpace = FileSizeOf(work.fullName) + 12;
  const std::int64_t freeSpace = dos::DiskFreeBytes(dos::DriveNumberOf(work.fullName));
  if (!(freeSpace > neededSpace)) {
    Refuse(work, "Insufficient disk space");
    return false;
  }
  int code = dos::OpenInPlace(work.fullName, work.file);
  if (code != dos::Success) {
    work.file = NoHandle;
    ReportIoFailure(work, code, TempFate::NotCreated);
    return false;
  }
  std::int64_t length = 0;
  code = dos::GetFileLength(work.file, length);
  if (code != dos::Success) {
    ReportIoFailure(work, code, TempFate::NotCreated);
    return false;
  }
  // The file may have grown since the check.
  if (TooLargeForDos(length)) {
    Refuse(work, "ERROR: File too large (2 GiB or more)");
    return false;
  }
  console::WriteLn("Please wait... ");
  console::WriteLn();
  work.stampKnown = dos::GetFileDateTime(work.file, work.stampTime, work.stampDate) == dos::Success;
  code = ReadExactly(work.file, signature, 8);
  if (code != dos::Success) {
    ReportIoFailure(work, code, TempFate::NotCreated);
    return false;
  }
  return true;
}

bool IsSignature(const std::uint8_t bytes[8]) { return std::memcmp(bytes, LockSignature.data(), 8) == 0; }

void LockFile(LockWork& work) {
  std::uint8_t signature[8];
  if (!OpenAndReadSignature(work, signature)) return;
  if (IsSignature(signature)) return Refuse(work, "ERROR: File already locked");

  std::int32_t position = 0;
  int code = dos::Seek(work.file, 0, 0, position);
  if (code != dos::Success) return ReportIoFailure(work, code, TempFate::NotCreated);
  if (!CreateTempLockFile(work)) return;
  std::uint8_t header[LockHeaderSize];
  std::memcpy(header, LockSignature.data(), 8);
  header[8] = work.keys.KeyByte1;
  header[9] = work.keys.KeyByte2;
  code = WriteExactly(work.tempFile, header, sizeof header);
  if (code != dos::Success) return ReportIoFailure(work, code, TempFate::Remove);
  RewriteThroughTemp(work);
}

void UnlockFile(LockWork& work) {
  std::uint8_t signature[8];
  if (!OpenAndReadSignature(work, signature)) return;
  if (!IsSignature(signature)) return Refuse(work, "ERROR: File not locked");

  std::uint8_t stored[2];
  int code = ReadExactly(work.file, stored, 2);
  if (code != dos::Success) return ReportIoFailure(work, code, TempFate::NotCreated);
  if (stored[0] != work.keys.KeyByte1 || stored[1] != work.keys.KeyByte2) {
    return Refuse(work, "ERROR: Incorrect password");
  }
  if (!CreateTempLockFile(work)) return;
  RewriteThroughTemp(work);
}

// The password is read without any echo and never becomes the line that Ctrl-D and
// Ctrl-F bring back; it stays only in `into`, which the caller wipes.
template <std::size_t N>
void WipePassword(Text<N>& password) {
  for (std::size_t i = 0; i < password.Length(); ++i) password[i] = '\0';
  password.Clear();
}

// A password keeps the first 50 characters typed, written straight into `into` so that
// no copy is left to wipe.
void ReadPassword(PasswordText& into) {
  console::TypedLine typed = console::ReadLine(console::Echo::Hidden);
  into.Clear();
  into.AppendCut(typed);
  WipePassword(typed);
  console::WriteLn();
}

std::string LabelOf(const LockWork& work) {
  return std::string("File to ") + (work.operation == LockOperation::Encrypt ? "encrypt = " : "decrypt = ");
}

// One marked file: the dialog, then the lock or unlock. False when the user pressed Esc.
bool ProcessEntry(LockWork& work, const PathText& fullName, const NameText& entryName, const PathText& directory) {
  const std::string label = LabelOf(work);
  // {TEMP} must fit beside it too, or the rewrite would go to another name.
  if (work.tempLockFile.Empty()) return RefusePathTooLong(label, directory, entryName);
  work.fullName = fullName;
  ActivateDialogWindow();
  console::ClrScr();
  console::WriteLn(label + work.fullName);
  console::WriteLn();

  PasswordText password;
  PasswordText repeated;
  console::Write("Enter your password  = ");
  ReadPassword(password);
  bool goOn = true;
  if (password.Empty()) {
    console::WriteLn();
    goOn = false;
    work.lastKey = ShowAndWait("Password not specified");
  } else if (work.operation == LockOperation::Encrypt) {
    console::WriteLn();
    console::Write("ReEnter the password = ");
    ReadPassword(repeated);
    if (!(repeated == password)) {
      console::WriteLn();
      goOn = false;
      work.lastKey = ShowAndWait("Password not identical");
    }
  }
  WipePassword(repeated);
  if (!goOn) {
    WipePassword(password);
    return work.lastKey != key::Esc;
  }

  console::WriteLn();
  char answer = AskProceed();
  if (answer != 'Y') {
    WipePassword(password);
    return answer != key::Esc;
  }
  console::WriteLn();

  work.keys = DeriveKeyBytes(password);
  WipePassword(password);
  work.file = NoHandle;
  work.tempFile = NoHandle;
  work.lastKey = 0;
  if (work.operation == LockOperation::Encrypt) {
    LockFile(work);
  } else {
    UnlockFile(work);
  }
  work.keys = KeyBytes{};
  return work.lastKey != key::Esc;
}

}  // namespace

void FileLockCommand(LockOperation operation, const PathText& pathSpec, Selection& selection, TransferBuffer& buffer,
                     const NameText& name) {
  CommandFrame frame(operation == LockOperation::Encrypt ? "File Encrypt Service " : "File Decrypt Service ");
  SelectOnly(selection, name);

  LockWork work(buffer, operation);
  PathText directory = dos::DirectoryPart(pathSpec);
  dos::JoinPath(directory, "{TEMP}", work.tempLockFile);  // empty when it does not fit
  ForEachMarkedFile(selection, directory, LabelOf(work), [&](const PathText& fullName, const NameText& entryName) {
    return ProcessEntry(work, fullName, entryName, directory);
  });
}
