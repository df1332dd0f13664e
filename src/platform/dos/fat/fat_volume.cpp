// Boot sector, MBR and FAT of a volume inside a disk image, read with every value
// checked against the room it has, so that a damaged or hostile image can only make
// the drive not ready, never send a read or write outside the volume.

#include "platform/dos/fat/fat_volume.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos/fat/fat_entry_fields.h"
#include "platform/dos/fat/fat_fields.h"
#include "platform/dos/fat/fat_io.h"

namespace dos::fat {
namespace {

bool PowerOfTwo(std::uint32_t v) { return v && !(v & (v - 1)); }

constexpr std::uint32_t MaxClusterBytes = 64 * 1024;

// The derived part of a layout, checked: false when the pieces do not fit.
bool Finish(std::uint64_t volumeBytes, Layout& l) {
  if (l.bytesPerSector < 512 || l.bytesPerSector > 4096 || !PowerOfTwo(l.bytesPerSector)) return false;
  if (!PowerOfTwo(l.sectorsPerCluster) || l.sectorsPerCluster > 128) return false;
  if (l.ClusterBytes() > MaxClusterBytes) return false;
  if (l.reservedSectors == 0 || l.fatCount == 0 || l.fatCount > 4 || l.fatSectors == 0) return false;
  // A volume larger than its room is accepted when the room holds its system area;
  // the missing tail is damage the drive sees when it gets there.
  if (l.totalSectors == 0) return false;
  l.rootSectors = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(l.rootEntries) * dir::Bytes + l.bytesPerSector - 1) / l.bytesPerSector);
  l.rootSector = static_cast<std::uint64_t>(l.reservedSectors) + static_cast<std::uint64_t>(l.fatCount) * l.fatSectors;
  l.dataSector = l.rootSector + l.rootSectors;
  if (l.dataSector >= l.totalSectors) return false;
  if (l.dataSector * l.bytesPerSector > volumeBytes) return false;  // the system area itself is missing
  std::uint64_t clusters = (l.totalSectors - l.dataSector) / l.sectorsPerCluster;
  if (clusters == 0 || clusters > Fat32Limit) return false;
  l.clusterCount = static_cast<std::uint32_t>(clusters);
  l.type = FatTypeOf(clusters);
  // The FAT must hold an entry for every cluster.
  std::uint64_t fatBits = static_cast<std::uint64_t>(l.fatSectors) * l.bytesPerSector * 8;
  std::uint64_t needBits = (static_cast<std::uint64_t>(l.clusterCount) + 2) * static_cast<std::uint64_t>(l.type);
  if (fatBits < needBits) return false;
  if (l.type == 32) {
    if (l.rootEntries != 0 || !l.ValidCluster(l.rootCluster)) return false;
  } else {
    if (l.rootEntries == 0) return false;
    l.rootCluster = 0;
    l.fsInfoSector = 0;
  }
  if (l.fsInfoSector >= l.reservedSectors) l.fsInfoSector = 0;
  return true;
}

}  // namespace

bool ParseBootSector(const std::uint8_t* s, std::size_t size, std::uint64_t volumeBytes, Layout& out) {
  if (size < 512) return false;
  Layout l;
  // A boot sector starts with a jump.
  if (!boot::OpensWithJump(s)) return false;
  l.bytesPerSector = Read(s, bpb::BytesPerSector);
  l.sectorsPerCluster = Read(s, bpb::SectorsPerCluster);
  l.reservedSectors = Read(s, bpb::ReservedSectors);
  l.fatCount = Read(s, bpb::FatCount);
  l.rootEntries = Read(s, bpb::RootEntries);
  l.totalSectors = Read(s, bpb::TotalSectors16);
  l.media = Read(s, bpb::Media);
  l.fatSectors = Read(s, bpb::FatSectors16);
  if (l.totalSectors == 0) l.totalSectors = Read(s, bpb::TotalSectors32);
  if (l.fatSectors == 0) {
    l.fatSectors = Read(s, bpb::Fat32FatSectors);
    l.rootCluster = Read(s, bpb::Fat32RootCluster);
    l.fsInfoSector = Read(s, bpb::Fat32FsInfoSector);
    if (l.rootEntries != 0) return false;
  }
  if (l.media < bpb::LowestMedia && l.media != 0) return false;
  if (!Finish(volumeBytes, l)) return false;
  out = l;
  return true;
}

bool ParseMediaByte(std::uint64_t imageBytes, std::uint8_t media, Layout& out) {
  struct Format {
    std::uint64_t kilobytes;
    std::uint8_t media;
    std::uint32_t sectorsPerCluster, rootEntries, totalSectors, fatSectors;
  };
  static constexpr Format formats[] = {
      {160, 0xFE, 1, 64, 320, 1}, {180, 0xFC, 1, 64, 360, 2}, {320, 0xFF, 2, 112, 640, 1}, {360, 0xFD, 2, 112, 720, 2}};
  for (const Format& f : formats) {
    if (imageBytes != f.kilobytes * 1024 || media != f.media) continue;
    Layout l;
    l.bytesPerSector = 512;
    l.sectorsPerCluster = f.sectorsPerCluster;
    l.reservedSectors = 1;
    l.fatCount = 2;
    l.rootEntries = f.rootEntries;
    l.totalSectors = f.totalSectors;
    l.fatSectors = f.fatSectors;
    l.media = f.media;
    if (!Finish(imageBytes, l)) return false;
    out = l;
    return true;
  }
  return false;
}

// ---- FAT ----

namespace {
constexpr std::uint32_t CacheBlockBytes = 16 * 1024;
// Clean blocks kept at most (1 MiB); blocks with changes stay until written back.
constexpr std::size_t MaxCleanBlocks = 64;
}  // namespace

void Fat::Attach(int fd, const Layout& layout) {
  fd_ = fd;
  layout_ = layout;
  blockBytes_ = std::max<std::uint32_t>(CacheBlockBytes / layout.bytesPerSector, 1) * layout.bytesPerSector;
  // Sectors and the block are powers of two: an entry's block is a shift away.
  blockShift_ = 0;
  while ((1u << blockShift_) < blockBytes_) ++blockShift_;
  sectorShift_ = 0;
  while ((1u << sectorShift_) < layout.bytesPerSector) ++sectorShift_;
  entryBytes_ = layout.type == 12 ? 0 : static_cast<std::uint32_t>(layout.type / 8);
  end_ = layout.clusterCount + 2;
  const FatEntryForm form = FormOf(layout.type);
  bits_ = form.bits;
  endFrom_ = form.endFrom;
  bad_ = form.bad;
  heldIndex_ = NoBlock;
  std::uint64_t fatBytes = static_cast<std::uint64_t>(layout.fatSectors) * layout.bytesPerSector;
  blockCount_ = static_cast<std::uint32_t>((fatBytes + blockBytes_ - 1) / blockBytes_);
  blocks_.clear();
  last_ = hand_ = 0;
  free_ = 0;
  freeKnown_ = false;
  readFailed_ = false;
  anyDirty_ = false;
  dirtyBlocks_ = 0;
}

bool Fat::ReadBlock(std::uint32_t index, std::vector<std::uint8_t>& bytes) const {
  std::uint64_t fatBytes = static_cast<std::uint64_t>(layout_.fatSectors) * layout_.bytesPerSector;
  std::uint64_t at = static_cast<std::uint64_t>(index) * blockBytes_;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(blockBytes_, fatBytes - at));
  bytes.assign(want, 0);
  if (ReadWhole(fd_, layout_.FatOffset(0) + at, bytes.data(), want)) return true;
  readFailed_ = true;
  return false;
}

Fat::Block* Fat::Load(std::uint32_t index) const {
  // The block of the last look-up is still the last one, and still marked used: the
  // clock passes over blocks only to load another one, which then becomes the last.
  if (index == heldIndex_) return &blocks_[last_];
  Block* b = Hold(index);
  // Get reads this block in place from now on, as long as it stays the last one.
  heldIndex_ = b ? index : NoBlock;
  return b;
}

Fat::Block* Fat::Hold(std::uint32_t index) const {
  if (last_ < blocks_.size() && blocks_[last_].index == index) {
    blocks_[last_].used = true;
    return &blocks_[last_];
  }
  std::size_t clean = 0;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].index == index) {
      last_ = i;
      blocks_[i].used = true;
      return &blocks_[i];
    }
    if (blocks_[i].dirtySectors == 0) ++clean;
  }
  std::size_t slot = blocks_.size();
  if (clean >= MaxCleanBlocks) {
    // The clock: a clean block not used since the hand last passed it goes.
    for (;;) {
      hand_ = (hand_ + 1) % blocks_.size();
      Block& b = blocks_[hand_];
      if (b.dirtySectors != 0) continue;
      if (b.used) {
        b.used = false;
        continue;
      }
      slot = hand_;
      break;
    }
  } else {
    blocks_.emplace_back();
  }
  Block& b = blocks_[slot];
  if (!ReadBlock(index, b.bytes)) {
    if (slot == blocks_.size() - 1 && clean < MaxCleanBlocks) blocks_.pop_back();
    else b.index = UINT32_MAX;
    return nullptr;
  }
  b.index = index;
  b.dirtySectors = 0;
  b.used = true;
  last_ = slot;
  return &b;
}

const std::uint8_t* Fat::Byte(std::uint64_t at) const {
  Block* b = Load(static_cast<std::uint32_t>(at >> blockShift_));
  return b ? &b->bytes[at & (blockBytes_ - 1)] : nullptr;
}

std::uint8_t* Fat::ByteToChange(std::uint64_t at) {
  // Shifts, not divisions: this runs for every FAT entry a write changes.
  Block* b = Load(static_cast<std::uint32_t>(at >> blockShift_));
  if (!b) return nullptr;
  std::uint32_t within = static_cast<std::uint32_t>(at & (blockBytes_ - 1));
  if (b->dirtySectors == 0) ++dirtyBlocks_;
  b->dirtySectors |= 1u << (within >> sectorShift_);
  anyDirty_ = true;
  return &b->bytes[within];
}

std::uint32_t Fat::Find(std::uint32_t cluster) const {
  if (cluster >= end_ || fd_ < 0) return BadCluster;
  const std::uint64_t at = FatEntryOffset(layout_.type, cluster);
  if (layout_.type == 12) {
    const std::uint8_t* p0 = Byte(at);
    if (!p0) return BadCluster;
    std::uint8_t pair[2] = {*p0, 0};  // the second byte may evict the first one's block
    const std::uint8_t* p1 = Byte(at + 1);
    if (!p1) return BadCluster;
    pair[1] = *p1;
    return Decode(Fat12Entry(Read16(pair, 0), cluster));
  }
  // A FAT16 or FAT32 entry never straddles two blocks.
  const std::uint8_t* p = Byte(at);
  return p ? Decode(Raw(p)) : BadCluster;
}

void Fat::Set(std::uint32_t cluster, std::uint32_t value) {
  if (cluster < 2 || cluster >= layout_.clusterCount + 2) return;
  std::uint32_t old = Get(cluster);
  if (freeKnown_) {
    if (old == FreeCluster && value != FreeCluster && free_ > 0) --free_;
    if (old != FreeCluster && value == FreeCluster && free_ < layout_.clusterCount) ++free_;
  }
  const FatEntryForm form = FormOf(layout_.type);
  const std::uint32_t v = value == EndOfChain ? form.bits : value & form.bits;
  const std::uint64_t at = FatEntryOffset(layout_.type, cluster);
  if (layout_.type == 12) {
    // A block with changes is never evicted: the first byte stays where it is.
    std::uint8_t* p0 = ByteToChange(at);
    if (!p0) return;
    std::uint8_t* p1 = ByteToChange(at + 1);
    if (!p1) return;
    std::uint8_t pair[2] = {*p0, *p1};
    Write16(pair, 0, WithFat12Entry(Read16(pair, 0), cluster, v));
    *p0 = pair[0];
    *p1 = pair[1];
  } else if (layout_.type == 16) {
    std::uint8_t* p = ByteToChange(at);
    if (!p) return;
    Write16(p, 0, static_cast<std::uint16_t>(v));
  } else {
    std::uint8_t* p = ByteToChange(at);
    if (!p) return;
    // The top four bits are reserved and kept.
    Write32(p, 0, (Read32(p, 0) & ~form.bits) | v);
  }
}

void Fat::GiveFreeCount(std::uint32_t count) {
  free_ = std::min(count, layout_.clusterCount);
  freeKnown_ = true;
}

std::uint32_t Fat::FreeCount() const {
  if (freeKnown_ || fd_ < 0) return free_;
  // Once, streamed: blocks held here count as they are, the others are read past the
  // cache so that counting keeps nothing.
  std::uint32_t count = 0;
  std::vector<std::uint8_t> scratch;
  const std::uint32_t end = layout_.clusterCount + 2;
  const std::uint32_t perBlock = layout_.type == 12 ? 0 : blockBytes_ / (layout_.type / 8);
  if (perBlock == 0) {
    for (std::uint32_t c = 2; c < end; ++c) count += Get(c) == FreeCluster;
  } else {
    // Only the blocks that hold entries of clusters: a FAT may claim far more.
    std::uint32_t blocks = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(blockCount_, (static_cast<std::uint64_t>(end) + perBlock - 1) / perBlock));
    for (std::uint32_t b = 0; b < blocks; ++b) {
      const std::uint8_t* bytes = nullptr;
      std::size_t size = 0;
      for (const Block& held : blocks_) {
        if (held.index == b) {
          bytes = held.bytes.data();
          size = held.bytes.size();
        }
      }
      if (!bytes) {
        if (!ReadBlock(b, scratch)) return 0;
        bytes = scratch.data();
        size = scratch.size();
      }
      std::uint32_t first = std::max<std::uint32_t>(b * perBlock, 2);
      std::uint32_t last = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(b) * perBlock + size / (layout_.type / 8), end));
      for (std::uint32_t c = first; c < last; ++c) {
        const std::uint8_t* p = bytes + (FatEntryOffset(layout_.type, c) - static_cast<std::uint64_t>(b) * blockBytes_);
        count += Decode(Raw(p)) == FreeCluster;
      }
    }
  }
  free_ = count;
  freeKnown_ = true;
  return free_;
}

std::uint32_t Fat::FindFree(std::uint32_t hint) const {
  if (freeKnown_ && free_ == 0) return 0;
  std::uint32_t end = layout_.clusterCount + 2;
  if (hint < 2 || hint >= end) hint = 2;
  for (std::uint32_t c = hint; c < end; ++c) {
    if (Get(c) == FreeCluster) return c;
  }
  for (std::uint32_t c = 2; c < hint; ++c) {
    if (Get(c) == FreeCluster) return c;
  }
  // The whole FAT was read: whatever FSInfo said, nothing is free.
  if (!readFailed_) {
    free_ = 0;
    freeKnown_ = true;
  }
  return 0;
}

bool Fat::WriteBack() {
  const std::uint32_t bps = layout_.bytesPerSector;
  for (Block& b : blocks_) {
    if (b.dirtySectors == 0) continue;
    std::uint32_t sectors = static_cast<std::uint32_t>(b.bytes.size() / bps);
    for (std::uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
      std::uint32_t s = 0;
      while (s < sectors) {
        if (!(b.dirtySectors & (1u << s))) {
          ++s;
          continue;
        }
        std::uint32_t run = s;
        while (run < sectors && (b.dirtySectors & (1u << run))) ++run;
        std::uint64_t at = layout_.FatOffset(copy) + static_cast<std::uint64_t>(b.index) * blockBytes_ +
                           static_cast<std::uint64_t>(s) * bps;
        const std::uint8_t* from = b.bytes.data() + static_cast<std::size_t>(s) * bps;
        std::size_t bytes = static_cast<std::size_t>(run - s) * bps;
        if (!WriteWhole(fd_, at, from, bytes)) return false;
        s = run;
      }
    }
    b.dirtySectors = 0;
    --dirtyBlocks_;
  }
  return true;
}

ChainWalk StartChain(std::uint32_t first) {
  ChainWalk walk;
  walk.first = first;
  walk.ended = false;
  return walk;
}

namespace {
// Takes `next`, the entry of the last cluster walked, as the cluster to walk to: false
// when it ends the chain, or is damage.
bool Follows(std::uint32_t next, ChainWalk& walk, std::uint32_t& c) {
  if (next == EndOfChain) {
    walk.ended = true;
    return false;
  }
  if (next == FreeCluster || next == BadCluster) {
    walk.ended = walk.broken = true;
    return false;
  }
  c = next;
  return true;
}
}  // namespace

void WalkChain(const Layout& layout, const Fat& fat, ChainWalk& walk, std::vector<std::uint32_t>& chain,
               std::size_t upTo) {
  if (walk.ended || chain.size() >= upTo) return;
  if (walk.first == 0) {
    walk.ended = true;  // an empty file's chain
    return;
  }
  std::uint32_t c = walk.first;
  // Going on, the last entry is read again: the FAT may have changed since.
  if (!chain.empty() && !Follows(fat.Get(chain.back()), walk, c)) return;
  for (;;) {
    if (!layout.ValidCluster(c)) {
      walk.ended = walk.broken = true;
      return;
    }
    // Brent's cycle finding: a cluster kept at each power of two; meeting it again is
    // a loop, whose length then tells where the chain first repeats.
    if (c == walk.kept) {
      walk.ended = walk.broken = true;
      std::size_t loop = static_cast<std::size_t>(walk.steps) + 1;
      std::size_t start = 0;
      while (start + loop < chain.size() && chain[start] != chain[start + loop]) ++start;
      chain.resize(std::min(chain.size(), start + loop));
      return;
    }
    chain.push_back(c);
    if (++walk.steps == walk.power) {
      walk.kept = c;
      walk.power *= 2;
      walk.steps = 0;
    }
    if (!Follows(fat.Get(c), walk, c) || chain.size() >= upTo) return;
  }
}

std::size_t SureClusters(const ChainWalk& walk, std::size_t walked) {
  // A loop is met within three times the clusters before its first repeat.
  return walk.ended ? walked : walked / 3;
}

std::vector<std::uint32_t> Chain(const Layout& layout, const Fat& fat, std::uint32_t first, std::uint32_t limit,
                                 bool& broken) {
  std::vector<std::uint32_t> chain;
  ChainWalk walk = StartChain(first);
  WalkChain(layout, fat, walk, chain, limit);
  broken = walk.broken;
  return chain;
}

}  // namespace dos::fat

// ---- The volume in its image ----

namespace dos::fat {

namespace {
bool InVolume(const Volume& v, std::uint64_t offset, std::size_t bytes) {
  std::uint64_t start = v.layout.base;
  std::uint64_t end = std::min({v.layout.base + v.layout.VolumeBytes(), v.imageBytes, v.roomEnd});
  return offset >= start && offset <= end && bytes <= end - offset;
}

// DOS 1.x floppies: one reserved sector, then the FAT, whose first byte is the media.
constexpr std::size_t Dos1FatOffset = 512;
}  // namespace

bool ReadAt(const Volume& v, std::uint64_t offset, void* buffer, std::size_t bytes) {
  return InVolume(v, offset, bytes) && ReadWhole(v.fd, offset, buffer, bytes);
}

bool WriteAt(const Volume& v, std::uint64_t offset, const void* buffer, std::size_t bytes, std::size_t* written) {
  if (written) *written = 0;
  return InVolume(v, offset, bytes) && WriteWhole(v.fd, offset, buffer, bytes, written);
}

int Mount(int fd, std::uint64_t imageBytes, int partition, Volume& out, std::uint32_t tableSectorBytes) {
  out = Volume();
  out.fd = fd;
  out.imageBytes = imageBytes;
  out.roomEnd = imageBytes;
  std::vector<std::uint8_t> first(4096, 0);
  std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(imageBytes, first.size()));
  if (got < 512) return DriveNotReady;
  if (!ReadWhole(fd, 0, first.data(), got)) return ReadFault;
  Layout layout;
  bool found = false;
  if (partition == 0) found = ParseBootSector(first.data(), got, imageBytes, layout);
  if (!found) {
    Extent extent;
    if (PickPartition(fd, first.data(), imageBytes, partition, extent, nullptr, tableSectorBytes)) {
      std::vector<std::uint8_t> boot(4096, 0);
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(extent.bytes, boot.size()));
      if (!ReadWhole(fd, extent.offset, boot.data(), n)) return ReadFault;
      found = ParseBootSector(boot.data(), n, extent.bytes, layout);
      layout.base = extent.offset;
      out.roomEnd = extent.offset + extent.bytes;
    } else if (partition == 0 && got >= 1024) {
      // DOS 1.x floppies have no BPB: the size and the media byte opening the FAT.
      found = ParseMediaByte(imageBytes, first[Dos1FatOffset], layout);
    }
  }
  if (!found) return DriveNotReady;
  out.layout = layout;
  out.fat.Attach(fd, layout);
  // A volume that claims more than its partition or image holds is read (up to
  // that end, never past it), never written.
  if (layout.base + layout.VolumeBytes() > out.roomEnd) {
    std::uint64_t room = (out.roomEnd - layout.base) / layout.bytesPerSector;
    MarkDamaged(
        out, DamageText::Cut("the boot sector gives the volume " + std::to_string(layout.totalSectors) + " sectors, " +
                             (layout.base == 0 ? "the image holds " : "its partition holds ") + std::to_string(room)));
  }
  if (layout.type == 32 && layout.fsInfoSector != 0) {
    std::vector<std::uint8_t> info(layout.bytesPerSector);
    std::uint64_t at = layout.base + static_cast<std::uint64_t>(layout.fsInfoSector) * layout.bytesPerSector;
    if (ReadAt(out, at, info.data(), info.size()) && Read(info.data(), fsinfo::LeadSignature) == fsinfo::LeadMark &&
        Read(info.data(), fsinfo::StructSignature) == fsinfo::StructMark &&
        Read(info.data(), fsinfo::TrailSignature) == fsinfo::TrailMark) {
      out.fsInfoValid = true;
      // Unknown (or anything past the clusters): counted when needed.
      std::uint32_t count = Read(info.data(), fsinfo::FreeCount);
      if (count <= layout.clusterCount) out.fat.GiveFreeCount(count);
      std::uint32_t hint = Read(info.data(), fsinfo::NextFree);
      if (layout.ValidCluster(hint)) out.nextHint = hint;
    }
  }
  return Success;
}

void MarkDamaged(Volume& v, const DamageText& words) {
  if (!v.damaged || v.damage.Empty()) v.damage = words;
  v.damaged = true;
}

bool FlushFat(Volume& v) {
  if (!v.fat.AnyDirty()) return true;
  if (!v.fat.WriteBack()) return false;
  v.fat.Clean();
  const Layout& l = v.layout;
  if (v.fsInfoValid) {
    std::vector<std::uint8_t> info(l.bytesPerSector);
    std::uint64_t at = l.base + static_cast<std::uint64_t>(l.fsInfoSector) * l.bytesPerSector;
    if (ReadAt(v, at, info.data(), info.size()) && Read(info.data(), fsinfo::LeadSignature) == fsinfo::LeadMark &&
        Read(info.data(), fsinfo::StructSignature) == fsinfo::StructMark) {
      Write(info.data(), fsinfo::FreeCount, v.fat.FreeCount());
      Write(info.data(), fsinfo::NextFree, v.nextHint);
      // FSInfo is a hint that every reader checks against the FAT: one left behind is
      // a wrong free count, which fsck.fat corrects, never lost data.
      static_cast<void>(WriteAt(v, at, info.data(), info.size()));
    }
  }
  return true;
}

namespace {
// Changes held past this many FAT blocks go to the image early (after the data
// they link, as at a flush), so that a long write keeps a bounded cache.
constexpr std::size_t MaxDirtyBlocks = 64;
}  // namespace

int TakeCluster(Volume& v, std::uint32_t previous, std::uint32_t& cluster) {
  cluster = 0;
  std::uint32_t c = v.fat.FindFree(v.nextHint);
  if (c == 0) return Success;
  if (v.fat.DirtyBlocks() >= MaxDirtyBlocks) {
    if (!Barrier(v.fd)) return WriteFault;
    if (!v.fat.WriteBack()) return WriteFault;
  }
  v.fat.Set(c, EndOfChain);
  if (previous != 0) v.fat.Set(previous, c);
  v.nextHint = c + 1;
  cluster = c;
  return Success;
}

void FreeChain(Volume& v, std::uint32_t first) {
  bool broken = false;
  std::vector<std::uint32_t> chain = Chain(v.layout, v.fat, first, v.layout.clusterCount, broken);
  for (std::uint32_t c : chain) {
    v.fat.Set(c, FreeCluster);
    // Its entry is gone already: the FAT may reach the image early. Sectors that
    // cannot be written stay changed for the next flush; until then the image holds
    // the clusters as lost ones at worst.
    if (v.fat.DirtyBlocks() > MaxDirtyBlocks) static_cast<void>(v.fat.WriteBack());
  }
}

void LinkChain(Volume& v, const std::vector<std::uint32_t>& chain) {
  for (std::size_t i = 0; i < chain.size(); ++i) v.fat.Set(chain[i], i + 1 < chain.size() ? chain[i + 1] : EndOfChain);
}

}  // namespace dos::fat
