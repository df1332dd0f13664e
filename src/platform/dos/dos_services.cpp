// The DOS services of dos.h: each finds the drive of its path or number, or the
// kind of drive that owns its handle, once, and calls that drive's implementation.
// What is the same on every drive is here: the mapped-drive check of the numbered
// services, the refusals between two kinds of drive, and the search records.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/busy.h"
#include "platform/dos.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"
#include "platform/dos/image/image_drive.h"

namespace dos {
namespace internal {

namespace {

HostDrive hostDrive;
image::VolumeDrive volumeDrive;

// The search records' state: the entries found at Find First, handed out one by one.
struct Search {
  bool used = false;
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
  unsigned long long age = 0;
};
constexpr int SearchSlots = 64;
std::vector<Search> searches(SearchSlots);
unsigned long long searchClock = 0;

}  // namespace

DriveKind& KindOf(int drive) {
  if (image::IsImage(drive)) return volumeDrive;
  return hostDrive;
}

DriveKind& KindOfHandle(int handle) {
  if (image::OwnsHandle(handle)) return volumeDrive;
  return hostDrive;
}

int KeepDosStamp(int model, int handle, HostProperties what) {
  if (what != HostProperties::ExactTime) return Success;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  if (int code = dos::GetFileDateTime(model, time, date); code != Success) return code;
  return dos::SetFileDateTime(handle, time, date);
}

void ResetSearches() {
  searches.assign(SearchSlots, Search());
  searchClock = 0;
}

}  // namespace internal

using namespace internal;

namespace {

// The drive of the 0 = default, 1 = A numbering as an index, or -1 when that drive
// letter has no mapping.
int IndexOfNumber(int drive) {
  int index = drive == 0 ? DefaultIndex() : drive - 1;
  if (index < 0 || index >= DriveCount || !DriveAt(index).mapped) return -1;
  return index;
}

void Fill(SearchRecord& record, const FoundEntry& f) {
  record.attribute = f.attribute;
  record.time = f.time;
  record.date = f.date;
  record.size = f.size;
  std::memcpy(record.name, f.name, sizeof record.name);
}

int TakeSlot(const SearchRecord& record) {
  if (record.searchId >= 0 && record.searchId < SearchSlots) return record.searchId;
  int oldest = 0;
  for (int i = 0; i < SearchSlots; ++i) {
    if (!searches[i].used) return i;
    if (searches[i].age < searches[oldest].age) oldest = i;
  }
  return oldest;  // an abandoned search gives way
}

}  // namespace

// ---- Drives and directories ----

int GetCurrentDirectory(int drive, std::string& path) {
  path.clear();
  int index = IndexOfNumber(drive);
  if (index < 0) return InvalidDrive;
  return KindOf(index).GetCurrentDirectory(index, path);
}

int ChangeDirectory(std::string_view path) {
  if (path.empty()) return PathNotFound;
  int drive = DriveIndexOf(path);
  return KindOf(drive).ChangeDirectory(drive, path);
}

int MakeDirectory(std::string_view path) {
  int drive = DriveIndexOf(path);
  return KindOf(drive).MakeDirectory(drive, path);
}

int RemoveDirectory(std::string_view path) {
  int drive = DriveIndexOf(path);
  return KindOf(drive).RemoveDirectory(drive, path);
}

DiskFree GetDiskFree(int drive) {
  int index = IndexOfNumber(drive);
  if (index < 0) return DiskFree();
  return KindOf(index).GetDiskFree(index);
}

std::int32_t DiskFreeBytes(int drive) {
  DiskFree f = GetDiskFree(drive);
  if (f.sectorsPerCluster == 0xFFFF) return -1;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(f.sectorsPerCluster) * f.freeClusters * f.bytesPerSector);
}

int GetFreeSpace(int drive, std::int64_t& bytes) {
  bytes = 0;
  int index = IndexOfNumber(drive);
  if (index < 0) return InvalidDrive;
  return KindOf(index).GetFreeSpace(index, bytes);
}

int GetAllocationInfo(int drive, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                      std::uint16_t& clusters) {
  int index = IndexOfNumber(drive);
  if (index < 0) return InvalidDrive;
  return KindOf(index).GetAllocationInfo(index, bytesPerSector, sectorsPerCluster, clusters);
}

int NewEntryRoom(std::string_view name, std::string_view model, std::int64_t& bytes) {
  bytes = 0;
  std::string hostName;
  if (!model.empty() && GetHostName(model, hostName) != Success) hostName.clear();
  int drive = DriveIndexOf(name);
  return KindOf(drive).NewEntryRoom(drive, name, hostName, bytes);
}

// ---- Search ----

int FindFirst(std::string_view pattern, std::uint16_t attribute, SearchRecord& record) {
  int drive = DriveIndexOf(pattern);
  std::vector<FoundEntry> entries;
  if (int code = KindOf(drive).Search(drive, pattern, attribute, entries); code != Success) return code;
  int slot = TakeSlot(record);
  record.searchId = -1;
  if (entries.empty()) {
    searches[slot] = Search();
    return NoMoreFiles;
  }
  Search& s = searches[slot];
  s.used = true;
  s.entries = std::move(entries);
  s.next = 1;
  s.age = ++searchClock;
  record.searchId = slot;
  Fill(record, s.entries[0]);
  return Success;
}

int FindNext(SearchRecord& record) {
  platform::Busy();
  if (record.searchId < 0 || record.searchId >= SearchSlots) return NoMoreFiles;
  Search& s = searches[record.searchId];
  if (!s.used || s.next >= s.entries.size()) {
    s = Search();
    record.searchId = -1;
    return NoMoreFiles;
  }
  s.age = ++searchClock;
  Fill(record, s.entries[s.next++]);
  return Success;
}

// ---- Files by name ----

int Open(std::string_view name, int accessMode, int& handle) {
  handle = -1;
  if ((accessMode & 7) > ReadWriteAccess) return InvalidAccessCode;
  int drive = DriveIndexOf(name);
  return KindOf(drive).Open(drive, name, accessMode, handle);
}

int OpenInPlace(std::string_view name, int& handle) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).OpenInPlace(drive, name, handle);
}

int Create(std::string_view name, std::uint8_t attribute, int& handle) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).Create(drive, name, attribute, false, handle);
}

int CreateNew(std::string_view name, std::uint8_t attribute, int& handle) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).Create(drive, name, attribute, true, handle);
}

int CreateReplacement(std::string_view name, std::int64_t size, int& handle) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).CreateReplacement(drive, name, size, handle);
}

int CreateNewPrivate(std::string_view name, int& handle) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).CreateNewPrivate(drive, name, handle);
}

int CreateNewCopyOf(std::string_view name, int model, int& handle) {
  int drive = DriveIndexOf(name);
  DriveKind& kind = KindOf(drive);
  // A model on another kind of drive gives its name outside DOS only.
  DriveKind& from = KindOfHandle(model);
  if (&from != &kind) {
    std::string hostName;
    if (from.GetCopyName(model, hostName) != Success || hostName.empty()) return kind.Create(drive, name, 0, true, handle);
    return kind.CreateNewNamed(drive, name, hostName, handle);
  }
  return kind.CreateNewCopyOf(drive, name, model, handle);
}

int Delete(std::string_view name) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).Delete(drive, name);
}

int Rename(std::string_view oldName, std::string_view newName) {
  int drive = DriveIndexOf(oldName);
  DriveKind& kind = KindOf(drive);
  if (&KindOf(DriveIndexOf(newName)) != &kind) return NotSameDevice;
  return kind.Rename(drive, oldName, newName);
}

int GetAttributes(std::string_view name, std::uint16_t& attribute) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).GetAttributes(drive, name, attribute);
}

int SetAttributes(std::string_view name, std::uint16_t attribute) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).SetAttributes(drive, name, attribute);
}

int GetHostName(std::string_view name, std::string& hostName) {
  hostName.clear();
  int drive = DriveIndexOf(name);
  return KindOf(drive).GetHostName(drive, name, hostName);
}

int DosNameForHostName(std::string_view directory, std::string_view hostName, std::string& dosName) {
  dosName.clear();
  int drive = DriveIndexOf(directory);
  return KindOf(drive).DosNameForHostName(drive, directory, hostName, dosName);
}

int GetLinkCount(int handle, int& links) { return KindOfHandle(handle).GetLinkCount(handle, links); }

bool SameFile(std::string_view a, std::string_view b) {
  int drive = DriveIndexOf(a);
  DriveKind& kind = KindOf(drive);
  if (&KindOf(DriveIndexOf(b)) != &kind) return false;
  return kind.SameFile(drive, a, b);
}

// ---- Open files ----

int Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) {
  return KindOfHandle(handle).Read(handle, buffer, count, bytesRead);
}

int Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten) {
  return KindOfHandle(handle).Write(handle, buffer, count, bytesWritten);
}

int Seek(int handle, std::int32_t offset, int origin, std::int32_t& position) {
  return KindOfHandle(handle).Seek(handle, offset, origin, position);
}

int Close(int handle) { return KindOfHandle(handle).Close(handle); }

int Commit(int handle) { return KindOfHandle(handle).Commit(handle); }

int Abandon(int handle) { return KindOfHandle(handle).Abandon(handle); }

int RemoveName(int handle) { return KindOfHandle(handle).RemoveName(handle); }

int GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date) {
  return KindOfHandle(handle).GetFileDateTime(handle, time, date);
}

int SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date) {
  return KindOfHandle(handle).SetFileDateTime(handle, time, date);
}

int GetFileLength(int handle, std::int64_t& length) { return KindOfHandle(handle).GetFileLength(handle, length); }

int PassHole(int source, int target, std::uint16_t& count) {
  DriveKind& kind = KindOfHandle(source);
  // Between two kinds of drive the target is written whole, zeros too.
  if (&KindOfHandle(target) != &kind) return Success;
  return kind.PassHole(source, target, count);
}

int KeepHostProperties(int model, int handle, HostProperties what) {
  DriveKind& kind = KindOfHandle(model);
  // Between two kinds of drive, what passes is what a DOS stamp holds.
  if (&KindOfHandle(handle) != &kind) return KeepDosStamp(model, handle, what);
  return kind.KeepHostProperties(model, handle, what);
}

}  // namespace dos
