// Chains walked through the FAT read on demand: a loop anywhere ends the chain with
// every cluster once, and a long chain is followed whole.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "platform/dos/fat/fat_volume.h"

namespace {

// A FAT16 of `clusters` clusters in a memory file; `next[i]` is cluster i's entry.
struct Table {
  int fd = memfd_create("fat", 0);
  dos::fat::Layout layout;
  dos::fat::Fat fat;
  explicit Table(const std::vector<std::uint16_t>& next) {
    layout.type = 16;
    layout.bytesPerSector = 512;
    layout.sectorsPerCluster = 1;
    layout.clusterCount = static_cast<std::uint32_t>(next.size() - 2);
    layout.fatSectors = static_cast<std::uint32_t>((next.size() * 2 + 511) / 512);
    std::vector<std::uint8_t> bytes(layout.fatSectors * 512, 0);
    for (std::size_t i = 0; i < next.size(); ++i) {
      bytes[2 * i] = static_cast<std::uint8_t>(next[i]);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(next[i] >> 8);
    }
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    fat.Attach(fd, layout);
  }
  ~Table() { close(fd); }
};

TEST(FatChain, ALoopEndsTheChainWithEveryClusterOnce) {
  const struct {
    const char* what;
    std::vector<std::uint16_t> next;  // from cluster 0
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
  std::vector<std::uint16_t> next(40002);
  for (std::size_t i = 2; i + 1 < next.size(); ++i) next[i] = static_cast<std::uint16_t>(i + 1);
  next.back() = 0xFFFF;
  Table t(next);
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

}  // namespace
