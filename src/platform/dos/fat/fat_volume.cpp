// Boot sector, MBR and FAT of a volume inside a disk image, read with every value
// checked against the room it has, so that a damaged or hostile image can only make
// the drive not ready, never send a read or write outside the volume.

#include "platform/dos/fat/fat_volume.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"

namespace dos::fat {
namespace {

std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
bool PowerOfTwo(std::uint32_t v) { return v && !(v & (v - 1)); }

constexpr std::uint32_t MaxClusterBytes = 64 * 1024;
constexpr std::uint32_t Fat12Limit = 4085;   // fewer clusters: FAT12
constexpr std::uint32_t Fat16Limit = 65525;  // fewer clusters: FAT16
constexpr std::uint32_t Fat32Limit = 0x0FFFFFF5;

// The derived part of a layout, checked: false when the pieces do not fit.
bool Finish(std::uint64_t volumeBytes, Layout& l) {
  if (l.bytesPerSector < 512 || l.bytesPerSector > 4096 || !PowerOfTwo(l.bytesPerSector)) return false;
  if (!PowerOfTwo(l.sectorsPerCluster) || l.sectorsPerCluster > 128) return false;
  if (l.ClusterBytes() > MaxClusterBytes) return false;
  if (l.reservedSectors == 0 || l.fatCount == 0 || l.fatCount > 4 || l.fatSectors == 0) return false;
  // A volume larger than its room is accepted when the room holds its system area;
  // the missing tail is damage the drive sees when it gets there.
  if (l.totalSectors == 0) return false;
  l.rootSectors = static_cast<std::uint32_t>((static_cast<std::uint64_t>(l.rootEntries) * 32 + l.bytesPerSector - 1) /
                                             l.bytesPerSector);
  l.rootSector = static_cast<std::uint64_t>(l.reservedSectors) + static_cast<std::uint64_t>(l.fatCount) * l.fatSectors;
  l.dataSector = l.rootSector + l.rootSectors;
  if (l.dataSector >= l.totalSectors) return false;
  if (l.dataSector * l.bytesPerSector > volumeBytes) return false;  // the system area itself is missing
  std::uint64_t clusters = (l.totalSectors - l.dataSector) / l.sectorsPerCluster;
  if (clusters == 0 || clusters > Fat32Limit) return false;
  l.clusterCount = static_cast<std::uint32_t>(clusters);
  l.type = clusters < Fat12Limit ? 12 : clusters < Fat16Limit ? 16 : 32;
  // The FAT must hold an entry for every cluster.
  std::uint64_t fatBits = static_cast<std::uint64_t>(l.fatSectors) * l.bytesPerSector * 8;
  std::uint64_t needBits = (static_cast<std::uint64_t>(l.clusterCount) + 2) * static_cast<std::uint64_t>(l.type == 12 ? 12 : l.type == 16 ? 16 : 32);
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
  // A boot sector starts with a jump (EBh xx 90h or E9h xx xx).
  if (s[0] != 0xEB && s[0] != 0xE9) return false;
  l.bytesPerSector = Le16(s + 11);
  l.sectorsPerCluster = s[13];
  l.reservedSectors = Le16(s + 14);
  l.fatCount = s[16];
  l.rootEntries = Le16(s + 17);
  l.totalSectors = Le16(s + 19);
  l.media = s[21];
  l.fatSectors = Le16(s + 22);
  if (l.totalSectors == 0) l.totalSectors = Le32(s + 32);
  if (l.fatSectors == 0) {
    l.fatSectors = Le32(s + 36);
    l.rootCluster = Le32(s + 44);
    l.fsInfoSector = Le16(s + 48);
    if (l.rootEntries != 0) return false;
  }
  if (l.media < 0xF0 && l.media != 0) return false;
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

void Fat::Load(const Layout& layout, std::vector<std::uint8_t> bytes) {
  layout_ = layout;
  bytes_ = std::move(bytes);
  bytes_.resize(static_cast<std::size_t>(layout.fatSectors) * layout.bytesPerSector, 0);
  dirty_.assign(layout.fatSectors, false);
  anyDirty_ = false;
  free_ = 0;
  for (std::uint32_t c = 2; c < layout.clusterCount + 2; ++c) {
    if (Get(c) == FreeCluster) ++free_;
  }
}

std::uint32_t Fat::Get(std::uint32_t cluster) const {
  if (cluster >= layout_.clusterCount + 2) return BadCluster;
  std::uint32_t v = 0;
  if (layout_.type == 12) {
    std::size_t at = cluster + cluster / 2;
    std::uint32_t pair = bytes_[at] | (bytes_[at + 1] << 8);
    v = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    if (v >= 0xFF8) return EndOfChain;
    if (v == 0xFF7) return BadCluster;
  } else if (layout_.type == 16) {
    v = Le16(&bytes_[cluster * 2]);
    if (v >= 0xFFF8) return EndOfChain;
    if (v == 0xFFF7) return BadCluster;
  } else {
    v = Le32(&bytes_[cluster * 4]) & 0x0FFFFFFF;
    if (v >= 0x0FFFFFF8) return EndOfChain;
  }
  return v;
}

void Fat::Set(std::uint32_t cluster, std::uint32_t value) {
  if (cluster < 2 || cluster >= layout_.clusterCount + 2) return;
  std::uint32_t old = Get(cluster);
  if (old == FreeCluster && value != FreeCluster) --free_;
  if (old != FreeCluster && value == FreeCluster) ++free_;
  std::size_t first = 0, last = 0;
  if (layout_.type == 12) {
    std::uint32_t v = value == EndOfChain ? 0xFFF : value & 0xFFF;
    std::size_t at = cluster + cluster / 2;
    if (cluster & 1) {
      bytes_[at] = static_cast<std::uint8_t>((bytes_[at] & 0x0F) | ((v << 4) & 0xF0));
      bytes_[at + 1] = static_cast<std::uint8_t>(v >> 4);
    } else {
      bytes_[at] = static_cast<std::uint8_t>(v);
      bytes_[at + 1] = static_cast<std::uint8_t>((bytes_[at + 1] & 0xF0) | ((v >> 8) & 0x0F));
    }
    first = at;
    last = at + 1;
  } else if (layout_.type == 16) {
    std::uint32_t v = value == EndOfChain ? 0xFFFF : value & 0xFFFF;
    std::size_t at = cluster * 2;
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    first = at;
    last = at + 1;
  } else {
    std::size_t at = cluster * 4;
    // The top four bits are reserved and kept.
    std::uint32_t v = (Le32(&bytes_[at]) & 0xF0000000) | (value & 0x0FFFFFFF);
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    first = at;
    last = at + 3;
  }
  dirty_[first / layout_.bytesPerSector] = true;
  dirty_[last / layout_.bytesPerSector] = true;
  anyDirty_ = true;
}

std::uint32_t Fat::FindFree(std::uint32_t hint) const {
  if (free_ == 0) return 0;
  std::uint32_t end = layout_.clusterCount + 2;
  if (hint < 2 || hint >= end) hint = 2;
  for (std::uint32_t c = hint; c < end; ++c) {
    if (Get(c) == FreeCluster) return c;
  }
  for (std::uint32_t c = 2; c < hint; ++c) {
    if (Get(c) == FreeCluster) return c;
  }
  return 0;
}

void Fat::Clean() {
  std::fill(dirty_.begin(), dirty_.end(), false);
  anyDirty_ = false;
}

std::vector<std::uint32_t> Chain(const Layout& layout, const Fat& fat, std::uint32_t first, std::uint32_t limit,
                                 bool& broken) {
  broken = false;
  std::vector<std::uint32_t> chain;
  if (first == 0) return chain;
  std::vector<bool> seen(layout.clusterCount + 2, false);
  std::uint32_t c = first;
  while (chain.size() < limit) {
    if (!layout.ValidCluster(c) || seen[c]) {
      broken = true;
      break;
    }
    seen[c] = true;
    chain.push_back(c);
    std::uint32_t next = fat.Get(c);
    if (next == EndOfChain) break;
    if (next == FreeCluster || next == BadCluster) {
      broken = true;
      break;
    }
    c = next;
  }
  return chain;
}

}  // namespace dos::fat

// ---- The volume in its image ----

namespace dos::fat {

namespace {
constexpr std::uint32_t FsInfoLead = 0x41615252;
constexpr std::uint32_t FsInfoStruct = 0x61417272;

bool InVolume(const Volume& v, std::uint64_t offset, std::size_t bytes) {
  std::uint64_t start = v.layout.base;
  std::uint64_t end = std::min(v.layout.base + v.layout.VolumeBytes(), v.imageBytes);
  return offset >= start && offset <= end && bytes <= end - offset;
}

void Put32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace

bool ReadAt(const Volume& v, std::uint64_t offset, void* buffer, std::size_t bytes) {
  if (!InVolume(v, offset, bytes)) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    ssize_t n = pread(v.fd, out + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAt(const Volume& v, std::uint64_t offset, const void* buffer, std::size_t bytes) {
  if (!InVolume(v, offset, bytes)) return false;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    ssize_t n = pwrite(v.fd, in + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int Mount(int fd, std::uint64_t imageBytes, int partition, Volume& out) {
  out = Volume();
  out.fd = fd;
  out.imageBytes = imageBytes;
  std::vector<std::uint8_t> first(4096, 0);
  std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(imageBytes, first.size()));
  if (got < 512) return DriveNotReady;
  if (pread(fd, first.data(), got, 0) != static_cast<ssize_t>(got)) return ReadFault;
  Layout layout;
  bool found = false;
  if (partition == 0) found = ParseBootSector(first.data(), got, imageBytes, layout);
  if (!found) {
    Extent extent;
    if (PickPartition(fd, first.data(), imageBytes, partition, extent)) {
      std::vector<std::uint8_t> boot(4096, 0);
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(extent.bytes, boot.size()));
      if (pread(fd, boot.data(), n, static_cast<off_t>(extent.offset)) != static_cast<ssize_t>(n)) return ReadFault;
      found = ParseBootSector(boot.data(), n, extent.bytes, layout);
      layout.base = extent.offset;
    } else if (partition == 0 && got >= 1024) {
      // DOS 1.x floppies have no BPB: the size and the media byte opening the FAT.
      found = ParseMediaByte(imageBytes, first[512], layout);
    }
  }
  if (!found) return DriveNotReady;
  out.layout = layout;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(layout.fatSectors) * layout.bytesPerSector);
  if (!ReadAt(out, layout.FatOffset(0), bytes.data(), bytes.size())) return ReadFault;
  out.fat.Load(layout, std::move(bytes));
  // A volume that claims more than its image holds is read, never written.
  if (layout.base + layout.VolumeBytes() > imageBytes) out.damaged = true;
  return 0;
}

bool FlushFat(Volume& v) {
  if (!v.fat.AnyDirty()) return true;
  const Layout& l = v.layout;
  std::vector<bool>& dirty = v.fat.Dirty();
  const std::uint8_t* bytes = v.fat.Bytes().data();
  for (std::uint32_t copy = 0; copy < l.fatCount; ++copy) {
    std::uint32_t s = 0;
    while (s < l.fatSectors) {
      if (!dirty[s]) {
        ++s;
        continue;
      }
      std::uint32_t run = s;
      while (run < l.fatSectors && dirty[run]) ++run;
      std::uint64_t at = static_cast<std::uint64_t>(s) * l.bytesPerSector;
      if (!WriteAt(v, l.FatOffset(copy) + at, bytes + at, static_cast<std::size_t>(run - s) * l.bytesPerSector)) return false;
      s = run;
    }
  }
  v.fat.Clean();
  if (l.type == 32 && l.fsInfoSector != 0) {
    std::vector<std::uint8_t> info(l.bytesPerSector);
    std::uint64_t at = l.base + static_cast<std::uint64_t>(l.fsInfoSector) * l.bytesPerSector;
    if (ReadAt(v, at, info.data(), info.size()) && info.size() >= 512) {
      auto le32 = [&](std::size_t o) { return Le32(&info[o]); };
      if (le32(0) == FsInfoLead && le32(484) == FsInfoStruct) {
        Put32(&info[488], v.fat.FreeCount());
        Put32(&info[492], v.nextHint);
        WriteAt(v, at, info.data(), info.size());
      }
    }
  }
  return true;
}

std::uint32_t TakeCluster(Volume& v, std::uint32_t previous) {
  std::uint32_t c = v.fat.FindFree(v.nextHint);
  if (c == 0) return 0;
  v.fat.Set(c, EndOfChain);
  if (previous != 0) v.fat.Set(previous, c);
  v.nextHint = c + 1;
  return c;
}

void FreeChain(Volume& v, std::uint32_t first) {
  bool broken = false;
  std::vector<std::uint32_t> chain = Chain(v.layout, v.fat, first, v.layout.clusterCount, broken);
  for (std::uint32_t c : chain) v.fat.Set(c, FreeCluster);
}

}  // namespace dos::fat
