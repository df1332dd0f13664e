// File handles on image drives: the cluster chain of an open file is held with it,
// data goes straight to its clusters (pwrite), and the FAT and the directory entry
// follow at Close and Commit, in that order, each after the image was flushed.
// A new file's entry is marked deleted until then, and a replaced file keeps its old
// entry and clusters until the new entry is written, so that a crash leaves the file
// missing, complete, or as it was. After another program changed the image, a
// handle first checks that its entry and chain are still its own.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "platform/dos/fat/fat_long_name.h"
#include "platform/dos/host/host_drive.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/image_names.h"
#include "platform/dos/image/image_session.h"

namespace dos::image {

using namespace dos::internal;

namespace {

constexpr std::uint64_t MaxFileBytes = 0xFFFFFFFFull;

struct OpenFile {
  int drive = 0;
  int access = ReadAccess;
  fat::Entry entry;                   // as last written to the image
  std::vector<std::uint32_t> chain;   // the file's clusters
  bool chainBroken = false;           // the chain on the image ends before the data
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  bool written = false;               // data changed since the entry was written
  bool stamped = false;               // the date and time were set: they stay
  bool dirty = false;                 // the entry must be written again
  std::uint16_t time = 0, date = 0;
  unsigned generation = 0;            // of the drive when its clusters were taken
  bool lost = false;                  // its new clusters were given up: no more writing
  unsigned seen = 0;                  // the drive's change count when last checked
  std::uint8_t onDisk[fat::EntryBytes] = {};  // the entry's bytes on the image, as last seen
  std::size_t diskClusters = 0;       // how much of the chain the image's FAT holds
  bool stale = false;                 // its entry or chain became another file's
  bool unfinished = false;            // a new file whose entry is still marked deleted
  std::uint32_t directory = 0;        // the directory of its entry
  bool replacing = false;             // the old entry and clusters stay until the new entry
  std::vector<std::uint32_t> oldChain;  // the replaced file's clusters
  std::vector<fat::Entry> longEntries;  // a new file's long name, written after its entry
  std::string longName;               // the long name of its entry, "" when none
};

std::map<int, OpenFile> files;

OpenFile* Lookup(int handle) {
  auto it = files.find(handle);
  return it == files.end() ? nullptr : &it->second;
}

int TakeHandle(Session& session, OpenFile file, int& handle) {
  if (int code = ReserveHandle(handle)) return code;
  file.generation = session.generation();
  file.seen = session.changes();
  files[handle] = std::move(file);
  return Success;
}

// After another program changed the image: the entry on the image must be the one
// this handle saw (same slot, name, first cluster and size), and its chain must run
// through the same clusters. Otherwise the handle has lost its file and never acts on
// what took its place.
bool StillOwn(Session& session, OpenFile& f) {
  if (f.stale) return false;
  if (f.seen == session.changes()) return true;
  const fat::Volume& v = session.volume();
  fat::Entry now;
  now.offset = f.entry.offset;
  fat::Entry seen;
  std::memcpy(seen.raw, f.onDisk, fat::EntryBytes);
  bool same = fat::ReadAt(v, now.offset, now.raw, fat::EntryBytes) && std::memcmp(now.raw, seen.raw, 11) == 0 &&
              now.FirstCluster(v.layout.type) == seen.FirstCluster(v.layout.type) && now.Size() == seen.Size();
  if (same && seen.FirstCluster(v.layout.type) != 0) {
    const std::vector<std::uint32_t>& mine = f.replacing ? f.oldChain : f.chain;
    std::size_t count = f.replacing ? f.oldChain.size() : std::min(f.diskClusters, f.chain.size());
    bool broken = false;
    std::vector<std::uint32_t> chain =
        fat::Chain(v.layout, v.fat, seen.FirstCluster(v.layout.type), static_cast<std::uint32_t>(count), broken);
    same = chain.size() == count && std::equal(chain.begin(), chain.end(), mine.begin());
  }
  if (!same) {
    f.stale = true;
    return false;
  }
  f.seen = session.changes();
  return true;
}

// The code of a handle that lost its file.
int LostCode(const OpenFile& f) { return f.access == ReadAccess ? ReadFault : WriteFault; }

// A service that only reads the handle's own state still checks that its file is
// its own.
int CheckOwn(OpenFile& f) {
  Session session(f.drive, false);
  if (session.code) return session.code;
  return StillOwn(session, f) ? 0 : LostCode(f);
}

void LoadChain(const fat::Volume& v, OpenFile& f) {
  std::uint32_t first = f.entry.FirstCluster(v.layout.type);
  std::uint64_t need = (f.size + v.layout.ClusterBytes() - 1) / v.layout.ClusterBytes();
  bool broken = false;
  f.chain = fat::Chain(v.layout, v.fat, first, v.layout.clusterCount, broken);
  f.chainBroken = f.chain.size() < need || (broken && first != 0);
  f.diskClusters = f.chain.size();
  std::memcpy(f.onDisk, f.entry.raw, fat::EntryBytes);
}

// The volume where the file's data ends: damage, so nothing more is written.
int Damaged(fat::Volume& v) {
  v.damaged = true;
  return ReadFault;
}

// Another program changed the image while this file's new clusters were held here
// only: they were given up, and the file's data is lost rather than written over
// the other program's changes.
bool Overtaken(const Session& session, OpenFile& f) {
  if (f.lost) return true;
  if (f.generation == session.generation()) return false;
  f.generation = session.generation();
  if (!f.written) return false;
  f.lost = true;
  f.written = f.dirty = false;
  f.chain.clear();
  return true;
}

// Writes the FAT, then the entry (size, first cluster, date and time), each after
// what came before reached the image.
int Settle(Session& session, OpenFile& f) {
  if (!StillOwn(session, f) || Overtaken(session, f)) return WriteFault;
  fat::Volume& v = session.volume();
  session.Wrote();
  if (f.written) {
    if (!Sync(v)) return WriteFault;
    if (!fat::FlushFat(v) || !Sync(v)) return WriteFault;
    f.entry.raw[11] |= Archive;
  }
  f.entry.SetFirstCluster(f.chain.empty() ? 0 : f.chain.front());
  f.entry.SetSize(static_cast<std::uint32_t>(f.size));
  if (f.stamped) {
    f.entry.SetDateTime(f.time, f.date);
  } else if (f.written) {
    std::uint16_t time, date;
    Now(time, date);
    f.entry.SetDateTime(time, date);
  }
  if (!fat::WriteEntry(v, f.entry) || !Sync(v)) return WriteFault;
  if (!f.longEntries.empty()) {
    // Its long name follows the entry it belongs to, so that a crash between leaves
    // the file under its 8.3 name, never a long name that another entry could take.
    if (!WriteLongName(v, f.longEntries, false) || !Sync(v)) return WriteFault;
    f.longEntries.clear();
  }
  std::memcpy(f.onDisk, f.entry.raw, fat::EntryBytes);
  f.unfinished = false;
  f.diskClusters = f.chain.size();
  f.written = false;
  f.dirty = false;
  if (f.replacing) {
    // The new entry is on the disk: the old clusters are free to go.
    f.replacing = false;
    if (!f.oldChain.empty()) fat::FreeChain(v, f.oldChain.front());
    f.oldChain.clear();
    if (!fat::FlushFat(v) || !Sync(v)) return WriteFault;
  }
  return Success;
}

// A replacement that does not fit beside the old file lets the old one go first: the
// entry is marked deleted, so that a crash from here on leaves the file missing.
bool LetOldGo(fat::Volume& v, OpenFile& f) {
  fat::Entry gone;
  gone.offset = f.entry.offset;
  std::memcpy(gone.raw, f.onDisk, fat::EntryBytes);
  gone.raw[0] = fat::DeletedMark;
  if (!fat::WriteEntry(v, gone) || !Sync(v)) return false;
  std::memcpy(f.onDisk, gone.raw, fat::EntryBytes);
  f.unfinished = true;
  f.replacing = false;
  if (!f.oldChain.empty()) fat::FreeChain(v, f.oldChain.front());
  f.oldChain.clear();
  return fat::FlushFat(v) && Sync(v);
}

// Runs of consecutive clusters of a file as (image offset, bytes) for a range.
template <typename Piece>
bool ForRuns(const fat::Volume& v, const OpenFile& f, std::uint64_t position, std::size_t bytes, Piece piece) {
  const std::uint64_t cb = v.layout.ClusterBytes();
  std::size_t done = 0;
  while (done < bytes) {
    std::uint64_t at = position + done;
    std::size_t k = static_cast<std::size_t>(at / cb);
    if (k >= f.chain.size()) return false;
    std::uint64_t within = at % cb;
    std::size_t j = k + 1;
    while (j < f.chain.size() && f.chain[j] == f.chain[j - 1] + 1 && (j - k) * cb < within + (bytes - done)) ++j;
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>((j - k) * cb - within, bytes - done));
    if (!piece(v.layout.ClusterOffset(f.chain[k]) + within, done, length)) return false;
    done += length;
  }
  return true;
}

// Makes the chain long enough for `end` bytes; false when the volume filled first.
bool Grow(fat::Volume& v, OpenFile& f, std::uint64_t end) {
  const std::uint64_t cb = v.layout.ClusterBytes();
  std::uint64_t need = (end + cb - 1) / cb;
  while (f.chain.size() < need) {
    std::uint32_t c = fat::TakeCluster(v, f.chain.empty() ? 0 : f.chain.back());
    if (c == 0 && f.replacing && !f.oldChain.empty()) {
      if (!LetOldGo(v, f)) return false;
      c = fat::TakeCluster(v, f.chain.empty() ? 0 : f.chain.back());
    }
    if (c == 0) return false;
    f.chain.push_back(c);
  }
  return true;
}

// Writes bytes at the file's position; returns how many went in (fewer when full).
int WriteBytes(fat::Volume& v, OpenFile& f, const std::uint8_t* in, std::size_t count, std::size_t& wrote) {
  wrote = 0;
  const std::uint64_t cb = v.layout.ClusterBytes();
  std::uint64_t end = std::min<std::uint64_t>(f.position + count, MaxFileBytes);
  if (!Grow(v, f, end)) end = std::min<std::uint64_t>(end, f.chain.size() * cb);
  if (end <= f.position) return Success;
  std::size_t length = static_cast<std::size_t>(end - f.position);
  bool ok = ForRuns(v, f, f.position, length, [&](std::uint64_t offset, std::size_t from, std::size_t n) {
    return fat::WriteAt(v, offset, in + from, n);
  });
  if (!ok) return WriteFault;
  wrote = length;
  f.position += length;
  f.size = std::max(f.size, f.position);
  f.written = true;
  f.dirty = true;
  return Success;
}

// The gap between the end and the position is written as zeros, a megabyte at a
// time, so that it never reads as old clusters. `full` when the volume filled first:
// the position is then the new end, else where it was.
int FillGap(fat::Volume& v, OpenFile& f, bool& full) {
  full = false;
  if (f.position <= f.size) return Success;
  std::vector<std::uint8_t> zero(static_cast<std::size_t>(std::min<std::uint64_t>(f.position - f.size, 1 << 20)), 0);
  std::uint64_t at = f.position;
  while (f.size < at) {
    f.position = f.size;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(at - f.size, zero.size()));
    std::size_t wrote = 0;
    if (int code = WriteBytes(v, f, zero.data(), n, wrote)) return code;
    if (wrote < n) {
      full = true;
      return Success;
    }
  }
  f.position = at;
  return Success;
}

}  // namespace

void ForgetHandles() { files.clear(); }

std::vector<std::uint64_t> ReservedSlots(int index) {
  std::vector<std::uint64_t> slots;
  for (const auto& [handle, f] : files) {
    if (f.drive != index || !f.unfinished) continue;
    slots.push_back(f.entry.offset);
    for (const fat::Entry& e : f.longEntries) slots.push_back(e.offset);
  }
  return slots;
}

bool OwnsHandle(int handle) { return files.count(handle) != 0; }

int VolumeDrive::Open(int index, std::string_view name, int accessMode, int& handle) {
  handle = -1;
  int access = accessMode & 7;
  // As on a write-protected floppy, opening for writing works; writing does not.
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, name, false, p)) return code;
  if (!p.hasName) return AccessDenied;
  if (!p.exists()) return FileNotFound;
  const fat::Entry& e = p.entry();
  if (e.Attributes() & (Directory | VolumeLabel)) return AccessDenied;
  if (access != ReadAccess && (e.Attributes() & ReadOnly)) return AccessDenied;
  OpenFile f;
  f.drive = index;
  f.access = access;
  f.entry = e;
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

// Create, a new entry taking `longName` (UTF-8; "" for none, or for the long name a
// delete left for this name) where a long name can hold it and the directory has room
// for it; else the 8.3 name alone.
int CreateEntry(int index, std::string_view name, std::uint8_t attribute, bool onlyNew, std::string_view longName,
                int& handle) {
  handle = -1;
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, name, false, p)) return code;
  if (!p.hasName) return onlyNew ? FileExists : AccessDenied;
  if (p.exists() && onlyNew) return FileExists;
  fat::Volume& v = session.volume();
  std::uint16_t time, date;
  Now(time, date);
  std::uint8_t attributes = static_cast<std::uint8_t>((attribute & (ReadOnly | Hidden | System)) | Archive);
  OpenFile f;
  f.drive = index;
  f.access = ReadWriteAccess;
  f.time = time;
  f.date = date;
  session.Wrote();
  if (p.exists()) {
    const fat::Entry& old = p.entry();
    if (old.Attributes() & (Directory | VolumeLabel | ReadOnly)) return AccessDenied;
    // The old entry and its clusters stay as they are until the new data is settled.
    std::memcpy(f.onDisk, old.raw, fat::EntryBytes);
    std::uint32_t first = old.FirstCluster(v.layout.type);
    if (first != 0) {
      bool broken = false;
      f.oldChain = fat::Chain(v.layout, v.fat, first, v.layout.clusterCount, broken);
    }
    f.replacing = true;
    fat::LongNameOf(p.entries, static_cast<std::size_t>(p.index), f.longName);
    f.entry = old;
    f.entry.SetFirstCluster(0);
    f.entry.SetSize(0);
    f.entry.raw[11] = attributes;
    f.entry.SetDateTime(time, date);
  } else {
    // A new file of ours with this name is not on the image yet, but it is there.
    for (const auto& [other, open] : files) {
      if (open.drive == index && open.unfinished && open.directory == p.directory &&
          std::memcmp(open.entry.raw, fat::MakeEntry(p.fcb, 0, 0, 0, 0).raw, 11) == 0) {
        return onlyNew ? FileExists : AccessDenied;
      }
    }
    f.entry = fat::MakeEntry(p.fcb, attributes, 0, time, date);
    std::string kept = longName.empty() ? TakeLongName(index, p.directory, p.fcb) : std::string(longName);
    f.longEntries = NameNewEntry(p.entries, kept, f.entry);
    std::vector<std::uint64_t> slots;
    int code = fat::FreeEntries(v, p.directory, p.entries, ReservedSlots(index), f.longEntries.size() + 1, slots);
    if (code == AccessDenied && !f.longEntries.empty()) {
      // No room for the long name: the 8.3 name alone, as a DOS program would have it.
      f.longEntries.clear();
      code = fat::FreeEntries(v, p.directory, p.entries, ReservedSlots(index), 1, slots);
    }
    if (code) return code;
    for (std::size_t k = 0; k < f.longEntries.size(); ++k) f.longEntries[k].offset = slots[k];
    if (!f.longEntries.empty()) f.longName = kept;
    f.entry.offset = slots.back();
    // Marked deleted until its data is settled: a crash leaves no file of the name.
    // Its long-name slots hold the long name marked deleted meanwhile, so that no
    // end-of-directory mark lies before the entry when it is written.
    fat::Entry unfinished = f.entry;
    unfinished.raw[0] = fat::DeletedMark;
    if (!WriteLongName(v, f.longEntries, true) || !fat::WriteEntry(v, unfinished)) return WriteFault;
    std::memcpy(f.onDisk, unfinished.raw, fat::EntryBytes);
    f.unfinished = true;
  }
  f.directory = p.directory;
  f.dirty = true;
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
  return KeepDosStamp(model, handle, what);
}

int VolumeDrive::GetFileLength(int handle, std::int64_t& length) {
  length = 0;
  OpenFile* f = Lookup(handle);
  if (!f) return InvalidHandle;
  if (int code = CheckOwn(*f)) return code;
  length = static_cast<std::int64_t>(f->size);
  return Success;
}

int VolumeDrive::Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) {
  bytesRead = 0;
  OpenFile& f = *Lookup(handle);
  Session session(f.drive, false);
  if (session.code) return session.code;
  if (!StillOwn(session, f)) return ReadFault;
  if (f.position >= f.size || count == 0) return Success;
  fat::Volume& v = session.volume();
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, f.size - f.position));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t got = 0;
  ForRuns(v, f, f.position, wanted, [&](std::uint64_t offset, std::size_t from, std::size_t n) {
    if (!fat::ReadAt(v, offset, out + from, n)) return false;
    got = from + n;
    return true;
  });
  if (got < wanted && f.chainBroken) Damaged(v);
  if (got == 0) return ReadFault;
  f.position += got;
  bytesRead = static_cast<std::uint16_t>(got);
  return Success;
}

int VolumeDrive::Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten) {
  bytesWritten = 0;
  OpenFile& f = *Lookup(handle);
  if (f.access == ReadAccess) return AccessDenied;
  Session session(f.drive, true);
  if (session.code) return session.code;
  fat::Volume& v = session.volume();
  if (!StillOwn(session, f) || Overtaken(session, f)) return WriteFault;
  if (f.chainBroken) return Damaged(v), WriteProtected;
  session.Wrote();
  if (count == 0) {
    // As in DOS, writing nothing cuts the file here. The entry lets go first.
    const std::uint64_t cb = v.layout.ClusterBytes();
    std::size_t keep = static_cast<std::size_t>((f.position + cb - 1) / cb);
    if (f.position < f.size) f.size = f.position;
    if (keep >= f.chain.size()) {
      std::uint64_t at = f.position;
      bool full = false;
      if (int code = FillGap(v, f, full)) return code;
      f.position = at;
      f.written = f.dirty = true;
      return Success;
    }
    std::uint32_t cut = f.chain[keep];
    f.chain.resize(keep);
    f.written = f.dirty = true;
    if (int code = Settle(session, f)) return code;
    if (!f.chain.empty()) v.fat.Set(f.chain.back(), fat::EndOfChain);
    fat::FreeChain(v, cut);
    if (!fat::FlushFat(v) || !Sync(v)) return WriteFault;
    return Success;
  }
  bool full = false;
  if (int code = FillGap(v, f, full)) return code;
  if (full) return Success;
  std::size_t wrote = 0;
  int code = WriteBytes(v, f, static_cast<const std::uint8_t*>(buffer), count, wrote);
  bytesWritten = static_cast<std::uint16_t>(wrote);
  return wrote > 0 ? 0 : code;
}

int VolumeDrive::Seek(int handle, std::int32_t offset, int origin, std::int32_t& position) {
  position = 0;
  OpenFile& f = *Lookup(handle);
  if (origin < 0 || origin > 2) return InvalidFunction;
  std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(f.position) : static_cast<std::int64_t>(f.size);
  std::int64_t at = base + offset;
  if (at < 0) return SeekError;
  if (at > static_cast<std::int64_t>(f.size)) {
    if (int code = CheckOwn(f)) return code;
  }
  f.position = static_cast<std::uint64_t>(std::min<std::int64_t>(at, static_cast<std::int64_t>(MaxFileBytes)));
  position = static_cast<std::int32_t>(std::min<std::uint64_t>(f.position, INT32_MAX));
  return Success;
}

int VolumeDrive::Commit(int handle) {
  OpenFile& f = *Lookup(handle);
  if (!f.dirty) return CheckOwn(f);
  Session session(f.drive, true);
  if (session.code) return session.code;
  return Settle(session, f);
}

int VolumeDrive::Close(int handle) {
  OpenFile& f = *Lookup(handle);
  int code = f.lost ? WriteFault : 0;
  if (f.dirty) {
    Session session(f.drive, true);
    code = session.code ? session.code : Settle(session, f);
  } else if (code == Success) {
    code = CheckOwn(f);
  }
  files.erase(handle);
  ReleaseHandle(handle);
  return code;
}

int VolumeDrive::GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date) {
  OpenFile& f = *Lookup(handle);
  time = date = 0;
  if (int code = CheckOwn(f)) return code;
  time = f.time;
  date = f.date;
  return Success;
}

int VolumeDrive::SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date) {
  OpenFile& f = *Lookup(handle);
  if (f.access == ReadAccess) {
    // A file opened for reading is stamped too; its entry is written at once.
    Session session(f.drive, true);
    if (session.code) return session.code;
    f.stamped = f.dirty = true;
    f.time = time;
    f.date = date;
    return Settle(session, f);
  }
  if (int code = CheckOwn(f)) return code;
  f.stamped = f.dirty = true;
  f.time = time;
  f.date = date;
  return Success;
}

}  // namespace dos::image
