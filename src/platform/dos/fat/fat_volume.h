#pragma once
// A FAT12/16/32 volume inside a disk image: the boot sector or MBR, the layout the BPB
// gives, the FAT read on demand, cluster chains and bounded reads and writes of the
// volume's own sectors. Nothing here reads or writes outside the volume, nor outside
// its partition whatever the boot sector claims.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/fat/fat_bytes.h"
#include "platform/dos/fat/fat_partition.h"

namespace dos::fat {

// The layout of a volume as its BPB (or a DOS 1.x media byte) gives it.
struct Layout {
  std::uint64_t base = 0;            // image offset of the volume's first sector
  std::uint32_t bytesPerSector = 0;  // 512-4096
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t rootEntries = 0;  // FAT12/16 fixed root
  std::uint64_t totalSectors = 0;
  std::uint32_t fatSectors = 0;    // sectors of one FAT
  std::uint32_t rootCluster = 0;   // FAT32
  std::uint32_t fsInfoSector = 0;  // FAT32, 0 when none
  std::uint8_t media = 0;
  int type = 0;                    // 12, 16 or 32, by the count of clusters
  std::uint32_t clusterCount = 0;  // data clusters, numbered 2 .. clusterCount + 1
  std::uint64_t rootSector = 0;    // first sector of the FAT12/16 root
  std::uint32_t rootSectors = 0;
  std::uint64_t dataSector = 0;  // first sector of cluster 2

  std::uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  std::uint64_t VolumeBytes() const { return totalSectors * bytesPerSector; }
  std::uint64_t FatOffset(std::uint32_t copy) const {
    return base + (static_cast<std::uint64_t>(reservedSectors) + static_cast<std::uint64_t>(copy) * fatSectors) *
                      bytesPerSector;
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
constexpr std::uint32_t BadCluster = 0x0FFFFFF7;

// The FAT of a volume, read on demand from its first copy in blocks of sectors
// through a cache of bounded size, with the sectors changed since the last flush.
// Nothing here is proportional to the volume: a block of changes is kept until it is
// written back, every other block may be dropped.
class Fat {
 public:
  // Reads nothing yet: the entries come from the image when they are asked for.
  void Attach(int fd, const Layout& layout);
  // The entry of a cluster, in one form for every FAT type: any end-of-chain mark
  // reads as EndOfChain, a bad-cluster mark (or a sector that cannot be read) as
  // BadCluster.
  std::uint32_t Get(std::uint32_t cluster) const {
    // A chain mostly runs through the block of the last look-up: its FAT16 and FAT32
    // entries are read in place, without a search of the cache.
    if (entryBytes_ != 0 && cluster < end_) {
      const std::uint64_t at = static_cast<std::uint64_t>(cluster) * entryBytes_;
      if ((at >> blockShift_) == heldIndex_) return Decode(Raw(blocks_[last_].bytes.data() + (at & (blockBytes_ - 1))));
    }
    return Find(cluster);
  }
  void Set(std::uint32_t cluster, std::uint32_t value);
  // The free clusters: FSInfo's count when it was given, else counted once by
  // reading the FAT through.
  std::uint32_t FreeCount() const;
  void GiveFreeCount(std::uint32_t count);
  // A free cluster at or after `hint` (wrapping), or 0 when the volume is full.
  std::uint32_t FindFree(std::uint32_t hint) const;
  // Changed since the last Clean (written back or not).
  bool AnyDirty() const { return anyDirty_; }
  // Blocks held with changes not yet written back.
  std::size_t DirtyBlocks() const { return dirtyBlocks_; }
  // Writes every changed sector to every FAT copy; false when the image fails.
  [[nodiscard]] bool WriteBack();
  void Clean() { anyDirty_ = false; }
  // A read of the FAT failed since Attach.
  bool ReadFailed() const { return readFailed_; }

 private:
  struct Block {
    std::uint32_t index = 0;
    std::uint32_t dirtySectors = 0;  // one bit per sector of the block
    bool used = false;               // seen since the clock hand passed
    std::vector<std::uint8_t> bytes;
  };
  std::uint32_t Find(std::uint32_t cluster) const;  // Get through the cache
  const std::uint8_t* Byte(std::uint64_t at) const;
  std::uint8_t* ByteToChange(std::uint64_t at);
  Block* Load(std::uint32_t index) const;
  Block* Hold(std::uint32_t index) const;  // Load, but for the block the fast path reads
  bool ReadBlock(std::uint32_t index, std::vector<std::uint8_t>& bytes) const;
  // The marks in one form.
  std::uint32_t Decode(std::uint32_t raw) const {
    raw &= bits_;
    if (raw >= endFrom_) return EndOfChain;
    return raw == bad_ ? BadCluster : raw;
  }
  // A FAT16 or FAT32 entry.
  std::uint32_t Raw(const std::uint8_t* p) const { return entryBytes_ == 2 ? Read16(p, 0) : Read32(p, 0); }

  int fd_ = -1;
  Layout layout_;
  std::uint32_t blockBytes_ = 0;
  std::uint32_t blockShift_ = 0;                    // log2 of blockBytes_
  std::uint32_t sectorShift_ = 0;                   // log2 of the sector's bytes
  std::uint32_t entryBytes_ = 0;                    // FAT16 and FAT32; 0 for FAT12, which is read through Find
  std::uint32_t end_ = 0;                           // the first cluster past the volume
  std::uint32_t bits_ = 0, endFrom_ = 0, bad_ = 0;  // the entry's form
  // The block of the last look-up (blocks_[last_]), NoBlock when that look-up failed.
  static constexpr std::uint32_t NoBlock = UINT32_MAX;
  mutable std::uint32_t heldIndex_ = NoBlock;
  std::uint32_t blockCount_ = 0;
  mutable std::vector<Block> blocks_;
  mutable std::size_t last_ = 0;  // the block of the last look-up
  mutable std::size_t hand_ = 0;  // the clock hand of eviction
  mutable std::uint32_t free_ = 0;
  mutable bool freeKnown_ = false;
  mutable bool readFailed_ = false;
  bool anyDirty_ = false;
  std::size_t dirtyBlocks_ = 0;  // kept as blocks change, asked for every cluster taken
};

// The clusters of a chain from `first`, at most `limit` of them. `broken` is set
// when the chain loops, leaves the volume or reaches a free or bad cluster; the
// clusters before the damage are given. Memory is that of the chain alone.
std::vector<std::uint32_t> Chain(const Layout& layout, const Fat& fat, std::uint32_t first, std::uint32_t limit,
                                 bool& broken);

// A walk along a chain that stops and goes on, for a chain followed only as far as it
// is needed: where the loop finding stands. The clusters walked are the caller's.
struct ChainWalk {
  std::uint32_t first = 0;
  std::uint32_t kept = 0;  // the loop finding's cluster and count of steps
  std::uint64_t power = 1, steps = 0;
  bool ended = true;    // the end mark, or damage, was met; or no walk was started
  bool broken = false;  // damage, as Chain's `broken`
};
ChainWalk StartChain(std::uint32_t first);
// Walks on until `chain` holds `upTo` clusters or the chain ends; a loop found cuts
// `chain` where it first repeats. Walked through at once it gives what Chain gives.
void WalkChain(const Layout& layout, const Fat& fat, ChainWalk& walk, std::vector<std::uint32_t>& chain,
               std::size_t upTo);
// How many of the `walked` clusters are sure to be no repeat of an earlier one: all
// once the walk ended, else the first third. Only those are the file's.
std::size_t SureClusters(const ChainWalk& walk, std::size_t walked);

// What damage was found on a volume, in words, for the line that tells the user.
using DamageText = Text<255>;

// An open image and the volume in it.
struct Volume {
  int fd = -1;
  std::uint64_t imageBytes = 0;
  std::uint64_t roomEnd = 0;  // image offset where the partition (or the image) ends
  Layout layout;
  Fat fat;
  bool damaged = false;        // damage was found: writing is refused
  DamageText damage;           // what was found, when the mount or the check found it
  bool readOnly = false;       // write-protected
  std::uint32_t nextHint = 2;  // where the search for a free cluster starts
  bool checked = false;        // the structures a change relies on were checked since the mount
  bool fsInfoValid = false;    // FAT32's FSInfo sector has its signatures
};

// Finds and reads the volume of an open image (partition 0: the first FAT one, or
// the whole image). Returns Success, DriveNotReady or ReadFault.
// `tableSectorBytes`: the unit of the partition table's sector numbers (PickPartition).
int Mount(int fd, std::uint64_t imageBytes, int partition, Volume& out, std::uint32_t tableSectorBytes = 512);
// Damage met on the volume: writing is refused from now on, and the words of the
// first damage found stay for the line that tells the user.
void MarkDamaged(Volume& v, const DamageText& words);
// Bytes at an image offset inside the volume: false when the range leaves the
// volume, its partition or the image, or the host fails.
// `written`, when given, gets how many bytes went in before a write failed.
[[nodiscard]] bool ReadAt(const Volume& v, std::uint64_t offset, void* buffer, std::size_t bytes);
[[nodiscard]] bool WriteAt(const Volume& v, std::uint64_t offset, const void* buffer, std::size_t bytes,
                           std::size_t* written = nullptr);
// Writes the changed sectors of the FAT to every copy, then FAT32's FSInfo (free
// count and next-free hint). False when the FAT could not be written: the sectors
// not written stay changed, for the next flush.
[[nodiscard]] bool FlushFat(Volume& v);
// A free cluster taken for the end of a chain (marked end of chain, linked from
// `previous` when not 0) in `cluster`, 0 when the volume is full. Returns Success, or
// WriteFault when the changes held past the cache's bound could not go to the image.
[[nodiscard]] int TakeCluster(Volume& v, std::uint32_t previous, std::uint32_t& cluster);
// Marks every cluster of the chain from `first` free.
void FreeChain(Volume& v, std::uint32_t first);
// Links the clusters into one chain in this order, ended after the last.
void LinkChain(Volume& v, const std::vector<std::uint32_t>& chain);

}  // namespace dos::fat
