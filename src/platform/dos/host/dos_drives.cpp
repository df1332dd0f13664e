// Drives over host directories (DOS_DRIVE_<L>, C: = / when none is set), the default
// drive and the current directory of each drive, DOS path resolution, free space.

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"
#include "platform/dos/image/image_drive.h"

namespace dos {
namespace internal {
namespace {

std::array<Drive, DriveCount> drives;
int defaultDrive = 2;
bool started = false;

// The names of a host path between its slashes.
std::vector<std::string> SplitHost(const std::string& path) { return SplitWords(path, "/"); }

// A mapping as a canonical host path without trailing slash ("" for the root).
std::string CanonicalRoot(const std::string& value) {
  std::string path = value;
  if (char* real = realpath(value.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Drive `index` from DOS_DRIVE_<L> (a directory or an image) and DOS_LABEL_<L>; true
// when it is mapped.
bool MapFromEnvironment(int index, Drive& d) {
  d = Drive();
  char letter = static_cast<char>('A' + index);
  std::string var = std::string("DOS_DRIVE_") + letter;
  if (const char* v = std::getenv(var.c_str()); v && *v) {
    d.mapped = true;
    d.root = CanonicalRoot(v);
    image::Register(index, d.root);
  }
  std::string labelVar = std::string("DOS_LABEL_") + letter;
  if (const char* v = std::getenv(labelVar.c_str()); v && *v) {
    std::string label = UpperCaseText(std::string(v).substr(0, 11));
    for (char& c : label) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '_';
    }
    d.label = label;
  }
  return d.mapped;
}

// The drive that holds the working directory `cwd` (the deepest mapping wins, the first
// letter among equals), or -1.
int DriveHolding(const std::string& cwd) {
  int holder = -1;
  std::size_t bestDepth = 0;
  for (int i = 0; i < DriveCount; ++i) {
    const Drive& d = drives[i];
    if (!d.mapped || cwd.empty()) continue;
    bool holds = d.root.empty() || cwd == d.root || cwd.compare(0, d.root.size() + 1, d.root + "/") == 0;
    if (!holds) continue;
    std::size_t depth = SplitHost(d.root).size();
    if (holder < 0 || depth > bestDepth) {
      holder = i;
      bestDepth = depth;
    }
  }
  return holder;
}

// The current directory of `d` is the rest of `cwd` below its root. Every directory on
// the way is read, so that the names are handed out as a listing would, and the walk
// stops where a directory cannot be read.
void EnterWorkingDirectory(Drive& d, const std::string& cwd) {
  std::vector<std::string> rest = SplitHost(cwd.substr(d.root.size()));
  std::vector<std::string> parts;
  for (const std::string& p : rest) {
    if (!Names(JoinHost(d.root, parts))) break;
    parts.push_back(p);
  }
  if (parts.size() == rest.size() && Names(JoinHost(d.root, parts))) d.current = parts;
}

void Start() {
  started = true;
  image::Forget();
  bool any = false;
  for (int i = 0; i < DriveCount; ++i) any = MapFromEnvironment(i, drives[i]) || any;
  if (!any) {
    drives[2].mapped = true;
    drives[2].root.clear();
  }

  // The default drive holds the working directory; else it is the first mapped one.
  std::string cwd;
  if (char* c = getcwd(nullptr, 0)) {
    cwd = c;
    std::free(c);
  }
  defaultDrive = DriveHolding(cwd);
  if (defaultDrive >= 0) {
    EnterWorkingDirectory(drives[defaultDrive], cwd);
  } else {
    for (int i = 0; i < DriveCount; ++i) {
      if (drives[i].mapped) {
        defaultDrive = i;
        break;
      }
    }
  }
}

}  // namespace

void EnsureStarted() {
  if (!started) Start();
}

}  // namespace internal

namespace {

// Why a mapping that is no image is no directory either, "" for a directory: it names
// nothing (a mistyped path, a dangling link) or something else (a FIFO, /dev/null).
std::string WhyNoDirectory(const std::string& root) {
  const std::string path = root.empty() ? std::string("/") : root;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    const char* what = S_ISFIFO(st.st_mode)   ? "a FIFO"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a special file";
    return std::string(what) + ", neither a directory nor a disk image (a file or a block device)";
  }
  const int error = errno;
  std::string missing =
      error == ENOENT ? "does not exist" : std::string("cannot be reached (") + std::strerror(error) + ")";
  struct stat link {};
  char target[PATH_MAX];
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    return "a symbolic link to " + image::ShownPath(target) + ", which " + missing;
  }
  return missing;
}

}  // namespace

std::vector<std::string> DrivesNotReady() {
  internal::EnsureStarted();
  std::vector<std::string> lines;
  for (int i = 0; i < internal::DriveCount; ++i) {
    const internal::Drive& d = internal::drives[i];
    std::string why = image::WhyNotReady(i);
    if (!image::IsImage(i) && d.mapped) {
      std::string no = WhyNoDirectory(d.root);
      if (!no.empty()) {
        why = std::string("drive ") + static_cast<char>('A' + i) + ": " + image::ShownPath(d.root) + ": " + no;
      }
    }
    if (!why.empty()) lines.push_back(why);
  }
  return lines;
}

std::vector<std::string> DrivesThatRefused() {
  // A program that never used a drive has nothing to tell, and starts nothing for it.
  std::vector<std::string> lines;
  if (!internal::started) return lines;
  for (int i = 0; i < internal::DriveCount; ++i) {
    if (std::string why = image::WhyRefused(i); !why.empty()) lines.push_back(why);
  }
  return lines;
}

namespace internal {

Drive& DriveAt(int index) {
  EnsureStarted();
  return drives[index];
}

int DefaultIndex() {
  EnsureStarted();
  return defaultDrive;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (const std::string& p : parts) path += "/" + p;
  return path.empty() ? std::string("/") : path;
}

std::string HostChild(const std::string& dir, const std::string& name) {
  return (dir == "/" ? std::string() : dir) + "/" + name;
}

std::string Resolved::HostPath() const {
  if (!hasName || !exists) return hostDir;
  return HostChild(hostDir, hostName);
}

int Resolve(std::string_view dosPath, bool wild, Resolved& out) {
  return Resolve(DriveIndexOf(dosPath), dosPath, wild, out);
}

int Resolve(int drive, std::string_view dosPath, bool wild, Resolved& out) {
  EnsureStarted();
  out = Resolved();
  if (drive < 0 || !drives[drive].mapped) return PathNotFound;
  const Drive& d = drives[drive];
  out.drive = drive;
  struct stat rootStat {};
  std::string rootPath = JoinHost(d.root, {});
  if (stat(rootPath.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) return DriveNotReady;

  PathParts split = SplitDosPath(PathAfterDrive(dosPath));
  std::vector<std::string> parts;
  if (!split.fromRoot) parts = d.current;
  const std::vector<std::string_view>& components = split.components;
  // Everything before the last component is a directory.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    std::string_view c = components[i];
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    char fcb[11];
    if (!PackName(c, false, fcb)) return PathNotFound;
    std::string dir = JoinHost(d.root, parts);
    NameTable* table = Names(dir);
    if (!table) return errno == EACCES || errno == EPERM ? AccessDenied : PathNotFound;
    std::string host = HostNameOf(*table, UnpackName(fcb));
    if (host.empty()) return PathNotFound;
    struct stat st {};
    std::string path = HostChild(dir, host);
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PathNotFound;
    parts.push_back(host);
  }
  std::string_view last = components.back();
  if (last == "..") {
    if (!parts.empty()) parts.pop_back();
    last = {};
  } else if (last == ".") {
    last = {};
  }
  out.dirParts = parts;
  out.hostDir = JoinHost(d.root, parts);
  out.lastComponent = std::string(last);
  out.isRoot = parts.empty() && last.empty();
  if (last.empty()) return Success;
  if (!PackName(last, wild, out.fcb)) return PathNotFound;
  out.hasName = true;
  NameTable* table = Names(out.hostDir);
  if (!table) return errno == EACCES || errno == EPERM ? AccessDenied : PathNotFound;
  if (last.find_first_of("*?") == std::string_view::npos) {
    out.hostName = HostNameOf(*table, UnpackName(out.fcb));
    out.exists = !out.hostName.empty();
  }
  return Success;
}

}  // namespace internal

using namespace internal;

void Restart() {
  ForgetNames();
  ResetSearches();
  ResetHandles();
  internal::Start();
}

int DefaultDrive() { return DefaultIndex(); }

int SelectDisk(int drive) {
  EnsureStarted();
  if (drive >= 0 && drive < DriveCount && internal::drives[drive].mapped) internal::defaultDrive = drive;
  return DriveCount;
}

int HostDrive::GetCurrentDirectory(int index, std::string& path) {
  path.clear();
  const Drive& d = internal::drives[index];
  std::vector<std::string> parts;
  for (const std::string& host : d.current) {
    std::string name;
    if (NameTable* table = Names(JoinHost(d.root, parts))) name = DosNameOf(*table, host);
    if (name.empty()) name = UpperCaseText(host).substr(0, 12);
    if (!path.empty()) path += '\\';
    path += name;
    parts.push_back(host);
  }
  return Success;
}

int HostDrive::ChangeDirectory(int drive, std::string_view path) {
  Resolved r;
  if (int code = Resolve(drive, path, false, r); code != Success) return code;
  std::vector<std::string> parts = r.dirParts;
  if (r.hasName) {
    if (!r.exists) return PathNotFound;
    struct stat st {};
    if (stat(r.HostPath().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PathNotFound;
    parts.push_back(r.hostName);
  }
  internal::drives[r.drive].current = parts;
  return Success;
}

namespace {
// Host geometry as DOS reports it: 512-byte sectors, the smallest cluster (up to
// 64 sectors) that keeps the total within 65535 clusters, both counts capped there.
struct Geometry {
  std::uint16_t sectorsPerCluster = 1;
  std::uint16_t freeClusters = 0;
  std::uint16_t totalClusters = 0;
  std::int64_t availableBytes = 0;  // uncapped
};
bool HostGeometry(int index, Geometry& g) {
  const Drive& d = internal::drives[index];
  struct statvfs vfs {};
  std::vector<std::string> parts = d.current;
  std::string path = JoinHost(d.root, parts);
  while (statvfs(path.c_str(), &vfs) != 0) {
    if (parts.empty()) return false;
    parts.pop_back();
    path = JoinHost(d.root, parts);
  }
  unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  unsigned long long total = static_cast<unsigned long long>(vfs.f_blocks) * unit;
  unsigned long long avail = static_cast<unsigned long long>(vfs.f_bavail) * unit;
  unsigned long long spc = 1;
  while (spc < 64 && total / (spc * 512) > 65535) spc *= 2;
  unsigned long long cluster = spc * 512;
  g.sectorsPerCluster = static_cast<std::uint16_t>(spc);
  g.totalClusters = static_cast<std::uint16_t>(std::min<unsigned long long>(total / cluster, 65535));
  g.freeClusters = static_cast<std::uint16_t>(std::min<unsigned long long>(avail / cluster, 65535));
  g.availableBytes = static_cast<std::int64_t>(std::min<unsigned long long>(avail, INT64_MAX));
  return true;
}
}  // namespace

DiskFree HostDrive::GetDiskFree(int index) {
  DiskFree result;
  Geometry g;
  result.bytesPerSector = 512;
  if (HostGeometry(index, g)) {
    result.sectorsPerCluster = g.sectorsPerCluster;
    result.freeClusters = g.freeClusters;
    result.totalClusters = g.totalClusters;
  } else {
    result.sectorsPerCluster = 1;
  }
  return result;
}

int HostDrive::GetFreeSpace(int index, std::int64_t& bytes) {
  bytes = 0;
  Geometry g;
  if (HostGeometry(index, g)) bytes = g.availableBytes;
  return Success;
}

int HostDrive::GetAllocationInfo(int index, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                                 std::uint16_t& clusters) {
  Geometry g;
  HostGeometry(index, g);
  bytesPerSector = 512;
  sectorsPerCluster = static_cast<std::uint8_t>(g.sectorsPerCluster);
  clusters = g.totalClusters;
  return Success;
}

}  // namespace dos
