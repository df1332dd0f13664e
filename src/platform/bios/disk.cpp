// INT 13h Read Sectors over the floppy images of DOS_DISK_<L> (or DOS_DRIVE_<L>): the geometry follows
// from the image size, and a read stops at the end of the track as a floppy BIOS does.

#include "platform/disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/busy.h"
#include "platform/dos/fat/fat_io.h"

namespace disk {
namespace {

constexpr std::uint8_t SectorNotFound = 0x04;
constexpr std::uint8_t BadCommand = 0x01;
constexpr std::uint8_t NotReady = 0x80;
constexpr int SectorSize = 512;

struct Geometry {
  long long kilobytes;
  int tracks, heads, sectors;
};
constexpr Geometry Formats[] = {
    {160, 40, 1, 8}, {180, 40, 1, 9},   {320, 40, 2, 8},   {360, 40, 2, 9},
    {720, 80, 2, 9}, {1200, 80, 2, 15}, {1440, 80, 2, 18}, {2880, 80, 2, 36},
};

ReadResult Fail(std::uint8_t status, std::uint8_t read = 0) {
  ReadResult r;
  r.carry = true;
  r.status = status;
  r.sectorsRead = read;
  return r;
}

long long SizeOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  if (S_ISBLK(st.st_mode)) {
    unsigned long long bytes = 0;
    if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) return -1;
    return static_cast<long long>(bytes);
  }
  if (!S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

}  // namespace

ImageSource SourceOf(std::uint8_t drive) {
  ImageSource source;
  if (drive >= 26) return source;
  const char letter = static_cast<char>('A' + drive);
  std::string diskVariable = std::string("DOS_DISK_") + letter;
  if (const char* image = std::getenv(diskVariable.c_str())) {
    if (*image) source = ImageSource{diskVariable, image};
    return source;
  }
  // Without one, the image of the DOS drive of that letter; a directory there is none.
  std::string driveVariable = std::string("DOS_DRIVE_") + letter;
  const char* image = std::getenv(driveVariable.c_str());
  struct stat st {};
  if (image && *image && stat(image, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    source = ImageSource{driveVariable, image};
  }
  return source;
}

ReadResult ReadSectors(std::uint8_t drive, std::uint8_t head, std::uint8_t track, std::uint8_t sector,
                       std::uint8_t count, std::uint8_t* buffer) {
  platform::Busy();
  ImageSource source = SourceOf(drive);
  if (source.variable.empty()) return Fail(NotReady);
  // Non-blocking, so that an image path naming a FIFO or an empty drive cannot wait.
  int fd = open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(NotReady);
  long long size = SizeOf(fd);
  const Geometry* g = nullptr;
  for (const Geometry& f : Formats) {
    if (size == f.kilobytes * 1024) g = &f;
  }
  if (!g) {
    // A hard disk or any other size is no floppy this BIOS could read: not ready.
    close(fd);
    ReadResult r = Fail(NotReady);
    r.imageBytes = size;
    return r;
  }
  if (count == 0) {
    close(fd);
    return Fail(BadCommand);
  }
  if (head >= g->heads || track >= g->tracks || sector < 1 || sector > g->sectors) {
    close(fd);
    return Fail(SectorNotFound);
  }
  int onTrack = g->sectors - sector + 1;
  int wanted = count < onTrack ? count : onTrack;
  off_t offset = (static_cast<off_t>(track * g->heads + head) * g->sectors + (sector - 1)) * SectorSize;
  std::size_t bytes = static_cast<std::size_t>(wanted) * SectorSize;
  // A shared lock: a DOS drive on the same image writes under an exclusive one, so no
  // sector is seen half written.
  flock(fd, LOCK_SH);
  std::size_t done = dos::fat::ReadUpTo(fd, static_cast<std::uint64_t>(offset), buffer, bytes);
  close(fd);
  std::uint8_t whole = static_cast<std::uint8_t>(done / SectorSize);
  if (done < bytes) return Fail(SectorNotFound, whole);
  if (wanted < count) return Fail(SectorNotFound, whole);  // asked past the end of the track
  ReadResult r;
  r.carry = false;
  r.status = 0;
  r.sectorsRead = whole;
  return r;
}

}  // namespace disk
