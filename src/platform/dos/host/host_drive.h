#pragma once
// The host directory as a drive: the 8.3 name tables, path resolution and errno
// mapping shared by the files of dos/host/ (and the host joins the rest of the DOS
// kernel uses). Nothing outside src/platform (and its tests) includes this, and no
// other kind of drive; scripts/check-layers sees to it.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_fcb.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos_path.h"

namespace dos::internal {

// ---- Errors ----

// DOS code for a host errno; `writing` picks write fault over read fault for EIO.
int CodeFromErrno(int error, bool writing = false);

// ---- Names (the FCB form and aliases are in dos_fcb.h) ----

// Per host directory: which DOS name each host entry has. Aliases are handed out
// when the directory is first read (sorted host-name order) and kept for the run;
// an alias whose entry vanished stays reserved so it never names another file.
struct DirectoryKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator<(const DirectoryKey& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};
struct NameTable {
  std::map<std::string, std::string> dosOf;   // host name -> DOS name
  std::map<std::string, std::string> hostOf;  // DOS name -> host name
  std::set<std::string> present;              // host names seen at the last read
  timespec readMtime{};                       // directory mtime at the last read
  timespec readCtime{};
  bool readOnce = false;
  bool trustCache = false;  // mtime was old enough at the last read to rely on it
};

// Reads the directory (when it changed) and hands out names to new entries.
// Returns nullptr with errno set when the directory cannot be read.
NameTable* Names(const std::string& hostDir);
// The host name with this DOS name (an "NAME.EXT" string), or empty.
std::string HostNameOf(NameTable& table, const std::string& dosName);
// The DOS name of a present host entry (empty when unknown).
std::string DosNameOf(NameTable& table, const std::string& hostName);
// The DOS name of host entry `hostName` (present or not): its own when it has one, else
// one handed out now and kept for it as an alias of a vanished entry is kept.
std::string DosNameFor(NameTable& table, const std::string& hostName);
// After the layer made or renamed an entry: that host entry has exactly this DOS
// name from now on (a vanished entry that held the name gives it up).
void Assign(const std::string& hostDir, const std::string& hostName, const std::string& dosName);
// The directory changed under the layer's own hands: read it again next time.
void Invalidate(const std::string& hostDir);

// Name tunnelling: an entry deleted or renamed away leaves its host name behind for
// its DOS name for a short while; an entry made under that DOS name takes it back.
void RememberTunnel(const std::string& hostDir, const std::string& dosName, const std::string& hostName);
// The host name for a new entry of this DOS name: a tunnelled one or the DOS name
// in lower case.
std::string HostNameForNew(const std::string& hostDir, const std::string& dosName);
void ForgetNames();
// Closes every open host file (at start).
void ForgetOpenFiles();

// ---- Drives and paths ----

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts);
// The host path of entry `name` in host directory `dir` ("/" for the root).
std::string HostChild(const std::string& dir, const std::string& name);

// A DOS path resolved to the host.
struct Resolved {
  int drive = 0;                      // 0 = A
  std::vector<std::string> dirParts;  // host names from the drive root to the parent
  std::string hostDir;                // host path of the parent directory
  std::string lastComponent;          // the last component as written ("" for a root)
  char fcb[11] = {};                  // its FCB form (valid when hasName)
  bool hasName = false;
  std::string hostName;  // host name of the last component when it exists
  bool exists = false;
  bool isRoot = false;           // the path names a drive root
  std::string HostPath() const;  // host path of the entry itself
  std::string DosName() const { return UnpackName(fcb); }
};

// Resolves the directory part of a DOS path (every component but the last must be
// an existing directory) and looks the last component up. `wild` allows wildcards in
// the last component (they are then not looked up). Returns Success, PathNotFound
// or a critical-error code; a drive that does not exist is PathNotFound, as DOS
// reports it for path functions.
int Resolve(std::string_view dosPath, bool wild, Resolved& out);
// The same on drive `drive`, which the path is known to be on.
int Resolve(int drive, std::string_view dosPath, bool wild, Resolved& out);

// ---- Attributes and time ----

// The DOS attribute byte of a host entry; `st` from stat (following links).
std::uint8_t AttributesOf(const std::string& hostPath, const std::string& hostName, const struct stat& st);
// Stored attributes from user.DOSATTRIB, or -1 when there are none.
int StoredAttributes(const std::string& hostPath);
// Writes the stored attributes (removes them when they equal the default);
// returns 0 or an errno.
int StoreAttributes(const std::string& hostPath, bool directory, std::uint8_t value);
// The hidden, system and archive bits an entry has now: the stored ones, or the
// default (archive for files, nothing for directories).
std::uint8_t StoredOrDefault(const std::string& hostPath, bool directory);
// The stored attributes exactly as they are (also a form this layer does not write),
// to be put back after a change that cannot be completed.
struct StoredValue {
  bool present = false;
  std::string bytes;
};
StoredValue SaveStored(const std::string& hostPath);
void RestoreStored(const std::string& hostPath, const StoredValue& saved);

// The same stored attributes on an open file, which may have no name yet.
int StoreAttributesOf(int fd, std::uint8_t value);

// ---- Files that take their name when whole (dos_pending) ----

// Where a file lies while it is written, before it takes its name: nowhere (O_TMPFILE),
// or, where the file system cannot do that, under a hidden name of its own.
struct Pending {
  bool unnamed = false;
  std::string tempPath;  // the hidden name, when not unnamed
};
// Opens a new file in host directory `dir` that no name reaches, or one under a unique
// hidden name there. The descriptor, or -1 with errno.
int OpenPending(const std::string& dir, mode_t mode, Pending& where);
// Gives the pending file the host path `path` in `dir`: a new file never replaces an
// entry that appeared meanwhile (EEXIST); with `replace` it takes the place of the file
// there in one rename. Returns 0 or an errno.
int PlacePending(int fd, const Pending& where, const std::string& dir, const std::string& path, bool replace);
// Removes a pending file's hidden name (one without a name goes at its close).
void DropPending(const Pending& where);

// A host directory as a DOS drive, with the DOS rules the host does not have:
// 8.3 names and aliases, attributes kept beside the file, read-only honoured also
// for root, a rename that never replaces.
class HostDrive final : public DriveKind {
 public:
  // A program file named by its host path, for reading.
  int OpenProgram(std::string_view hostPath, int& file);
  int GetCurrentDirectory(int drive, std::string& path) override;
  int ChangeDirectory(int drive, std::string_view path) override;
  int MakeDirectory(int drive, std::string_view path) override;
  int RemoveDirectory(int drive, std::string_view path) override;
  DiskFree GetDiskFree(int drive) override;
  int GetFreeSpace(int drive, std::int64_t& bytes) override;
  int GetAllocationInfo(int drive, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                        std::uint16_t& clusters) override;
  int Search(int drive, std::string_view pattern, std::uint16_t attribute, std::vector<FoundEntry>& found) override;
  int Open(int drive, std::string_view name, int accessMode, int& handle) override;
  int OpenInPlace(int drive, std::string_view name, int& handle) override;
  int Create(int drive, std::string_view name, std::uint8_t attribute, bool onlyNew, int& handle) override;
  int CreateNewPrivate(int drive, std::string_view name, int& handle) override;
  int CreateReplacement(int drive, std::string_view name, std::int64_t size, int& handle) override;
  int CreateNewCopyOf(int drive, std::string_view name, int model, int& handle) override;
  int GetCopyName(int handle, std::string& hostName) override;
  int CreateNewNamed(int drive, std::string_view name, std::string_view hostName, int& handle) override;
  int Delete(int drive, std::string_view name) override;
  int Rename(int drive, std::string_view oldName, std::string_view newName) override;
  int GetAttributes(int drive, std::string_view name, std::uint16_t& attribute) override;
  int SetAttributes(int drive, std::string_view name, std::uint16_t attribute) override;
  bool SameFile(int drive, std::string_view a, std::string_view b) override;
  int GetHostName(int drive, std::string_view name, std::string& hostName) override;
  int DosNameForHostName(int drive, std::string_view directory, std::string_view hostName,
                         std::string& dosName) override;
  int GetLinkCount(int handle, int& links) override;
  int Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) override;
  int Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten) override;
  int Seek(int handle, std::int32_t offset, int origin, std::int32_t& position) override;
  int Close(int handle) override;
  int Commit(int handle) override;
  int GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date) override;
  int SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date) override;
  int GetFileLength(int handle, std::int64_t& length) override;
  int PassHole(int source, int target, std::uint16_t& count) override;
  int KeepHostProperties(int model, int handle, HostProperties what) override;
  int Abandon(int handle) override;
  int RemoveName(int handle) override;
  int ProgramPath(int drive, std::string_view program, std::string& path) override;
  std::string ChildDirectory(int drive) override;
};

}  // namespace dos::internal
