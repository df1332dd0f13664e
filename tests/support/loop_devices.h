#pragma once
// Real block devices for tests, as root: a loop device over an image file (of 512- or
// 4096-byte logical sectors, or a window of it), and a kernel mount of one, each undone
// with its object. Where the machine has none (not root, no losetup, no free loop
// device), Ok() is false and `missing` says why, for GTEST_SKIP.

#include <string>

class LoopDevice {
 public:
  // losetup over `file` from byte `offset` (and for `bytes`, when not 0).
  explicit LoopDevice(const std::string& file, int sectorBytes = 512, long long offset = 0, long long bytes = 0);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }  // "/dev/loop3"
  std::string missing;

 private:
  std::string path_;
};

// The device mounted read-only (so that the kernel writes nothing to it either) on a
// fresh directory, by the file system type given; Ok() false when the kernel refused.
class KernelMount {
 public:
  KernelMount(const std::string& device, const std::string& type);
  ~KernelMount();
  KernelMount(const KernelMount&) = delete;
  KernelMount& operator=(const KernelMount&) = delete;
  bool Ok() const { return ok_; }
  const std::string& Point() const { return point_; }
  std::string missing;

 private:
  std::string point_;
  bool ok_ = false;
};
