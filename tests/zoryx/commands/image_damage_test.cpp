// Damage that no read has met yet, on images mkfs.fat made and mtools filled, patched
// by a few bytes: every change the real program would make on it is refused, the
// image stays byte for byte as it was, and mtools still reads every other file.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "images.h"
#include "zoryx.h"

namespace {

struct Kind {
  const char* what;
  long long kilobytes;
  const char* options;
};
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.what; }
const Kind kinds[] = {{"FAT12", 1440, "-F 12"}, {"FAT16", 32LL * 1024, "-F 16"}, {"FAT32", 64LL * 1024, "-F 32"}};

struct Damage {
  const char* what;
  // Patches the image; the clusters of DATA.BIN, VICTIM.BIN and SUB are given.
  bool (*patch)(const std::string& image, const std::vector<unsigned>& data, const std::vector<unsigned>& victim,
                const std::vector<unsigned>& sub);
};

const Damage intoVictim = {
    "DATA.BIN's chain runs into VICTIM.BIN's",
    [](const std::string& img, const std::vector<unsigned>& data, const std::vector<unsigned>& victim,
       const std::vector<unsigned>&) { return SetFatEntry(img, data.back(), victim.front()); }};
const Damage intoSub = {"DATA.BIN's chain ends in SUB's cluster",
                        [](const std::string& img, const std::vector<unsigned>& data, const std::vector<unsigned>&,
                           const std::vector<unsigned>& sub) { return SetFatEntry(img, data.back(), sub.front()); }};
const Damage subOnData = {
    "SUB's entry names DATA.BIN's first cluster",
    [](const std::string& img, const std::vector<unsigned>& data, const std::vector<unsigned>&,
       const std::vector<unsigned>&) { return SetRootEntryCluster(img, "SUB        ", data.front()); }};
const Damage freeInside = {
    "a cluster inside DATA.BIN's chain is marked free",
    [](const std::string& img, const std::vector<unsigned>& data, const std::vector<unsigned>&,
       const std::vector<unsigned>&) { return data.size() > 2 && SetFatEntry(img, data[1], 0); }};
const Damage tooShort = {
    "DATA.BIN's chain ends before its size",
    [](const std::string& img, const std::vector<unsigned>& data, const std::vector<unsigned>&,
       const std::vector<unsigned>&) { return data.size() > 2 && SetFatEntry(img, data[1], EndMark); }};

struct Case {
  const Damage* damage;
  const char* command;
  std::string keys;
  std::string listed;
};

const Case cases[] = {
    {&intoVictim, "Delete", "DY<Screen> ", "A:\\"},
    {&intoVictim, "Wipe", "WY<Screen> ", "A:\\"},
    {&intoVictim, "Encrypt", "<Esc>Epw<Enter>pw<Enter>Y<Screen> ", "A:\\"},
    {&intoSub, "Delete", "DY<Screen> ", "A:\\"},
    {&subOnData, "MkDir", "<Esc>MA:\\SUB\\NEW<Enter>Y<Screen> ", "A:\\"},
    {&subOnData, "ReName into SUB", "<Esc>NSUB\\MOVED.BIN<Enter>Y<Screen> ", "A:\\"},
    {&freeInside, "Copy onto the image", "CA<Enter>Y<Screen> ", "C:\\"},
    {&tooShort, "Delete", "DY<Screen> ", "A:\\"},
};

// One FAT type a test, so that the three run side by side.
class ImageDamageOf : public ::testing::TestWithParam<Kind> {};

TEST_P(ImageDamageOf, AChangeOnAnImageWithHiddenDamageIsRefusedAndSpreadsNothing) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  const Kind& kind = GetParam();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kind.what) + ": " + c.damage->what + ", " + c.command);
    Zoryx tree;
    const std::string image = tree.dir / "disk.img";
    ASSERT_TRUE(MakeImage(image, kind.kilobytes, kind.options));
    // DATA.BIN first, so that its clusters are the lowest and a new file would take
    // the one marked free.
    ASSERT_TRUE(PutImageFile(image, "::DATA.BIN", Varied(9000)));
    ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
    ASSERT_TRUE(PutImageFile(image, "::SUB/IN.TXT", "inside the directory " + Varied(700)));
    ASSERT_TRUE(PutImageFile(image, "::VICTIM.BIN", "the victim " + Varied(5000)));
    ASSERT_TRUE(Mtools(image, "mattrib", "+h ::VICTIM.BIN").ok);  // out of the listing's way
    WriteFile(tree.File("a.txt"), Varied(30000));
    std::vector<unsigned> data = ClustersOf(image, "::DATA.BIN");
    std::vector<unsigned> victim = ClustersOf(image, "::VICTIM.BIN");
    std::vector<unsigned> sub = ClustersOf(image, "::SUB");
    ASSERT_FALSE(data.empty() || victim.empty() || sub.empty());
    ASSERT_TRUE(c.damage->patch(image, data, victim, sub));

    std::map<std::string, std::string> others;
    for (const char* path : {"::VICTIM.BIN", "::SUB/IN.TXT", "::DATA.BIN"}) others[path] = ImageFile(image, path);
    std::string fsckBefore, fsckAfter;
    FsckClean(image, &fsckBefore);
    const std::string before = ReadFile(image);

    RunResult run = tree.Run(c.keys + "QY", {.args = {"3" + c.listed}, .env = {{"DOS_DRIVE_A", image}}});
    EXPECT_TRUE(ReadFile(image) == before) << "the image changed" << Pictures(run);
    FsckClean(image, &fsckAfter);
    EXPECT_EQ(fsckAfter, fsckBefore);
    for (const auto& [path, bytes] : others) EXPECT_EQ(ImageFile(image, path), bytes) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFatType, ImageDamageOf, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.what); });

// A damaged image is still read: the file that is whole copies out.
TEST(ImageDamage, ReadingGoesOnOnADamagedImage) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  Zoryx tree;
  const std::string image = tree.dir / "disk.img";
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::DATA.BIN", Varied(9000)));
  ASSERT_TRUE(PutImageFile(image, "::VICTIM.BIN", "the victim " + Varied(5000)));
  std::vector<unsigned> data = ClustersOf(image, "::DATA.BIN");
  std::vector<unsigned> victim = ClustersOf(image, "::VICTIM.BIN");
  ASSERT_TRUE(SetFatEntry(image, data.back(), victim.front()));
  // A refused change first, then the copy out of the second file.
  RunResult run =
      tree.Run("DY<Screen> <Down>CC<Enter>Y<Screen> QY", {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
  EXPECT_TRUE(AnyScreenShows(run, "Please check your disk")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("VICTIM.BIN")), "the victim " + Varied(5000)) << Pictures(run);
}

}  // namespace

namespace {

// The first partition's boot sector claims sectors of the second: the drive is
// write-protected, and the second partition is never touched.
TEST(ImageDamage, AVolumeLargerThanItsPartitionLeavesTheNextPartitionAlone) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  Zoryx tree;
  const std::string image = tree.dir / "disk.img";
  long long second = 0;
  ASSERT_TRUE(MakeTwoPartitionImage(image, 2048, 2048, "-F 12", second));
  ASSERT_TRUE(PutImageFile(image, "::NEXT.TXT", "in the second partition " + Varied(3000), second));
  ASSERT_TRUE(PutImageFile(image, "::FIRST.BIN", Varied(std::size_t{30} * 2048), PartitionSector * 512));
  // 16-bit total sectors at byte 19: 4096 becomes 4120, as many as its FAT can
  // still number, 24 of them in the second partition. 1014 clusters of 2 KiB are
  // really there: the copy, with FIRST.BIN's 30, would take 1019.
  PokeImage(image, PartitionSector * 512 + 19, {0x18, 0x10});
  WriteFile(tree.File("a.txt"), Varied(2025000));
  const std::string before = ReadFile(image);
  RunResult run = tree.Run("CA<Enter>Y<Screen> QY", {.args = {"3C:\\"}, .env = {{"DOS_DRIVE_A", image}}});
  EXPECT_TRUE(AnyScreenShows(run, "Please check your disk")) << Pictures(run);
  EXPECT_TRUE(ReadFile(image) == before) << "the image changed";
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report, second)) << report;
  EXPECT_EQ(ImageFile(image, "::NEXT.TXT", second), "in the second partition " + Varied(3000));
}

}  // namespace

namespace {

// A volume DOSBox wrote: every file of a whole number of clusters holds one cluster
// more. The drive stays writable; the surplus goes with its file, and fsck.fat finds
// nothing that was not there before.
TEST(ImageDamage, AChainLongerThanItsFileLeavesTheDriveWritable) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  struct Case {
    const char* what;
    std::string keys;
    std::string listed;
    std::string exact;  // EXACT.BIN afterwards ("" for gone, "?" for not looked at)
    bool surplusStays;
    bool wipes = false;  // none of the file's old bytes may stay on the image, the surplus's too
  };
  const std::string whole = Varied(8192);  // a whole number of clusters on every kind
  const std::string host = "from the host " + Varied(3000);
  const Case cases[] = {
      {"another file copied onto it", "<Down>CA<Enter>Y<Screen> ", "C:\\", whole, true},
      {"the file deleted", "DY<Screen> ", "A:\\", "", false},
      {"the file replaced by a copy", "CA<Enter>YY<Screen> ", "C:\\", host, false},
      {"the file wiped", "WY<Screen> ", "A:\\", "", false, true},
      {"the file encrypted", "<Esc>Epw<Enter>pw<Enter>Y<Screen> ", "A:\\", "?", false, true},
  };
  // In the cluster the surplus then takes: bytes of a file deleted before.
  const std::string secret = "secret words of a file deleted before";
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.what) + ": " + c.what);
      Zoryx tree;
      const std::string image = tree.dir / "disk.img";
      ASSERT_TRUE(MakeImage(image, kind.kilobytes, kind.options));
      ASSERT_TRUE(PutImageFile(image, "::EXACT.BIN", whole));
      ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", "kept"));
      ASSERT_TRUE(Mtools(image, "mattrib", "+h ::KEEP.TXT").ok);  // out of the listing's way
      ASSERT_TRUE(PutImageFile(image, "::SECRET.BIN", secret));
      ASSERT_TRUE(Mtools(image, "mdel", "::SECRET.BIN").ok);
      ASSERT_EQ(LengthenChain(image, "::EXACT.BIN", 1).size(), 1u);
      WriteFile(tree.File("exact.bin"), host);
      WriteFile(tree.File("other.txt"), "other");
      const std::string before = FsckFindings(image);
      ASSERT_NE(before.find("/EXACT.BIN\n  File size is 8192 bytes, cluster chain length is >"), std::string::npos)
          << before;

      RunResult run = tree.Run(c.keys + "QY", {.args = {"3" + c.listed}, .env = {{"DOS_DRIVE_A", image}}});
      EXPECT_FALSE(AnyScreenShows(run, "Please check your disk")) << Pictures(run);
      if (c.exact != "?") { EXPECT_EQ(ImageFile(image, "::EXACT.BIN"), c.exact) << Pictures(run); }
      if (c.wipes) { EXPECT_EQ(ReadFile(image).find(secret), std::string::npos) << "the surplus kept its old bytes"; }
      EXPECT_EQ(ImageFile(image, "::KEEP.TXT"), "kept");
      if (c.surplusStays) { EXPECT_EQ(ImageFile(image, "::OTHER.TXT"), "other") << Pictures(run); }
      EXPECT_EQ(FsckFindings(image), c.surplusStays ? before : "") << "before:\n" << before;
    }
  }
}

}  // namespace
