// Encrypt and Decrypt: lock and unlock files under a password.
//
// Both directions rewrite a file through the temporary file {TEMP} of the listed
// directory. The order of the steps is what keeps the content safe: the new content
// is written to {TEMP} in full and flushed to disk before the original is touched;
// then the original is overwritten with zeros in place, flushed, deleted, and {TEMP}
// takes its name. A failure before the original is touched removes {TEMP} (the
// original is whole); a failure after it keeps {TEMP} and says so.
//
// {TEMP} is private to its owner while it is written and takes the original's
// permission bits (and owner and group where the process may set them) before the
// original is touched: neither a plaintext nor a program comes out wider or narrower.
// A file of 2 GiB or more, whose size DOS cannot hold, and a symbolic link, whose
// target would be zeroed while only the link is replaced, are refused untouched.

#include <cstring>
#include <string>

#include "commands/program_state.h"
#include "commands/commands.h"
#include "commands/data_dialog.h"
#include "commands/locking_cipher.h"
#include "commands/overwrite.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "screen/screen.h"

namespace {

constexpr int NoHandle = -1;
constexpr int EntryExists = 80;  // Create New on a name that is taken
constexpr int ReadFault = 100;
constexpr std::int64_t LargestDosFile = 2147483647;  // the DOS size and position field

// Working state of one command, shared by the per-file steps.
struct LockWork {
  char letter = 'E';
  PathText fullName;
  PathText tempLockFile;
  KeyBytes keys;
  std::int64_t neededSpace = 0;  // wide enough that size + 12 never wraps
  std::int64_t freeSpace = 0;
  std::uint16_t stampTime = 0;
  std::uint16_t stampDate = 0;
  int file = NoHandle;      // the file being locked or unlocked
  int tempFile = NoHandle;  // TempLockFile
};

LockWork Work;

// What becomes of TempLockFile when a step fails.
enum class TempFate {
  NotCreated,  // it was never ours: leave whatever is there alone
  Remove,      // partial, and the original is whole: remove it
  Keep,        // it holds the only whole content: keep it and tell the user
};

void CloseIfOpen(int& handle) {
  if (handle != NoHandle) dos::Close(handle);
  handle = NoHandle;
}

// The second line of a two-line message goes on the dialog's last row without a line
// end, so that the window does not scroll the file's name out of sight.
void TellWhereContentIs() {
  console::Write("The file's content is kept in " + Work.tempLockFile);
}

// Shows the failure, waits for a key (LastKey) and closes what is open.
void ReportIoFailure(int code, TempFate fate) {
  console::WriteLn(DosErrorMessage(code));
  if (fate == TempFate::Keep) TellWhereContentIs();
  LastKey = WaitForKey();
  CloseIfOpen(Work.file);
  CloseIfOpen(Work.tempFile);
  if (fate == TempFate::Remove) dos::Delete(Work.tempLockFile);
}

// Refusal of the command itself (not a DOS failure): message, key, file closed.
void Refuse(std::string_view message) {
  ShowAndWait(message);
  CloseIfOpen(Work.file);
}

int ReadExactly(int handle, void* buffer, std::uint16_t count) {
  std::uint16_t got = 0;
  int code = dos::Read(handle, buffer, count, got);
  if (code == 0 && got != count) code = ReadFault;
  return code;
}

// Creates TempLockFile without ever truncating one that is there: it may be the only
// copy of a file whose earlier rewrite failed. False when the file was refused or the
// create failed (both reported).
bool CreateTempLockFile() {
  int code = dos::CreateNewPrivate(Work.tempLockFile, Work.tempFile);
  if (code == 0) return true;
  Work.tempFile = NoHandle;
  if (code == EntryExists) {
    console::WriteLn("Temporary file " + Work.tempLockFile + " already exists:");
    console::Write("it may hold a file's only copy. Rename it, then try again.");
    LastKey = WaitForKey();
    CloseIfOpen(Work.file);
  } else {
    ReportIoFailure(code, TempFate::NotCreated);
  }
  return false;
}

// Copies the rest of the file (from its current position) through the cipher into
// TempLockFile, then overwrites the file and puts TempLockFile in its place.
void RewriteThroughTemp() {
  for (;;) {
    std::uint16_t count = 0;
    int code = dos::Read(Work.file, TransferBuffer, TransferBufferSize, count);
    if (code != 0) return ReportIoFailure(code, TempFate::Remove);
    if (count == 0) break;
    ApplyLockCipher(TransferBuffer, count, Work.keys);
    code = WriteExactly(Work.tempFile, TransferBuffer, count);
    if (code != 0) return ReportIoFailure(code, TempFate::Remove);
  }

  // The whole result reaches the disk before the original is touched.
  dos::SetFileDateTime(Work.tempFile, Work.stampTime, Work.stampDate);
  int code = dos::KeepHostProperties(Work.file, Work.tempFile, dos::HostProperties::ModeAndOwner);
  if (code == 0) code = dos::Commit(Work.tempFile);
  if (code != 0) return ReportIoFailure(code, TempFate::Remove);

  // Overwrite the original's old content with zeros where it lies.
  std::memset(TransferBuffer, 0, TransferBufferSize);
  code = OverwriteInPlace(Work.file);
  if (code != 0) return ReportIoFailure(code, TempFate::Keep);

  CloseIfOpen(Work.file);
  CloseIfOpen(Work.tempFile);
  dos::Delete(Work.fullName);
  code = dos::Rename(Work.tempLockFile, Work.fullName);
  if (code != 0) {
    console::WriteLn(DosErrorMessage(code));
    TellWhereContentIs();
    LastKey = WaitForKey();
  }
}

// Opens the file, checks its size against DOS's field and the free space, and reads its
// first eight bytes; false when one of them failed or refused (reported).
bool OpenAndReadSignature(std::uint8_t signature[8]) {
  int code = dos::OpenInPlace(Work.fullName, Work.file);
  if (code != 0) {
    Work.file = NoHandle;
    ReportIoFailure(code, TempFate::NotCreated);
    return false;
  }
  std::int64_t length = 0;
  code = dos::GetFileLength(Work.file, length);
  if (code == 0) code = dos::GetFreeSpace(DriveNumberOf(Work.fullName), Work.freeSpace);
  if (code != 0) {
    ReportIoFailure(code, TempFate::NotCreated);
    return false;
  }
  if (length > LargestDosFile) {
    Refuse("ERROR: File too large (2 GiB or more)");
    return false;
  }
  Work.neededSpace = length + 12;
  if (!(Work.freeSpace > Work.neededSpace)) {
    Refuse("Insufficient disk space");
    return false;
  }
  console::WriteLn("Please wait... ");
  console::WriteLn();
  dos::GetFileDateTime(Work.file, Work.stampTime, Work.stampDate);
  code = ReadExactly(Work.file, signature, 8);
  if (code != 0) {
    ReportIoFailure(code, TempFate::NotCreated);
    return false;
  }
  return true;
}

bool IsSignature(const std::uint8_t bytes[8]) {
  return std::memcmp(bytes, LockSignature.data(), 8) == 0;
}

void LockFile() {
  std::uint8_t signature[8];
  if (!OpenAndReadSignature(signature)) return;
  if (IsSignature(signature)) return Refuse("ERROR: File already locked");

  std::int32_t position = 0;
  int code = dos::Seek(Work.file, 0, 0, position);
  if (code != 0) return ReportIoFailure(code, TempFate::NotCreated);
  if (!CreateTempLockFile()) return;
  std::uint8_t header[LockHeaderSize];
  std::memcpy(header, LockSignature.data(), 8);
  header[8] = Work.keys.KeyByte1;
  header[9] = Work.keys.KeyByte2;
  code = WriteExactly(Work.tempFile, header, sizeof header);
  if (code != 0) return ReportIoFailure(code, TempFate::Remove);
  RewriteThroughTemp();
}

void UnlockFile() {
  std::uint8_t signature[8];
  if (!OpenAndReadSignature(signature)) return;
  if (!IsSignature(signature)) return Refuse("ERROR: File not locked");

  std::uint8_t stored[2];
  int code = ReadExactly(Work.file, stored, 2);
  if (code != 0) return ReportIoFailure(code, TempFate::NotCreated);
  if (stored[0] != Work.keys.KeyByte1 || stored[1] != Work.keys.KeyByte2) {
    return Refuse("ERROR: Incorrect password");
  }
  if (!CreateTempLockFile()) return;
  RewriteThroughTemp();
}

// The password is read without any echo and never becomes the line that Ctrl-D and
// Ctrl-F bring back; it stays only in `into`, which the caller wipes.
void ReadPassword(PasswordText& into) {
  std::string typed = console::ReadLine(console::Echo::Hidden);
  into = typed;
  std::fill(typed.begin(), typed.end(), '\0');
  console::WriteLn();
}

void WipePassword(PasswordText& password) {
  for (std::size_t i = 0; i < password.Length(); ++i) password[i] = '\0';
  password.Clear();
}

// One marked file: the dialog, then the lock or unlock. False when the user pressed Esc.
bool ProcessEntry(const NameText& entryName, const PathText& directory) {
  const std::string label = std::string("File to ") + (Work.letter == 'E' ? "encrypt = " : "decrypt = ");
  // {TEMP} must fit beside it too, or the rewrite would go to another name.
  if (!JoinPath(directory, entryName, Work.fullName) || Work.tempLockFile.Empty()) {
    return RefusePathTooLong(label, directory, entryName);
  }
  ActivateDialogWindow();
  console::ClrScr();
  console::WriteLn(label + Work.fullName);
  console::WriteLn();

  PasswordText password;
  PasswordText repeated;
  console::Write("Enter your password  = ");
  ReadPassword(password);
  bool goOn = true;
  if (password.Empty()) {
    console::WriteLn();
    goOn = false;
    ShowAndWait("Password not specified");
  } else if (Work.letter == 'E') {
    console::WriteLn();
    console::Write("ReEnter the password = ");
    ReadPassword(repeated);
    if (!(repeated == password)) {
      console::WriteLn();
      goOn = false;
      ShowAndWait("Password not identical");
    }
  }
  WipePassword(repeated);
  if (!goOn) {
    WipePassword(password);
    return LastKey != key::Esc;
  }

  console::WriteLn();
  char answer = AskProceed();
  if (answer != 'Y') {
    WipePassword(password);
    return answer != key::Esc;
  }
  console::WriteLn();

  Work.keys = DeriveKeyBytes(password);
  WipePassword(password);
  Work.file = NoHandle;
  Work.tempFile = NoHandle;
  if (Work.letter == 'E') {
    LockFile();
  } else {
    UnlockFile();
  }
  Work.keys = KeyBytes{};
  return LastKey != key::Esc;
}

}  // namespace

void FileLockCommand(const NameText& name, char letter) {
  CommandFrame frame(letter == 'E' ? "File Encrypt Service " : "File Decrypt Service ");
  SelectOnly(name);

  Work = LockWork{};
  Work.letter = letter;
  PathText directory = DirectoryPart(CurrentPathSpec);
  JoinPath(directory, "{TEMP}", Work.tempLockFile);  // empty when it does not fit
  for (int i = 1; i <= SelectedCount; ++i) {
    if (!ProcessEntry(SelectionList[i].Name, directory)) break;
  }
}
