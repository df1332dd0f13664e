#pragma once
// Inside the DOS layer: drives that are the FAT volume of a disk image. Each public
// DOS service asks first whether its drive (or handle, or search) is one of these and
// then calls the service of the same name here; the host directory drives keep
// their own code. Results are DOS codes, as in dos.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace dos::image {

// Forgets every image drive, handle and search (at start).
void Forget();
// Drive `index` (0 = A) is the image at `hostPath` when that names a regular file or
// a block device; true then.
bool Register(int index, const std::string& hostPath);
bool IsImage(int index);
// The image drive a DOS path is on, or -1 when it is on a host drive.
int DriveOfPath(std::string_view dosPath);
// The image drive of the 0 = default, 1 = A numbering, or -1.
int DriveOfNumber(int drive);
bool OwnsHandle(int handle);
bool OwnsSearch(const SearchRecord& record);
// Host path of the image of a drive ("" for a host drive).
std::string ImagePath(int index);

int ChangeDirectory(std::string_view path);
int MakeDirectory(std::string_view path);
int RemoveDirectory(std::string_view path);
DiskFree GetDiskFree(int index);
// The volume's free bytes, uncapped.
int GetFreeSpace(int index, std::int64_t& bytes);
int GetAllocationInfo(int index, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                      std::uint16_t& clusters);

int FindFirst(std::string_view pattern, std::uint16_t attribute, SearchRecord& record);
int FindNext(SearchRecord& record);

int Open(std::string_view name, int accessMode, int& handle);
int Create(std::string_view name, std::uint8_t attribute, bool onlyNew, int& handle);
int Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead);
int Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten);
int Seek(int handle, std::int32_t offset, int origin, std::int32_t& position);
int GetFileLength(int handle, std::int64_t& length);
int Close(int handle);
int Commit(int handle);
int GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date);
int SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date);
int Delete(std::string_view name);
int Rename(std::string_view oldName, std::string_view newName);
int GetAttributes(std::string_view name, std::uint16_t& attribute);
int SetAttributes(std::string_view name, std::uint16_t attribute);
bool SameFile(std::string_view a, std::string_view b);

}  // namespace dos::image

namespace dos::internal {
// Host handle slots (dos_files.cpp): an image file takes one, holding a descriptor
// that only keeps its number, so that both kinds share one numbering.
int ReserveHandle(int fd, int& handle);
void ReleaseHandle(int handle);
}  // namespace dos::internal
