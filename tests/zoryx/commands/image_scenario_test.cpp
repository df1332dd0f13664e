// The real program on disk-image drives: Copy both ways and within an image, Delete,
// Wipe, ReName, Encrypt and Decrypt, a full image, a write-protected one and a kill
// in the middle of a copy, with mtools and fsck.fat as the judges.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_tree.h"
#include "images.h"
#include "zoryx.h"

namespace {

class ImageScenario : public ImageTree {
 protected:
  // A 360 KB image of 1 KB clusters whose SUB holds `count` one-byte files F0.TXT...
  void MakeSubWithFiles(int count) {
    ASSERT_TRUE(MakeImage(image, 360, "-F 12 -f 2 -r 112 -s 2"));
    ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
    std::string names;
    for (int i = 0; i < count; ++i) {
      std::string name = tree.dir / ("F" + std::to_string(i) + ".TXT");
      WriteFile(name, "f");
      names += " " + ShellQuote(name);
    }
    ASSERT_TRUE(Mtools(image, "mcopy", names + " ::SUB/").ok);
  }
};

TEST_F(ImageScenario, CopiesOntoOutOfAndWithinTheImageWithTheStamp) {
  const std::string plain = Varied(45000);
  WriteFile(tree.File("a.txt"), plain);
  SetStamp(tree.File("a.txt"), 2001, 2, 3, 14, 5, 6);
  RunResult onto = Run("CA<Enter>Y", "C:\\");
  EXPECT_EQ(ImageFile(image, "::A.TXT"), plain) << Pictures(onto);
  EXPECT_NE(Mdir().find("a        txt     45000 2001-02-03  14:05"), std::string::npos) << Mdir();

  ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
  RunResult within = Run("CA\\SUB\\<Enter>Y", "A:\\");
  EXPECT_EQ(ImageFile(image, "::SUB/A.TXT"), plain) << Pictures(within);

  ASSERT_TRUE(PutImageFile(image, "::SUB/Long name of b.txt", "bee"));
  RunResult out = Run("<Down><Down><Down>CC<Enter>Y", "A:\\SUB\\");
  // Its long name comes home as its host name.
  EXPECT_EQ(ReadFile(tree.File("Long name of b.txt")), "bee") << Pictures(out);
  ExpectClean();
}

TEST_F(ImageScenario, ACopyOutNeverReplacesAFileWhoseAliasItsNameOnlyIs) {
  // On drive C, QUARTE~1.TXT is the alias of a long name: the image's QUARTE~1.TXT is
  // another file, refused, and the next marked file is copied.
  ASSERT_TRUE(PutImageFile(image, "::QUARTE~1.TXT", "from the floppy"));
  ASSERT_TRUE(PutImageFile(image, "::NEXT.TXT", "next"));
  WriteFile(tree.File("Quarterly Summary.txt"), "summary");
  RunResult run = Run("<Enter><Down><Enter>CC<Enter>Y<Screen> Y<Screen>", "A:\\");
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: Target name is another file's alias")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("Quarterly Summary.txt")), "summary");
  EXPECT_EQ(ReadFile(tree.File("NEXT.TXT")), "next") << Pictures(run);
  ExpectClean();
}

TEST_F(ImageScenario, DeleteRenameAndWipeChangeOnlyTheirFile) {
  ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", Varied(3000)));
  ASSERT_TRUE(Mtools(image, "mattrib", "+h ::KEEP.TXT").ok);  // out of the listing's way
  struct Case {
    const char* what;
    std::string keys;
    std::string after;  // what mdir shows of it afterwards, "" for nothing
  };
  const Case cases[] = {
      {"Delete", "DY", ""},
      {"ReName", "<Esc>Nnew.txt<Enter>Y", "NEW      TXT"},
      {"Wipe", "WY", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PutImageFile(image, "::Secret long name.txt", "the secret content of this file"));
    RunResult run = Run(c.keys + "<Screen>", "A:\\");
    std::string mdir = Mdir();
    EXPECT_EQ(mdir.find("Secret long name"), std::string::npos) << mdir << Pictures(run);
    if (c.after.empty()) {
      EXPECT_EQ(mdir.find("SECRET"), std::string::npos) << mdir;
    } else {
      EXPECT_NE(mdir.find(c.after), std::string::npos) << mdir;
      Mtools(image, "mdel", "::NEW.TXT");
    }
    EXPECT_EQ(ImageFile(image, "::KEEP.TXT"), Varied(3000));
    ExpectClean();
  }
  // A wipe overwrote the clusters themselves: the text is nowhere on the image.
  EXPECT_EQ(ReadFile(image).find("the secret content"), std::string::npos);
}

TEST_F(ImageScenario, MakesAndRemovesDirectoriesOnTheImage) {
  ASSERT_TRUE(PutImageFile(image, "::FILE.TXT", "a file to list"));
  RunResult made = Run("<Esc>MA:\\NEWDIR<Enter>Y<Screen> ", "A:\\");
  EXPECT_NE(Mdir().find("NEWDIR       <DIR>"), std::string::npos) << Mdir() << Pictures(made);
  EXPECT_TRUE(Mtools(image, "mdir", "::NEWDIR").ok);  // with its . and ..
  ExpectClean();
  RunResult removed = Run("<Esc>RA:\\NEWDIR<Enter>Y<Screen> ", "A:\\");
  EXPECT_EQ(Mdir().find("NEWDIR"), std::string::npos) << Mdir() << Pictures(removed);
  ExpectClean();
}

TEST_F(ImageScenario, EncryptAndDecryptOnTheImage) {
  const std::string plain = "plain words that must not stay on the disk " + Varied(5000);
  ASSERT_TRUE(PutImageFile(image, "::DATA.TXT", plain));
  Run("<Esc>Epw<Enter>pw<Enter>Y<Screen>", "A:\\");
  std::string locked = ImageFile(image, "::DATA.TXT");
  EXPECT_EQ(locked.size(), plain.size() + 10);
  EXPECT_EQ(ReadFile(image).find("plain words that must"), std::string::npos);
  ExpectClean();
  RunResult run = Run("<Esc>Dpw<Enter>Y<Screen>", "A:\\");
  EXPECT_EQ(ImageFile(image, "::DATA.TXT"), plain) << Pictures(run);
  ExpectClean();
}

TEST_F(ImageScenario, ACopyThatFitsTheFreeSpaceButNotBesideANewDirectoryClusterIsRefused) {
  // The copy is one byte smaller than the free space, but its directory is full and
  // would have to grow by a cluster first: the space check counts that cluster, so the
  // copy is refused before anything is written, not failed half-way. One cluster less
  // is copied.
  MakeSubWithFiles(30);
  if (HasFatalFailure()) return;
  const long long free = MdirFreeBytes(image);
  const long long cluster = 1024;  // -s 2
  for (long long size : {free - 1, free - cluster - 1}) {
    SCOPED_TRACE(size);
    const std::string big = Varied(static_cast<std::size_t>(size));
    WriteFile(tree.File("big.bin"), big);
    SetStamp(tree.File("big.bin"), 2001, 2, 3, 14, 5, 6);
    const std::string before = ReadFile(image);
    RunResult run = Run("CA\\SUB\\<Enter>Y<Screen> ", "C:\\");
    if (size == free - 1) {
      EXPECT_TRUE(AnyScreenShows(run, "Insufficient disk space")) << Pictures(run);
      EXPECT_TRUE(ReadFile(image) == before) << "nothing written";
    } else {
      EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << Pictures(run);
      EXPECT_TRUE(ImageFile(image, "::SUB/BIG.BIN") == big);
    }
    EXPECT_EQ(ImageFile(image, "::SUB/F7.TXT"), "f");
    ExpectClean();
  }
}

// The space check counts only the growth the directory needs: where it has a free
// slot for the entry, a copy one byte smaller than the free space is copied; where its
// long name needs more slots than are left, the cluster the directory grows by counts.
TEST_F(ImageScenario, ACopyThatJustFitsBesideItsEntryIsCopied) {
  // With . and .., 31 of the 32 entries of SUB's one cluster.
  MakeSubWithFiles(29);
  if (HasFatalFailure()) return;
  const long long cluster = 1024;  // -s 2
  struct Case {
    const char* hostName;
    long long belowFree;  // the copy's size: the free space less this
    const char* onImage;  // where it goes, "" for refused
  };
  const Case cases[] = {
      {"big.bin", 1, "::SUB/BIG.BIN"},
      {"A long report.bin", 1, ""},
      {"A long report.bin", cluster + 1, "::SUB/A long report.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hostName) + " of the free space less " + std::to_string(c.belowFree));
    for (const std::string& name : HostNames(tree.C())) std::filesystem::remove_all(tree.File(name));
    const std::string bytes = Varied(static_cast<std::size_t>(MdirFreeBytes(image) - c.belowFree));
    WriteFile(tree.File(c.hostName), bytes);
    const std::string before = ReadFile(image);
    RunResult run = Run("CA\\SUB\\<Enter>Y<Screen> ", "C:\\");
    if (*c.onImage == 0) {
      EXPECT_TRUE(AnyScreenShows(run, "Insufficient disk space")) << Pictures(run);
      EXPECT_TRUE(ReadFile(image) == before) << "nothing written";
    } else {
      EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << Pictures(run);
      EXPECT_FALSE(AnyScreenShows(run, "Insufficient")) << Pictures(run);
      EXPECT_TRUE(ImageFile(image, c.onImage) == bytes);
      ASSERT_TRUE(Mtools(image, "mdel", ShellQuote(c.onImage)).ok);
    }
    ExpectClean();
  }
}

TEST_F(ImageScenario, AWriteProtectedImageIsLeftAsItWas) {
  ASSERT_TRUE(PutImageFile(image, "::HERE.TXT", "here"));
  WriteFile(tree.File("a.txt"), "new");
  const std::string before = ReadFile(image);
  RunResult onto = Run("CA<Enter>Y<Screen> ", "C:\\", {{"DOS_READONLY_A", "1"}});
  RunResult del = Run("DY<Screen> ", "A:\\", {{"DOS_READONLY_A", "1"}});
  EXPECT_EQ(ReadFile(image), before) << Pictures(onto) << Pictures(del);
  EXPECT_TRUE(AnyScreenShows(del, "Please check your disk")) << Pictures(del);
  // Reading is unharmed: a copy out of the write-protected image works.
  RunResult out = Run("CC<Enter>Y<Screen> ", "A:\\", {{"DOS_READONLY_A", "1"}});
  EXPECT_EQ(ReadFile(tree.File("HERE.TXT")), "here") << Pictures(out);
}

// Host names no long name can hold (a dot or blank at the end, ? * : < > | " \ or a
// control character) go onto the image under an alias of their own: two that share
// the host alias REPORT~1 are two files there, as they are on the host.
TEST_F(ImageScenario, HostNamesNoLongNameHoldsNeverReplaceEachOther) {
  MakeDirs(tree.File("ONE"));
  MakeDirs(tree.File("TWO"));
  WriteFile(tree.File("ONE/report."), "the first report");
  WriteFile(tree.File("TWO/report?"), "the second report");
  RunResult first = Run("<Down>CA<Enter>Y", "C:\\ONE\\");
  RunResult second = Run("<Down>CA<Enter>Y", "C:\\TWO\\");
  std::string listed = Mtools(image, "mdir -b", "::").out;
  EXPECT_EQ(listed, "::/REPORT~1\n::/REPORT~2\n") << listed << Pictures(first) << Pictures(second);
  EXPECT_EQ(ImageFile(image, "::REPORT~1"), "the first report");
  EXPECT_EQ(ImageFile(image, "::REPORT~2"), "the second report");
  ExpectClean();
}

// The same image as A: and B: is one disk: a copy of A:\X.BIN to B:\ is a copy onto
// itself, refused as on host drives, and X.BIN stays whole.
TEST_F(ImageScenario, ACopyOntoItselfThroughAnotherLetterOfTheImageIsRefused) {
  const std::string content = Varied(300000);
  ASSERT_TRUE(PutImageFile(image, "::X.BIN", content));
  RunResult run = Run("CB<Enter>Y<Screen> ", "A:\\", {{"DOS_DRIVE_B", image}});
  EXPECT_TRUE(AnyScreenShows(run, "Cannot copy file onto itself.")) << Pictures(run);
  EXPECT_EQ(ImageFile(image, "::X.BIN"), content);
  ExpectClean();
}

// A copy takes the image's lock once and holds it: the calls on the image to lock and
// to look at it do not grow with the file (20 blocks each way here).
TEST_F(ImageScenario, ACopyLocksTheImageOnceNotForEveryBlock) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  MakeDirs(tree.File("SRC"));
  WriteFile(tree.File("SRC/big.bin"), Varied(400 << 10));
  ASSERT_TRUE(PutImageFile(image, "::OUT.BIN", Varied(400 << 10)));
  struct Way {
    const char* what;
    std::string keys, listed;
  };
  for (const Way& way :
       {Way{"off the image", "CC<Enter>Y", "A:\\"}, Way{"onto the image", "<Down>CA<Enter>Y", "C:\\SRC\\"}}) {
    SCOPED_TRACE(way.what);
    std::string log = tree.dir / "calls.log";
    tree.RunTraced(way.keys + "QY", {"-o", log, "-P", image, "-e", "trace=flock,fstat,newfstatat,statx"},
                   {.args = {"3" + way.listed}, .env = {{"DOS_DRIVE_A", image}}});
    std::string calls = ReadFile(log);
    int flocks = 0, stats = 0;
    for (std::size_t at = calls.find("flock("); at != std::string::npos; at = calls.find("flock(", at + 1)) ++flocks;
    for (std::size_t at = calls.find("stat"); at != std::string::npos; at = calls.find("stat", at + 1)) ++stats;
    EXPECT_LE(flocks, 12) << calls;
    EXPECT_LE(stats, 12) << calls;
  }
  EXPECT_EQ(ImageFile(image, "::BIG.BIN"), Varied(400 << 10));
  EXPECT_EQ(ReadFile(tree.File("OUT.BIN")), Varied(400 << 10));
}

// Where the image cannot be locked (flock fails with ENOLCK, as on some network and
// FUSE file systems), nothing is written onto it and the copy says so; copies off it
// go on.
TEST_F(ImageScenario, AnImageThatCannotBeLockedIsReadButNeverWritten) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  ASSERT_TRUE(PutImageFile(image, "::HERE.TXT", "here"));
  WriteFile(tree.File("a.txt"), "new");
  const std::string before = ReadFile(image);
  RunResult onto = tree.RunInjected("CA<Enter>Y<Screen> QY", image, "flock:error=ENOLCK",
                                    {.args = {"3C:\\"}, .env = {{"DOS_DRIVE_A", image}}});
  EXPECT_TRUE(AnyScreenShows(onto, "ERROR: Please check your disk / drive")) << Pictures(onto);
  EXPECT_EQ(ReadFile(image), before);
  std::filesystem::remove(tree.File("a.txt"));
  RunResult out = tree.RunInjected("CC<Enter>Y<Screen> QY", image, "flock:error=ENOLCK",
                                   {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
  EXPECT_EQ(ReadFile(tree.File("HERE.TXT")), "here") << Pictures(out);
  EXPECT_FALSE(AnyScreenShows(out, "ERROR: ")) << Pictures(out);
}

// Killed at each write into the image (and at each flush), the copy leaves at most
// lost clusters, and the file that was there is whole.
TEST_F(ImageScenario, AKillDuringACopyLeavesAtMostLostClusters) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string keep = Varied(20000);
  WriteFile(tree.File("big.bin"), Varied(200 * KiB));
  for (const char* call : {"pwrite64", "fsync", "fdatasync"}) {
    bool killed = true;
    for (int n = 1; killed && n < 100; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      ASSERT_TRUE(MakeImage(image, 1440));
      ASSERT_TRUE(PutImageFile(image, "::KEEP.BIN", keep));
      RunResult run =
          tree.RunInjected("CA<Enter>YQY", image, std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n),
                           {.env = {{"DOS_DRIVE_A", image}}});
      killed = run.exitCode == -1;
      std::string report;
      FsckClean(image, &report);
      EXPECT_TRUE(OnlyLostClustersOrFatCopiesApart(report)) << report;
      EXPECT_EQ(ImageFile(image, "::KEEP.BIN"), keep);
      // Missing or complete: never an empty or short file under the name.
      std::string copied = ImageFile(image, "::BIG.BIN");
      bool listed = Mtools(image, "mdir -b", "::").out.find("big.bin") != std::string::npos;
      EXPECT_TRUE(listed ? copied == Varied(200 * KiB) : copied.empty()) << copied.size();
    }
  }
}

// The new file does not fit beside the old one, so the copy writes over the target
// itself: killed anywhere, the target is the old file whole, the new one whole, or
// missing.
TEST_F(ImageScenario, AKillDuringACopyOverAnOldFileLeavesTheOldOneTheNewOneOrNone) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string old = std::string(900 * KiB, 'o');
  const std::string fresh = Varied(800 * KiB);
  WriteFile(tree.File("big.bin"), fresh);
  int leftOld = 0, leftNew = 0, leftNone = 0;
  // A kill at every write and every flush, until the copy runs to its end.
  for (const char* call : {"pwrite64", "fdatasync", "fsync"}) {
    bool killed = true;
    for (int n = 1; killed && n < 200; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      ASSERT_TRUE(MakeImage(image, 1440));
      ASSERT_TRUE(PutImageFile(image, "::KEEP.BIN", "keep"));
      ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", old));
      RunResult run =
          tree.RunInjected("CA<Enter>YYQY", image, std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n),
                           {.env = {{"DOS_DRIVE_A", image}}});
      killed = run.exitCode == -1;
      std::string report;
      FsckClean(image, &report);
      EXPECT_TRUE(OnlyLostClustersOrFatCopiesApart(report)) << report;
      EXPECT_EQ(ImageFile(image, "::KEEP.BIN"), "keep");
      std::string target = ImageFile(image, "::BIG.BIN");
      bool listed = Mtools(image, "mdir -b", "::").out.find("BIG.BIN") != std::string::npos;
      EXPECT_TRUE(listed ? target == old || target == fresh : target.empty()) << target.size();
      (listed ? (target == old ? leftOld : leftNew) : leftNone) += 1;
    }
  }
  // The kills fell before, inside and after the replacement.
  EXPECT_GT(leftOld, 0);
  EXPECT_GT(leftNew, 0);
  EXPECT_GT(leftNone, 0);
}

}  // namespace
