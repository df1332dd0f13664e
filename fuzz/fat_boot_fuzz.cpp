// The boot sector, MBR and extended boot record readers on any first sectors: a layout
// they accept always fits the room it was given.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dos/fat/fat_partition.h"
#include "platform/dos/fat/fat_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  // The first 8 bytes: the room the volume has; the rest: its first sector(s).
  std::uint64_t room = 0;
  for (int i = 0; i < 8; ++i) room = (room << 8) | data[i];
  room %= 1ull << 40;
  std::vector<std::uint8_t> sector(data + 8, data + size);
  sector.resize(std::max<std::size_t>(sector.size(), 512), 0);
  dos::fat::Layout layout;
  if (dos::fat::ParseBootSector(sector.data(), sector.size(), room, layout)) {
    if (layout.dataSector * layout.bytesPerSector > room) std::abort();
    if (!layout.ValidCluster(2) || layout.ClusterBytes() == 0) std::abort();
  }
  dos::fat::ParseMediaByte(room, sector[0], layout);
  // The input as a whole image: the chains of extended boot records in it are walked.
  int fd = memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, sector.data(), sector.size()) == static_cast<ssize_t>(sector.size())) {
    std::uint64_t imageBytes = sector.size();
    dos::fat::Extent extent;
    if (dos::fat::PickPartition(fd, sector.data(), imageBytes, static_cast<int>(sector[1] % 9), extent)) {
      if (extent.offset >= imageBytes || extent.bytes > imageBytes - extent.offset) std::abort();
    }
    dos::fat::WhyNoVolume(fd, imageBytes, static_cast<int>(sector[2] % 9));
  }
  close(fd);
  return 0;
}
