// Partition tables as FDISK and Linux lay them out: primary entries, logical drives in
// a chain of extended boot records, damaged chains, and the reasons a partition or an
// image holds no FAT volume.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files.h"
#include "images.h"
#include "platform/dos/fat/fat_partition.h"

namespace {

using dos::fat::Extent;

constexpr long long DiskSectors = 40000;
const PartitionEntry Primary{0x06, 2048, 8192};
const std::vector<PartitionEntry> Logical = {{0x06, 12000, 8000}, {0x0B, 22000, 8000}};

struct Picked {
  bool found = false;
  Extent extent;
  std::string why;
};

Picked Pick(const std::string& image, int partition) {
  Picked p;
  int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return p;
  std::vector<std::uint8_t> first(512);
  if (pread(fd, first.data(), first.size(), 0) == 512) {
    dos::fat::ReasonText why;
    p.found = dos::fat::PickPartition(fd, first.data(), static_cast<std::uint64_t>(lseek(fd, 0, SEEK_END)), partition,
                                      p.extent, &why);
    p.why = std::string(why.View());
  }
  close(fd);
  return p;
}

std::string WhyNoVolume(const std::string& image, int partition) {
  int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open";
  std::string why(dos::fat::WhyNoVolume(fd, static_cast<std::uint64_t>(lseek(fd, 0, SEEK_END)), partition).View());
  close(fd);
  return why;
}

// The four bytes of a little-endian sector number.
std::string Le32(long long value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Where the link entry (the second) of an extended boot record keeps its start.
std::size_t LinkStartAt(const PartitionEntry& logical) {
  return static_cast<std::size_t>(EbrSector(logical) * 512 + 446 + 16 + 8);
}

TEST(PartitionTable, NumbersPrimaryEntriesThenLogicalDrivesInChainOrder) {
  TempDir dir;
  for (unsigned char extendedType : {0x05, 0x0F, 0x85}) {
    SCOPED_TRACE(static_cast<int>(extendedType));
    std::string image = dir / "disk.img";
    ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {Primary}, Logical, extendedType));
    struct Case {
      int partition;
      bool found;
      long long startSector, sectors;
      std::string why;
    };
    const Case cases[] = {
        {0, true, 2048, 8192, ""},
        {1, true, 2048, 8192, ""},
        {2, false, 0, 0, "partition 2 is the extended partition (type " +
                             std::string(extendedType == 0x05 ? "05h" : extendedType == 0x0F ? "0Fh" : "85h") +
                             " (extended)); its logical drives are 5 and up"},
        {3, false, 0, 0, "no partition 3"},
        {5, true, 12000, 8000, ""},
        {6, true, 22000, 8000, ""},
        {7, false, 0, 0, "no partition 7"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.partition);
      Picked p = Pick(image, c.partition);
      EXPECT_EQ(p.found, c.found);
      EXPECT_EQ(p.why, c.why);
      if (!c.found) continue;
      EXPECT_EQ(p.extent.offset, static_cast<std::uint64_t>(c.startSector) * 512);
      EXPECT_EQ(p.extent.bytes, static_cast<std::uint64_t>(c.sectors) * 512);
    }
  }
}

TEST(PartitionTable, ABrokenChainIsDamageForTheDrivesBeyondTheBreakOnly) {
  TempDir dir;
  std::string image = dir / "disk.img";
  const std::vector<PartitionEntry> three = {{0x06, 12000, 4000}, {0x06, 17000, 4000}, {0x06, 22000, 4000}};
  const long long extendedStart = EbrSector(three.front());
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
    int partition;    // the first drive beyond the break: 5 and 6 stay usable
    std::string why;
  };
  const Case cases[] = {
      {"the third record links back to the first", LinkStartAt(three[2]) - 4,
       std::string("\x05", 1) + std::string(3, '\xFF') + Le32(0) + Le32(4001), 8,
       "the chain of the extended partition loops"},
      {"the second record links to itself", LinkStartAt(three[1]), Le32(EbrSector(three[1]) - extendedStart), 7,
       "the chain of the extended partition loops"},
      {"the link leaves the image", LinkStartAt(three[1]), Le32(DiskSectors * 4), 7,
       "the chain of the extended partition leaves the image"},
      {"the link leaves the extended partition", LinkStartAt(three[1]), Le32(DiskSectors - extendedStart - 10), 7,
       "the chain of the extended partition leaves it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {Primary}, three));
    PatchFile(image, c.at, c.bytes);
    if (std::string(c.what) == "the link leaves the image") {
      // An extended partition that claims more than the image, so that the link stays inside it.
      PatchFile(image, 446 + 16 + 12, Le32(DiskSectors * 8));
    }
    for (int usable = 5; usable < c.partition; ++usable) {
      Picked p = Pick(image, usable);
      EXPECT_TRUE(p.found) << usable << ": " << p.why;
      EXPECT_EQ(p.extent.offset, static_cast<std::uint64_t>(three[static_cast<std::size_t>(usable - 5)].start) * 512);
    }
    Picked beyond = Pick(image, c.partition);
    EXPECT_FALSE(beyond.found);
    EXPECT_EQ(beyond.why, c.why);
    EXPECT_EQ(WhyNoVolume(image, c.partition), c.why);
  }
}

TEST(PartitionTable, ThePartitionTypeAndWhatAVolumeHoldsAreTheReasons) {
  TempDir dir;
  std::string image = dir / "disk.img";
  const PartitionEntry ntfs{0x07, 2048, 8192};
  const PartitionEntry linuxPart{0x83, 12000, 8192};
  ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {ntfs, linuxPart}, {}));
  EXPECT_EQ(WhyNoVolume(image, 1), "partition 1 is of type 07h (NTFS or exFAT), not FAT");
  EXPECT_EQ(WhyNoVolume(image, 2), "partition 2 is of type 83h (Linux), not FAT");
  EXPECT_EQ(WhyNoVolume(image, 0), "no primary FAT partition (1: 07h, 2: 83h)");
  EXPECT_EQ(WhyNoVolume(image, 5), "no partition 5 (the disk has no extended partition)");

  // A FAT partition whose volume was never made, and one cut short by the image's end.
  ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {Primary}, {{0x06, 30000, 20000}}));
  EXPECT_EQ(WhyNoVolume(image, 0), "partition 1 (type 06h): no FAT boot sector (the first sector is all zeros)");
  ASSERT_TRUE(MakeVolumeIn(image, {0x06, 30000, 20000}, "-F 16"));
  ASSERT_EQ(truncate(image.c_str(), 30010 * 512), 0);
  EXPECT_EQ(WhyNoVolume(image, 5), "type 06h: the FAT volume is cut short: its FATs and root directory do not fit");
}

TEST(PartitionTable, AFileThatIsNoDiskImageSaysWhatItIs) {
  TempDir dir;
  WriteFile(dir / "note.txt", "hello\n");
  EXPECT_EQ(WhyNoVolume(dir / "note.txt", 0), "too small for a disk image (6 bytes)");
  WriteFile(dir / "text.txt", std::string(20000, 'x'));
  EXPECT_EQ(WhyNoVolume(dir / "text.txt", 0), "no FAT boot sector");
  EXPECT_EQ(WhyNoVolume(dir / "text.txt", 1), "no partition table");
  std::string mkfsExt4 = ToolPath("mkfs.ext4");
  if (mkfsExt4.empty()) GTEST_SKIP() << "mkfs.ext4 missing";
  ASSERT_TRUE(Shell("truncate -s 4M " + ShellQuote(dir / "ext4.img") + " && " + mkfsExt4 + " -q -F " +
                    ShellQuote(dir / "ext4.img") + " >/dev/null 2>&1"));
  EXPECT_EQ(WhyNoVolume(dir / "ext4.img", 0), "an ext2/3/4 file system, not FAT");
}

}  // namespace
