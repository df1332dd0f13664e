// Host files that are written before they take their name: a new file has none (or a
// hidden one of its own) until it is whole, and a replacement takes its target's place
// in one rename, so that no one ever finds half a file under the name.

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/host/host_drive.h"

namespace dos::internal {

namespace {

constexpr int HiddenNameTries = 100;

// A hidden name of the program's own in `dir`, new at each attempt.
std::string HiddenCandidate(const std::string& dir, int attempt) {
  unsigned random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    random = static_cast<unsigned>(getpid()) * 2654435761u + static_cast<unsigned>(attempt);
  }
  char name[32];
  std::snprintf(name, sizeof name, ".zoryx-%08x.tmp", random);
  return HostChild(dir, name);
}

// A file under a name that no other entry had: a leftover of an earlier run, or
// another program's file, is never taken over.
int OpenHiddenName(const std::string& dir, mode_t mode, std::string& path) {
  for (int attempt = 0; attempt < HiddenNameTries; ++attempt) {
    path = HiddenCandidate(dir, attempt);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A file without a name gets one: by its descriptor where the process may, else through
// /proc.
int LinkUnnamed(int fd, const std::string& path) {
  if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// Renames without ever replacing an entry that appeared meanwhile.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat existing {};
  if (lstat(to.c_str(), &existing) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool CanLinkUnnamed() {
  static const bool procThere = access("/proc/self/fd", X_OK) == 0;
  return procThere;
}

}  // namespace

int OpenPending(const std::string& dir, mode_t mode, Pending& where) {
  where = Pending();
  if (CanLinkUnnamed()) {
    int fd = open(dir.empty() ? "/" : dir.c_str(), O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0) {
      where.unnamed = true;
      return fd;
    }
    // A file system that cannot hold a file without a name says so in one of these.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  }
  return OpenHiddenName(dir, mode, where.tempPath);
}

int PlacePending(int fd, const Pending& where, const std::string& dir, const std::string& path, bool replace) {
  if (!where.unnamed) {
    return replace ? (rename(where.tempPath.c_str(), path.c_str()) == 0 ? 0 : errno)
                   : RenameNoReplace(where.tempPath, path);
  }
  if (!replace) return LinkUnnamed(fd, path);
  // No call links over an entry: a hidden name of its own first, then one rename over
  // the old file.
  for (int attempt = 0; attempt < HiddenNameTries; ++attempt) {
    const std::string hidden = HiddenCandidate(dir, attempt);
    int error = LinkUnnamed(fd, hidden);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    if (rename(hidden.c_str(), path.c_str()) == 0) return 0;
    error = errno;
    unlink(hidden.c_str());
    return error;
  }
  return EEXIST;
}

void DropPending(const Pending& where) {
  if (!where.unnamed && !where.tempPath.empty()) unlink(where.tempPath.c_str());
}

}  // namespace dos::internal
