// Chains walked through the FAT read on demand: a loop anywhere ends the chain with
// every cluster once, a long chain is followed whole, a walk in steps hands out only
// clusters that are no repeat, and the cache reads back what the FAT holds of every
// type while its blocks come and go.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/dos/fat/fat_volume.h"

namespace {

// A FAT of `type` (12, 16 or 32) in a memory file; `next[i]` is cluster i's entry, in
// the raw width of the type.
struct Table {
  int fd = memfd_create("fat", 0);
  dos::fat::Layout layout;
  dos::fat::Fat fat;
  explicit Table(const std::vector<std::uint32_t>& next, int type = 16) {
    layout.type = type;
    layout.bytesPerSector = 512;
    layout.sectorsPerCluster = 1;
    layout.fatCount = 1;
    layout.clusterCount = static_cast<std::uint32_t>(next.size() - 2);
    const std::size_t bytes = type == 12 ? (next.size() * 3 + 1) / 2 : next.size() * static_cast<std::size_t>(type / 8);
    layout.fatSectors = static_cast<std::uint32_t>((bytes + 511) / 512);
    EXPECT_TRUE(Write(Encode(next)));
    fat.Attach(fd, layout);
  }
  ~Table() { close(fd); }
  // The entries laid out as the type lays them, written here byte by byte.
  std::vector<std::uint8_t> Encode(const std::vector<std::uint32_t>& next) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(layout.fatSectors) * 512, 0);
    for (std::size_t i = 0; i < next.size(); ++i) {
      const std::uint32_t v = next[i];
      if (layout.type == 12) {
        const std::size_t at = i * 3 / 2;
        if (i % 2 == 0) {
          out[at] = static_cast<std::uint8_t>(v);
          out[at + 1] = static_cast<std::uint8_t>((out[at + 1] & 0xF0) | ((v >> 8) & 0x0F));
        } else {
          out[at] = static_cast<std::uint8_t>((out[at] & 0x0F) | ((v << 4) & 0xF0));
          out[at + 1] = static_cast<std::uint8_t>(v >> 4);
        }
      } else {
        for (int b = 0; b < layout.type / 8; ++b)
          out[i * static_cast<std::size_t>(layout.type / 8) + static_cast<std::size_t>(b)] =
              static_cast<std::uint8_t>(v >> (8 * b));
      }
    }
    return out;
  }
  bool Write(const std::vector<std::uint8_t>& bytes) const {
    return pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(layout.fatSectors) * 512);
    EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
  }
};

// Clusters 2 .. 2+length-1 each naming the next, the last one's entry `last`.
std::vector<std::uint32_t> LinkedRun(std::size_t length, std::uint32_t last, std::size_t extra = 0) {
  std::vector<std::uint32_t> next(length + 2 + extra, 0);
  for (std::size_t i = 2; i + 1 < length + 2; ++i) next[i] = static_cast<std::uint32_t>(i + 1);
  next[length + 1] = last;
  return next;
}

std::vector<std::uint32_t> Counting(std::uint32_t from, std::size_t count) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(from + static_cast<std::uint32_t>(i));
  return out;
}

TEST(FatChain, ALoopEndsTheChainWithEveryClusterOnce) {
  const struct {
    const char* what;
    std::vector<std::uint32_t> next;  // from cluster 0
    std::vector<std::uint32_t> chain;
  } cases[] = {
      {"a cluster naming itself", {0, 0, 2, 0}, {2}},
      {"back to the first", {0, 0, 3, 4, 2, 0}, {2, 3, 4}},
      {"back into the middle", {0, 0, 3, 4, 5, 6, 4, 0}, {2, 3, 4, 5, 6}},
      {"into the last but one", {0, 0, 3, 4, 5, 6, 7, 8, 9, 8, 0}, {2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Table t(c.next);
    bool broken = false;
    EXPECT_EQ(dos::fat::Chain(t.layout, t.fat, 2, 1000, broken), c.chain);
    EXPECT_TRUE(broken);
  }
}

TEST(FatChain, ALongChainAcrossCacheBlocksIsFollowedToItsEnd) {
  // 40,000 clusters, each naming the next, the FAT 80 KB: several cache blocks.
  Table t(LinkedRun(40000, 0xFFFF));
  bool broken = true;
  std::vector<std::uint32_t> chain = dos::fat::Chain(t.layout, t.fat, 2, 100000, broken);
  EXPECT_FALSE(broken);
  ASSERT_EQ(chain.size(), 40000u);
  EXPECT_EQ(chain.back(), 40001u);
  EXPECT_EQ(t.fat.FreeCount(), 0u);
  // A free cluster inside ends it as damage.
  t.fat.Set(20000, dos::fat::FreeCluster);
  t.fat.Set(19999, 20000);
  chain = dos::fat::Chain(t.layout, t.fat, 2, 100000, broken);
  EXPECT_TRUE(broken);
  EXPECT_EQ(chain.size(), 19999u);
  EXPECT_EQ(t.fat.FreeCount(), 1u);
}

// Walked a cluster at a time, a chain that loops after `tail` clusters back into a
// loop of `loop`: no cluster counted sure is a repeat, and the end is what Chain gives.
TEST(FatChain, AWalkInStepsCountsSureOnlyClustersThatAreNoRepeat) {
  for (std::size_t tail = 0; tail <= 24; ++tail) {
    for (std::size_t loop = 1; loop <= 24; ++loop) {
      SCOPED_TRACE(testing::Message() << "tail " << tail << ", loop " << loop);
      Table t(LinkedRun(tail + loop, static_cast<std::uint32_t>(2 + tail)));
      dos::fat::ChainWalk walk = dos::fat::StartChain(2);
      std::vector<std::uint32_t> chain;
      const std::vector<std::uint32_t> own = Counting(2, tail + loop);
      while (!walk.ended) {
        dos::fat::WalkChain(t.layout, t.fat, walk, chain, chain.size() + 1);
        const std::size_t sure = dos::fat::SureClusters(walk, chain.size());
        ASSERT_LE(sure, own.size());
        ASSERT_TRUE(std::equal(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(sure), own.begin()));
        ASSERT_LT(chain.size(), 4 * own.size());
      }
      EXPECT_TRUE(walk.broken);
      EXPECT_EQ(chain, own);
      bool broken = false;
      EXPECT_EQ(dos::fat::Chain(t.layout, t.fat, 2, 100000, broken), own);
    }
  }
}

// The other ends of a chain, walked in steps of seven: the clusters before the end,
// damage or not, as Chain gives them whole.
TEST(FatChain, AWalkInStepsEndsWhereTheWholeWalkEnds) {
  const struct {
    const char* what;
    std::uint32_t last;  // the entry of the 30th cluster
    bool broken;
    std::size_t clusters;
  } cases[] = {
      {"the end mark", 0xFFF8, false, 30}, {"a free cluster", 0, true, 30}, {"a bad cluster", 0xFFF7, true, 30},
      {"out of the volume", 40, true, 30}, {"cluster 1", 1, true, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Table t(LinkedRun(30, c.last, 6));
    dos::fat::ChainWalk walk = dos::fat::StartChain(2);
    std::vector<std::uint32_t> chain;
    while (!walk.ended) dos::fat::WalkChain(t.layout, t.fat, walk, chain, chain.size() + 7);
    EXPECT_EQ(walk.broken, c.broken);
    EXPECT_EQ(chain, Counting(2, c.clusters));
    EXPECT_EQ(dos::fat::SureClusters(walk, chain.size()), c.clusters);
    bool broken = !c.broken;
    EXPECT_EQ(dos::fat::Chain(t.layout, t.fat, 2, 1000, broken), chain);
    EXPECT_EQ(broken, c.broken);
  }
  // An empty file's chain ends at once, whole.
  Table t(LinkedRun(3, 0xFFFF));
  dos::fat::ChainWalk walk = dos::fat::StartChain(0);
  std::vector<std::uint32_t> chain;
  dos::fat::WalkChain(t.layout, t.fat, walk, chain, 10);
  EXPECT_TRUE(walk.ended);
  EXPECT_FALSE(walk.broken);
  EXPECT_TRUE(chain.empty());
}

// A walk that stopped goes on from the FAT as it is when it goes on, the last
// cluster walked read again: a change made meanwhile is met.
TEST(FatChain, AWalkGoesOnThroughTheFatAsItIsNow) {
  Table t(LinkedRun(100, 0xFFFF));
  dos::fat::ChainWalk walk = dos::fat::StartChain(2);
  std::vector<std::uint32_t> chain;
  dos::fat::WalkChain(t.layout, t.fat, walk, chain, 10);
  ASSERT_EQ(chain, Counting(2, 10));
  ASSERT_FALSE(walk.ended);
  t.fat.Set(50, dos::fat::FreeCluster);
  dos::fat::WalkChain(t.layout, t.fat, walk, chain, 1000);
  EXPECT_TRUE(walk.broken);
  EXPECT_EQ(chain, Counting(2, 49));  // up to the cluster whose entry is free

  dos::fat::ChainWalk cut = dos::fat::StartChain(2);
  chain.clear();
  dos::fat::WalkChain(t.layout, t.fat, cut, chain, 10);
  t.fat.Set(11, dos::fat::EndOfChain);  // the last cluster walked now ends the chain
  dos::fat::WalkChain(t.layout, t.fat, cut, chain, 1000);
  EXPECT_TRUE(cut.ended);
  EXPECT_FALSE(cut.broken);
  EXPECT_EQ(chain, Counting(2, 10));
}

// Look-ups at random and in runs, changes, and write-backs, on a FAT larger than the
// cache holds: every entry reads as the FAT holds it, and the FAT written back holds
// every change.
TEST(FatChain, EveryTypeReadsBackWhatItHoldsWhileTheCacheComesAndGoes) {
  const struct {
    int type;
    std::uint32_t clusters;
    std::uint32_t end, bad;  // raw marks written into the file
  } cases[] = {{12, 4000, 0xFFF, 0xFF7}, {16, 65000, 0xFFF8, 0xFFF7}, {32, 300000, 0x0FFFFFF8, 0x0FFFFFF7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::uint64_t seed = 12345;
    auto random = [&seed](std::uint32_t below) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<std::uint32_t>((seed >> 33) % below);
    };
    // The raw entries on the image, and what Get must give for each.
    std::vector<std::uint32_t> raw(c.clusters + 2), want(c.clusters + 2);
    for (std::uint32_t i = 2; i < c.clusters + 2; ++i) {
      const std::uint32_t pick = random(10);
      raw[i] = pick == 0 ? c.end : pick == 1 ? c.bad : pick == 2 ? 0 : 2 + random(c.clusters);
      want[i] = pick == 0 ? dos::fat::EndOfChain : pick == 1 ? dos::fat::BadCluster : raw[i];
    }
    Table t(raw, c.type);
    for (int step = 0; step < 200000; ++step) {
      const std::uint32_t what = random(100);
      std::uint32_t at = 2 + random(c.clusters);
      if (what < 3) {
        const std::uint32_t value = what == 0 ? dos::fat::EndOfChain : 2 + random(c.clusters);
        t.fat.Set(at, value);
        want[at] = value;
      } else if (what < 4) {
        ASSERT_TRUE(t.fat.WriteBack());
        t.fat.Clean();
      } else if (what < 50) {
        for (std::uint32_t run = 0; run < 64 && at < c.clusters + 2; ++run, ++at)
          ASSERT_EQ(t.fat.Get(at), want[at]) << at;
      } else {
        ASSERT_EQ(t.fat.Get(at), want[at]) << at;
      }
    }
    EXPECT_EQ(t.fat.Get(c.clusters + 2), dos::fat::BadCluster);  // past the volume
    ASSERT_TRUE(t.fat.WriteBack());
    dos::fat::Fat again;
    again.Attach(t.fd, t.layout);
    for (std::uint32_t i = 2; i < c.clusters + 2; ++i) ASSERT_EQ(again.Get(i), want[i]) << i;
  }
}

}  // namespace
