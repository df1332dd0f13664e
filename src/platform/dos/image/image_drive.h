#pragma once
// Inside the DOS layer: drives that are the FAT volume of a disk image, one of the
// two implementations of the drive interface (dos_drive.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/dos_drive.h"

namespace dos::image {

// Forgets every image drive and open image file (at start).
void Forget();
// Drive `index` (0 = A) is the image at `hostPath` when that names a regular file or
// a block device; true then. Its image is read once here to find where its volume
// lies: letters whose volumes lie at one place share one (the same file or device, a
// loop device and its backing file, a partition by number and as the one found).
bool Register(int index, const std::string& hostPath);
bool IsImage(int index);
// Why image drive `index` cannot be used ("drive D: disk.img, partition 5: no partition 5"),
// empty when it can or is no image drive.
std::string WhyNotReady(int index);
// Why image drive `index` is write-protected for want of a lock ("drive A: disk.img:
// cannot be locked (Operation not supported), so it is write-protected"), empty while
// its image could be locked, or was not used yet.
std::string WhyNotLocked(int index);
// Why image drive `index` refused a change, with what mends it, for the end of the
// program: damage ("drive A: disk.img: cluster 1234 is in the chains of \A.BIN and
// \B.BIN, so it is write-protected; fsck.fat -a disk.img mends it"), a lock it could not
// take, a device (or a loop device over the image) in use. Empty when it refused
// none, or only as the user asked (DOS_READONLY_<L>=1, an image without write permission).
std::string WhyRefused(int index);
// A host path or a variable's text as it may go to the terminal (control characters as "?").
std::string ShownPath(const std::string& text);
// The FAT volume of an image as a DOS drive.
class VolumeDrive final : public internal::DriveKind {
 public:
  int GetCurrentDirectory(int drive, std::string& path) override;
  int ChangeDirectory(int drive, std::string_view path) override;
  int MakeDirectory(int drive, std::string_view path) override;
  int RemoveDirectory(int drive, std::string_view path) override;
  DiskFree GetDiskFree(int drive) override;
  int GetFreeSpace(int drive, std::int64_t& bytes) override;
  int GetAllocationInfo(int drive, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                        std::uint16_t& clusters) override;
  int Search(int drive, std::string_view pattern, std::uint16_t attribute,
             std::vector<internal::FoundEntry>& found) override;
  int Open(int drive, std::string_view name, int accessMode, int& handle) override;
  int OpenInPlace(int drive, std::string_view name, int& handle) override;
  int Create(int drive, std::string_view name, std::uint8_t attribute, bool onlyNew, int& handle) override;
  int CreateNewPrivate(int drive, std::string_view name, int& handle) override;
  int CreateNewCopyOf(int drive, std::string_view name, int model, int& handle) override;
  int Delete(int drive, std::string_view name) override;
  int Rename(int drive, std::string_view oldName, std::string_view newName) override;
  int GetAttributes(int drive, std::string_view name, std::uint16_t& attribute) override;
  int NewEntryRoom(int drive, std::string_view name, std::string_view hostName, std::int64_t& bytes) override;
  int SetAttributes(int drive, std::string_view name, std::uint16_t attribute) override;
  bool SameFile(int drive, std::string_view a, std::string_view b) override;
  int Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) override;
  int Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten) override;
  int Seek(int handle, std::int32_t offset, int origin, std::int32_t& position) override;
  int Close(int handle) override;
  int Commit(int handle) override;
  int GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date) override;
  int SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date) override;
  int GetFileLength(int handle, std::int64_t& length) override;
  int KeepHostProperties(int model, int handle, HostProperties what) override;
  int Abandon(int handle) override;
  int RemoveName(int handle) override;
  int GetHostName(int drive, std::string_view name, std::string& hostName) override;
  int DosNameForHostName(int drive, std::string_view directory, std::string_view hostName,
                         std::string& dosName) override;
  int GetCopyName(int handle, std::string& hostName) override;
  int CreateNewNamed(int drive, std::string_view name, std::string_view hostName, int& handle) override;
  int ProgramPath(int drive, std::string_view program, std::string& path) override;
  std::string ChildDirectory(int drive) override;
};

}  // namespace dos::image
