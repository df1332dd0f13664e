// Image drives: paths inside the volume, directories, attributes, delete and rename.
// Every change is written in the order that leaves at most lost clusters after a
// crash: data, then the FAT, then the entry; when something goes away, the entry
// first, then the FAT; a move writes the new entry before the old one goes. A write
// that fails takes back what the change had written, so that the image holds the
// entry as it was (or, once the entry's own change is on the disk, the change done
// and at most lost clusters).

#include "platform/dos/image/image_drive.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_fcb.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/fat/fat_long_name.h"
#include "platform/dos/image/image_names.h"
#include "platform/dos/image/image_session.h"

namespace dos::image {

using namespace dos::internal;

// ---- Paths ----

int Resolve(Session& session, int index, std::string_view dosPath, bool wild, Place& out) {
  out = Place();
  fat::Volume& v = session.volume();
  PathParts parts = SplitDosPath(PathAfterDrive(dosPath));
  std::vector<std::string> names;
  if (!parts.fromRoot) names = DriveAt(index).current;
  std::vector<std::string_view>& components = parts.components;
  std::string_view last = components.back();
  components.pop_back();
  for (std::string_view c : components) {
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.emplace_back(c);
  }
  if (last == "..") {
    if (!names.empty()) names.pop_back();
    last = {};
  } else if (last == ".") {
    last = {};
  }
  // Walk from the root through every directory named.
  std::uint32_t directory = fat::RootDirectory;
  out.dirClusters.push_back(directory);
  for (const std::string& name : names) {
    char exact[11];
    if (!PackName(name, false, exact, true, true)) return PathNotFound;
    std::vector<fat::Entry> entries;
    bool broken = false;
    if (!fat::ReadDirectory(v, directory, entries, broken)) return PathNotFound;
    if (broken) DirectoryDamaged(v, directory);
    int i = fat::FindEntry(entries, exact);
    if (i < 0 || !(entries[static_cast<std::size_t>(i)].Attributes() & Directory)) return PathNotFound;
    const fat::Entry& found = entries[static_cast<std::size_t>(i)];
    directory = found.FirstCluster(v.layout.type);
    if (directory != fat::RootDirectory && !v.layout.ValidCluster(directory)) return PathNotFound;
    char own[11];
    found.Name(own);
    out.dirNames.push_back(UnpackName(own));
    out.dirClusters.push_back(directory);
  }
  out.directory = directory;
  if (!fat::ReadDirectory(v, directory, out.entries, out.brokenDirectory)) return PathNotFound;
  if (out.brokenDirectory) DirectoryDamaged(v, directory);
  if (last.empty()) return Success;
  // The name is the volume's own bytes: a new entry gets it upper-cased, an existing
  // one is found by its exact bytes first.
  if (!PackName(last, wild, out.fcb, true)) return PathNotFound;
  out.hasName = true;
  char exact[11];
  if (last.find_first_of("*?") == std::string_view::npos && PackName(last, false, exact, true, true))
    out.index = fat::FindEntry(out.entries, exact);
  return Success;
}

std::string Place::OwnName() const {
  char own[11];
  entry().Name(own);
  return UnpackName(own);
}

// ---- Directories ----

int VolumeDrive::GetCurrentDirectory(int index, std::string& path) {
  path.clear();
  for (const std::string& name : DriveAt(index).current) {
    if (!path.empty()) path += '\\';
    path += name;
  }
  return Success;
}

int VolumeDrive::ChangeDirectory(int index, std::string_view path) {
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, path, false, p); code != Success) return code;
  std::vector<std::string> names = p.dirNames;
  if (p.hasName) {
    if (!p.exists() || !(p.entry().Attributes() & Directory)) return PathNotFound;
    names.push_back(p.OwnName());
  }
  DriveAt(index).current = names;
  return Success;
}

bool TakeBack(const fat::Volume& v, const std::vector<fat::Entry>& entries, std::size_t index) {
  if (!fat::RestoreEntries(v, entries, index)) return false;
  // What every reader sees now is the old entry; a flush that fails again leaves it to
  // the kernel's own write-back.
  static_cast<void>(Sync(v));
  return true;
}

Changed ChangeEntry(const fat::Volume& v, const std::vector<fat::Entry>& entries, std::size_t index,
                    const fat::Entry& now) {
  if (fat::RewriteEntry(v, entries, index, now) && Sync(v)) return Changed::Done;
  return TakeBack(v, entries, index) ? Changed::TakenBack : Changed::Unsure;
}

fat::Entry Deleted(const fat::Entry& e) {
  fat::Entry gone = e;
  gone.MarkDeleted();
  return gone;
}

void FreeAfterEntry(fat::Volume& v, std::uint32_t cluster) {
  if (cluster == 0) return;
  fat::FreeChain(v, cluster);
  // Not written, they are lost clusters, which fsck.fat reclaims (the FAT sectors not
  // written stay changed for the next flush); the entry is gone all the same.
  static_cast<void>(fat::FlushFat(v) && Sync(v));
}

namespace {

// A new directory's first cluster: "." and ".." and the rest zero, on the disk and in
// the FAT. False (the cluster given back) when that fails.
bool WriteNewDirectory(fat::Volume& v, std::uint32_t cluster, std::uint32_t parent, std::uint16_t time,
                       std::uint16_t date) {
  std::vector<std::uint8_t> bytes;
  fat::MakeEntry(DotFcb, Directory, cluster, time, date).AppendTo(bytes);
  fat::MakeEntry(DotDotFcb, Directory, parent, time, date).AppendTo(bytes);
  bytes.resize(v.layout.ClusterBytes(), 0);
  if (fat::WriteAt(v, v.layout.ClusterOffset(cluster), bytes.data(), bytes.size()) && Sync(v) && fat::FlushFat(v) &&
      Sync(v)) {
    return true;
  }
  // In the FAT on the disk it is a lost cluster at worst, freed at the next flush.
  v.fat.Set(cluster, fat::FreeCluster);
  return false;
}

}  // namespace

int VolumeDrive::MakeDirectory(int index, std::string_view path) {
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, path, false, p); code != Success) return code;
  if (!p.hasName || p.exists()) return AccessDenied;
  fat::Volume& v = session.volume();
  fat::Entry before;
  std::uint64_t slot = 0;
  if (int code = fat::FreeEntry(v, p.directory, p.entries, ReservedSlots(index), slot); code != Success) return code;
  if (!fat::ReadEntry(v, slot, before)) return ReadFault;
  std::uint32_t cluster = 0;
  if (int code = fat::TakeCluster(v, 0, cluster); code != Success) return code;
  if (cluster == 0) return AccessDenied;
  std::uint16_t time, date;
  Now(time, date);
  if (!WriteNewDirectory(v, cluster, p.directory, time, date)) return WriteFault;
  fat::Entry entry = fat::MakeEntry(p.fcb, Directory, cluster, time, date);
  entry.offset = before.offset;
  if (fat::WriteEntry(v, entry) && Sync(v)) return Success;
  // The slot as it was, and the cluster given back; a slot that cannot be written
  // back keeps the directory.
  if (fat::WriteEntry(v, before)) {
    static_cast<void>(Sync(v));
    v.fat.Set(cluster, fat::FreeCluster);
  }
  return WriteFault;
}

namespace {
bool IsEmptyDirectory(const fat::Volume& v, std::uint32_t cluster) {
  std::vector<fat::Entry> entries;
  bool broken = false;
  if (!fat::ReadDirectory(v, cluster, entries, broken) || broken) return false;
  for (const fat::Entry& e : entries) {
    if (e.IsEnd()) break;
    if (!e.InUse() || e.IsLongName()) continue;
    if (e.IsDotEntry()) continue;
    return false;
  }
  return true;
}
}  // namespace

int VolumeDrive::RemoveDirectory(int index, std::string_view path) {
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, path, false, p); code != Success) return code;
  if (!p.hasName) return p.dirNames.empty() ? AccessDenied : PathNotFound;
  if (!p.exists() || !(p.entry().Attributes() & Directory)) return PathNotFound;
  std::vector<std::string> names = p.dirNames;
  names.push_back(p.OwnName());
  if (DriveAt(index).current == names) return RemoveCurrentDirectory;
  fat::Volume& v = session.volume();
  std::uint32_t cluster = p.entry().FirstCluster(v.layout.type);
  if (!v.layout.ValidCluster(cluster) || !IsEmptyDirectory(v, cluster)) return AccessDenied;
  std::size_t at = static_cast<std::size_t>(p.index);
  if (ChangeEntry(v, p.entries, at, Deleted(p.entry())) == Changed::TakenBack) return WriteFault;
  FreeAfterEntry(v, cluster);
  return Success;
}

namespace {
// The DOS 36h figures of a volume, with the caps of host drives: at most 65535
// clusters of at most 32 KiB.
DiskFree FreeOf(const fat::Volume& v) {
  DiskFree f;
  std::uint64_t spc = v.layout.sectorsPerCluster;
  std::uint64_t total = v.layout.clusterCount;
  std::uint64_t free = v.fat.FreeCount();
  while (total > 65535 && spc * v.layout.bytesPerSector < 32768) {
    spc *= 2;
    total /= 2;
    free /= 2;
  }
  f.bytesPerSector = static_cast<std::uint16_t>(v.layout.bytesPerSector);
  f.sectorsPerCluster = static_cast<std::uint16_t>(spc);
  f.totalClusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(total, 65535));
  f.freeClusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(free, 65535));
  return f;
}
}  // namespace

DiskFree VolumeDrive::GetDiskFree(int index) {
  Session session(index, false);
  if (session.code != Success) {
    DiskFree none;
    none.sectorsPerCluster = 1;
    none.bytesPerSector = 512;
    return none;
  }
  return FreeOf(session.volume());
}

int VolumeDrive::GetFreeSpace(int index, std::int64_t& bytes) {
  bytes = 0;
  Session session(index, false);
  if (session.code != Success) return session.code;
  const fat::Volume& v = session.volume();
  bytes = static_cast<std::int64_t>(v.fat.FreeCount()) * v.layout.ClusterBytes();
  return Success;
}

int VolumeDrive::GetAllocationInfo(int index, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                                   std::uint16_t& clusters) {
  Session session(index, false);
  if (session.code != Success) return InvalidDrive;
  const fat::Layout& l = session.volume().layout;
  bytesPerSector = static_cast<std::uint16_t>(l.bytesPerSector);
  sectorsPerCluster = static_cast<std::uint8_t>(l.sectorsPerCluster);
  clusters = static_cast<std::uint16_t>(std::min<std::uint32_t>(l.clusterCount, 65535));
  return Success;
}

// A copy's new entry: its long name (the host name it keeps, else one a delete left for
// its name) as Create would write it, and the clusters its directory must grow by.
int VolumeDrive::NewEntryRoom(int index, std::string_view name, std::string_view hostName, std::int64_t& bytes) {
  bytes = 0;
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, name, false, p); code != Success) return code;
  if (!p.hasName || p.exists()) return Success;
  fat::Volume& v = session.volume();
  fat::Entry entry = fat::MakeEntry(p.fcb, 0, 0, 0, 0);
  const std::string longName = hostName.empty() ? LongNameKeptFor(index, p.directory, p.fcb) : std::string(hostName);
  const std::size_t longEntries = NameNewEntry(p.entries, longName, entry).size();
  std::uint32_t clusters = 0;
  const std::vector<std::uint64_t> reserved = ReservedSlots(index);
  // Where the long name does not fit, the 8.3 name goes alone.
  if (fat::GrowthFor(v, p.directory, p.entries, reserved, longEntries + 1, clusters) != Success &&
      fat::GrowthFor(v, p.directory, p.entries, reserved, 1, clusters) != Success) {
    return Success;
  }
  bytes = static_cast<std::int64_t>(clusters) * v.layout.ClusterBytes();
  return Success;
}

// ---- Entries ----

int VolumeDrive::GetAttributes(int index, std::string_view name, std::uint16_t& attribute) {
  attribute = 0;
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, name, false, p); code != Success) return code;
  if (!p.hasName) {
    attribute = Directory;
    return Success;
  }
  if (!p.exists()) return FileNotFound;
  attribute = p.entry().Attributes();
  return Success;
}

int VolumeDrive::SetAttributes(int index, std::string_view name, std::uint16_t attribute) {
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, name, false, p); code != Success) return code;
  if (!p.hasName) return AccessDenied;
  if (!p.exists()) return FileNotFound;
  if (attribute & ~(ReadOnly | Hidden | System | Archive)) return AccessDenied;
  fat::Entry e = p.entry();
  e.SetAttributes(static_cast<std::uint8_t>((e.Attributes() & Directory) | attribute));
  fat::Volume& v = session.volume();
  if (fat::WriteEntry(v, e) && Sync(v)) return Success;
  static_cast<void>(TakeBack(v, p.entries, static_cast<std::size_t>(p.index)));
  return WriteFault;
}

int VolumeDrive::Delete(int index, std::string_view name) {
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, name, false, p); code != Success) return code;
  if (!p.hasName) return AccessDenied;
  if (!p.exists()) return FileNotFound;
  if (p.entry().Attributes() & (Directory | ReadOnly)) return AccessDenied;
  fat::Volume& v = session.volume();
  std::uint32_t cluster = p.entry().FirstCluster(v.layout.type);
  std::size_t at = static_cast<std::size_t>(p.index);
  // A delete fails only while the file is still there under its name: a caller may
  // rely on that to keep another copy of its content.
  if (ChangeEntry(v, p.entries, at, Deleted(p.entry())) == Changed::TakenBack) return WriteFault;
  RememberHostName(index, p);
  FreeAfterEntry(v, cluster);
  return Success;
}

namespace {

// A file or directory moved to a new entry (`moved`, at its offset, with its long name
// `longEntries`): the new entry reaches the disk before its long name, and both before
// the old one goes, so that a crash between leaves it under both names, never under
// none. A write that fails takes back what was written: the file is under its old name
// only.
int MoveEntry(fat::Volume& v, const Place& from, const fat::Entry& moved, const std::vector<fat::Entry>& longEntries,
              const fat::Entry* dotdot, const fat::Entry* dotdotBefore) {
  std::size_t at = static_cast<std::size_t>(from.index);
  auto undo = [&](bool oldGone) {
    // The old entry first: the file is never under no name.
    if (oldGone) static_cast<void>(TakeBack(v, from.entries, at));
    if (dotdotBefore) static_cast<void>(fat::WriteEntry(v, *dotdotBefore));
    static_cast<void>(fat::WriteEntry(v, Deleted(moved)) && WriteLongName(v, longEntries, true));
    static_cast<void>(Sync(v));
    return WriteFault;
  };
  // The long name's slots are marked deleted first, so that no end mark lies before
  // the entry; the long name follows the entry it belongs to.
  if (!WriteLongName(v, longEntries, true)) return WriteFault;
  if (!fat::WriteEntry(v, moved)) return undo(false);
  if (dotdot && !fat::WriteEntry(v, *dotdot)) return undo(false);
  if (!Sync(v)) return undo(false);
  if (!longEntries.empty() && (!WriteLongName(v, longEntries, false) || !Sync(v))) return undo(false);
  if (!fat::RemoveEntry(v, from.entries, at) || !Sync(v)) return undo(true);
  return Success;
}

// A file renamed where it is that takes a long name into the free slots right before
// its entry: the entry changes in place (its one sector), then the long name follows,
// so that a crash leaves it under its old name or its new one, never under both. When
// the long name cannot be written the old name comes back.
int RenameTakingLongName(const fat::Volume& v, const Place& from, const fat::Entry& renamed,
                         const std::vector<fat::Entry>& longEntries) {
  std::size_t at = static_cast<std::size_t>(from.index);
  if (!WriteLongName(v, longEntries, true)) return WriteFault;
  Changed changed = ChangeEntry(v, from.entries, at, renamed);
  if (changed == Changed::TakenBack) return WriteFault;
  if (changed == Changed::Done && WriteLongName(v, longEntries, false) && Sync(v)) return Success;
  static_cast<void>(WriteLongName(v, longEntries, true) && TakeBack(v, from.entries, at));
  return WriteFault;
}

// The `count` slots right before entry `index` when they are free for a long name (none
// of them in use or promised to a file of ours), else none.
std::vector<std::uint64_t> FreeSlotsBefore(const Place& p, std::size_t count,
                                           const std::vector<std::uint64_t>& reserved) {
  std::size_t at = static_cast<std::size_t>(p.index);
  if (count == 0 || count > at) return {};
  std::vector<std::uint64_t> slots;
  for (std::size_t k = at - count; k < at; ++k) {
    const fat::Entry& e = p.entries[k];
    if (e.InUse() || e.IsEnd() || std::find(reserved.begin(), reserved.end(), e.offset) != reserved.end()) return {};
    slots.push_back(e.offset);
  }
  return slots;
}

// The ".." entry of a directory moved to `parent`, and as it was; false when the
// directory has none where it should be.
bool DotDotOf(const fat::Volume& v, std::uint32_t cluster, std::uint32_t parent, fat::Entry& now, fat::Entry& before) {
  const std::uint64_t second = v.layout.ClusterOffset(cluster) + fat::EntryBytes;
  if (!fat::ReadEntry(v, second, before) || !before.IsDotDotEntry()) return false;
  now = before;
  now.SetFirstCluster(parent == fat::RootDirectory ? 0 : parent);
  return true;
}

// The 8.3 name of `e` is `fcb`, but for the case of ASCII letters.
bool SameShortName(const fat::Entry& e, const char fcb[11]) {
  char own[11];
  e.Name(own);
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::equal(own, own + 11, fcb, [&](char a, char b) { return upper(a) == upper(b); });
}

// The names a renamed or moved entry takes besides its 8.3 name: the long-name entries
// to write before it (no offsets). A move to another directory under the same 8.3 name
// keeps every name the file has, as mv and Windows' move do: its 8.3 bytes, its case
// flags and its long name (unless an entry there has that name, case
// ignored: then its 8.3 name alone). A new name is the file's only name, as typed:
// its long name and case flags go; but a file renamed to the name of one just deleted
// (a rewrite through a temporary file) takes that one's.
std::vector<fat::Entry> NamesOfRenamed(int index, const Place& from, const Place& to, fat::Entry& moved) {
  const std::size_t at = static_cast<std::size_t>(from.index);
  if (to.directory != from.directory && SameShortName(from.entry(), to.fcb)) {
    std::string longName;
    if (!fat::LongNameOf(from.entries, at, longName)) return {};
    return NameNewEntry(to.entries, longName, moved);
  }
  moved.SetName(to.fcb);
  moved.SetCaseFlags(0);
  if (moved.Attributes() & Directory) return {};
  return NameNewEntry(to.entries, TakeLongName(index, to.directory, to.fcb), moved);
}

// The entry goes to a new place in `to`'s directory, with its long name where there is
// room for it (else its 8.3 name alone).
int MoveTo(fat::Volume& v, int index, const Place& from, const Place& to, fat::Entry moved,
           std::vector<fat::Entry> longEntries) {
  std::vector<std::uint64_t> slots;
  if (!longEntries.empty()) {
    int code = fat::FreeEntries(v, to.directory, to.entries, ReservedSlots(index), longEntries.size() + 1, slots);
    if (code == AccessDenied) longEntries.clear();
    else if (code != Success) return code;
  }
  if (to.directory == from.directory && longEntries.empty()) {
    // In place: the short entry takes the new name and its long name goes.
    return ChangeEntry(v, from.entries, static_cast<std::size_t>(from.index), moved) == Changed::Done ? Success
                                                                                                      : WriteFault;
  }
  if (longEntries.empty()) {
    if (int code = fat::FreeEntries(v, to.directory, to.entries, ReservedSlots(index), 1, slots); code != Success) {
      return code;
    }
  }
  for (std::size_t k = 0; k < longEntries.size(); ++k) longEntries[k].offset = slots[k];
  moved.offset = slots.back();
  std::uint32_t cluster = moved.FirstCluster(v.layout.type);
  fat::Entry dotdot, dotdotBefore;
  bool movesParent = (moved.Attributes() & Directory) && v.layout.ValidCluster(cluster) &&
                     DotDotOf(v, cluster, to.directory, dotdot, dotdotBefore);
  return MoveEntry(v, from, moved, longEntries, movesParent ? &dotdot : nullptr, movesParent ? &dotdotBefore : nullptr);
}

// The two places of a rename: the entry that is there and the name that is free.
int ResolveRename(Session& session, int index, std::string_view oldName, std::string_view newName, Place& from,
                  Place& to) {
  if (int code = Resolve(session, index, oldName, false, from); code != Success) return code;
  if (!from.hasName) return AccessDenied;
  if (!from.exists()) return FileNotFound;
  if (int code = Resolve(session, index, newName, false, to); code != Success) return code;
  if (!to.hasName || to.exists()) return AccessDenied;
  return Success;
}

// A read-only file and the label keep their names, and a directory never goes inside
// itself.
int MayRename(const fat::Volume& v, const Place& from, const Place& to) {
  const fat::Entry& e = from.entry();
  if (e.Attributes() & (ReadOnly | VolumeLabel)) return AccessDenied;
  const std::uint32_t cluster = e.FirstCluster(v.layout.type);
  if ((e.Attributes() & Directory) &&
      std::find(to.dirClusters.begin(), to.dirClusters.end(), cluster) != to.dirClusters.end()) {
    return AccessDenied;
  }
  return Success;
}

// A rename within its directory whose long name fits the free slots right before its
// entry: the long-name entries get those slots. False when it is none.
bool LongNameFitsBefore(int index, const Place& from, const Place& to, std::vector<fat::Entry>& longEntries) {
  if (to.directory != from.directory || longEntries.empty()) return false;
  std::vector<std::uint64_t> before = FreeSlotsBefore(from, longEntries.size(), ReservedSlots(index));
  if (before.empty()) return false;
  for (std::size_t k = 0; k < longEntries.size(); ++k) longEntries[k].offset = before[k];
  return true;
}

}  // namespace

int VolumeDrive::Rename(int index, std::string_view oldName, std::string_view newName) {
  if (DriveIndexOf(newName) != index) return NotSameDevice;
  Session session(index, true);
  if (session.code != Success) return session.code;
  Place from, to;
  if (int code = ResolveRename(session, index, oldName, newName, from, to); code != Success) return code;
  fat::Volume& v = session.volume();
  if (int code = MayRename(v, from, to); code != Success) return code;
  fat::Entry moved = from.entry();
  std::vector<fat::Entry> longEntries = NamesOfRenamed(index, from, to, moved);
  if (LongNameFitsBefore(index, from, to, longEntries)) return RenameTakingLongName(v, from, moved, longEntries);
  return MoveTo(v, index, from, to, moved, std::move(longEntries));
}

// Two letters of one volume are one disk: a file is the same under either.
bool VolumeDrive::SameFile(int index, std::string_view a, std::string_view b) {
  int other = DriveIndexOf(b);
  if (!IsImage(other) || VolumeOf(other) != VolumeOf(index)) return false;
  Session session(index, false);
  if (session.code != Success) return false;
  Place pa, pb;
  if (Resolve(session, index, a, false, pa) || Resolve(session, other, b, false, pb)) return false;
  if ((pa.hasName && !pa.exists()) || (pb.hasName && !pb.exists())) return false;
  if (!pa.hasName || !pb.hasName) return !pa.hasName && !pb.hasName && pa.directory == pb.directory;
  return pa.entry().offset == pb.entry().offset;
}

// ---- Programs ----

// No host program runs from inside a disk image.
int VolumeDrive::ProgramPath(int, std::string_view, std::string&) { return InvalidFormat; }

// A child runs where the program was started.
std::string VolumeDrive::ChildDirectory(int) { return std::string(); }

}  // namespace dos::image
