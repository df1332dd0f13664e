// Host directories as drives: the current directory of each, DOS path resolution,
// free space.

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"

namespace dos {
namespace internal {

// Maps DOS paths onto host directories and keeps each drive's current directory as a list of host
// names below the drive's root. Resolve walks a path from that list or from the root and fills a
// Resolved with the host directory, the packed DOS name and, where found, the host entry.
// ChangeDirectory stores a new list after a successful Resolve, and GetCurrentDirectory turns the
// list back into DOS names. The free-space calls all go through HostGeometry, which scales statvfs
// figures to DOS clusters.
std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (const std::string& p : parts) path += "/" + p;
  return path.empty() ? std::string("/") : path;
}

// The host root is special: joining "/" and "etc" plainly would give "//etc" instead of "/etc".
std::string HostChild(const std::string& dir, const std::string& name) {
  return (dir == "/" ? std::string() : dir) + "/" + name;
}

// For a name that was not found this is the directory alone, so callers must check exists before
// acting on the path as the entry.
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
  if (drive < 0 || drive >= DriveCount || !DriveAt(drive).mapped) return PathNotFound;
  const Drive& d = DriveAt(drive);
  out.drive = drive;
  struct stat rootStat {};
  std::string rootPath = JoinHost(d.root, {});
  // Checked before the walk, so a missing host root reads as a drive that is not ready, not as a
  // bad path.
  if (stat(rootPath.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) return DriveNotReady;

  PathParts split = SplitDosPath(PathAfterDrive(dosPath));
  std::vector<std::string> parts;
  // A relative path starts from a copy, so the walk never alters the drive's current directory.
  if (!split.fromRoot) parts = d.current;
  const std::vector<std::string_view>& components = split.components;
  // Everything before the last component is a directory.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    std::string_view c = components[i];
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      // At the root ".." stays there, so a path cannot climb above the drive's host directory.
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
    // The host spelling is kept, not the DOS one, because the next JoinHost must name a real
    // directory.
    parts.push_back(host);
  }
  // A final "." or ".." becomes an empty name, so the result is the directory itself, with hasName
  // false and Success.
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
  // A wildcard pattern names no single entry: hostName stays empty and exists false, though the
  // call succeeds.
  if (last.find_first_of("*?") == std::string_view::npos) {
    out.hostName = HostNameOf(*table, UnpackName(out.fcb));
    out.exists = !out.hostName.empty();
  }
  return Success;
}

}  // namespace internal

using namespace internal;

int HostDrive::GetCurrentDirectory(int index, std::string& path) {
  path.clear();
  const Drive& d = DriveAt(index);
  std::vector<std::string> parts;
  // Each name is looked up in its own parent, so parts grows only after the lookup. The result has
  // no drive letter or leading backslash, and is empty at the root.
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
  // The current directory is replaced only after every check has passed; a failure leaves it as it
  // was.
  if (int code = Resolve(drive, path, false, r); code != Success) return code;
  std::vector<std::string> parts = r.dirParts;
  if (r.hasName) {
    if (!r.exists) return PathNotFound;
    struct stat st {};
    if (stat(r.HostPath().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PathNotFound;
    parts.push_back(r.hostName);
  }
  DriveAt(r.drive).current = parts;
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
  const Drive& d = DriveAt(index);
  struct statvfs vfs {};
  std::vector<std::string> parts = d.current;
  std::string path = JoinHost(d.root, parts);
  // If the current directory cannot be queried, for example because it was deleted, its parents
  // are tried up to the drive's root.
  while (statvfs(path.c_str(), &vfs) != 0) {
    if (parts.empty()) return false;
    parts.pop_back();
    path = JoinHost(d.root, parts);
  }
  unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  unsigned long long total = static_cast<unsigned long long>(vfs.f_blocks) * unit;
  unsigned long long avail = static_cast<unsigned long long>(vfs.f_bavail) * unit;
  // For 1 GiB, 32 sectors give 65536 clusters, one too many, so 64 are used and the total is
  // 32768.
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
    // The cluster counts keep the defaults of DiskFree here.
    result.sectorsPerCluster = 1;
  }
  return result;
}

int HostDrive::GetFreeSpace(int index, std::int64_t& bytes) {
  bytes = 0;
  Geometry g;
  // A failed query reports 0 bytes, still with Success.
  if (HostGeometry(index, g)) bytes = g.availableBytes;
  return Success;
}

int HostDrive::GetAllocationInfo(int index, std::uint16_t& bytesPerSector, std::uint8_t& sectorsPerCluster,
                                 std::uint16_t& clusters) {
  Geometry g;
  // The result can be ignored: on failure g keeps its initial values, one sector per cluster and
  // no clusters.
  HostGeometry(index, g);
  bytesPerSector = 512;
  sectorsPerCluster = static_cast<std::uint8_t>(g.sectorsPerCluster);
  clusters = g.totalClusters;
  return Success;
}

}  // namespace dos
