// The FAT and its chains on any bytes: every chain ends (no loop is followed), every
// cluster it gives lies in the volume, allocation keeps the free count true, and the
// check before a change ends on it, with the same bytes as the directories.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dos/fat/fat_check.h"
#include "platform/dos/fat/fat_volume.h"

namespace {

// A FAT of the input's type byte over the bytes after the first four; false when they
// make none.
bool LayoutFor(const std::uint8_t* data, std::size_t fatBytes, dos::fat::Layout& layout) {
  layout.type = data[0] % 3 == 0 ? 12 : data[0] % 3 == 1 ? 16 : 32;
  layout.bytesPerSector = 512;
  layout.sectorsPerCluster = 1;
  layout.fatSectors = static_cast<std::uint32_t>((fatBytes + 511) / 512);
  if (layout.fatSectors == 0) return false;
  std::uint64_t entries =
      static_cast<std::uint64_t>(layout.fatSectors) * 512 * 8 / static_cast<std::uint64_t>(layout.type);
  if (entries < 3) return false;
  layout.clusterCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(entries - 2, 1 + data[1] * 257u));
  return true;
}

// Every chain ends within the volume, and allocation keeps the free count true.
void CheckChainAndAllocation(const dos::fat::Layout& layout, dos::fat::Fat& fat, std::uint32_t first) {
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
}

// A volume around that FAT: the root (a cluster, or one sector of 16 entries) and the
// clusters after it hold the input's bytes again, over the first 64 KiB; the check
// before a change must end on it.
void CheckVolumeAround(int fd, const dos::fat::Layout& layout, std::uint32_t first, const std::uint8_t* fatData,
                       std::size_t fatBytes) {
  dos::fat::Volume v;
  v.fd = fd;
  v.layout = layout;
  v.layout.fatCount = 1;
  v.layout.rootCluster = layout.type == 32 ? first : 0;
  v.layout.rootEntries = layout.type == 32 ? 0 : 16;
  v.layout.rootSector = layout.fatSectors;
  v.layout.rootSectors = layout.type == 32 ? 0 : 1;
  v.layout.dataSector = v.layout.rootSector + v.layout.rootSectors;
  v.layout.totalSectors = v.layout.dataSector + layout.clusterCount;
  v.imageBytes = v.roomEnd = v.layout.VolumeBytes();
  bool placed = ftruncate(fd, static_cast<off_t>(v.imageBytes)) == 0;
  const std::uint64_t filled = std::min<std::uint64_t>(v.imageBytes, v.layout.rootSector * 512 + 65536);
  std::vector<std::uint8_t> area(static_cast<std::size_t>(filled - v.layout.rootSector * 512));
  for (std::size_t i = 0; i < area.size(); ++i) area[i] = fatData[i % fatBytes];
  placed = placed && pwrite(fd, area.data(), area.size(), static_cast<off_t>(v.layout.rootSector * 512)) ==
                         static_cast<ssize_t>(area.size());
  if (placed) {
    v.fat.Attach(fd, v.layout);
    dos::fat::CheckVolume(v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t* fatData = data + 4;
  std::size_t fatBytes = size - 4;
  dos::fat::Layout layout;
  if (!LayoutFor(data, fatBytes, layout)) return 0;
  // The FAT is read from its image on demand: the bytes lie at offset 0.
  int fd = memfd_create("fat", 0);
  if (fd < 0) return 0;
  if (write(fd, fatData, fatBytes) != static_cast<ssize_t>(fatBytes) ||
      ftruncate(fd, static_cast<off_t>(layout.fatSectors) * 512) != 0) {
    close(fd);
    return 0;
  }
  dos::fat::Fat fat;
  fat.Attach(fd, layout);
  std::uint32_t first = 2 + (data[2] | (data[3] << 8)) % layout.clusterCount;
  CheckChainAndAllocation(layout, fat, first);
  CheckVolumeAround(fd, layout, first, fatData, fatBytes);
  close(fd);
  return 0;
}
