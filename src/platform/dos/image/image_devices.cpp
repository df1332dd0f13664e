// What the host knows of an image beyond its bytes, read from sysfs, the loop driver
// and the mount table. Only the exclusive open of a loop device needs root; without
// it the mount table and sysfs still tell a loop device that is mounted or built on.

#include "platform/dos/image/image_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace dos::image {
namespace {

constexpr std::uint64_t SysfsSectorBytes = 512;  // sysfs counts partition starts in these

// The first line of a small sysfs file, "" when there is none.
std::string ReadSys(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::uint64_t NumberIn(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

// "8:17" as a device number.
bool ParseDevice(const std::string& text, dev_t& device) {
  unsigned major = 0, minor = 0;
  if (std::sscanf(text.c_str(), "%u:%u", &major, &minor) != 2) return false;
  device = makedev(major, minor);
  return true;
}

std::string DeviceText(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

// The sysfs directory of a block device ("/sys/devices/.../block/sdb/sdb1"), "" when none.
std::string SysDirOf(dev_t device) {
  std::string link = "/sys/dev/block/" + DeviceText(device);
  char* real = realpath(link.c_str(), nullptr);
  if (!real) return {};
  std::string dir = real;
  std::free(real);
  return dir;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A device and its partitions as (device number, name): what a mount of any of them names.
std::vector<std::pair<std::string, std::string>> DeviceAndPartitions(const std::string& sysDir) {
  std::vector<std::pair<std::string, std::string>> found;
  if (sysDir.empty()) return found;
  found.emplace_back(ReadSys(sysDir + "/dev"), BaseName(sysDir));
  if (DIR* dir = opendir(sysDir.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string child = sysDir + "/" + e->d_name;
      if (e->d_name[0] != '.' && !ReadSys(child + "/partition").empty()) {
        found.emplace_back(ReadSys(child + "/dev"), e->d_name);
      }
    }
    closedir(dir);
  }
  return found;
}

// A mount point as /proc/self/mountinfo writes it, its blanks and the like as \ooo.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "/dev/sdb1 is mounted at /media/stick" for the device or one of its partitions, or
// "dm-0 is built on it" for a device another one holds; "" when neither is so.
std::string MountedOrHeld(dev_t device) {
  const std::string sysDir = SysDirOf(device);
  const auto parts = DeviceAndPartitions(sysDir);
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point;
    fields >> id >> parent >> numbers >> root >> point;
    for (const auto& [number, name] : parts) {
      if (number == numbers) return "/dev/" + name + " is mounted at " + Unescaped(point);
    }
  }
  for (const auto& [number, name] : parts) {
    std::string holders = sysDir;
    if (name != BaseName(sysDir)) holders.append("/").append(name);
    holders += "/holders";
    if (DIR* dir = opendir(holders.c_str())) {
      std::string holder;
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') holder = e->d_name;
      }
      closedir(dir);
      if (!holder.empty()) return holder.append(" is built on /dev/").append(name);
    }
  }
  return {};
}

// Who has a device that refused an exclusive open.
std::string WhoHas(dev_t device) {
  std::string why = MountedOrHeld(device);
  return why.empty() ? "another program holds it exclusively" : why;
}

// The file sysfs names as the backing file of the loop device at `sysDir` (as the
// program that set it up named it); false when it names none that is there.
bool BackingFileOf(const std::string& sysDir, struct stat& file) {
  const std::string path = ReadSys(sysDir + "/loop/backing_file");
  return !path.empty() && stat(path.c_str(), &file) == 0;
}

Storage DeviceStorage(dev_t device, int fd, int depth) {
  Storage own{device, 0, 0};
  const std::string sysDir = SysDirOf(device);
  if (sysDir.empty()) return own;
  dev_t disk = 0;
  if (!ReadSys(sysDir + "/partition").empty()) {
    if (depth == 0 || !ParseDevice(ReadSys(sysDir + "/../dev"), disk)) return own;
    Storage whole = DeviceStorage(disk, -1, depth - 1);
    whole.start += NumberIn(ReadSys(sysDir + "/start")) * SysfsSectorBytes;
    return whole;
  }
  // A loop device's bytes are its backing file's: the driver says which file, else sysfs
  // names it (as the program that set it up named it).
  loop_info64 info{};
  if (fd >= 0 && ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
    return Storage{static_cast<dev_t>(info.lo_device), static_cast<ino_t>(info.lo_inode), info.lo_offset};
  }
  struct stat file {};
  if (!BackingFileOf(sysDir, file) || !S_ISREG(file.st_mode)) return own;
  return Storage{file.st_dev, file.st_ino, NumberIn(ReadSys(sysDir + "/loop/offset"))};
}

// The loop device open as `fd` is backed by the file `st`.
bool Backs(int fd, const struct stat& st) {
  loop_info64 info{};
  if (ioctl(fd, LOOP_GET_STATUS64, &info) != 0) return false;
  return static_cast<dev_t>(info.lo_device) == st.st_dev && static_cast<ino_t>(info.lo_inode) == st.st_ino;
}

}  // namespace

Storage StorageOf(const struct stat& st, int fd) {
  if (!S_ISBLK(st.st_mode)) return Storage{st.st_dev, st.st_ino, 0};
  return DeviceStorage(st.st_rdev, fd, 2);
}

void MediumOf(int fd, const struct stat& st, std::uint64_t& bytes, std::uint32_t& sectorBytes) {
  bytes = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  sectorBytes = 512;
  if (!S_ISBLK(st.st_mode)) return;
  std::uint64_t size = 0;
  if (ioctl(fd, BLKGETSIZE64, &size) == 0) {
    bytes = size;
  } else if (off_t end = lseek(fd, 0, SEEK_END); end > 0) {
    bytes = static_cast<std::uint64_t>(end);
  }
  int logical = 0;
  if (ioctl(fd, BLKSSZGET, &logical) == 0 && logical >= 512 && logical <= 4096 && (logical & (logical - 1)) == 0) {
    sectorBytes = static_cast<std::uint32_t>(logical);
  }
}

std::string DeviceInUse(dev_t rdev) { return "in use: " + WhoHas(rdev); }

std::string LoopOverFileInUse(const struct stat& st, std::vector<int>& guards, const std::vector<dev_t>& ours) {
  DIR* dir = opendir("/sys/block");
  if (!dir) return {};
  std::string why;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind("loop", 0) != 0) continue;
    const std::string sysDir = "/sys/block/" + name;
    struct stat backing {};
    if (!BackingFileOf(sysDir, backing) || backing.st_dev != st.st_dev || backing.st_ino != st.st_ino) continue;
    dev_t device = 0;
    if (!ParseDevice(ReadSys(sysDir + "/dev"), device)) continue;
    if (std::find(ours.begin(), ours.end(), device) != ours.end()) continue;  // a drive of ours holds it
    const std::string node = "/dev/" + name;
    // Held exclusively (which only root may), the loop device cannot be mounted while
    // the file is written; refused, the kernel or another program has it.
    int fd = open(node.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // One that sysfs names by a path that is now another file is none of ours.
      if (Backs(fd, st)) guards.push_back(fd);
      else close(fd);
      continue;
    }
    // Without the right to open it (an ordinary user), its mounts and holders tell.
    std::string held = errno == EBUSY ? WhoHas(device) : MountedOrHeld(device);
    if (!held.empty()) {
      why = "the backing file of ";
      why.append(node).append(", which is in use: ").append(held);
      break;
    }
  }
  closedir(dir);
  return why;
}

std::string PartitionNode(dev_t disk, std::uint64_t offset) {
  const std::string sysDir = SysDirOf(disk);
  for (const auto& [number, name] : DeviceAndPartitions(sysDir)) {
    if (name == BaseName(sysDir)) continue;
    struct stat st {};
    std::string node = "/dev/" + name;
    std::string start = sysDir;
    start.append("/").append(name).append("/start");
    if (NumberIn(ReadSys(start)) * SysfsSectorBytes == offset && stat(node.c_str(), &st) == 0) { return node; }
  }
  return {};
}

}  // namespace dos::image
