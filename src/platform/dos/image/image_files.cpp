// File handles on image drives: the cluster chain of an open file is held with it
// (followed as the reads go for a file opened only to be read),
// data goes straight to its clusters (image_writes.cpp), and the FAT and the directory
// entry follow at Close and Commit, in that order, each after the image was flushed.
// A new file's entry is marked deleted until then, and a replaced file keeps its old
// entry and clusters until the new entry is written, so that a crash leaves the file
// missing, complete, or as it was. After the volume was read again (the lock was let
// go), a handle first checks that its entry and chain are still its own.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/dos/dos_fcb.h"
#include "platform/dos/fat/fat_long_name.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/image_handles.h"
#include "platform/dos/image/image_names.h"
#include "platform/dos/image/image_session.h"

namespace dos::image {

using namespace dos::internal;

namespace {

// The open image files by the number the kernel knows each by; a number is never
// given twice, so that one let go can never reach a file opened since.
std::map<int, OpenFile> files;
int lastNumber = 0;

int TakeHandle(Session& session, OpenFile file, int& handle) {
  handle = ++lastNumber;
  file.generation = session.generation();
  file.seen = session.changes();
  files[handle] = std::move(file);
  return Success;
}

// The entry's bytes as this handle saw them, but for the last access date, which
// another system may stamp on a mere read.
bool SameEntry(fat::Entry a, fat::Entry b) {
  a.SetAccessDate(0);
  b.SetAccessDate(0);
  return a.SameBytes(b);
}

// The clusters the image's FAT holds for the file, as this handle knows them.
bool SameChain(const fat::Volume& v, const OpenFile& f) {
  const bool replacing = f.stage == Stage::Replacing;
  const std::vector<std::uint32_t>& mine = replacing ? f.oldChain : f.chain;
  std::size_t count = replacing ? f.oldChain.size() : std::min(f.diskClusters, f.chain.size());
  if (count == 0) return true;
  bool broken = false;
  std::vector<std::uint32_t> chain =
      fat::Chain(v.layout, v.fat, mine.front(), static_cast<std::uint32_t>(count), broken);
  return chain.size() == count && std::equal(chain.begin(), chain.end(), mine.begin());
}

// Follows the chain of an existing file until its first `clusters` are sure to be its
// own, or it ended; the damage is known when it ended.
void FollowChain(const fat::Volume& v, OpenFile& f, std::size_t clusters) {
  if (f.walk.ended || fat::SureClusters(f.walk, f.chain.size()) >= clusters) return;
  fat::WalkChain(v.layout, v.fat, f.walk, f.chain, clusters > SIZE_MAX / 3 ? SIZE_MAX : 3 * clusters);
  f.diskClusters = f.chain.size();
  if (f.walk.ended) f.chainBroken = f.chain.size() < ClustersFor(v, f.size) || f.walk.broken;
}

// A file opened for reading has its chain followed as far as its reads go (a length
// asked for follows none of it), but for the first cluster, which its entry names when
// it is settled again. One opened for writing has it followed whole.
void LoadChain(const fat::Volume& v, OpenFile& f) {
  f.walk = fat::StartChain(f.entry.FirstCluster(v.layout.type));
  FollowChain(v, f, f.access == ReadAccess ? 1 : SIZE_MAX);
  f.onDisk = f.entry;
}

}  // namespace

void FollowWholeChain(const fat::Volume& v, OpenFile& f) { FollowChain(v, f, SIZE_MAX); }

OpenFile* Lookup(int handle) {
  auto it = files.find(handle);
  return it == files.end() ? nullptr : &it->second;
}

void ForgetHandle(int handle) { files.erase(handle); }

bool StillOwn(Session& session, OpenFile& f) {
  if (f.stale) return false;
  if (f.seen == session.changes()) return true;
  const fat::Volume& v = session.volume();
  bool same = true;
  if (f.stage != Stage::Nameless) {
    fat::Entry now;
    same = fat::ReadEntry(v, f.entry.offset, now) && SameEntry(now, f.onDisk);
  }
  if (!same || !SameChain(v, f)) {
    f.stale = true;
    return false;
  }
  f.seen = session.changes();
  return true;
}

int LostCode(const OpenFile& f) { return f.access == ReadAccess ? ReadFault : WriteFault; }

int CheckOwn(OpenFile& f) {
  Session session(f.drive, false);
  if (session.code != Success) return session.code;
  return StillOwn(session, f) ? Success : LostCode(f);
}

int Damaged(fat::Volume& v, std::uint64_t entry) {
  FileDamaged(v, entry);
  return ReadFault;
}

void ForgetHandles() { files.clear(); }

std::vector<std::uint64_t> ReservedSlots(int index) {
  std::vector<std::uint64_t> slots;
  for (const auto& [handle, f] : files) {
    if (VolumeOf(f.drive) != VolumeOf(index) || !MarkedDeleted(f)) continue;
    slots.push_back(f.entry.offset);
    for (const fat::Entry& e : f.longEntries) slots.push_back(e.offset);
  }
  return slots;
}

int VolumeDrive::Open(int index, std::string_view name, int accessMode, int& handle) {
  handle = -1;
  int access = accessMode & 7;
  // As on a write-protected floppy, opening for writing works; writing does not.
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, name, false, p); code != Success) return code;
  if (!p.hasName) return AccessDenied;
  if (!p.exists()) return FileNotFound;
  const fat::Entry& e = p.entry();
  if (e.Attributes() & (Directory | VolumeLabel)) return AccessDenied;
  if (access != ReadAccess && (e.Attributes() & ReadOnly)) return AccessDenied;
  OpenFile f;
  f.drive = index;
  f.access = access;
  f.entry = e;
  f.directory = p.directory;
  f.size = e.Size();
  f.time = e.Time();
  f.date = e.Date();
  fat::LongNameOf(p.entries, static_cast<std::size_t>(p.index), f.longName);
  LoadChain(session.volume(), f);
  return TakeHandle(session, std::move(f), handle);
}

// A volume inside an image has no links: its entries are always opened in place.
int VolumeDrive::OpenInPlace(int index, std::string_view name, int& handle) {
  return Open(index, name, ReadWriteAccess, handle);
}

namespace {

// A file that takes the place of `p`'s existing entry: the old entry and its clusters
// stay as they are until the new data is settled.
int StartReplacement(const fat::Volume& v, const Place& p, std::uint8_t attributes, OpenFile& f) {
  const fat::Entry& old = p.entry();
  if (old.Attributes() & (Directory | VolumeLabel | ReadOnly)) return AccessDenied;
  std::size_t at = static_cast<std::size_t>(p.index);
  f.kind = FileKind::Replacement;
  f.onDisk = old;
  f.oldEntries.assign(p.entries.begin() + static_cast<std::ptrdiff_t>(fat::LongNameStart(p.entries, at)),
                      p.entries.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  std::uint32_t first = old.FirstCluster(v.layout.type);
  if (first != 0) {
    bool broken = false;
    f.oldChain = fat::Chain(v.layout, v.fat, first, v.layout.clusterCount, broken);
  }
  f.stage = Stage::Replacing;
  fat::LongNameOf(p.entries, at, f.longName);
  f.entry = old;
  f.entry.SetFirstCluster(0);
  f.entry.SetSize(0);
  f.entry.SetAttributes(attributes);
  f.entry.SetDateTime(f.time, f.date);
  return Success;
}

// The slots of a new file's entry and long name in `p`'s directory, marked deleted
// until its data is settled, so that a crash leaves no file of the name. The long-name
// slots hold the long name marked deleted meanwhile, so that no end-of-directory mark
// lies before the entry when it is written.
int ReserveNewEntry(int index, fat::Volume& v, const Place& p, OpenFile& f) {
  std::vector<std::uint64_t> slots;
  int code = fat::FreeEntries(v, p.directory, p.entries, ReservedSlots(index), f.longEntries.size() + 1, slots);
  if (code == AccessDenied && !f.longEntries.empty()) {
    // No room for the long name: the 8.3 name alone, as a DOS program would have it.
    f.longEntries.clear();
    code = fat::FreeEntries(v, p.directory, p.entries, ReservedSlots(index), 1, slots);
  }
  if (code != Success) return code;
  for (std::size_t k = 0; k < f.longEntries.size(); ++k) f.longEntries[k].offset = slots[k];
  f.entry.offset = slots.back();
  const fat::Entry unfinished = Deleted(f.entry);
  if (!WriteLongName(v, f.longEntries, true) || !fat::WriteEntry(v, unfinished)) return WriteFault;
  f.onDisk = unfinished;
  f.stage = Stage::Unfinished;
  return Success;
}

// A new file in `p`'s free name, taking `longName` where it can (or, when that is "",
// the long name a delete left for the name).
int StartNewFile(int index, fat::Volume& v, const Place& p, std::uint8_t attributes, std::string_view longName,
                 OpenFile& f) {
  f.kind = FileKind::New;
  f.entry = fat::MakeEntry(p.fcb, attributes, 0, f.time, f.date);
  const std::string kept = longName.empty() ? TakeLongName(index, p.directory, p.fcb) : std::string(longName);
  f.longEntries = NameNewEntry(p.entries, kept, f.entry);
  if (int code = ReserveNewEntry(index, v, p, f); code != Success) return code;
  if (!f.longEntries.empty()) f.longName = kept;
  return Success;
}

// A new file of ours with this name that is not on the image yet, but is there.
bool NameTakenHere(int index, const Place& p) {
  fat::Entry named = fat::MakeEntry(p.fcb, 0, 0, 0, 0);
  for (const auto& [other, open] : files) {
    if (VolumeOf(open.drive) == VolumeOf(index) && MarkedDeleted(open) && open.directory == p.directory &&
        open.entry.SameName(named)) {
      return true;
    }
  }
  return false;
}

// A file made by Create in `p`'s directory, open for reading and writing, stamped now;
// its entry is written at its first settle.
OpenFile CreatedFile(int index, const Place& p) {
  OpenFile f;
  f.drive = index;
  f.access = ReadWriteAccess;
  f.directory = p.directory;
  Now(f.time, f.date);
  f.dirty = true;
  return f;
}

// Create of a name: a file that replaces the entry of the name, or one in a new entry
// reserved for it, taking `longName` (UTF-8; "" for none, or for the long name a delete
// left for this name) where a long name can hold it and the directory has room for it.
int CreateEntry(int index, std::string_view name, std::uint8_t attribute, bool onlyNew, std::string_view longName,
                int& handle) {
  handle = -1;
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, name, false, p); code != Success) return code;
  // The directory itself, a file there when only a new one will do, or a new file of
  // ours of the name not yet on the image: the name is taken.
  if (!p.hasName || (p.exists() ? onlyNew : NameTakenHere(index, p))) return onlyNew ? FileExists : AccessDenied;
  fat::Volume& v = session.volume();
  OpenFile f = CreatedFile(index, p);
  const std::uint8_t attributes = static_cast<std::uint8_t>((attribute & (ReadOnly | Hidden | System)) | Archive);
  const int code =
      p.exists() ? StartReplacement(v, p, attributes, f) : StartNewFile(index, v, p, attributes, longName, f);
  if (code != Success) return code;
  return TakeHandle(session, std::move(f), handle);
}

}  // namespace

int VolumeDrive::Create(int index, std::string_view name, std::uint8_t attribute, bool onlyNew, int& handle) {
  return CreateEntry(index, name, attribute, onlyNew, std::string_view(), handle);
}

// A copy from a host file whose name is not its DOS name takes that name as its long
// name.
int VolumeDrive::CreateNewNamed(int index, std::string_view name, std::string_view hostName, int& handle) {
  return CreateEntry(index, name, 0, true, hostName, handle);
}

// The long name of an image file is what it is called outside DOS.
int VolumeDrive::GetCopyName(int handle, std::string& hostName) {
  hostName.clear();
  OpenFile* f = Lookup(handle);
  if (!f) return InvalidHandle;
  hostName = f->longName.empty() ? ShortHostName(f->entry) : f->longName;
  return Success;
}

// An image's entries have no host permissions to keep private.
int VolumeDrive::CreateNewPrivate(int index, std::string_view name, int& handle) {
  return Create(index, name, 0, true, handle);
}

// A model on an image has no host bits to give: its host name is what it keeps.
int VolumeDrive::CreateNewCopyOf(int index, std::string_view name, int model, int& handle) {
  std::string hostName;
  if (GetCopyName(model, hostName) != Success) hostName.clear();
  return CreateEntry(index, name, 0, true, hostName, handle);
}

// The slot of an image file holds the image's own descriptor, which must never be
// changed: what an image file keeps is its DOS stamp.
int VolumeDrive::KeepHostProperties(int model, int handle, HostProperties what) {
  return KeepDosStamp(*this, model, *this, handle, what);
}

int VolumeDrive::GetFileLength(int handle, std::int64_t& length) {
  length = 0;
  OpenFile* f = Lookup(handle);
  if (!f) return InvalidHandle;
  if (int code = CheckOwn(*f); code != Success) return code;
  length = static_cast<std::int64_t>(f->size);
  return Success;
}

int VolumeDrive::Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) {
  bytesRead = 0;
  OpenFile& f = *Lookup(handle);
  Session session(f.drive, false);
  if (session.code != Success) return session.code;
  if (!StillOwn(session, f)) return ReadFault;
  if (f.position >= f.size || count == 0) return Success;
  fat::Volume& v = session.volume();
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, f.size - f.position));
  FollowChain(v, f, ClustersFor(v, f.position + wanted));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t got = 0;
  bool whole =
      ForRuns(v, f, f.position, wanted, [&](std::size_t, std::uint64_t offset, std::size_t from, std::size_t n) {
        if (!fat::ReadAt(v, offset, out + from, n)) return false;
        got = from + n;
        return true;
      });
  if (!whole && got < wanted && f.chainBroken) Damaged(v, f.entry.offset);
  if (got == 0) return ReadFault;
  f.position += got;
  bytesRead = static_cast<std::uint16_t>(got);
  return Success;
}

int VolumeDrive::Seek(int handle, std::int32_t offset, int origin, std::int32_t& position) {
  position = 0;
  OpenFile& f = *Lookup(handle);
  if (origin < 0 || origin > 2) return InvalidFunction;
  std::int64_t base = origin == 0   ? 0
                      : origin == 1 ? static_cast<std::int64_t>(f.position)
                                    : static_cast<std::int64_t>(f.size);
  std::int64_t at = base + offset;
  if (at < 0) return SeekError;
  if (at > static_cast<std::int64_t>(f.size)) {
    if (int code = CheckOwn(f); code != Success) return code;
  }
  f.position = static_cast<std::uint64_t>(std::min<std::int64_t>(at, static_cast<std::int64_t>(MaxFileBytes)));
  position = static_cast<std::int32_t>(std::min<std::uint64_t>(f.position, INT32_MAX));
  return Success;
}

int VolumeDrive::GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date) {
  OpenFile& f = *Lookup(handle);
  time = date = 0;
  if (int code = CheckOwn(f); code != Success) return code;
  time = f.time;
  date = f.date;
  return Success;
}

}  // namespace dos::image
