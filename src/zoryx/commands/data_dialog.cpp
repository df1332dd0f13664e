/*
 * Asks and reports on the console for the file commands, and measures files by opening them
 * briefly. The bool results feed the walk over the marked files, which false (Esc) ends.
 */
#include "zoryx/commands/data_dialog.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/console.h"
#include "platform/keys.h"
#include "zoryx/screen/screen.h"

char AskProceed() {
  console::Write("Proceed with selection ? (Y/N) ");
  for (;;) {
    char key = ReadAnswerKey();
    // N and Esc stay distinct because the marked-file commands skip one file on N but stop the
    // walk on Esc.
    if (key == key::Esc || key == 'N') return key;
    if (key == 'Y') {
      console::Write('Y');
      console::WriteLn();
      return 'Y';
    }
  }
}

char ShowAndWait(std::string_view line) {
  console::WriteLn(line);
  return WaitForKey();
}

bool ShowFileProblem(std::string_view message) {
  console::WriteLn();
  return ShowAndWait(message) != key::Esc;
}

bool RefusePathTooLong(std::string_view label, std::string_view directory, std::string_view name) {
  ActivateDialogWindow();
  console::ClrScr();
  console::WriteLn();
  // Joined as a std::string, since this full name has just failed to fit a PathText.
  console::WriteLn(std::string(label) + std::string(directory) + std::string(name));
  return ShowFileProblem(PathTooLongMessage);
}

namespace {

// A result of 0 can mean an empty file or a failed open or length query; callers cannot tell
// which.
std::int64_t LengthOpenedFor(const PathText& name, int access) {
  int handle = NoHandle;
  if (dos::Open(name, access, handle) != dos::Success) return 0;
  std::int64_t length = 0;
  if (dos::GetFileLength(handle, length) != dos::Success) length = 0;
  CloseUnwritten(handle);
  return length;
}

}  // namespace

std::int64_t HostLengthOf(const PathText& name) { return LengthOpenedFor(name, dos::ReadAccess); }

std::int64_t FileSizeOf(const PathText& name) {
  // A 3 GiB file gives 2,147,483,647; in 64 bits the lock command can add its 12 without overflow.
  return std::min<std::int64_t>(LengthOpenedFor(name, dos::ReadWriteAccess), INT32_MAX);
}
