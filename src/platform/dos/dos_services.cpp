// The DOS services of dos.h: each finds the drive of its path or number, or the file
// under its handle, once, and calls that drive's implementation. What is the same on
// every drive is here: the mapped-drive check of the numbered services, the refusals
// between two kinds of drive, and the handles and searches of the kernel.

#include <string>
#include <utility>
#include <vector>

#include "platform/busy.h"
#include "platform/dos.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_rules.h"

namespace dos {
namespace internal {

// Both `model` and `handle` are the kinds' own file numbers here, not DOS handles. For properties
// other than ExactTime nothing is done and the result is still Success, since a DOS stamp is all
// that two kinds have in common.
int KeepDosStamp(DriveKind& from, int model, DriveKind& to, int handle, HostProperties what) {
  if (what != HostProperties::ExactTime) return Success;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  if (int code = from.GetFileDateTime(model, time, date); code != Success) return code;
  return to.SetFileDateTime(handle, time, date);
}

}  // namespace internal

using namespace internal;

namespace {

// The drive of the 0 = default, 1 = A numbering as an index, or -1 when that drive
// letter has no mapping.
int IndexOfNumber(int drive) {
  // Number 1 becomes index 0 and 26 becomes 25. The range is tested before DriveAt is called, so a
  // number such as 27 or -1 never indexes the drive table.
  int index = drive == 0 ? DefaultIndex() : drive - 1;
  if (index < 0 || index >= DriveCount || !DriveAt(index).mapped) return -1;
  return index;
}

// Calls `service(kind, file)` for the file under `handle`; InvalidHandle when no file is.
template <typename Service>
int OnFile(int handle, Service service) {
  // The service receives the kind's own number of the file; the DOS handle means nothing to a kind
  // of drive.
  const OpenHandle* open = HandleAt(handle);
  if (!open) return InvalidHandle;
  return service(*open->kind, open->file);
}

// Opens on drive `drive` through `open(kind, file)` and files the file under `handle`.
template <typename OpenInKind>
int OpenOn(int drive, int& handle, OpenInKind open) {
  // The kind is chosen before a handle is looked for. OpenUnderHandle sets `handle` to -1 and
  // gives it a number only once the open has succeeded, so a failed open leaves no handle taken.
  DriveKind& kind = KindOf(drive);
  return OpenUnderHandle(kind, handle, [&](int& file) { return open(kind, file); });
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
  // Without this an empty path would pass as one on the default drive, because DriveIndexOf finds
  // no letter in it.
  if (path.empty()) return PathNotFound;
  // Services that take a path do not check the mapping here, unlike those that take a number. The
  // index may be -1 or an unmapped drive; KindOf then gives the host implementation, which
  // receives that index as it is.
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

// There is no error code to return, so a drive without a mapping gets a default-built record.
// Callers have to look into the fields, as DiskFreeBytes does.
DiskFree GetDiskFree(int drive) {
  int index = IndexOfNumber(drive);
  if (index < 0) return DiskFree();
  return KindOf(index).GetDiskFree(index);
}

std::int32_t DiskFreeBytes(int drive) {
  DiskFree f = GetDiskFree(drive);
  // FFFFh in the cluster size marks a failure, not a size, and must be caught before it enters the
  // product.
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
  // The model may lie on another drive than the new name, so its host name is fetched through its
  // own drive first. An empty model is skipped, as it would be looked up on the default drive.
  // When the lookup fails the name is emptied and the room is still asked for, without a host
  // name.
  if (!model.empty() && GetHostName(model, hostName) != Success) hostName.clear();
  int drive = DriveIndexOf(name);
  return KindOf(drive).NewEntryRoom(drive, name, hostName, bytes);
}

// ---- Search ----

int FindFirst(std::string_view pattern, std::uint16_t attribute, SearchRecord& record) {
  int drive = DriveIndexOf(pattern);
  std::vector<FoundEntry> entries;
  // A failed search returns before BeginSearch, so the caller's record is left untouched.
  if (int code = KindOf(drive).Search(drive, pattern, attribute, entries); code != Success) return code;
  // The drive hands over every match at once and the kernel keeps the list. FindNext therefore
  // takes only the record and never asks the drive again.
  return BeginSearch(std::move(entries), record);
}

int FindNext(SearchRecord& record) {
  platform::Busy();
  return ContinueSearch(record);
}

// ---- Files by name ----

int Open(std::string_view name, int accessMode, int& handle) {
  // Set here as well as in OpenUnderHandle, because a refused access mode returns before that is
  // reached.
  handle = -1;
  // Only the low three bits are judged here; the whole mode, higher bits included, goes on to the
  // kind.
  if ((accessMode & 7) > ReadWriteAccess) return InvalidAccessCode;
  int drive = DriveIndexOf(name);
  return OpenOn(drive, handle, [&](DriveKind& kind, int& file) { return kind.Open(drive, name, accessMode, file); });
}

int OpenInPlace(std::string_view name, int& handle) {
  int drive = DriveIndexOf(name);
  return OpenOn(drive, handle, [&](DriveKind& kind, int& file) { return kind.OpenInPlace(drive, name, file); });
}

// Differs from CreateNew only in the flag before `file`: false here, true there.
int Create(std::string_view name, std::uint8_t attribute, int& handle) {
  int drive = DriveIndexOf(name);
  return OpenOn(drive, handle,
                [&](DriveKind& kind, int& file) { return kind.Create(drive, name, attribute, false, file); });
}

int CreateNew(std::string_view name, std::uint8_t attribute, int& handle) {
  int drive = DriveIndexOf(name);
  return OpenOn(drive, handle,
                [&](DriveKind& kind, int& file) { return kind.Create(drive, name, attribute, true, file); });
}

int CreateReplacement(std::string_view name, std::int64_t size, int& handle) {
  int drive = DriveIndexOf(name);
  return OpenOn(drive, handle,
                [&](DriveKind& kind, int& file) { return kind.CreateReplacement(drive, name, size, file); });
}

int CreateNewPrivate(std::string_view name, int& handle) {
  int drive = DriveIndexOf(name);
  return OpenOn(drive, handle, [&](DriveKind& kind, int& file) { return kind.CreateNewPrivate(drive, name, file); });
}

int CreateNewCopyOf(std::string_view name, int model, int& handle) {
  handle = -1;
  const OpenHandle* from = HandleAt(model);
  if (!from) return InvalidHandle;
  // Copied, so that the opening below does not lean on a pointer into the kernel's handle table
  // while that table is about to take a new file.
  const OpenHandle source = *from;
  int drive = DriveIndexOf(name);
  return OpenOn(drive, handle, [&](DriveKind& kind, int& file) {
    // Kinds are compared by address. source.file is a number of source.kind alone and may be
    // passed on only when the new file's kind is that same object.
    if (source.kind == &kind) return kind.CreateNewCopyOf(drive, name, source.file, file);
    // A model on another kind of drive gives its name outside DOS only.
    std::string hostName;
    // A model that has no such name, or fails to give one, does not stop the creation: the file is
    // made as CreateNew would make it with attribute 0.
    if (source.kind->GetCopyName(source.file, hostName) != Success || hostName.empty()) {
      return kind.Create(drive, name, 0, true, file);
    }
    return kind.CreateNewNamed(drive, name, hostName, file);
  });
}

int Delete(std::string_view name) {
  int drive = DriveIndexOf(name);
  return KindOf(drive).Delete(drive, name);
}

int Rename(std::string_view oldName, std::string_view newName) {
  int drive = DriveIndexOf(oldName);
  DriveKind& kind = KindOf(drive);
  // This compares implementations, not letters. Two different letters served by the same one get
  // through, and that implementation decides; it receives the old name's drive index, while the
  // new name still carries its own letter.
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

int GetLinkCount(int handle, int& links) {
  // Stays 1 when the handle has no file, so the caller never reads an unset count.
  links = 1;
  return OnFile(handle, [&](DriveKind& kind, int file) { return kind.GetLinkCount(file, links); });
}

bool SameFile(std::string_view a, std::string_view b) {
  int drive = DriveIndexOf(a);
  DriveKind& kind = KindOf(drive);
  // Names on two kinds of drive are different files without either kind being asked.
  if (&KindOf(DriveIndexOf(b)) != &kind) return false;
  return kind.SameFile(drive, a, b);
}

// ---- Open files ----

int Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) {
  // Zeroed before the handle is looked up, so a caller that ignores InvalidHandle still sees that
  // nothing was read. Write, Seek, GetFileDateTime and GetFileLength preset their results the same
  // way.
  bytesRead = 0;
  return OnFile(handle, [&](DriveKind& kind, int file) { return kind.Read(file, buffer, count, bytesRead); });
}

int Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten) {
  bytesWritten = 0;
  return OnFile(handle, [&](DriveKind& kind, int file) { return kind.Write(file, buffer, count, bytesWritten); });
}

int Seek(int handle, std::int32_t offset, int origin, std::int32_t& position) {
  position = 0;
  return OnFile(handle, [&](DriveKind& kind, int file) { return kind.Seek(file, offset, origin, position); });
}

namespace {

// Close and Abandon let the file go whatever they return: its handle is free again.
int LetGo(int handle, int (DriveKind::*step)(int)) {
  const OpenHandle* open = HandleAt(handle);
  if (!open) return InvalidHandle;
  // The record must be copied before ReleaseHandle: after it, `open` points at an entry that no
  // longer stands for this file.
  const OpenHandle going = *open;
  ReleaseHandle(handle);
  // The step's code goes back to the caller, but the handle is already free. After a failed Close,
  // a second Close on the same number gives InvalidHandle, or reaches another file if the number
  // has been given out again.
  return (going.kind->*step)(going.file);
}

}  // namespace

int Close(int handle) { return LetGo(handle, &DriveKind::Close); }

int Abandon(int handle) { return LetGo(handle, &DriveKind::Abandon); }

int Commit(int handle) {
  return OnFile(handle, [](DriveKind& kind, int file) { return kind.Commit(file); });
}

// The file stays open under its handle; the caller still has to Close or Abandon it.
int RemoveName(int handle) {
  return OnFile(handle, [](DriveKind& kind, int file) { return kind.RemoveName(file); });
}

int GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date) {
  time = date = 0;
  return OnFile(handle, [&](DriveKind& kind, int file) { return kind.GetFileDateTime(file, time, date); });
}

int SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date) {
  return OnFile(handle, [&](DriveKind& kind, int file) { return kind.SetFileDateTime(file, time, date); });
}

int GetFileLength(int handle, std::int64_t& length) {
  length = 0;
  return OnFile(handle, [&](DriveKind& kind, int file) { return kind.GetFileLength(file, length); });
}

int PassHole(int source, int target, std::uint16_t& count) {
  const OpenHandle* from = HandleAt(source);
  const OpenHandle* to = HandleAt(target);
  if (!from || !to) return InvalidHandle;
  // Between two kinds of drive the target is written whole, zeros too.
  if (from->kind != to->kind) return Success;
  return from->kind->PassHole(from->file, to->file, count);
}

int KeepHostProperties(int model, int handle, HostProperties what) {
  const OpenHandle* from = HandleAt(model);
  const OpenHandle* to = HandleAt(handle);
  if (!from || !to) return InvalidHandle;
  // Between two kinds of drive, what passes is what a DOS stamp holds.
  if (from->kind != to->kind) return KeepDosStamp(*from->kind, from->file, *to->kind, to->file, what);
  return from->kind->KeepHostProperties(from->file, to->file, what);
}

}  // namespace dos
