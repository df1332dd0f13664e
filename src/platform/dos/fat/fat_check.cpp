// Two bit vectors do the whole check: the clusters some chain already holds (a
// second claim is a cross-link or a loop), and the first clusters of directories
// still to be read. Directories are read one cluster at a time, in cluster order.

#include "platform/dos/fat/fat_check.h"

#include <cstring>
#include <vector>

#include "platform/dos/fat/fat_directory.h"

namespace dos::fat {
namespace {

class Bits {
 public:
  explicit Bits(std::uint64_t count) : words_(static_cast<std::size_t>((count + 63) / 64), 0) {}
  bool Test(std::uint32_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }
  void Set(std::uint32_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
  void Reset(std::uint32_t i) { words_[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }
  // The first set bit at or after `from`, or `end` when none.
  std::uint32_t Next(std::uint32_t from, std::uint32_t end) const {
    for (std::uint32_t i = from; i < end;) {
      std::uint64_t word = words_[i / 64] >> (i % 64);
      if (word) return std::min(end, i + static_cast<std::uint32_t>(__builtin_ctzll(word)));
      i = (i / 64 + 1) * 64;
    }
    return end;
  }

 private:
  std::vector<std::uint64_t> words_;
};

// At most this many entries in one directory, as FAT allows.
constexpr std::uint64_t MaxDirectoryEntries = 65536;

class Checker {
 public:
  explicit Checker(const Volume& v) : v_(v), l_(v.layout), claimed_(l_.clusterCount + 2), pending_(l_.clusterCount + 2) {}

  bool Run() {
    if (l_.type == 32) {
      if (!Claim(l_.rootCluster, -1)) return false;
      if (!ReadDirectoryChain(l_.rootCluster)) return false;
    } else if (!ReadFixedRoot()) {
      return false;
    }
    // Directories found below the cursor send it back there once the sweep ends.
    const std::uint32_t end = l_.clusterCount + 2;
    while (lowest_ < end) {
      std::uint32_t c = pending_.Next(lowest_, end);
      lowest_ = end;
      while (c < end) {
        pending_.Reset(c);
        cursor_ = c;
        if (!ReadDirectoryChain(c)) return false;
        c = pending_.Next(c + 1, end);
      }
    }
    return !v_.fat.ReadFailed();
  }

 private:
  // Claims the chain from `first`; `clusters` is how many it must hold (-1: any).
  bool Claim(std::uint32_t first, long long clusters) {
    long long count = 0;
    std::uint32_t c = first;
    for (;;) {
      if (!l_.ValidCluster(c) || claimed_.Test(c)) return false;
      claimed_.Set(c);
      ++count;
      std::uint32_t next = v_.fat.Get(c);
      if (next == EndOfChain) break;
      if (next == FreeCluster || next == BadCluster) return false;
      c = next;
    }
    return clusters < 0 || count == clusters;
  }

  // One entry of a directory; false on damage. `done` when the directory ends here.
  bool Entry(const std::uint8_t* raw, bool& done) {
    fat::Entry e;
    std::memcpy(e.raw, raw, EntryBytes);
    if (e.IsEnd()) {
      done = true;
      return true;
    }
    if (++entries_ > MaxDirectoryEntries) {
      done = true;
      return true;
    }
    if (!e.InUse() || e.IsLongName() || (e.Attributes() & 0x08)) return true;
    if (e.raw[0] == '.' && (e.raw[1] == ' ' || (e.raw[1] == '.' && e.raw[2] == ' '))) return true;
    std::uint32_t first = e.FirstCluster(l_.type);
    if (e.Attributes() & 0x10) {
      if (e.Size() != 0 || !Claim(first, -1)) return false;
      pending_.Set(first);
      if (first < cursor_ && first < lowest_) lowest_ = first;
      return true;
    }
    long long need = (static_cast<long long>(e.Size()) + l_.ClusterBytes() - 1) / l_.ClusterBytes();
    if (first == 0) return need == 0;
    return Claim(first, need);
  }

  bool ReadFixedRoot() {
    entries_ = 0;
    std::vector<std::uint8_t> bytes(l_.bytesPerSector);
    std::uint64_t at = l_.base + l_.rootSector * l_.bytesPerSector;
    for (std::uint32_t s = 0; s < l_.rootSectors; ++s) {
      if (!ReadAt(v_, at + static_cast<std::uint64_t>(s) * l_.bytesPerSector, bytes.data(), bytes.size())) return false;
      for (std::size_t o = 0; o + EntryBytes <= bytes.size(); o += EntryBytes) {
        if (static_cast<std::uint64_t>(s) * bytes.size() + o >= static_cast<std::uint64_t>(l_.rootEntries) * EntryBytes) return true;
        bool done = false;
        if (!Entry(&bytes[o], done)) return false;
        if (done) return true;
      }
    }
    return true;
  }

  // A directory whose chain was claimed already (so it is known to end).
  bool ReadDirectoryChain(std::uint32_t first) {
    entries_ = 0;
    std::vector<std::uint8_t>& bytes = cluster_;
    bytes.resize(l_.ClusterBytes());
    for (std::uint32_t c = first;;) {
      if (!ReadAt(v_, l_.ClusterOffset(c), bytes.data(), bytes.size())) return false;
      for (std::size_t o = 0; o < bytes.size(); o += EntryBytes) {
        bool done = false;
        if (!Entry(&bytes[o], done)) return false;
        if (done) return true;
      }
      std::uint32_t next = v_.fat.Get(c);
      if (next == EndOfChain || !l_.ValidCluster(next)) return true;
      c = next;
    }
  }

  const Volume& v_;
  const Layout& l_;
  Bits claimed_;
  Bits pending_;
  std::uint32_t cursor_ = 0;
  std::uint32_t lowest_ = 0;
  std::uint64_t entries_ = 0;
  std::vector<std::uint8_t> cluster_;
};

}  // namespace

bool CheckVolume(const Volume& v) {
  if (v.layout.clusterCount == 0) return false;
  return Checker(v).Run();
}

}  // namespace dos::fat
