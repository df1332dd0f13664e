#pragma once
// A FAT12/16/32 volume inside a disk image: the boot sector or MBR, the layout the BPB
// gives, the FAT held in memory, cluster chains and bounded reads and writes of the
// volume's own sectors. Nothing here reads or writes outside the volume.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/fat/fat_partition.h"

namespace dos::fat {

// The layout of a volume as its BPB (or a DOS 1.x media byte) gives it.
struct Layout {
  std::uint64_t base = 0;             // image offset of the volume's first sector
  std::uint32_t bytesPerSector = 0;   // 512-4096
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t rootEntries = 0;      // FAT12/16 fixed root
  std::uint64_t totalSectors = 0;
  std::uint32_t fatSectors = 0;       // sectors of one FAT
  std::uint32_t rootCluster = 0;      // FAT32
  std::uint32_t fsInfoSector = 0;     // FAT32, 0 when none
  std::uint8_t media = 0;
  int type = 0;                       // 12, 16 or 32, by the count of clusters
  std::uint32_t clusterCount = 0;     // data clusters, numbered 2 .. clusterCount + 1
  std::uint64_t rootSector = 0;       // first sector of the FAT12/16 root
  std::uint32_t rootSectors = 0;
  std::uint64_t dataSector = 0;       // first sector of cluster 2

  std::uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  std::uint64_t VolumeBytes() const { return totalSectors * bytesPerSector; }
  std::uint64_t FatOffset(std::uint32_t copy) const {
    return base + (static_cast<std::uint64_t>(reservedSectors) + static_cast<std::uint64_t>(copy) * fatSectors) * bytesPerSector;
  }
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return base + (dataSector + static_cast<std::uint64_t>(cluster - 2) * sectorsPerCluster) * bytesPerSector;
  }
  bool ValidCluster(std::uint32_t cluster) const { return cluster >= 2 && cluster < clusterCount + 2; }
};

// Reads a BPB from the first sector of a volume. `volumeBytes` is the room the
// volume may take (the image, or its partition). Returns false for anything that is
// no sane FAT boot sector.
bool ParseBootSector(const std::uint8_t* sector, std::size_t size, std::uint64_t volumeBytes, Layout& out);
// The DOS 1.x floppy of this size whose FAT starts with this media byte.
bool ParseMediaByte(std::uint64_t imageBytes, std::uint8_t media, Layout& out);

// Marks of the FAT's entries.
constexpr std::uint32_t FreeCluster = 0;
constexpr std::uint32_t EndOfChain = 0x0FFFFFFF;

// The FAT of a volume in memory, in its on-disk form, and which of its sectors
// changed since the last flush.
class Fat {
 public:
  void Load(const Layout& layout, std::vector<std::uint8_t> bytes);
  // The entry of a cluster, in one form for every FAT type: any end-of-chain mark
  // reads as EndOfChain, a bad-cluster mark as BadCluster.
  std::uint32_t Get(std::uint32_t cluster) const;
  void Set(std::uint32_t cluster, std::uint32_t value);
  std::uint32_t FreeCount() const { return free_; }
  // A free cluster at or after `hint` (wrapping), or 0 when the volume is full.
  std::uint32_t FindFree(std::uint32_t hint) const;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<bool>& Dirty() { return dirty_; }
  bool AnyDirty() const { return anyDirty_; }
  void Clean();

 private:
  Layout layout_;
  std::vector<std::uint8_t> bytes_;
  std::vector<bool> dirty_;  // per sector of one FAT
  bool anyDirty_ = false;
  std::uint32_t free_ = 0;
};

constexpr std::uint32_t BadCluster = 0x0FFFFFF7;

// The clusters of a chain from `first`, at most `limit` of them. `broken` is set
// when the chain loops, leaves the volume or reaches a free or bad cluster.
std::vector<std::uint32_t> Chain(const Layout& layout, const Fat& fat, std::uint32_t first, std::uint32_t limit,
                                 bool& broken);

// An open image and the volume in it.
struct Volume {
  int fd = -1;
  std::uint64_t imageBytes = 0;
  Layout layout;
  Fat fat;
  bool damaged = false;   // damage was found: writing is refused
  bool readOnly = false;  // write-protected
  std::uint32_t nextHint = 2;  // where the search for a free cluster starts
};

// Finds and reads the volume of an open image (partition 0: the first FAT one, or
// the whole image). Returns 0 or the DOS code (drive not ready, read fault).
int Mount(int fd, std::uint64_t imageBytes, int partition, Volume& out);
// Bytes at an image offset inside the volume: false when the range leaves the
// volume or the image, or the host fails.
bool ReadAt(const Volume& v, std::uint64_t offset, void* buffer, std::size_t bytes);
bool WriteAt(const Volume& v, std::uint64_t offset, const void* buffer, std::size_t bytes);
// Writes the changed sectors of the FAT to every copy, then FAT32's FSInfo.
bool FlushFat(Volume& v);
// A free cluster taken for the end of a chain (marked end of chain, linked from
// `previous` when not 0), or 0 when the volume is full.
std::uint32_t TakeCluster(Volume& v, std::uint32_t previous);
// Marks every cluster of the chain from `first` free.
void FreeChain(Volume& v, std::uint32_t first);

}  // namespace dos::fat
