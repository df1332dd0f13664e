// The numbers of the on-disk format: little-endian at their offsets, FAT12's two
// entries in three bytes, and each FAT type's entry written through the cache with
// the bits around it kept.

#include "platform/dos/fat/fat_fields.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/dos/fat/fat_bytes.h"
#include "platform/dos/fat/fat_volume.h"

namespace fat = dos::fat;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The expected bytes also set the buffer's length, so one comparison of the whole buffer checks
// the number's bytes and the 0xEE filler before and after them.
TEST(LittleEndian, ANumberLiesLowByteFirstAtItsOffsetAndTouchesNothingElse) {
  const struct {
    int bits;
    std::size_t at;
    std::uint64_t value;
    Bytes bytes;  // the buffer after the write, from 0xEE everywhere
  } cases[] = {
      {16, 0, 0xAA55, {0x55, 0xAA, 0xEE, 0xEE}},
      {16, 1, 0x0102, {0xEE, 0x02, 0x01, 0xEE}},
      {32, 1, 0x41615252, {0xEE, 0x52, 0x52, 0x61, 0x41, 0xEE}},
      {32, 0, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xEE}},
      {64, 2, 0x0807060504030201, {0xEE, 0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE}},
      {64, 0, 0x8000000000000000, {0, 0, 0, 0, 0, 0, 0, 0x80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits at " << c.at);
    Bytes buffer(c.bytes.size(), 0xEE);
    // Wide enough for all three widths: a 16- or 32-bit result is zero-extended, so one comparison
    // with the row's 64-bit value serves each of them.
    std::uint64_t read = 0;
    if (c.bits == 16) {
      fat::Write16(buffer.data(), c.at, static_cast<std::uint16_t>(c.value));
      read = fat::Read16(buffer.data(), c.at);
    } else if (c.bits == 32) {
      fat::Write32(buffer.data(), c.at, static_cast<std::uint32_t>(c.value));
      read = fat::Read32(buffer.data(), c.at);
    } else {
      fat::Write64(buffer.data(), c.at, c.value);
      read = fat::Read64(buffer.data(), c.at);
    }
    EXPECT_EQ(buffer, c.bytes);
    EXPECT_EQ(read, c.value);
  }
}

// The field constant alone gives place and width: 4096 is 1000h, so bytes 11 and 12 become 00h
// 10h, and the sectors per cluster follow in the single byte 13.
TEST(LittleEndian, ANamedFieldIsReadAtItsOwnWidth) {
  Bytes sector(512, 0);
  fat::Write(sector.data(), fat::bpb::BytesPerSector, 4096);
  fat::Write(sector.data(), fat::bpb::SectorsPerCluster, 8);
  fat::Write(sector.data(), fat::bpb::TotalSectors32, 0x00123456);
  EXPECT_EQ((Bytes(sector.begin() + 11, sector.begin() + 14)), (Bytes{0x00, 0x10, 8}));
  EXPECT_EQ((Bytes(sector.begin() + 32, sector.begin() + 36)), (Bytes{0x56, 0x34, 0x12, 0x00}));
  EXPECT_EQ(fat::Read(sector.data(), fat::bpb::SectorsPerCluster), 8);
  EXPECT_EQ(fat::Read(sector.data(), fat::bpb::TotalSectors32), 0x00123456u);
}

TEST(FatEntries, Fat12PacksTwoEntriesIntoThreeBytes) {
  // Clusters 2 and 3 hold 123h and 456h: bytes 3 to 5 of the FAT are 23h 61h 45h.
  const Bytes table = {0, 0, 0, 0x23, 0x61, 0x45};
  // An entry takes a byte and a half, so cluster n starts at n + n/2: 2 gives 3, and 3 gives 4.
  // The two 16-bit words overlap in byte 4, which holds a digit of each entry.
  EXPECT_EQ(fat::FatEntryOffset(12, 2), 3u);
  EXPECT_EQ(fat::FatEntryOffset(12, 3), 4u);
  // The word at 3 is 6123h, and an even cluster takes its low 12 bits, 123h. The word at 4 is
  // 4561h, and an odd cluster takes the high 12, 456h.
  EXPECT_EQ(fat::Fat12Entry(fat::Read16(table.data(), 3), 2), 0x123u);
  EXPECT_EQ(fat::Fat12Entry(fat::Read16(table.data(), 4), 3), 0x456u);
  Bytes written(table.size(), 0);
  // Each entry is merged into the word already there. After the first write byte 4 is 01h; the
  // second must keep that 1 while it adds its own 6, which makes 61h.
  fat::Write16(written.data(), 3, fat::WithFat12Entry(fat::Read16(written.data(), 3), 2, 0x123));
  fat::Write16(written.data(), 4, fat::WithFat12Entry(fat::Read16(written.data(), 4), 3, 0x456));
  EXPECT_EQ(written, table);
}

// Both sides of each boundary are tried: 4084 is the last count of FAT12 and 65524 the last of
// FAT16.
TEST(FatEntries, TheTypeFollowsTheCountOfClustersAtItsBoundaries) {
  const struct {
    std::uint64_t clusters;
    int type;
  } cases[] = {{1, 12}, {4084, 12}, {4085, 16}, {65524, 16}, {65525, 32}, {0x0FFFFFF5, 32}};
  for (const auto& c : cases) EXPECT_EQ(fat::FatTypeOf(c.clusters), c.type) << c.clusters << " clusters";
}

// A FAT of one copy at the start of a memory file holding `bytes`.
struct OneFat {
  // An anonymous file in memory, gone once its descriptor is closed. The destructor closes it, so
  // a OneFat must not be copied.
  int fd = memfd_create("fat", 0);
  fat::Layout layout;
  fat::Fat table;
  OneFat(int type, const Bytes& bytes) {
    // The type is set by hand: FatTypeOf would call 16 clusters FAT12, and a table this small is
    // wanted for all three types.
    layout.type = type;
    layout.bytesPerSector = 512;
    layout.sectorsPerCluster = 1;
    layout.fatCount = 1;
    layout.fatSectors = 1;
    layout.clusterCount = 16;
    Bytes sector(512, 0);
    // `bytes` may hold at most the 512 of the sector; the rest of the FAT stays zero, which means
    // free clusters.
    std::copy(bytes.begin(), bytes.end(), sector.begin());
    EXPECT_EQ(write(fd, sector.data(), sector.size()), 512);
    table.Attach(fd, layout);
  }
  ~OneFat() { close(fd); }
  // Reads the file itself and not through the table, so it shows what WriteBack has put there. The
  // FAT starts at offset 0, so an entry's offset in it is its offset in the file.
  Bytes OnDisk(std::size_t count) const {
    Bytes out(count);
    EXPECT_EQ(pread(fd, out.data(), count, 0), static_cast<ssize_t>(count));
    return out;
  }
};

// Traced for the first row: ABCh goes into bytes 23h 61h as BCh 6Ah, where the 6 belongs to
// cluster 3. In the FAT32 row AFFFFFFFh takes 0123456h and becomes A0123456h, its top digit kept.
TEST(FatEntries, TheCacheWritesEachTypesEntryAndKeepsTheBitsAroundIt) {
  const struct {
    const char* what;
    int type;
    Bytes before;  // the FAT's first bytes
    std::uint32_t cluster, value;
    Bytes after;
  } cases[] = {
      {"FAT12, an even cluster beside its odd neighbour",
       12,
       {0, 0, 0, 0x23, 0x61, 0x45},
       2,
       0xABC,
       {0, 0, 0, 0xBC, 0x6A, 0x45}},
      {"FAT12, the end of a chain in an odd cluster",
       12,
       {0, 0, 0, 0x23, 0x61, 0x45},
       3,
       fat::EndOfChain,
       {0, 0, 0, 0x23, 0xF1, 0xFF}},
      {"FAT12, a bad cluster", 12, {0, 0, 0, 0x23, 0x61, 0x45}, 3, fat::BadCluster, {0, 0, 0, 0x23, 0x71, 0xFF}},
      {"FAT16, the end of a chain",
       16,
       {0, 0, 0, 0, 0, 0, 0x34, 0x12},
       3,
       fat::EndOfChain,
       {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
      {"FAT16, a bad cluster", 16, {0, 0, 0, 0, 0x11, 0x11}, 2, fat::BadCluster, {0, 0, 0, 0, 0xF7, 0xFF}},
      {"FAT32, its reserved top four bits kept",
       32,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xAF},
       3,
       0x0123456,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x56, 0x34, 0x12, 0xA0}},
      {"FAT32, the end of a chain",
       32,
       {0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0x10},
       2,
       fat::EndOfChain,
       {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x1F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OneFat f(c.type, c.before);
    f.table.Set(c.cluster, c.value);
    // The end and bad marks are the same constants for each FAT type, though the disk holds FFFh,
    // FFFFh or 0FFFFFFFh for the end. Get has to turn the narrow form back into the constant, here
    // and after the fresh read below.
    EXPECT_EQ(f.table.Get(c.cluster), c.value);
    ASSERT_TRUE(f.table.WriteBack());
    EXPECT_EQ(f.OnDisk(c.after.size()), c.after);
    // Read afresh from the disk, the entry says the same.
    OneFat again(c.type, f.OnDisk(c.after.size()));
    EXPECT_EQ(again.table.Get(c.cluster), c.value);
  }
}

}  // namespace
