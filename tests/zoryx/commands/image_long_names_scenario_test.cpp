// The real program carrying long names between host directories and an image: a round
// trip keeps names and bytes, names a long name cannot hold go 8.3 only, Encrypt and
// Decrypt keep a long name, ReName to a new name drops it and a move to another
// directory keeps it, and a copy home replaces exactly the file
// of that long name. mtools and fsck.fat are the judges.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_tree.h"
#include "images.h"
#include "zoryx.h"

namespace {

class ImageLongNames : public ImageTree {
 protected:
  // mdir in UTF-8, so that é shows as itself.
  std::string Mdir() { return Capture("LC_ALL=C.UTF-8 mdir -a " + MtoolsImage(image) + " ::").out; }
  std::string OnImage(const std::string& longName) {
    return Capture("LC_ALL=C.UTF-8 mtype " + MtoolsImage(image) + " '::" + longName + "'").out;
  }
};

TEST_F(ImageLongNames, ARoundTripKeepsNamesAndBytes) {
  const std::string document = Varied(30000), cafe = "caf\u00e9 au lait";
  // One file in each directory, after the parent entry.
  MakeDirs(tree.File("DOC"));
  MakeDirs(tree.File("CAFE"));
  MakeDirs(tree.File("BACK"));
  WriteFile(tree.File("DOC/My Document.txt"), document);
  WriteFile(tree.File("CAFE/caf\u00e9.txt"), cafe);
  RunResult first = Run("<Down>CA<Enter>Y", "C:\\DOC\\");
  ExpectClean(Pictures(first));
  RunResult second = Run("<Down>CA<Enter>Y", "C:\\CAFE\\");
  ExpectClean(Pictures(second));
  std::string mdir = Mdir();
  EXPECT_NE(mdir.find("MYDOCU~1 TXT     30000"), std::string::npos) << mdir;
  EXPECT_NE(mdir.find("My Document.txt"), std::string::npos) << mdir;
  EXPECT_NE(mdir.find("caf\u00e9.txt"), std::string::npos) << mdir;
  EXPECT_TRUE(OnImage("My Document.txt") == document);
  EXPECT_EQ(OnImage("caf\u00e9.txt"), cafe);

  // A second copy replaces the file of that long name, which keeps its long name.
  const std::string changed = "changed " + Varied(2000);
  WriteFile(tree.File("DOC/My Document.txt"), changed);
  RunResult again = Run("<Down>CA<Enter>Y", "C:\\DOC\\");
  ExpectClean(Pictures(again));
  mdir = Mdir();
  EXPECT_TRUE(OnImage("My Document.txt") == changed) << mdir << Pictures(again);
  EXPECT_EQ(Capture("LC_ALL=C.UTF-8 mdir -b " + MtoolsImage(image) + " ::").out,
            "::/My Document.txt\n::/caf\u00e9.txt\n")
      << mdir;

  RunResult home = Run("CC\\BACK\\<Enter>Y", "A:\\");
  RunResult home2 = Run("<Down>CC\\BACK\\<Enter>Y", "A:\\");
  EXPECT_EQ(HostNames(tree.File("BACK")), (std::vector<std::string>{"My Document.txt", "caf\u00e9.txt"}))
      << Pictures(home) << Pictures(home2);
  EXPECT_TRUE(ReadFile(tree.File("BACK/My Document.txt")) == changed);
  EXPECT_EQ(ReadFile(tree.File("BACK/caf\u00e9.txt")), cafe);
}

TEST_F(ImageLongNames, NamesALongNameCannotHoldGoUnderTheirShortNameOnly) {
  // A colon and a control character are no long-name characters; \xFF is no UTF-8.
  for (const std::string name : {"what:now.txt", "bell\x07.txt", "bad\xFFname.txt"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(tree.File("SRC"));
    MakeDirs(tree.File("SRC"));
    WriteFile(tree.File("SRC/" + name), "odd " + name);
    RunResult run = Run("<Down>CA<Enter>Y", "C:\\SRC\\");
    ExpectClean(Pictures(run));
    Captured listed = Mtools(image, "mdir -b", "::");
    ASSERT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1) << listed.out << Pictures(run);
    std::string shortName = listed.out.substr(3, listed.out.size() - 4);
    EXPECT_EQ(ImageFile(image, "::" + shortName), "odd " + name);
    // No long-name entry at all: the root's first entry is the short one.
    std::string mdir = Mtools(image, "mdir -a", "::").out;
    EXPECT_EQ(mdir.find(name), std::string::npos) << mdir;
    ASSERT_TRUE(Mtools(image, "mdel", "::" + shortName).ok);
  }
}

TEST_F(ImageLongNames, EncryptAndDecryptKeepTheLongNameAndReNameDropsIt) {
  const std::string plain = "words of a letter " + Varied(4000);
  ASSERT_TRUE(PutImageFile(image, "::My Letter to You.txt", plain));
  RunResult locked = Run("<Esc>Epw<Enter>pw<Enter>Y<Screen>", "A:\\");
  ExpectClean(Pictures(locked));
  EXPECT_EQ(OnImage("My Letter to You.txt").size(), plain.size() + 10) << Mdir() << Pictures(locked);
  RunResult unlocked = Run("<Esc>Dpw<Enter>Y<Screen>", "A:\\");
  ExpectClean(Pictures(unlocked));
  EXPECT_TRUE(OnImage("My Letter to You.txt") == plain) << Mdir() << Pictures(unlocked);
  EXPECT_EQ(Mtools(image, "mdir -b", "::").out, "::/My Letter to You.txt\n");

  RunResult renamed = Run("<Esc>NPLAIN.TXT<Enter>Y", "A:\\");
  ExpectClean(Pictures(renamed));
  std::string mdir = Mdir();
  EXPECT_EQ(mdir.find("My Letter"), std::string::npos) << mdir << Pictures(renamed);
  EXPECT_TRUE(ImageFile(image, "::PLAIN.TXT") == plain) << mdir;

  // A copy within the image takes the long name along.
  ASSERT_TRUE(Mtools(image, "mmd", "::DOC").ok);
  ASSERT_TRUE(PutImageFile(image, "::DOC/Notes of the Day.txt", "notes"));
  RunResult within = Run("<Down>CA\\<Enter>Y", "A:\\DOC\\");
  ExpectClean(Pictures(within));
  EXPECT_EQ(OnImage("Notes of the Day.txt"), "notes") << Mdir() << Pictures(within);
}

// As mv and Windows' move: a file moved to another directory under its own 8.3 name
// keeps every name it has; a new name is the file's only name, in the case typed.
TEST_F(ImageLongNames, AMoveKeepsTheFilesNamesAndARenameGivesItOnlyTheNewOne) {
  ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
  ASSERT_TRUE(Mtools(image, "mattrib", "+h ::SUB").ok);  // out of the listing's way
  ASSERT_TRUE(PutImageFile(image, "::My Letter to You.txt", "letter"));
  ASSERT_TRUE(PutImageFile(image, "::lower8.txt", "lower"));
  ASSERT_TRUE(PutImageFile(image, "::lower9.txt", "lower too"));
  ASSERT_TRUE(PutImageFile(image, "::Another Letter.txt", "another"));
  const std::string hostNames = "LC_ALL=C.UTF-8 mdir -b " + MtoolsImage(image);
  struct Case {
    const char* what;
    std::string keys;  // with the bar on the file
    std::string from;  // its host name before
    std::string to;    // after, as mdir -b shows it: "::/SUB/NAME"
  };
  const Case cases[] = {
      {"a move keeps the long name", "<Esc>NSUB\\MYLETT~1.TXT<Enter>Y", "My Letter to You.txt",
       "::/SUB/My Letter to You.txt"},
      {"a move keeps the letter case", "<Esc>NSUB\\LOWER8.TXT<Enter>Y", "lower8.txt", "::/SUB/lower8.txt"},
      {"a rename takes off the case flags", "<Esc>NUPPER.TXT<Enter>Y", "lower9.txt", "::/UPPER.TXT"},
      {"a move to a new name drops the long name", "<Esc>NSUB\\OTHER.TXT<Enter>Y", "Another Letter.txt",
       "::/SUB/OTHER.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the file in the listing.
    ASSERT_TRUE(Mtools(image, "mattrib", "+h '::*'").ok);
    ASSERT_TRUE(Mtools(image, "mattrib", "-h '::" + c.from + "'").ok);
    const std::string bytes = OnImage(c.from);
    RunResult run = Run(c.keys, "A:\\");
    ExpectClean(Pictures(run));
    const std::string root = Capture(hostNames + " ::").out;
    std::string listing = root;
    listing += Capture(hostNames + " ::SUB").out;
    EXPECT_NE(("\n" + listing).find("\n" + c.to + "\n"), std::string::npos) << listing << Pictures(run);
    EXPECT_EQ(("\n" + root).find("\n::/" + c.from + "\n"), std::string::npos) << listing;
    EXPECT_EQ(OnImage(c.to.substr(3)), bytes) << listing;
  }
}

TEST_F(ImageLongNames, ACopyHomeReplacesExactlyTheFileOfItsLongName) {
  ASSERT_TRUE(PutImageFile(image, "::My Document.txt", "from the floppy"));
  MakeDirs(tree.File("BACK"));
  // At home MYDOCU~1.TXT and MYDOCU~2.TXT are the aliases of two files; the one of the
  // floppy's long name is replaced, whichever alias it has.
  WriteFile(tree.File("BACK/My Documents.txt"), "the other one");
  WriteFile(tree.File("BACK/My Document.txt"), "old");
  RunResult run = Run("CC\\BACK\\<Enter>Y", "A:\\");
  EXPECT_EQ(ReadFile(tree.File("BACK/My Document.txt")), "from the floppy") << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("BACK/My Documents.txt")), "the other one");
  EXPECT_EQ(HostNames(tree.File("BACK")).size(), 2u);
}

TEST_F(ImageLongNames, ACopyOntoAnImageNeverTakesAnEntryOfAnotherLongName) {
  // The image's MYDOCU~1.TXT is "My Documents.txt": the copy gets an alias of its own.
  // Its "my letter.txt" differs from the source's name in letter case only, which one
  // directory cannot hold twice: refused, and the file is kept.
  ASSERT_TRUE(PutImageFile(image, "::My Documents.txt", "plural"));
  ASSERT_TRUE(PutImageFile(image, "::my letter.txt", "lower"));
  MakeDirs(tree.File("DOC"));
  MakeDirs(tree.File("LETTER"));
  WriteFile(tree.File("DOC/My Document.txt"), "singular");
  WriteFile(tree.File("LETTER/My Letter.txt"), "upper");
  RunResult doc = Run("<Down>CA<Enter>Y", "C:\\DOC\\");
  EXPECT_EQ(OnImage("My Document.txt"), "singular") << Mdir() << Pictures(doc);
  EXPECT_EQ(OnImage("My Documents.txt"), "plural");
  EXPECT_EQ(ImageFile(image, "::MYDOCU~2.TXT"), "singular");
  RunResult letter = Run("<Down>CA<Enter>Y<Screen> ", "C:\\LETTER\\");
  EXPECT_TRUE(AnyScreenShows(letter, "ERROR: Target name is another file's alias")) << Pictures(letter);
  EXPECT_EQ(OnImage("my letter.txt"), "lower");
  ExpectClean(Pictures(letter));
}

TEST_F(ImageLongNames, ALongNameThatIsNotItsEntrysOwnIsIgnored) {
  // The long name's checksum no longer matches its short entry (another system renamed
  // the entry): the file is QUARTE~1.TXT only, which at home is another file's alias.
  ASSERT_TRUE(PutImageFile(image, "::Quarterly Report.txt", "from the floppy"));
  std::string all = ReadFile(image);
  std::size_t at = all.find("QUARTE~1TXT");
  ASSERT_NE(at, std::string::npos);
  PatchFile(image, at - 32 + 13, std::string(1, static_cast<char>(all[at - 32 + 13] ^ 0x55)));
  WriteFile(tree.File("Quarterly Summary.txt"), "summary");
  RunResult run = Run("CC<Enter>Y<Screen> ", "A:\\");
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: Target name is another file's alias")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("Quarterly Summary.txt")), "summary");
  EXPECT_EQ(HostNames(tree.C()), std::vector<std::string>{"Quarterly Summary.txt"});
}

// Killed at each write into the image and each flush, a copy with a long name leaves
// the file missing or complete (with its long name or under its 8.3 name only), and
// the next new entry never takes a long name left behind.
TEST_F(ImageLongNames, AKillDuringACopyLeavesNoLongNameForAnotherEntry) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string big = Varied(100 * KiB);
  MakeDirs(tree.File("BIG"));
  MakeDirs(tree.File("NEXT"));
  WriteFile(tree.File("BIG/Big Long Name.bin"), big);
  WriteFile(tree.File("NEXT/next.txt"), "next");
  int missing = 0, shortOnly = 0, withLongName = 0;
  for (const char* call : {"pwrite64", "fsync", "fdatasync"}) {
    bool killed = true;
    for (int n = 1; killed && n < 100; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      ASSERT_TRUE(MakeImage(image, 1440));
      RunResult run =
          tree.RunInjected("<Down>CA<Enter>YQY", image, std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n),
                           {.args = {"3C:\\BIG\\"}, .env = {{"DOS_DRIVE_A", image}}});
      killed = run.exitCode == -1;
      std::string report;
      FsckClean(image, &report);
      EXPECT_TRUE(OnlyLostClustersOrFatCopiesApart(report)) << report;
      std::string listed = Capture("LC_ALL=C.UTF-8 mdir -b " + MtoolsImage(image) + " ::").out;
      if (listed == "::/Big Long Name.bin\n" || listed == "::/BIGLON~1.BIN\n") {
        EXPECT_TRUE(ImageFile(image, "::BIGLON~1.BIN") == big) << listed;
        (listed == "::/BIGLON~1.BIN\n" ? shortOnly : withLongName) += 1;
      } else {
        EXPECT_EQ(listed, "") << "missing or complete";
        ++missing;
      }
      if (!killed) { EXPECT_EQ(listed, "::/Big Long Name.bin\n"); }
      Run("<Down>CA<Enter>Y", "C:\\NEXT\\");
      listed = Capture("LC_ALL=C.UTF-8 mdir -b " + MtoolsImage(image) + " ::").out;
      EXPECT_NE(listed.find("::/next.txt\n"), std::string::npos) << listed;
      EXPECT_TRUE(FsckClean(image, &report) || OnlyLostClustersOrFatCopiesApart(report)) << report;
    }
  }
  // The kills fell before the entry, between the entry and its long name, and after.
  EXPECT_GT(missing, 0);
  EXPECT_GT(shortOnly, 0);
  EXPECT_GT(withLongName, 0);
}

// A copy over a file with a long name is written beside it and takes its place and long
// name when whole. Killed anywhere, the file is the old one or the new one, and no other
// entry is left.
TEST_F(ImageLongNames, AKillDuringAReplacementKeepsTheOldFileOrTheNewOne) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string old = Varied(30 * KiB), fresh = "fresh " + Varied(40 * KiB);
  MakeDirs(tree.File("BIG"));
  WriteFile(tree.File("BIG/Big Long Name.bin"), fresh);
  int leftOld = 0, leftNew = 0;
  for (const char* call : {"pwrite64", "fsync", "fdatasync"}) {
    bool killed = true;
    for (int n = 1; killed && n < 100; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      ASSERT_TRUE(MakeImage(image, 1440));
      ASSERT_TRUE(PutImageFile(image, "::Big Long Name.bin", old));
      RunResult run =
          tree.RunInjected("<Down>CA<Enter>YQY", image, std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n),
                           {.args = {"3C:\\BIG\\"}, .env = {{"DOS_DRIVE_A", image}}});
      killed = run.exitCode == -1;
      std::string target = ImageFile(image, "::BIGLON~1.BIN");
      std::string listed = Capture("LC_ALL=C.UTF-8 mdir -b " + MtoolsImage(image) + " ::").out;
      EXPECT_TRUE(target == old || target == fresh) << listed;
      EXPECT_EQ(listed, "::/Big Long Name.bin\n");
      std::string report;
      FsckClean(image, &report);
      EXPECT_TRUE(OnlyLostClustersOrFatCopiesApart(report)) << report;
      (target == old ? leftOld : leftNew) += 1;
      if (!killed) { EXPECT_TRUE(target == fresh); }
    }
  }
  // The kills fell before the new file took the old one's place, and after.
  EXPECT_GT(leftOld, 0);
  EXPECT_GT(leftNew, 0);
}

}  // namespace
