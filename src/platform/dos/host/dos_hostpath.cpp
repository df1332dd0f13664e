// Host paths seen from DOS: the drive whose mapping holds a host path and the DOS
// names of the components below it.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/dos/host/host_drive.h"

namespace dos {

namespace {

// Translates in both directions between host paths and DOS drives. DosPathOfHost resolves links
// with realpath, splits the path into components, picks the mapped drive whose root matches the
// longest leading run of them, then looks up each remaining component in the name table of its
// directory. ProgramPath goes the other way through Resolve, and ChildDirectory joins the root of
// a drive with its current directory.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

int DosPathOfHost(std::string_view hostPath, std::string& dosPath) {
  internal::EnsureStarted();
  char* real = realpath(std::string(hostPath).c_str(), nullptr);
  if (!real) return PathNotFound;
  std::vector<std::string> target = Components(real);
  free(real);

  // A drive mapped to "/" has no components and matches every path at depth 0, so "none found" is
  // best = -1, not a depth of 0.
  int best = -1;
  std::size_t bestDepth = 0;
  for (int index = 0; index < internal::DriveCount; ++index) {
    const internal::Drive& drive = internal::DriveAt(index);
    if (!drive.mapped) continue;
    std::vector<std::string> root = Components(drive.root);
    if (root.size() > target.size() || !std::equal(root.begin(), root.end(), target.begin())) continue;
    // Strictly deeper roots win, so of two drives with the same root the lower letter is used.
    if (best < 0 || root.size() > bestDepth) {
      best = index;
      bestDepth = root.size();
    }
  }
  if (best < 0) return PathNotFound;

  std::string path = std::string(1, static_cast<char>('A' + best)) + ":";
  std::string hostDir = internal::JoinHost(internal::DriveAt(best).root, {});
  // With C: at /srv/dos, /srv/dos/games/a.txt starts at i = 2; if both names are short and
  // unshared, "C:" grows to "C:\GAMES" and then "C:\GAMES\A.TXT".
  for (std::size_t i = bestDepth; i < target.size(); ++i) {
    internal::NameTable* table = internal::Names(hostDir);
    if (!table) return PathNotFound;
    std::string name = internal::DosNameOf(*table, target[i]);
    if (name.empty()) return PathNotFound;
    path += "\\" + name;
    hostDir = internal::HostChild(hostDir, target[i]);
  }
  // The host path was the drive root itself, which needs the backslash: a bare "C:" means the
  // current directory.
  if (path.size() == 2) path += "\\";
  dosPath = path;
  return Success;
}

std::string ProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the length has to come from n.
  std::string path(buffer, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

int internal::HostDrive::ProgramPath(int drive, std::string_view program, std::string& path) {
  Resolved r;
  int code = Resolve(drive, program, false, r);
  // A missing directory is reported as a missing file too, while other codes of Resolve pass
  // through unchanged.
  if (code == PathNotFound) return FileNotFound;
  if (code != Success) return code;
  if (!r.hasName || !r.exists) return FileNotFound;
  path = r.HostPath();
  return Success;
}

std::string internal::HostDrive::ChildDirectory(int drive) {
  const Drive& d = DriveAt(drive);
  return JoinHost(d.root, d.current);
}

}  // namespace dos
