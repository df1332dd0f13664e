// What the program tells of its drives at the end of its start and of its run: the
// drives not ready (a mapping that is no directory and no image among them) and the
// drives that refused changes.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/image/image_drive.h"

namespace dos {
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
    const internal::Drive& d = internal::DriveAt(i);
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
  if (!internal::Started()) return lines;
  for (int i = 0; i < internal::DriveCount; ++i) {
    if (std::string why = image::WhyRefused(i); !why.empty()) lines.push_back(why);
  }
  return lines;
}

}  // namespace dos
