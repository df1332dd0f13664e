#pragma once
// Inside the DOS layer: the kernel's state, one record for the whole program: the
// drive table (what each letter maps, its current directory and label), the default
// drive, the handles open files are filed under and the search records Find Next
// goes on from. Each kind of drive (dos/host/, dos/image/) keeps its open files under
// numbers of its own and reaches the drive table through here; the two kinds never
// include each other.

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/dos_drive.h"

namespace dos {

// Forgets every drive, name table, search and open handle and reads the
// environment and the host working directory again, as at start. For tests.
void Restart();

namespace internal {

// ---- Drives ----

struct Drive {
  bool mapped = false;
  std::string root;                  // what the mapping names, no trailing slash ("" for /)
  std::vector<std::string> current;  // the names from the root to the current directory
  std::string label;                 // up to 11 characters, upper case
};
constexpr int DriveCount = 26;
// The drives are mapped from the environment at the first use of any of these.
Drive& DriveAt(int index);  // 0 = A
int DefaultIndex();
void EnsureStarted();
// Whether the drives were mapped (a program that used none has started nothing).
bool Started();

// The implementation of drive `drive` (0 = A; the host one for a drive that is no
// image, mapped or not).
DriveKind& KindOf(int drive);

// ---- Handles ----

// What the kernel files under a DOS handle: the kind of drive that opened the file
// and the kind's own number of it.
struct OpenHandle {
  DriveKind* kind = nullptr;
  int file = -1;
};
// The file under `handle`, nullptr when none is.
const OpenHandle* HandleAt(int handle);
// A handle no file is under, or -1 when every one is taken.
int FreeHandle();
void FileUnder(int handle, DriveKind& kind, int file);
// After the kind let the file go (Close and Abandon always do).
void ReleaseHandle(int handle);

// Opens through `open(file)`, which gives the kind's number of the file, and files it
// under a free handle; when none is free, TooManyOpenFiles before anything is opened.
template <typename OpenInKind>
int OpenUnderHandle(DriveKind& kind, int& handle, OpenInKind open) {
  handle = -1;
  const int free = FreeHandle();
  if (free < 0) return TooManyOpenFiles;
  int file = -1;
  if (int code = open(file); code != Success) return code;
  FileUnder(free, kind, file);
  handle = free;
  return Success;
}

// ---- Searches ----

// Keeps what Find First found in the search record's slot and gives the first entry;
// NoMoreFiles when it found nothing.
int BeginSearch(std::vector<FoundEntry> entries, SearchRecord& record);
// The next entry of the record's search, or NoMoreFiles.
int ContinueSearch(SearchRecord& record);

}  // namespace internal
}  // namespace dos
