#pragma once
// Inside the DOS layer: the one interface of a drive. Each public service of dos.h
// finds the drive of its path or number (or the file under its handle) once and calls
// that drive's implementation: the host directory (HostDrive: dos_drives, dos_files,
// dos_search) or the FAT volume of a disk image (image::VolumeDrive: image_*). What
// both follow is written once in dos_rules.h, dos_fcb.h and dos_services.cpp; the
// kernel's own state (drives, handles, searches) is in dos_kernel.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace dos::internal {

// One entry a search found, in the form of the search record.
struct FoundEntry {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::int32_t size = 0;
  char name[13] = {};
};

// Results are DOS codes, as in dos.h. `drive` is the index (0 = A) of a mapped drive
// of the implementation's kind; a path still carries its drive letter, if any. An
// open file is known by the kind's own number of it (`handle`, `model`, `source`,
// `target`), which the kind gives at Open and Create and the kernel files under a DOS
// handle; after Close or Abandon the kind has let it go.
class DriveKind {
 public:
  virtual ~DriveKind() = default;

  virtual int GetCurrentDirectory(int drive, std::string& path) = 0;
  virtual int ChangeDirectory(int drive, std::string_view path) = 0;
  virtual int MakeDirectory(int drive, std::string_view path) = 0;
  virtual int RemoveDirectory(int drive, std::string_view path) = 0;
  virtual DiskFree GetDiskFree(int drive) = 0;
  virtual int GetFreeSpace(int drive, std::int64_t& bytes) = 0;
  virtual int GetAllocationInfo(int drive, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                                std::uint16_t& clusters) = 0;

  // Every entry the pattern and the search attribute find, in listing order (none
  // found is an empty list and 0).
  virtual int Search(int drive, std::string_view pattern, std::uint16_t attribute, std::vector<FoundEntry>& found) = 0;

  virtual int Open(int drive, std::string_view name, int accessMode, int& handle) = 0;
  virtual int OpenInPlace(int drive, std::string_view name, int& handle) = 0;
  virtual int Create(int drive, std::string_view name, std::uint8_t attribute, bool onlyNew, int& handle) = 0;
  virtual int CreateNewPrivate(int drive, std::string_view name, int& handle) = 0;
  // A kind whose Create over an existing name keeps the old file until Close needs no more.
  virtual int CreateReplacement(int drive, std::string_view name, std::int64_t /*size*/, int& handle) {
    return Create(drive, name, 0, false, handle);
  }
  // `model` is a file of this kind too.
  virtual int CreateNewCopyOf(int drive, std::string_view name, int model, int& handle) = 0;
  virtual int Delete(int drive, std::string_view name) = 0;
  // `newName` is on a drive of this kind, not necessarily the same drive.
  virtual int Rename(int drive, std::string_view oldName, std::string_view newName) = 0;
  virtual int GetAttributes(int drive, std::string_view name, std::uint16_t& attribute) = 0;
  // The room a new entry `name` taking `hostName` outside DOS needs besides its data.
  virtual int NewEntryRoom(int /*drive*/, std::string_view /*name*/, std::string_view /*hostName*/,
                           std::int64_t& bytes) {
    bytes = 0;
    return Success;
  }
  virtual int SetAttributes(int drive, std::string_view name, std::uint16_t attribute) = 0;
  // Host names and links: a drive without them keeps these defaults.
  virtual int GetHostName(int /*drive*/, std::string_view /*name*/, std::string& /*hostName*/) {
    return InvalidFunction;
  }
  virtual int DosNameForHostName(int /*drive*/, std::string_view /*directory*/, std::string_view /*hostName*/,
                                 std::string& /*dosName*/) {
    return InvalidFunction;
  }
  // The name outside DOS that a copy of the open file takes on another kind of drive
  // ("" when its DOS name is all it has), and CreateNew for such a copy: the new entry
  // takes `hostName` where it can (a file of the host directory that name, an image
  // entry a long name).
  virtual int GetCopyName(int /*handle*/, std::string& hostName) {
    hostName.clear();
    return Success;
  }
  virtual int CreateNewNamed(int drive, std::string_view name, std::string_view /*hostName*/, int& handle) {
    return Create(drive, name, 0, true, handle);
  }
  virtual int GetLinkCount(int /*handle*/, int& links) {
    links = 1;
    return Success;
  }
  // `b` is on a drive of this kind.
  virtual bool SameFile(int drive, std::string_view a, std::string_view b) = 0;

  virtual int Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) = 0;
  virtual int Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten) = 0;
  virtual int Seek(int handle, std::int32_t offset, int origin, std::int32_t& position) = 0;
  virtual int Close(int handle) = 0;
  virtual int Commit(int handle) = 0;
  virtual int GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date) = 0;
  virtual int SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date) = 0;
  virtual int GetFileLength(int handle, std::int64_t& length) = 0;
  // Both files of this kind; a kind without holes moves nothing.
  virtual int PassHole(int /*source*/, int /*target*/, std::uint16_t& /*count*/) { return Success; }
  // Both files of this kind.
  virtual int KeepHostProperties(int model, int handle, HostProperties what) = 0;
  // See dos.h; a kind that cannot do better closes, or refuses.
  virtual int Abandon(int handle) { return Close(handle); }
  virtual int RemoveName(int /*handle*/) { return InvalidFunction; }

  // The host path of a program to run, or a DOS code.
  virtual int ProgramPath(int drive, std::string_view program, std::string& path) = 0;
  // The host directory a child program runs in when this drive is the default one
  // ("" for where the program was started).
  virtual std::string ChildDirectory(int drive) = 0;
};

// What an open file takes over from one of another kind, or of a kind that keeps no
// host properties: the DOS stamp for ExactTime, nothing else.
int KeepDosStamp(DriveKind& from, int model, DriveKind& to, int handle, HostProperties what);

}  // namespace dos::internal
