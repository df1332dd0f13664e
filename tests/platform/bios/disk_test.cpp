// BIOS Read Sectors over a real floppy image made by mkfs.fat.

#include "platform/disk.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files.h"
#include "images.h"

namespace {

constexpr std::size_t SectorBytes = 512;

class Disk : public ::testing::Test {
 protected:
  TempDir dir;
  std::string image;
  void SetUp() override {
    image = dir / "floppy.img";
    if (MkfsFat().empty()) GTEST_SKIP() << "mkfs.fat (dosfstools) is missing";
    ASSERT_TRUE(MakeImage(image, 360, "-f 2 -F 12")) << "mkfs.fat could not make the image";
    // A marker at a known place: track 39, head 1, sector 9 is the image's last sector.
    std::string bytes = ReadFile(image);
    ASSERT_EQ(bytes.size(), 360u * 1024);
    bytes.replace(bytes.size() - SectorBytes, 4, "LAST");
    bytes.replace((1 * 9 + 2) * SectorBytes, 4, "T0H1");  // track 0, head 1, sector 3
    WriteFile(image, bytes);
    setenv("DOS_DISK_A", image.c_str(), 1);
  }
  void TearDown() override { unsetenv("DOS_DISK_A"); }
};

TEST_F(Disk, ReadsTheBootSectorAndSectorsByGeometry) {
  std::vector<std::uint8_t> buffer(9 * SectorBytes);
  disk::ReadResult r = disk::ReadSectors(0, 0, 0, 1, 1, buffer.data());
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.sectorsRead, 1);
  EXPECT_EQ(buffer[510], 0x55);
  EXPECT_EQ(buffer[511], 0xAA);
  r = disk::ReadSectors(0, 1, 0, 3, 1, buffer.data());
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "T0H1");
  r = disk::ReadSectors(0, 1, 39, 9, 1, buffer.data());
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "LAST");
}

TEST_F(Disk, AReadStopsAtTheEndOfTheTrack) {
  std::vector<std::uint8_t> buffer(9 * SectorBytes, 0xEE);
  disk::ReadResult r = disk::ReadSectors(0, 1, 0, 2, 5, buffer.data());  // sectors 2-6: all on the track
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.sectorsRead, 5);
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  r = disk::ReadSectors(0, 1, 39, 7, 5, buffer.data());  // 7, 8, 9, then past the track
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.status, 0x04);
  EXPECT_EQ(r.sectorsRead, 3);
  EXPECT_EQ(std::string(buffer.begin() + 2 * SectorBytes, buffer.begin() + 2 * SectorBytes + 4), "LAST");
  EXPECT_EQ(buffer[3 * SectorBytes], 0xEE);  // nothing read beyond
}

TEST_F(Disk, RequestsOutsideTheGeometryOrWithoutImageFail) {
  std::vector<std::uint8_t> buffer(9 * SectorBytes);
  struct Case {
    std::uint8_t drive, head, track, sector, count, status;
  };
  const Case cases[] = {
      {0, 0, 40, 1, 1, 0x04},                         // track 40 of a 40-track disk
      {0, 0, 45, 1, 1, 0x04}, {0, 2, 0, 1, 1, 0x04},  // no third side
      {0, 0, 0, 0, 1, 0x04},                          // sectors count from 1
      {0, 0, 0, 10, 1, 0x04}, {1, 0, 0, 1, 1, 0x80},  // drive B has no image
  };
  for (const Case& c : cases) {
    disk::ReadResult r = disk::ReadSectors(c.drive, c.head, c.track, c.sector, c.count, buffer.data());
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.status, c.status) << int(c.drive) << " " << int(c.head) << " " << int(c.track) << " " << int(c.sector);
    EXPECT_EQ(r.sectorsRead, 0);
  }
  setenv("DOS_DISK_A", (dir / "missing.img").c_str(), 1);
  EXPECT_EQ(disk::ReadSectors(0, 0, 0, 1, 1, buffer.data()).status, 0x80);
  WriteFile(dir / "odd.img", std::string(1000, 'x'));
  setenv("DOS_DISK_A", (dir / "odd.img").c_str(), 1);
  EXPECT_TRUE(disk::ReadSectors(0, 0, 0, 1, 1, buffer.data()).carry);
}

TEST(DiskGeometry, EveryStandardFloppySizeHasItsTracksHeadsAndSectors) {
  struct Case {
    int kilobytes, tracks, heads, sectors;
  };
  const Case cases[] = {
      {160, 40, 1, 8}, {180, 40, 1, 9},   {320, 40, 2, 8},   {360, 40, 2, 9},
      {720, 80, 2, 9}, {1200, 80, 2, 15}, {1440, 80, 2, 18}, {2880, 80, 2, 36},
  };
  TempDir dir;
  std::vector<std::uint8_t> buffer(36 * SectorBytes);
  for (const Case& c : cases) {
    // A sparse image with the number of each sector in its first bytes where it matters:
    // the first sector of the second head or track, and the very last one.
    std::string image = dir / (std::to_string(c.kilobytes) + ".img");
    std::string bytes(static_cast<std::size_t>(c.kilobytes) * 1024, '\0');
    auto mark = [&](int lba) {
      bytes.replace(static_cast<std::size_t>(lba) * SectorBytes, 8, "LBA" + std::to_string(lba + 10000));
    };
    int last = c.tracks * c.heads * c.sectors - 1;
    mark(c.sectors);  // track 0, head 1 (or track 1 on one side)
    mark(last);
    WriteFile(image, bytes);
    setenv("DOS_DISK_B", image.c_str(), 1);
    auto text = [&] { return std::string(buffer.begin(), buffer.begin() + 8); };

    disk::ReadResult r = disk::ReadSectors(1, c.heads - 1, c.tracks - 1, c.sectors, 1, buffer.data());
    EXPECT_FALSE(r.carry) << c.kilobytes;
    EXPECT_EQ(text(), "LBA" + std::to_string(last + 10000)) << c.kilobytes;
    r = disk::ReadSectors(1, c.heads == 2 ? 1 : 0, c.heads == 2 ? 0 : 1, 1, 1, buffer.data());
    EXPECT_EQ(text(), "LBA" + std::to_string(c.sectors + 10000)) << c.kilobytes;
    // A whole track in one read; one sector more runs past its end.
    EXPECT_EQ(disk::ReadSectors(1, 0, 0, 1, static_cast<std::uint8_t>(c.sectors), buffer.data()).sectorsRead, c.sectors)
        << c.kilobytes;
    r = disk::ReadSectors(1, 0, 0, 1, static_cast<std::uint8_t>(c.sectors + 1), buffer.data());
    EXPECT_TRUE(r.carry) << c.kilobytes;
    EXPECT_EQ(r.status, 0x04) << c.kilobytes;
    EXPECT_EQ(r.sectorsRead, c.sectors) << c.kilobytes;
    // Just outside: a sector, a side, a track.
    EXPECT_EQ(disk::ReadSectors(1, 0, 0, static_cast<std::uint8_t>(c.sectors + 1), 1, buffer.data()).status, 0x04);
    EXPECT_EQ(disk::ReadSectors(1, static_cast<std::uint8_t>(c.heads), 0, 1, 1, buffer.data()).status, 0x04);
    EXPECT_EQ(disk::ReadSectors(1, 0, static_cast<std::uint8_t>(c.tracks), 1, 1, buffer.data()).status, 0x04);
  }
  unsetenv("DOS_DISK_B");
}

}  // namespace
