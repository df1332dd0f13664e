// The FAT and its chains on any bytes: every chain ends (no loop is followed), every
// cluster it gives lies in the volume, and allocation keeps the free count true.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/fat_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  dos::fat::Layout layout;
  layout.type = data[0] % 3 == 0 ? 12 : data[0] % 3 == 1 ? 16 : 32;
  layout.bytesPerSector = 512;
  layout.sectorsPerCluster = 1;
  std::size_t fatBytes = size - 4;
  layout.fatSectors = static_cast<std::uint32_t>((fatBytes + 511) / 512);
  if (layout.fatSectors == 0) return 0;
  std::uint64_t entries = static_cast<std::uint64_t>(layout.fatSectors) * 512 * 8 / static_cast<std::uint64_t>(layout.type);
  if (entries < 3) return 0;
  layout.clusterCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(entries - 2, 1 + data[1] * 257u));
  // The FAT is read from its image on demand: the bytes lie at offset 0.
  int fd = memfd_create("fat", 0);
  if (fd < 0) return 0;
  if (write(fd, data + 4, fatBytes) != static_cast<ssize_t>(fatBytes) || ftruncate(fd, layout.fatSectors * 512) != 0) {
    close(fd);
    return 0;
  }
  dos::fat::Fat fat;
  fat.Attach(fd, layout);
  std::uint32_t first = 2 + (data[2] | (data[3] << 8)) % layout.clusterCount;
  bool broken = false;
  std::vector<std::uint32_t> chain = dos::fat::Chain(layout, fat, first, layout.clusterCount + 10, broken);
  if (chain.size() > layout.clusterCount) std::abort();
  for (std::uint32_t c : chain) {
    if (!layout.ValidCluster(c)) std::abort();
  }
  std::uint32_t before = fat.FreeCount();
  std::uint32_t c = fat.FindFree(first);
  if ((c == 0) != (before == 0)) std::abort();
  if (c != 0) {
    fat.Set(c, dos::fat::EndOfChain);
    if (fat.FreeCount() != before - 1 || fat.Get(c) != dos::fat::EndOfChain) std::abort();
    fat.Set(c, dos::fat::FreeCluster);
    if (fat.FreeCount() != before) std::abort();
  }
  close(fd);
  return 0;
}
