#pragma once
// DOS services (INT 21h) over host directories and the FAT volumes of disk images.
// Paths are DOS paths (drive letter, backslashes, 8.3 names, any letter case);
// results are the DOS result codes below: Success, otherwise the code DOS would
// have given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// ---- Result codes ----
constexpr int Success = 0;
constexpr int InvalidFunction = 1;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int NotEnoughMemory = 8;
constexpr int InvalidEnvironment = 10;
constexpr int InvalidFormat = 11;
constexpr int InvalidAccessCode = 12;
constexpr int InvalidDrive = 15;
constexpr int RemoveCurrentDirectory = 16;
constexpr int NotSameDevice = 17;
constexpr int NoMoreFiles = 18;
constexpr int SeekError = 25;
constexpr int FileExists = 80;
// Critical error n is reported as CriticalBase + n.
constexpr int CriticalBase = 150;
constexpr int WriteProtected = CriticalBase + 0x00;
constexpr int DriveNotReady = CriticalBase + 0x02;
constexpr int OutOfPaper = CriticalBase + 0x09;
constexpr int WriteFault = CriticalBase + 0x0A;
constexpr int ReadFault = CriticalBase + 0x0B;
constexpr int GeneralFailure = CriticalBase + 0x0C;

// Codes of the program's own, never returned by these services: a read or a write
// that moved fewer bytes than asked without a DOS error ("Disk read error", "Disk
// write error").
constexpr int ShortRead = 100;
constexpr int ShortWrite = 101;

// Attribute bits.
constexpr std::uint8_t ReadOnly = 0x01;
constexpr std::uint8_t Hidden = 0x02;
constexpr std::uint8_t System = 0x04;
constexpr std::uint8_t VolumeLabel = 0x08;
constexpr std::uint8_t Directory = 0x10;
constexpr std::uint8_t Archive = 0x20;

// ---- Drives and directories ----

// One line for each mapped drive that cannot be used, for the start of the program:
// an image drive, naming the drive, the image, the partition and why ("drive D:
// disk.img, partition 5: no partition 5"), or a mapping that names neither a directory
// nor an image ("drive A: flopy.img: does not exist").
std::vector<std::string> DrivesNotReady();
// One line for each image drive that refused a change for damage, for a lock it could
// not take or for a device in use, with what mends it, for the end of the program
// ("drive A: disk.img: cluster 1234 is in the chains of \A.BIN and \B.BIN, so it is
// write-protected; fsck.fat -a disk.img mends it"). In UTF-8, without control characters.
std::vector<std::string> DrivesThatRefused();

// Default drive, 0 = A (INT 21h 19h).
int DefaultDrive();
// Makes drive (0 = A) the default (0Eh); returns the number of drive letters (26).
int SelectDisk(int drive);
// Current directory of drive (0 = default, 1 = A) without drive and leading backslash,
// upper case, such as "WORK\DATA" or "" for the root (47h). Returns Success or InvalidDrive.
[[nodiscard]] int GetCurrentDirectory(int drive, std::string& path);
[[nodiscard]] int ChangeDirectory(std::string_view path);  // 3Bh
[[nodiscard]] int MakeDirectory(std::string_view path);    // 39h
[[nodiscard]] int RemoveDirectory(std::string_view path);  // 3Ah

// 36h. sectorsPerCluster is 0xFFFF for a drive letter with no mapping (drive 0 =
// default, 1 = A).
struct DiskFree {
  std::uint16_t sectorsPerCluster = 0xFFFF;
  std::uint16_t freeClusters = 0;
  std::uint16_t bytesPerSector = 0;
  std::uint16_t totalClusters = 0;
};
DiskFree GetDiskFree(int drive);
// Free bytes from 36h, or -1 for a drive with no mapping (at most 2,147,450,880).
std::int32_t DiskFreeBytes(int drive);

// Free bytes of drive (0 = default, 1 = A) as the host has them, not capped to what
// 36h can report: what a copy or a rewrite checks its room against. Returns Success or
// InvalidDrive.
[[nodiscard]] int GetFreeSpace(int drive, std::int64_t& bytes);

// 1Ch: allocation information of drive (0 = default, 1 = A). Returns Success or
// InvalidDrive.
[[nodiscard]] int GetAllocationInfo(int drive, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                                    std::uint16_t& clusters);

// The room a new entry of `name` takes on its drive besides its file's data, for a
// copy of the file `model` whose name outside DOS it keeps (CreateNewCopyOf; "" for
// none): on an image, the clusters its directory must grow by for the entry and its
// long name (0 where it has free slots for them); 0 on a host drive, and for a name that
// is there already. Returns Success or the code of the drive.
[[nodiscard]] int NewEntryRoom(std::string_view name, std::string_view model, std::int64_t& bytes);

// ---- Search ----

// The fields of a packed DOS date (bits 15-9 the year from 1980, 8-5 the month, 4-0 the
// day) and time (15-11 the hour, 10-5 the minute, 4-0 the seconds halved).
struct DateFields {
  int year, month, day;
};
struct TimeFields {
  int hour, minute, second;
};
constexpr DateFields UnpackDate(std::uint16_t date) { return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F}; }
constexpr TimeFields UnpackTime(std::uint16_t time) { return {time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2}; }

struct SearchRecord {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;  // packed DOS time
  std::uint16_t date = 0;  // packed DOS date
  std::int32_t size = 0;
  char name[13] = {};  // NAME.EXT, NUL-terminated
  // The platform's search state.
  int searchId = -1;
};
[[nodiscard]] int FindFirst(std::string_view pattern, std::uint16_t attribute, SearchRecord& record);  // 4Eh
[[nodiscard]] int FindNext(SearchRecord& record);                                                      // 4Fh

// ---- Files ----

// Access modes of Open.
constexpr int ReadAccess = 0;
constexpr int WriteAccess = 1;
constexpr int ReadWriteAccess = 2;

[[nodiscard]] int Open(std::string_view name, int accessMode, int& handle);            // 3Dh
[[nodiscard]] int Create(std::string_view name, std::uint8_t attribute, int& handle);  // 3Ch: make or truncate
// 5Bh: create only when no entry of that name exists (FileExists when one does); never
// follows a symbolic link.
[[nodiscard]] int CreateNew(std::string_view name, std::uint8_t attribute, int& handle);
[[nodiscard]] int Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead);            // 3Fh
[[nodiscard]] int Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten);  // 40h
// 42h: origin 0 start, 1 current, 2 end.
[[nodiscard]] int Seek(int handle, std::int32_t offset, int origin, std::int32_t& position);
[[nodiscard]] int Close(int handle);   // 3Eh
[[nodiscard]] int Commit(int handle);  // 68h: the file's data reaches the disk (fsync)
[[nodiscard]] int GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date);  // 5700h
[[nodiscard]] int SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date);    // 5701h
// Before a copy's next block: where the open file `source` holds a hole at its position
// (a sparse host file) and `target` can hold one too, both move past it, the target
// growing by a hole; `count` is cut to the data that follows before the next hole. On
// any other pair of files nothing moves. The bytes the copy reads stay the same.
[[nodiscard]] int PassHole(int source, int target, std::uint16_t& count);
// The length of an open file as the host has it; Seek reports at most 2,147,483,647.
[[nodiscard]] int GetFileLength(int handle, std::int64_t& length);
// The next four are host matters: on a drive whose files carry no host name, mode,
// owner or exact time they are Open, CreateNew, CreateNew and nothing to do.
// Open (read and write) for a command that changes a file where it lies or puts another
// one in its place: a symbolic link is refused (AccessDenied), since the change would
// land on the link's target while only the link is replaced or deleted.
[[nodiscard]] int OpenInPlace(std::string_view name, int& handle);
// 5Bh for a temporary file that will take another file's place: on the host it is
// readable and writable by its owner only until KeepHostProperties gives it the bits
// of the file it replaces.
[[nodiscard]] int CreateNewPrivate(std::string_view name, int& handle);
// 5Bh for a copy of the open file `model` under model's own DOS name: on the host the
// new file takes model's host name where that name is free in its directory, and
// model's permission bits less the umask, as cp gives them; between a host directory
// and an image the long name and the host name stand for each other.
[[nodiscard]] int CreateNewCopyOf(std::string_view name, int model, int& handle);
// What an open file takes over from the open file `model` (a drive that keeps no
// such thing has nothing to do): ModeAndOwner for a file that replaces model (its
// permission bits, and its owner and group where the process may set them);
// ExactTime for a copy (model's modification time to the nanosecond, also after
// later writes, as SetFileDateTime keeps its stamp).
enum class HostProperties { ModeAndOwner, ExactTime };
[[nodiscard]] int KeepHostProperties(int model, int handle, HostProperties what);
// Gives up an open file whose content is not whole, and closes the handle: a new file
// (Create or CreateNew* of a name that was free) is removed, a file that was to replace
// another (Create of an existing name) goes and leaves the old one as it was; a file
// opened by Open or OpenInPlace is closed as it is.
[[nodiscard]] int Abandon(int handle);
// The open file loses its name now, on the disk: a crash from here on leaves no file of
// that name. Its content stays readable and writable in place through the handle until
// Close, which gives its room back.
[[nodiscard]] int RemoveName(int handle);
// 3Ch over an existing file whose new content, of about `size` bytes, is to take its
// place: the old file stays as it was until Close puts the new one there (Abandon gives
// the new one up). Where the new content does not fit beside the old but does in its
// place, the old one goes when the room is needed, as DOS's Create would have cut it.
[[nodiscard]] int CreateReplacement(std::string_view name, std::int64_t size, int& handle);
[[nodiscard]] int Delete(std::string_view name);                                   // 41h
[[nodiscard]] int Rename(std::string_view oldName, std::string_view newName);      // 56h
[[nodiscard]] int GetAttributes(std::string_view name, std::uint16_t& attribute);  // 4300h
[[nodiscard]] int SetAttributes(std::string_view name, std::uint16_t attribute);   // 4301h

// Host names, on a drive whose entries have them: a host directory, and an image,
// where an entry's host name is its VFAT long name when it has a valid one, else its
// 8.3 name; on any other drive both give InvalidFunction.
// The host name of an existing entry, such as "Quarterly Report 2026.txt" for
// QUARTE~1.TXT.
[[nodiscard]] int GetHostName(std::string_view name, std::string& hostName);
// The DOS name in `directory` (a DOS path ending in a backslash) of the entry whose
// host name is exactly `hostName`; when there is none, a name of its own (an alias
// where the host name is no DOS name) is kept for it, so that a file made under that
// DOS name takes that host name. Never the name of another entry.
[[nodiscard]] int DosNameForHostName(std::string_view directory, std::string_view hostName, std::string& dosName);
// The number of names (hard links) of an open file; 1 on a drive without them.
[[nodiscard]] int GetLinkCount(int handle, int& links);

// True when both names reach the same existing host file (same device and inode),
// whatever way of writing the path, alias, link or drive letter led there.
bool SameFile(std::string_view a, std::string_view b);

// ---- Environment and programs ----

// The value of a variable of the environment block; false when it is not there.
// COMSPEC is always there (added when the host has none).
bool GetEnvironment(std::string_view name, std::string& value);

// 4B00h: runs program (a DOS path or a host path) with the command tail split at
// blanks into arguments, no shell, the terminal handed over. Returns Success,
// FileNotFound, NotEnoughMemory or InvalidFormat (cannot be executed); exitCode gets the child's code (4Dh).
[[nodiscard]] int Execute(std::string_view program, std::string_view commandTail, int& exitCode);

// ---- Break checking ----
void SetBreakCheck(bool on);  // 33h 01h; Ctrl-Break is a plain key either way

}  // namespace dos

// ---- Host paths ----

namespace dos {

// The DOS path (drive letter and DOS names, aliases included) under which an existing
// host directory or file is seen, through the deepest drive mapping that holds it.
// Returns Success, or PathNotFound when no mapped drive holds it.
[[nodiscard]] int DosPathOfHost(std::string_view hostPath, std::string& dosPath);

// Host directory of the running program's executable ("" when unknown).
std::string ProgramDirectory();

// Opens, for reading only, a file of the program's own installation by its host path
// (such as its help file, which may lie on no mapped drive). Returns Success or the
// code Open would give.
[[nodiscard]] int OpenProgramFile(std::string_view hostPath, int& handle);

}  // namespace dos
