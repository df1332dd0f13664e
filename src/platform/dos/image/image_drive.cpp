// Image drives: which drives are images, the lock and refresh around each service,
// paths inside the volume, directories, attributes, delete and rename.
// Every change is written in the order that leaves at most lost clusters after a
// crash: data, then the FAT, then the entry; when something goes away, the entry
// first, then the FAT; a move writes the new entry before the old one goes.

#include "platform/dos/image/image_drive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/busy.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/fat/fat_check.h"
#include "platform/dos/fat/fat_long_name.h"
#include "platform/dos/host/host_drive.h"
#include "platform/dos/image/image_names.h"
#include "platform/dos/image/image_session.h"

namespace dos::image {

using namespace dos::internal;

namespace {

std::array<ImageDrive, DriveCount> images;

// Opens the image (read-write when it may be written), or keeps it open.
int OpenImage(ImageDrive& d) {
  if (d.fd >= 0) return Success;
  int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  int fd = d.forcedReadOnly ? -1 : open(d.path.c_str(), O_RDWR | flags);
  bool readOnly = fd < 0;
  if (fd < 0) fd = open(d.path.c_str(), O_RDONLY | flags);
  if (fd < 0) return DriveNotReady;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    close(fd);
    return DriveNotReady;
  }
  // An image without write permission is write-protected also for root.
  if (!(st.st_mode & 0222)) readOnly = true;
  d.fd = fd;
  d.volume.readOnly = readOnly;
  d.mounted = false;
  return Success;
}

std::uint64_t ImageBytes(int fd, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  off_t end = lseek(fd, 0, SEEK_END);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

// DOS_PARTITION_<L> as a partition number (1-4 primary, 5 and up logical), -1 when it is none.
int PartitionNumber(const char* text) {
  int n = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || n > 9999) return -1;
    n = n * 10 + (*c - '0');
  }
  return n >= 1 ? n : -1;
}

}  // namespace


void Forget() {
  for (ImageDrive& d : images) {
    if (d.fd >= 0) close(d.fd);
    d = ImageDrive();
  }
  ForgetHandles();
  ForgetLongNames();
}

bool Register(int index, const std::string& hostPath) {
  struct stat st {};
  if (stat(hostPath.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return false;
  ImageDrive& d = images[static_cast<std::size_t>(index)];
  d = ImageDrive();
  d.used = true;
  d.path = hostPath;
  char letter = static_cast<char>('A' + index);
  if (const char* v = std::getenv((std::string("DOS_PARTITION_") + letter).c_str()); v && *v) {
    d.partition = PartitionNumber(v);
  }
  if (const char* v = std::getenv((std::string("DOS_READONLY_") + letter).c_str()); v && std::strcmp(v, "1") == 0) {
    d.forcedReadOnly = true;
  }
  return true;
}

std::string WhyNotReady(int index) {
  const ImageDrive& d = images[static_cast<std::size_t>(index)];
  if (!d.used) return {};
  char letter = static_cast<char>('A' + index);
  std::string partitionVariable = std::string("DOS_PARTITION_") + letter;
  const char* partitionText = std::getenv(partitionVariable.c_str());
  std::string where = std::string("drive ") + letter + ": " + d.path;
  if (d.partition > 0) where += ", partition " + std::to_string(d.partition);
  if (d.partition < 0) return where + ": " + partitionVariable + "=" + partitionText + " is no partition number";
  {
    // The mount of a reading session, which the first listing then finds done.
    Session session(index, false);
    if (session.code == Success) return {};
  }
  // Only a drive that is not ready is looked at again, for the words of why.
  int fd = open(d.path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return where + ": cannot be opened (" + std::strerror(errno) + ")";
  std::string reason;
  struct stat st {};
  fat::Volume volume;
  if (fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
  } else if (int code = fat::Mount(fd, ImageBytes(fd, st), d.partition, volume); code == ReadFault) {
    reason = "cannot be read (read fault)";
  } else if (code != 0) {
    reason = fat::WhyNoVolume(fd, ImageBytes(fd, st), d.partition).View();
  }
  close(fd);
  return reason.empty() ? reason : where + ": " + reason;
}

bool IsImage(int index) { return index >= 0 && index < DriveCount && images[static_cast<std::size_t>(index)].used; }

// ---- Session ----

Session::Session(int index, bool writing) : drive_(images[static_cast<std::size_t>(index)]) {
  platform::Busy();
  if (drive_.partition < 0) {
    code = DriveNotReady;
    return;
  }
  if ((code = OpenImage(drive_))) return;
  while (flock(drive_.fd, writing ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) break;
  }
  locked_ = true;
  struct stat st {};
  if (fstat(drive_.fd, &st) != 0) {
    code = DriveNotReady;
    return;
  }
  // Someone else changed the image: read the volume again. Clusters that files of
  // ours had taken in the FAT held here are given up with it (the generation tells
  // their handles), never written over the other program's FAT.
  if (!drive_.mounted || !SameTime(st.st_mtim, drive_.mtime) || st.st_size != drive_.size) {
    if (drive_.mounted && drive_.volume.fat.AnyDirty()) ++drive_.generation;
    if (drive_.mounted) ++drive_.changes;
    bool readOnly = drive_.volume.readOnly;
    drive_.mountCode = fat::Mount(drive_.fd, ImageBytes(drive_.fd, st), drive_.partition, drive_.volume);
    drive_.volume.readOnly = readOnly;
    drive_.mounted = true;
    drive_.mtime = st.st_mtim;
    drive_.size = st.st_size;
  }
  if ((code = drive_.mountCode)) return;
  fat::Volume& v = drive_.volume;
  // Before the first change (and the first after another program's), the structures
  // the change relies on are checked: damage no read has met yet must not spread.
  if (writing && !v.readOnly && !v.damaged && !v.checked) {
    v.checked = true;
    if (!fat::CheckVolume(v)) v.damaged = true;
  }
  if (writing && (v.readOnly || v.damaged)) code = WriteProtected;
}

Session::~Session() {
  if (drive_.fd < 0) return;
  if (wrote_) {
    struct stat st {};
    if (fstat(drive_.fd, &st) == 0) {
      drive_.mtime = st.st_mtim;
      drive_.size = st.st_size;
    }
  }
  if (locked_) flock(drive_.fd, LOCK_UN);
}

// fdatasync: the image's own time stamp need not reach the disk, its bytes must.
bool Sync(const fat::Volume& v) { return fdatasync(v.fd) == 0 || errno == EINVAL; }

void Now(std::uint16_t& time, std::uint16_t& date) { PackDateTime(std::time(nullptr), time, date); }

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
    if (broken) v.damaged = true;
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
  if (out.brokenDirectory) v.damaged = true;
  if (last.empty()) return Success;
  // The name is the volume's own bytes: a new entry gets it upper-cased, an existing
  // one is found by its exact bytes first.
  if (!PackName(last, wild, out.fcb, true)) return PathNotFound;
  out.hasName = true;
  char exact[11];
  if (last.find_first_of("*?") == std::string_view::npos && PackName(last, false, exact, true, true)) out.index = fat::FindEntry(out.entries, exact);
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
  if (int code = BeginAt(session, index, path, false, p)) return code;
  std::vector<std::string> names = p.dirNames;
  if (p.hasName) {
    if (!p.exists() || !(p.entry().Attributes() & Directory)) return PathNotFound;
    names.push_back(p.OwnName());
  }
  DriveAt(index).current = names;
  return Success;
}

int VolumeDrive::MakeDirectory(int index, std::string_view path) {
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, path, false, p)) return code;
  if (!p.hasName || p.exists()) return AccessDenied;
  fat::Volume& v = session.volume();
  session.Wrote();
  std::uint64_t slot = 0;
  if (int code = fat::FreeEntry(v, p.directory, p.entries, ReservedSlots(index), slot)) return code;
  std::uint32_t cluster = fat::TakeCluster(v, 0);
  if (cluster == 0) return AccessDenied;
  std::uint16_t time, date;
  Now(time, date);
  std::vector<std::uint8_t> bytes(v.layout.ClusterBytes(), 0);
  fat::Entry self = fat::MakeEntry(DotFcb, Directory, cluster, time, date);
  fat::Entry parent = fat::MakeEntry(DotDotFcb, Directory, p.directory, time, date);
  std::memcpy(bytes.data(), self.raw, fat::EntryBytes);
  std::memcpy(bytes.data() + fat::EntryBytes, parent.raw, fat::EntryBytes);
  fat::Entry entry = fat::MakeEntry(p.fcb, Directory, cluster, time, date);
  entry.offset = slot;
  if (!fat::WriteAt(v, v.layout.ClusterOffset(cluster), bytes.data(), bytes.size()) || fdatasync(v.fd) != 0 ||
      !fat::FlushFat(v) || !Sync(v) || !fat::WriteEntry(v, entry) || !Sync(v)) {
    return WriteFault;
  }
  return Success;
}

namespace {
bool IsEmptyDirectory(const fat::Volume& v, std::uint32_t cluster) {
  std::vector<fat::Entry> entries;
  bool broken = false;
  if (!fat::ReadDirectory(v, cluster, entries, broken) || broken) return false;
  for (const fat::Entry& e : entries) {
    if (e.IsEnd()) break;
    if (!e.InUse() || e.IsLongName()) continue;
    if (e.raw[0] == '.' && (e.raw[1] == ' ' || e.raw[1] == '.')) continue;
    return false;
  }
  return true;
}
}  // namespace

int VolumeDrive::RemoveDirectory(int index, std::string_view path) {
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, path, false, p)) return code;
  if (!p.hasName) return p.dirNames.empty() ? AccessDenied : PathNotFound;
  if (!p.exists() || !(p.entry().Attributes() & Directory)) return PathNotFound;
  std::vector<std::string> names = p.dirNames;
  names.push_back(p.OwnName());
  if (DriveAt(index).current == names) return RemoveCurrentDirectory;
  fat::Volume& v = session.volume();
  std::uint32_t cluster = p.entry().FirstCluster(v.layout.type);
  if (!v.layout.ValidCluster(cluster) || !IsEmptyDirectory(v, cluster)) return AccessDenied;
  session.Wrote();
  if (!fat::RemoveEntry(v, p.entries, static_cast<std::size_t>(p.index)) || !Sync(v)) return WriteFault;
  fat::FreeChain(v, cluster);
  if (!fat::FlushFat(v) || !Sync(v)) return WriteFault;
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
  if (session.code) {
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
  if (session.code) return session.code;
  const fat::Volume& v = session.volume();
  bytes = static_cast<std::int64_t>(v.fat.FreeCount()) * v.layout.ClusterBytes();
  return Success;
}

int VolumeDrive::GetAllocationInfo(int index, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                                   std::uint16_t& clusters) {
  Session session(index, false);
  if (session.code) return InvalidDrive;
  const fat::Layout& l = session.volume().layout;
  bytesPerSector = static_cast<std::uint16_t>(l.bytesPerSector);
  sectorsPerCluster = static_cast<std::uint8_t>(l.sectorsPerCluster);
  clusters = static_cast<std::uint16_t>(std::min<std::uint32_t>(l.clusterCount, 65535));
  return Success;
}

// ---- Entries ----

int VolumeDrive::GetAttributes(int index, std::string_view name, std::uint16_t& attribute) {
  attribute = 0;
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, name, false, p)) return code;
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
  if (int code = BeginAt(session, index, name, false, p)) return code;
  if (!p.hasName) return AccessDenied;
  if (!p.exists()) return FileNotFound;
  if (attribute & ~(ReadOnly | Hidden | System | Archive)) return AccessDenied;
  fat::Entry e = p.entry();
  e.raw[11] = static_cast<std::uint8_t>((e.raw[11] & Directory) | attribute);
  session.Wrote();
  if (!fat::WriteEntry(session.volume(), e) || !Sync(session.volume())) return WriteFault;
  return Success;
}

int VolumeDrive::Delete(int index, std::string_view name) {
  Session session(index, true);
  Place p;
  if (int code = BeginAt(session, index, name, false, p)) return code;
  if (!p.hasName) return AccessDenied;
  if (!p.exists()) return FileNotFound;
  if (p.entry().Attributes() & (Directory | ReadOnly)) return AccessDenied;
  fat::Volume& v = session.volume();
  std::uint32_t cluster = p.entry().FirstCluster(v.layout.type);
  RememberHostName(index, p);
  session.Wrote();
  if (!fat::RemoveEntry(v, p.entries, static_cast<std::size_t>(p.index)) || !Sync(v)) return WriteFault;
  if (cluster != 0) {
    fat::FreeChain(v, cluster);
    if (!fat::FlushFat(v) || !Sync(v)) return WriteFault;
  }
  return Success;
}

int VolumeDrive::Rename(int index, std::string_view oldName, std::string_view newName) {
  if (DriveIndexOf(newName) != index) return NotSameDevice;
  Session session(index, true);
  if (session.code) return session.code;
  Place from, to;
  if (int code = Resolve(session, index, oldName, false, from)) return code;
  if (!from.hasName) return AccessDenied;
  if (!from.exists()) return FileNotFound;
  if (int code = Resolve(session, index, newName, false, to)) return code;
  if (!to.hasName || to.exists()) return AccessDenied;
  fat::Volume& v = session.volume();
  fat::Entry moved = from.entry();
  if (moved.Attributes() & (ReadOnly | VolumeLabel)) return AccessDenied;
  bool directory = moved.Attributes() & Directory;
  std::uint32_t cluster = moved.FirstCluster(v.layout.type);
  // A directory never goes inside itself.
  if (directory && std::find(to.dirClusters.begin(), to.dirClusters.end(), cluster) != to.dirClusters.end()) return AccessDenied;
  moved.SetName(to.fcb);
  // A file renamed to the name of one just deleted (a rewrite through a temporary file)
  // takes that one's long name; otherwise the new 8.3 name is its only name.
  std::vector<fat::Entry> longEntries;
  std::string kept = directory ? std::string() : TakeLongName(index, to.directory, to.fcb);
  std::u16string units;
  if (!kept.empty() && fat::EncodeLongName(kept, units)) longEntries = fat::MakeLongNameEntries(units, moved.raw);
  session.Wrote();
  std::vector<std::uint64_t> slots;
  if (!longEntries.empty()) {
    int code = fat::FreeEntries(v, to.directory, to.entries, ReservedSlots(index), longEntries.size() + 1, slots);
    // No room for the long name: the 8.3 name alone.
    if (code == AccessDenied) longEntries.clear();
    else if (code) return code;
  }
  if (to.directory == from.directory && longEntries.empty()) {
    // In place: the short entry takes the new name and its long name goes.
    if (!fat::RewriteEntry(v, from.entries, static_cast<std::size_t>(from.index), moved) || !Sync(v)) return WriteFault;
    return Success;
  }
  if (longEntries.empty()) {
    if (int code = fat::FreeEntries(v, to.directory, to.entries, ReservedSlots(index), 1, slots)) return code;
  }
  for (std::size_t k = 0; k < longEntries.size(); ++k) longEntries[k].offset = slots[k];
  // The new entry comes first and reaches the disk before the old one goes: a crash
  // between leaves the file under both names, never under none. Its long name follows
  // it (the slots marked deleted first, so that no end mark lies before the entry).
  moved.offset = slots.back();
  if (!WriteLongName(v, longEntries, true) || !fat::WriteEntry(v, moved) || !WriteLongName(v, longEntries, false)) {
    return WriteFault;
  }
  if (directory && v.layout.ValidCluster(cluster)) {
    fat::Entry dotdot;
    dotdot.offset = v.layout.ClusterOffset(cluster) + fat::EntryBytes;
    if (fat::ReadAt(v, dotdot.offset, dotdot.raw, fat::EntryBytes) && dotdot.raw[0] == '.' && dotdot.raw[1] == '.') {
      dotdot.SetFirstCluster(to.directory == fat::RootDirectory ? 0 : to.directory);
      if (!fat::WriteEntry(v, dotdot)) return WriteFault;
    }
  }
  if (!Sync(v)) return WriteFault;
  if (!fat::RemoveEntry(v, from.entries, static_cast<std::size_t>(from.index)) || !Sync(v)) return WriteFault;
  return Success;
}

bool VolumeDrive::SameFile(int index, std::string_view a, std::string_view b) {
  if (DriveIndexOf(b) != index) return false;
  Session session(index, false);
  if (session.code) return false;
  Place pa, pb;
  if (Resolve(session, index, a, false, pa) || Resolve(session, index, b, false, pb)) return false;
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
