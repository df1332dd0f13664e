#pragma once
// Inside the check: where it found damage, kept as a few numbers while it runs and
// put into words afterwards (fat_check_words.cpp), and its bit vector of clusters.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/fat/fat_directory.h"
#include "platform/dos/fat/fat_volume.h"

namespace dos::fat {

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

enum class Fault {
  Shared,               // `cluster` was claimed already: a cross-link, or a loop
  Outside,              // the chain reaches `cluster`, no cluster of the volume (from `previous`, 0: its first)
  MarkedFree,           // `cluster` of the chain is marked free
  MarkedBad,            // `cluster` of the chain is marked bad
  TooShort,             // the chain holds `clusters`, fewer than the size needs
  NoClusters,           // a file with a size and no first cluster
  DirectorySize,        // a directory entry with a size
  RootUnreadable,       // the fixed root cannot be read
  DirectoryUnreadable,  // `cluster` of the directory from `directory` cannot be read
  FatUnreadable,        // a read of the FAT failed
  NoDataClusters,       // the layout has no data clusters at all
  ChainDamaged,         // a read met damage in the chain of the entry that a walk of it no longer finds
};

// The image offset of no entry: the chain is the FAT32 root directory's own.
constexpr std::uint64_t RootChain = 0;

struct Finding {
  Fault fault = Fault::NoDataClusters;
  std::uint64_t entry = RootChain;  // the image offset of the entry the damage is in
  std::uint32_t cluster = 0;
  std::uint32_t previous = 0;
  std::uint32_t clusters = 0;
  std::uint32_t directory = 0;
};

// An entry whose chain the check follows: a file's or a directory's, not the label's,
// nor a long-name entry, nor "." or "..", which name chains of their own directories.
inline bool HoldsOwnChain(const Entry& e) {
  return e.InUse() && !e.IsLongName() && !(e.Attributes() & VolumeLabel) && !e.IsDotEntry();
}

// The finding in words, with the DOS paths of the entries it concerns.
DamageText DescribeFinding(const Volume& v, const Finding& finding);

}  // namespace dos::fat
