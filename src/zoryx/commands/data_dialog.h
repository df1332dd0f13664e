#pragma once
// Dialog steps that the file commands which move and destroy data share: the Y/N
// question asked for every file, the message that waits for a key, the walk over the
// marked files and the small file services they share.

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "zoryx/commands/program_state.h"
#include "zoryx/screen/screen.h"

// Writes "Proceed with selection ? (Y/N) " and reads keys, upper-cased, until Esc, N or
// Y. Y is echoed and the line ended. Returns 'Y', 'N' or Esc.
char AskProceed();

// Writes `line`, ends it and waits for one key, which is returned.
char ShowAndWait(std::string_view line);

// Closes a handle that wrote nothing: a file that was only read, or one given up after a
// failure that is reported. Whatever the close returns, nothing is lost.
inline void CloseUnwritten(int handle) { static_cast<void>(dos::Close(handle)); }

// A handle variable that holds no open file.
constexpr int NoHandle = -1;

// CloseUnwritten for a handle that may hold no file; it holds none afterwards.
inline void CloseIfOpen(int& handle) {
  if (handle != NoHandle) CloseUnwritten(handle);
  handle = NoHandle;
}

// The host length of a file by its name (2 GiB and more too), 0 when it cannot be
// opened for reading.
std::int64_t HostLengthOf(const PathText& name);

// The size DOS gives for a file by its name, opened for reading and writing (at most
// 2,147,483,647): 0 when it cannot be opened so (missing, read-only, a directory).
std::int64_t FileSizeOf(const PathText& name);

// A blank line, then why one file is not done (`message`) and one key. False after Esc.
bool ShowFileProblem(std::string_view message);

// The refusal of a file whose full name does not fit a path (see JoinPath): `label`
// with the name as far as it goes, PathTooLongMessage, one key. False after Esc.
bool RefusePathTooLong(std::string_view label, std::string_view directory, std::string_view name);

// The walk over the marked files of `directory` that every file command takes:
// `each(fullName, name)` for every file whose full name fits a path, `refuse(name)`
// for every other. Stops when either returns false (Esc).
template <typename Each, typename Refuse>
void WalkMarkedFiles(const Selection& selection, const PathText& directory, Each each, Refuse refuse) {
  for (int i = 1; i <= selection.Count; ++i) {
    const NameText& name = selection.Items[i].Name;
    PathText fullName;
    if (!dos::JoinPath(directory, name, fullName)) {
      if (!refuse(name)) return;
    } else if (!each(fullName, name)) {
      return;
    }
  }
}

// The same walk, a file whose name does not fit refused with RefusePathTooLong and `label`.
template <typename Each>
void ForEachMarkedFile(const Selection& selection, const PathText& directory, std::string_view label, Each each) {
  WalkMarkedFiles(selection, directory, each,
                  [&](const NameText& name) { return RefusePathTooLong(label, directory, name); });
}
