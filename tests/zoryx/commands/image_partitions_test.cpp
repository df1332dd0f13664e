// ZORYX on a hard-disk image as FDISK partitions it (C: primary, D: and E: logical
// drives of an extended partition), judged by mtools and fsck.fat at each partition's
// offset; and the start-up lines that say why an image drive is not ready.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images.h"
#include "zoryx.h"

namespace {

constexpr long long DiskSectors = 3 * 8192 + 4096;
const std::vector<PartitionEntry> Partitions = {
    {0x06, 2048, 8192},   // partition 1, C:
    {0x06, 10241, 8192},  // partition 5, D:
    {0x0E, 18434, 8192},  // partition 6, E:
};

long long OffsetOf(const PartitionEntry& p) { return p.start * 512; }

class ImagePartitions : public ::testing::Test {
 protected:
  Zoryx tree;
  std::string disk = tree.dir / "disk.img";

  void SetUp() override {
    if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
    ASSERT_TRUE(WritePartitionTable(disk, DiskSectors, {Partitions[0]}, {Partitions[1], Partitions[2]}));
    for (const PartitionEntry& p : Partitions) ASSERT_TRUE(MakeVolumeIn(disk, p, "-F 12"));
  }
  // C:, D: and E: on the disk, H: the host directory.
  RunResult Run(const std::string& keys, const std::string& listed, std::map<std::string, std::string> env = {}) {
    env["DOS_DRIVE_C"] = disk;
    env["DOS_DRIVE_D"] = disk;
    env["DOS_DRIVE_E"] = disk;
    env["DOS_PARTITION_C"] = "1";
    env["DOS_PARTITION_D"] = "5";
    env["DOS_PARTITION_E"] = "6";
    env["DOS_DRIVE_H"] = tree.C();
    return tree.Run(keys + "QY", {.args = {"3" + listed}, .env = env});
  }
};

TEST_F(ImagePartitions, CopiesOntoThePrimaryAndBothLogicalDrivesLandInTheirOwnVolume) {
  const char* const letters[] = {"C", "D", "E"};
  for (std::size_t i = 0; i < Partitions.size(); ++i) {
    ASSERT_TRUE(PutImageFile(disk, std::string("::OLD") + letters[i] + ".TXT", letters[i], OffsetOf(Partitions[i])));
  }
  const std::string bytes = Varied(30000);
  WriteFile(tree.File("a.txt"), bytes);
  RunResult run =
      Run("CC<Enter>Y"
          "CD<Enter>Y"
          "CE<Enter>Y",
          "H:\\");
  EXPECT_EQ(run.stderrText, "");
  for (std::size_t i = 0; i < Partitions.size(); ++i) {
    SCOPED_TRACE(letters[i]);
    long long offset = OffsetOf(Partitions[i]);
    EXPECT_TRUE(ImageFile(disk, "::A.TXT", offset) == bytes) << Pictures(run);
    EXPECT_EQ(ImageFile(disk, std::string("::OLD") + letters[i] + ".TXT", offset), letters[i]);
    std::string listing = Mtools(disk, "mdir -b", "::", offset).out;
    EXPECT_EQ(listing, std::string("::/OLD") + letters[i] + ".TXT\n::/a.txt\n");
    std::string report;
    EXPECT_TRUE(FsckClean(disk, &report, offset)) << report;
  }

  // Each logical drive lists its own files (the first in directory order is OLDE.TXT),
  // and a change on one leaves the others alone.
  RunResult listed = Run("DY", "E:\\");
  EXPECT_EQ(ImageFile(disk, "::OLDE.TXT", OffsetOf(Partitions[2])), "") << Pictures(listed);
  EXPECT_TRUE(ImageFile(disk, "::A.TXT", OffsetOf(Partitions[2])) == bytes);
  EXPECT_EQ(ImageFile(disk, "::OLDD.TXT", OffsetOf(Partitions[1])), "D");
  EXPECT_EQ(ImageFile(disk, "::OLDC.TXT", OffsetOf(Partitions[0])), "C");
  std::string report;
  EXPECT_TRUE(FsckClean(disk, &report, OffsetOf(Partitions[2]))) << report;
}

TEST_F(ImagePartitions, EveryDriveThatIsNotReadySaysWhyOnceAtStartAndTheProgramRuns) {
  std::string looping = tree.dir / "looping.img";
  ASSERT_TRUE(WritePartitionTable(looping, DiskSectors, {Partitions[0]}, {Partitions[1], Partitions[2]}));
  ASSERT_TRUE(MakeVolumeIn(looping, Partitions[2], "-F 12"));
  // The second record's link points back at the first.
  std::string back(12, '\0');
  back[0] = 0x05;
  back[8] = 0x01;
  PatchFile(looping, static_cast<std::size_t>(EbrSector(Partitions[2]) * 512 + 446 + 16 + 4), back);
  WriteFile(tree.dir / "notes.txt", std::string(3000, 'n'));
  ASSERT_TRUE(PutImageFile(disk, "::ON-C.TXT", "c", OffsetOf(Partitions[0])));
  std::map<std::string, std::string> env = {
      {"DOS_DRIVE_F", tree.dir / "notes.txt"},
      {"DOS_DRIVE_G", disk},
      {"DOS_PARTITION_G", "3"},
      {"DOS_DRIVE_I", looping},
      {"DOS_PARTITION_I", "7"},
      {"DOS_DRIVE_J", looping},
      {"DOS_PARTITION_J", "6"},  // before the loop: usable
      {"DOS_DRIVE_K", disk},
      {"DOS_PARTITION_K", "first"},
  };
  std::string expected = "zoryx: drive F: " + (tree.dir / "notes.txt") + ": no FAT boot sector\n" +
                         "zoryx: drive G: " + disk + ", partition 3: no partition 3\n" + "zoryx: drive I: " + looping +
                         ", partition 7: the chain of the extended partition loops\n" + "zoryx: drive K: " + disk +
                         ": DOS_PARTITION_K=first is no partition number\n";
  std::string mkfsExt4 = ToolPath("mkfs.ext4");
  if (!mkfsExt4.empty()) {
    std::string ext4 = tree.dir / "ext4.img";
    ASSERT_TRUE(Shell("truncate -s 4M " + ShellQuote(ext4) + " && " + mkfsExt4 + " -q -F " + ShellQuote(ext4) +
                      " >/dev/null 2>&1"));
    env["DOS_DRIVE_L"] = ext4;
    expected += "zoryx: drive L: " + ext4 + ": an ext2/3/4 file system, not FAT\n";
  }
  RunResult run = Run("<Screen>", "C:\\", env);
  EXPECT_EQ(run.exitCode, 0) << Pictures(run);
  EXPECT_EQ(run.stderrText, expected);
  EXPECT_TRUE(Shows(run.screens.at(0), "ON-C")) << Pictures(run);
}

}  // namespace
