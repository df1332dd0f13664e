// Loop devices and mounts through losetup and mount, the tools a user has.

#include "loop_devices.h"

#include <unistd.h>

#include <cstdlib>

#include "files.h"
#include "images.h"

LoopDevice::LoopDevice(const std::string& file, int sectorBytes, long long offset, long long bytes) {
  if (!RunningAsRoot()) {
    missing = "loop devices need root";
    return;
  }
  std::string losetup = ToolPath("losetup");
  if (losetup.empty()) {
    missing = "losetup missing";
    return;
  }
  std::string command = losetup + " --find --show --sector-size " + std::to_string(sectorBytes);
  // An offset or length of 0 leaves its option out, so the device then begins at the file's start
  // or runs to its end.
  if (offset) command += " --offset " + std::to_string(offset);
  if (bytes) command += " --sizelimit " + std::to_string(bytes);
  Captured c = Capture(command + " " + ShellQuote(file) + " 2>/dev/null");
  // With --show, losetup prints the device it took; output that names none counts as failure even
  // when the exit status is 0.
  if (!c.ok || c.out.rfind("/dev/loop", 0) != 0) {
    missing = "no loop device could be set up (" + command + ")";
    return;
  }
  path_ = c.out.substr(0, c.out.find('\n'));
}

LoopDevice::~LoopDevice() {
  if (Ok()) Shell(ToolPath("losetup") + " -d " + path_ + " 2>/dev/null");
}

KernelMount::KernelMount(const std::string& device, const std::string& type) {
  char pattern[] = "/tmp/zoryx-mount-XXXXXX";
  if (!mkdtemp(pattern)) {
    missing = "no directory to mount on";
    return;
  }
  // Set before the mount is tried, so that the destructor removes the directory even when the
  // mount fails.
  point_ = pattern;
  ok_ = Shell("mount -o ro -t " + type + " " + ShellQuote(device) + " " + ShellQuote(point_) + " 2>/dev/null");
  if (!ok_) missing = "the kernel mounts no " + type + " here";
}

KernelMount::~KernelMount() {
  // The unmount comes first, since rmdir refuses a directory that is still a mount point.
  if (ok_) Shell("umount " + ShellQuote(point_));
  if (!point_.empty()) rmdir(point_.c_str());
}
