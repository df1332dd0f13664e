#pragma once
// Inside the image drives: what the host knows of an image beyond its bytes. Where
// those bytes lie (a loop device's are its backing file's, a partition's its disk's),
// a device's size and logical sector, and who else has the device or the file: the
// kernel's mount, a program holding it exclusively, a loop device in use over it.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dos::image {

// Where byte 0 of an image file or device lies: in a regular file (its device and
// inode) or on a whole disk (its device number, inode 0), at `start`. A loop device is
// its backing file from the loop's offset; a partition is its disk from its start.
// `fd`: the device open, so that the loop driver can say which file it reads (else
// sysfs's name of it), or -1.
struct Storage {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t start = 0;
  bool SameBytes(const Storage& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const Storage& o) const { return SameBytes(o) && start == o.start; }
};
Storage StorageOf(const struct stat& st, int fd);

// The bytes an open image holds and the unit of its partition table's sector numbers:
// a device's from the device (BLKGETSIZE64, BLKSSZGET), a file's length and 512.
void MediumOf(int fd, const struct stat& st, std::uint64_t& bytes, std::uint32_t& sectorBytes);

// Why the block device `rdev`, which refused an exclusive open, is in use, in words
// ("in use: /dev/sdb1 is mounted at /media/stick").
std::string DeviceInUse(dev_t rdev);

// Why the regular file `st` must not be written, "" when nothing stops it: a loop
// device over it that the kernel has mounted, or another program holds exclusively, or
// another device is built on. A loop device over it that is free is held exclusively
// for the rest of the run (its descriptor added to `guards`), so that nothing mounts it
// while the file is written. `ours`: devices that drives of this program hold already.
std::string LoopOverFileInUse(const struct stat& st, std::vector<int>& guards, const std::vector<dev_t>& ours);

// The device node of the partition of disk `disk` that starts at byte `offset`
// ("/dev/sdb1"), "" when the disk has none there.
std::string PartitionNode(dev_t disk, std::uint64_t offset);

}  // namespace dos::image
