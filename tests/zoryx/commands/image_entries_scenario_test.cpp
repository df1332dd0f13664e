// The real program on the entries of image drives: names found by their own bytes,
// code page 437 letters in short names, long names left behind by a deleted entry,
// names that start with a blank, and kills in the middle of a move or a copy, with
// mtools and fsck.fat as the judges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_tree.h"
#include "images.h"
#include "zoryx.h"

namespace {

class ImageEntries : public ImageTree {
 protected:
  // Writes `bytes` over the first 11-byte short name `fcb` of the image, as another
  // system would have written its entry.
  void PatchName(const std::string& fcb, const std::string& bytes) {
    std::string all = ReadFile(image);
    std::size_t at = all.find(fcb);
    ASSERT_NE(at, std::string::npos) << fcb;
    PatchFile(image, at, bytes);
  }
  std::string Fsck() {
    std::string report;
    FsckClean(image, &report);
    return report;
  }
};

TEST_F(ImageEntries, ALowerCaseTwinIsCopiedAndDeletedByItsOwnBytes) {
  const std::string upper = Varied(3000), lower = "the lower-case one";
  ASSERT_TRUE(PutImageFile(image, "::VICTIM.BIN", upper));
  ASSERT_TRUE(PutImageFile(image, "::OTHER.BIN", lower));
  PatchName("OTHER   BIN", "victim  bin");
  std::string report;
  ASSERT_TRUE(FsckClean(image, &report)) << report;

  RunResult copy = Run("<Down>CC<Enter>Y", "A:\\");
  EXPECT_EQ(ReadFile(tree.File("victim.bin")), lower) << Pictures(copy);
  RunResult del = Run("<Down>DY", "A:\\");
  std::string mdir = Mdir();
  EXPECT_EQ(mdir.find("victim"), std::string::npos) << mdir << Pictures(del);
  EXPECT_EQ(ImageFile(image, "::VICTIM.BIN"), upper) << mdir;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

// CAFÉ.TXT with É as 90h, and a name whose first letter is E5h, stored as 05h.
TEST_F(ImageEntries, CodePageLettersInShortNamesWorkInEveryCommand) {
  ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
  ASSERT_TRUE(PutImageFile(image, "::CAFE.TXT", "cafe bytes"));
  ASSERT_TRUE(PutImageFile(image, "::SIGMA.TXT", "sigma bytes"));
  PatchName("CAFE    TXT", "CAF\x90");
  PatchName("SIGMA   TXT", "\x05");
  std::string report;
  ASSERT_TRUE(FsckClean(image, &report)) << report;

  RunResult listed = Run("<Screen>", "A:\\");
  ASSERT_FALSE(listed.screens.empty());
  EXPECT_EQ(ListName(listed.screens[0], 2), "CAF\u00C9     TXT") << Pictures(listed);
  EXPECT_EQ(ListName(listed.screens[0], 3), "\u03C3IGMA    TXT") << Pictures(listed);

  // The first three letters of the code page, each in its column.
  ASSERT_TRUE(Mtools(image, "mmd", "::NAT").ok);
  for (const char* name : {"XA", "XB", "XC"}) ASSERT_TRUE(PutImageFile(image, std::string("::NAT/") + name, name));
  PatchName("XA         ", "\x80");
  PatchName("XB         ", "\x81");
  PatchName("XC         ", "\x82");
  RunResult national = Run("<Screen>", "A:\\NAT\\");
  ASSERT_FALSE(national.screens.empty());
  EXPECT_EQ(ListName(national.screens[0], 2), "\u00C7A          ") << Pictures(national);
  EXPECT_EQ(ListName(national.screens[0], 3), "\u00FCB          ") << Pictures(national);
  EXPECT_EQ(ListName(national.screens[0], 4), "\u00E9C          ") << Pictures(national);
  EXPECT_EQ(national.screens[0].Text(16, 9, 12), "         2  ") << Pictures(national);
  ASSERT_TRUE(Mtools(image, "mdeltree", "::NAT").ok);

  RunResult view = Run("<Down>VY<Screen><Esc>", "A:\\");
  EXPECT_TRUE(AnyScreenShows(view, "cafe bytes")) << Pictures(view);
  RunResult copy = Run("<Down>CA\\SUB\\<Enter>Y", "A:\\");
  EXPECT_EQ(Mtools(image, "mtype", "::SUB/*.TXT").out, "cafe bytes") << Pictures(copy);
  RunResult rename = Run("<Down><Down><Esc>NPLAIN.TXT<Enter>Y", "A:\\");
  EXPECT_EQ(ImageFile(image, "::PLAIN.TXT"), "sigma bytes") << Pictures(rename);
  RunResult del = Run("<Down>DY", "A:\\");
  std::string files = Mtools(image, "mdir -b", "::").out;
  EXPECT_EQ(files, "::/SUB/\n::/PLAIN.TXT\n") << Pictures(del);
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

TEST_F(ImageEntries, LongNamesLeftByADeletedEntryGoWhenItsSlotIsTaken) {
  ASSERT_TRUE(PutImageFile(image, "::Long file name.txt", "old"));
  ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", "keep"));
  PatchName("LONGFI~1TXT", "\xE5");  // deleted as DOS deletes, its long name left
  WriteFile(tree.File("NEW.TXT"), "new");
  RunResult copy = Run("CA<Enter>Y", "C:\\");
  EXPECT_EQ(ImageFile(image, "::NEW.TXT"), "new") << Pictures(copy);
  EXPECT_EQ(ImageFile(image, "::KEEP.TXT"), "keep");
  std::string mdir = Mdir();
  EXPECT_EQ(mdir.find("ong file"), std::string::npos) << mdir;
  std::string report = Fsck();
  EXPECT_EQ(report.find("ong f"), std::string::npos) << report;
  EXPECT_TRUE(OnlyLostClusters(report)) << report;  // the deleted entry's cluster
}

// As DOS refused them: a name that starts with a blank is no name, and nothing is
// written, on an image and on the host.
TEST_F(ImageEntries, NewNamesThatStartWithABlankAreRefusedOnBothDrives) {
  ASSERT_TRUE(PutImageFile(image, "::A.TXT", "image a"));
  WriteFile(tree.File("A.TXT"), "host a");
  struct Case {
    const char* what;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"ReName", "<Esc>N  30<Enter>Y<Screen> "},
      {"MkDir", "<Esc>M X<Enter>Y<Screen> "},
      {"Copy to a new name", "C<Enter>Y  B.TXT<Enter><Screen> "},
  };
  const std::string mdirBefore = Mtools(image, "mdir -b", "::").out;
  for (const char* drive : {"A:\\", "C:\\"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on " + drive);
      std::string keys = c.keys;
      if (keys[0] == 'C') keys = std::string("C") + drive[0] + keys.substr(1);
      RunResult run = Run(keys, drive);
      EXPECT_TRUE(AnyScreenShows(run, "ERROR: ")) << Pictures(run);
      EXPECT_EQ(Mtools(image, "mdir -b", "::").out, mdirBefore);
      EXPECT_EQ(HostNames(tree.C()), std::vector<std::string>({"A.TXT"}));
      EXPECT_EQ(ReadFile(tree.File("A.TXT")), "host a");
      std::string report;
      EXPECT_TRUE(FsckClean(image, &report)) << report;
    }
  }
}

// Killed at the n-th write or flush of a move into another directory, the file is
// under its old name, its new one or both, never under none.
TEST_F(ImageEntries, AKillDuringAMoveLeavesTheFileUnderOneNameOrBoth) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string bytes = Varied(5000);
  int twins = 0;
  // A kill at every write and every flush, until the move runs to its end.
  for (const char* call : {"pwrite64", "fdatasync", "fsync"}) {
    bool killed = true;
    for (int n = 1; killed && n < 50; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      ASSERT_TRUE(MakeImage(image, 1440));
      ASSERT_TRUE(PutImageFile(image, "::A.TXT", bytes));
      ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
      ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", "keep"));
      RunResult run = tree.RunInjected("<Esc>NSUB\\A.TXT<Enter>YQY", image,
                                       std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n),
                                       {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
      killed = run.exitCode == -1;
      std::string old = ImageFile(image, "::A.TXT"), moved = ImageFile(image, "::SUB/A.TXT");
      EXPECT_TRUE(old == bytes || moved == bytes) << Mdir() << Mdir("::SUB");
      EXPECT_EQ(ImageFile(image, "::KEEP.TXT"), "keep");
      std::string report = Fsck();
      // Both names left: the twin is what fsck reports as clusters shared.
      bool twin = old == bytes && moved == bytes;
      EXPECT_TRUE(twin || OnlyLostClusters(report)) << report;
      if (!killed) { EXPECT_EQ(old, "") << "the move ran to its end"; }
      twins += twin;
    }
  }
  EXPECT_GT(twins, 0) << "no kill fell between the two entries";
}

// A long name split across two clusters of its directory that do not follow each
// other, renamed away or deleted, with a kill at each write: whatever a kill leaves,
// fsck.fat mends by itself (-a), and the file is there under its old name or its new
// one, or gone as asked. SUB's first cluster keeps two free entries after ., .. and 12
// files, so the long name's first two entries lie there and the rest, with the short
// entry, in the next cluster; a name of two entries leaves the short entry alone there.
TEST_F(ImageEntries, AKillChangingALongNameSplitAcrossClustersLeavesWhatFsckMendsByItself) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string bytes = Varied(3000);
  struct Case {
    const char* what;
    std::string keys;
    const char* renamed;  // the new name, or nullptr when the file goes
  };
  struct Named {
    const char* longName;
    const char* shortName;
  };
  for (const Named& named : {Named{"A long name split across two clusters.txt", "ALONGN~1.TXT"},
                             Named{"Split in two.txt", "SPLITI~1.TXT"}}) {
    const std::string longName = named.longName;
    for (const Case& c :
         {Case{"ReName", "<End><Esc>NRENAMED.TXT<Enter>Y", "::SUB/RENAMED.TXT"}, Case{"Delete", "<End>DY", nullptr}}) {
      bool killed = true;
      for (int n = 1; killed && n < 20; ++n) {
        SCOPED_TRACE(longName + ": " + c.what + ", killed at write " + std::to_string(n));
        ASSERT_TRUE(MakeImage(image, 1440));
        ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
        ASSERT_TRUE(PutImageFile(image, "::PAD.TXT", "between the directory's clusters"));
        for (int i = 1; i <= 12; ++i) ASSERT_TRUE(PutImageFile(image, "::SUB/F" + std::to_string(i) + ".TXT", "f"));
        ASSERT_TRUE(PutImageFile(image, "::SUB/" + longName, bytes));
        std::vector<unsigned> clusters = ClustersOf(image, "::SUB");
        ASSERT_EQ(clusters.size(), 2u);
        ASSERT_NE(clusters[1], clusters[0] + 1);
        RunResult run = tree.RunInjected(c.keys + "QY", image, "pwrite64:signal=SIGKILL:when=" + std::to_string(n),
                                         {.args = {"3A:\\SUB\\"}, .env = {{"DOS_DRIVE_A", image}}});
        killed = run.exitCode == -1;
        // Its long name may have gone already: the 8.3 name is the file's all the same.
        std::string before = ImageFile(image, std::string("::SUB/") + named.shortName);
        std::string after = c.renamed ? ImageFile(image, c.renamed) : "";
        EXPECT_TRUE(before == bytes || after == bytes || (!c.renamed && before.empty())) << Mdir("::SUB");
        std::string report = Fsck();
        EXPECT_EQ(report.find("Not auto-correcting"), std::string::npos) << report;
        std::string mended = tree.dir / "mended.img";
        WriteFile(mended, ReadFile(image));
        Capture(FsckFat() + " -a " + ShellQuote(mended) + " >/dev/null 2>&1");
        std::string again;
        EXPECT_TRUE(FsckClean(mended, &again)) << report << again;
      }
      EXPECT_FALSE(killed) << "the change ran to its end";
    }
  }
}

}  // namespace
