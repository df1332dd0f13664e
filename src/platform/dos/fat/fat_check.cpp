// Two bit vectors do the whole check: the clusters some chain already holds (a
// second claim is a cross-link or a loop), and the first clusters of directories
// still to be read. Directories are read one cluster at a time, in cluster order.
// The check keeps only where it found damage; the words for it (fat_check_words.cpp)
// come from a second walk that knows the paths.

#include "platform/dos/fat/fat_check.h"

#include <cstring>
#include <vector>

#include "platform/dos/fat/fat_check_finding.h"
#include "platform/dos/fat/fat_directory.h"

namespace dos::fat {
namespace {

// At most this many entries in one directory, as FAT allows.
constexpr std::uint64_t MaxDirectoryEntries = 65536;

class Checker {
 public:
  Checker(const Volume& v, Finding& finding)
      : v_(v), l_(v.layout), claimed_(l_.clusterCount + 2), pending_(l_.clusterCount + 2), finding_(finding) {}

  bool Run() {
    if (l_.type == 32) {
      if (!Claim(l_.rootCluster, -1, RootChain)) return false;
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
    if (v_.fat.ReadFailed()) return Found(Fault::FatUnreadable, RootChain, 0);
    return true;
  }

 private:
  bool Found(Fault fault, std::uint64_t entry, std::uint32_t cluster) {
    finding_.fault = fault;
    finding_.entry = entry;
    finding_.cluster = cluster;
    return false;
  }

  // Claims the chain from `first` for the entry at `entry`; `clusters` is how many
  // it must hold at least (-1: any).
  bool Claim(std::uint32_t first, long long clusters, std::uint64_t entry) {
    long long count = 0;
    std::uint32_t c = first;
    std::uint32_t previous = 0;
    for (;;) {
      if (!l_.ValidCluster(c)) {
        finding_.previous = previous;
        return Found(Fault::Outside, entry, c);
      }
      if (claimed_.Test(c)) return Found(Fault::Shared, entry, c);
      claimed_.Set(c);
      ++count;
      std::uint32_t next = v_.fat.Get(c);
      if (next == EndOfChain) break;
      if (next == FreeCluster) return Found(Fault::MarkedFree, entry, c);
      if (next == BadCluster) return Found(Fault::MarkedBad, entry, c);
      previous = c;
      c = next;
    }
    if (clusters < 0 || count >= clusters) return true;
    finding_.clusters = static_cast<std::uint32_t>(count);
    return Found(Fault::TooShort, entry, first);
  }

  // One entry of a directory; false on damage. `done` when the directory ends here.
  bool Entry(const std::uint8_t* bytes, std::uint64_t offset, bool& done) {
    fat::Entry e;
    std::memcpy(e.raw, bytes, EntryBytes);
    if (e.IsEnd()) {
      done = true;
      return true;
    }
    if (++entries_ > MaxDirectoryEntries) {
      done = true;
      return true;
    }
    if (!HoldsOwnChain(e)) return true;
    std::uint32_t first = e.FirstCluster(l_.type);
    if (e.Attributes() & Directory) {
      if (e.Size() != 0) return Found(Fault::DirectorySize, offset, first);
      if (!Claim(first, -1, offset)) return false;
      pending_.Set(first);
      if (first < cursor_ && first < lowest_) lowest_ = first;
      return true;
    }
    long long need = (static_cast<long long>(e.Size()) + l_.ClusterBytes() - 1) / l_.ClusterBytes();
    // An empty file may still hold clusters: a surplus, like any other.
    if (first == 0) return need == 0 || Found(Fault::NoClusters, offset, 0);
    return Claim(first, need, offset);
  }

  bool ReadFixedRoot() {
    entries_ = 0;
    std::vector<std::uint8_t> bytes(l_.bytesPerSector);
    std::uint64_t at = l_.base + l_.rootSector * l_.bytesPerSector;
    for (std::uint32_t s = 0; s < l_.rootSectors; ++s) {
      std::uint64_t sector = at + static_cast<std::uint64_t>(s) * l_.bytesPerSector;
      if (!ReadAt(v_, sector, bytes.data(), bytes.size())) return Found(Fault::RootUnreadable, RootChain, 0);
      for (std::size_t o = 0; o + EntryBytes <= bytes.size(); o += EntryBytes) {
        if (static_cast<std::uint64_t>(s) * bytes.size() + o >= static_cast<std::uint64_t>(l_.rootEntries) * EntryBytes)
          return true;
        bool done = false;
        if (!Entry(&bytes[o], sector + o, done)) return false;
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
      if (!ReadAt(v_, l_.ClusterOffset(c), bytes.data(), bytes.size())) {
        finding_.directory = first;
        return Found(Fault::DirectoryUnreadable, RootChain, c);
      }
      for (std::size_t o = 0; o < bytes.size(); o += EntryBytes) {
        bool done = false;
        if (!Entry(&bytes[o], l_.ClusterOffset(c) + o, done)) return false;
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
  Finding& finding_;
  std::uint32_t cursor_ = 0;
  std::uint32_t lowest_ = 0;
  std::uint64_t entries_ = 0;
  std::vector<std::uint8_t> cluster_;
};

}  // namespace

bool CheckVolume(Volume& v) {
  Finding finding;
  if (v.layout.clusterCount != 0 && Checker(v, finding).Run()) return true;
  v.damage = DescribeFinding(v, finding);
  return false;
}

}  // namespace dos::fat
