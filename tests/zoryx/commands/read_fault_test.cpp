// Reads that fail in the middle of a command, made real by strace on the file's own
// system calls: the source or the original is never harmed, and what the command made
// is not passed off as whole.

#include <gtest/gtest.h>

#include <string>

#include "zoryx.h"
#include "zoryx/commands/locking_cipher.h"

TEST(ReadFault, CopyStopsAndTheTargetIsNotStamped) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  Zoryx tree;
  MakeDirs(tree.dir / "d");
  const std::string plain = Varied(45000);
  WriteFile(tree.File("a.txt"), plain);
  SetStamp(tree.File("a.txt"), 2010, 10, 10, 10, 10, 10);
  // The second block's read fails.
  RunResult run = tree.RunInjected("CD<Enter>Y<Screen> QY", tree.File("a.txt"), "read:error=EIO:when=2",
                                   {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: ")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("a.txt")), plain);
  EXPECT_LT(ReadFile(tree.dir / "d/a.txt").size(), plain.size());
  EXPECT_NE(StampOf(tree.dir / "d/a.txt"), StampOf(tree.File("a.txt")));
}

TEST(ReadFault, LockAndUnlockLeaveTheOriginalWholeAndNoTempFile) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  const std::string plain = Varied(45000);
  struct Case {
    const char* what;
    std::string content;
    std::string keys;
    const char* inject;  // reads on the file: the signature (and key bytes), then blocks
  };
  KeyBytes keys = DeriveKeyBytes("pw");
  std::string locked(LockSignature);
  locked += static_cast<char>(keys.KeyByte1);
  locked += static_cast<char>(keys.KeyByte2);
  for (char c : plain) locked += static_cast<char>(c ^ keys.KeyByte1 ^ keys.KeyByte2);
  const Case cases[] = {
      {"lock, signature read", plain, "<Esc>Epw<Enter>pw<Enter>Y<Screen> ", "read:error=EIO:when=1"},
      {"lock, second block", plain, "<Esc>Epw<Enter>pw<Enter>Y<Screen> ", "read:error=EIO:when=3"},
      {"unlock, key bytes", locked, "<Esc>Dpw<Enter>Y<Screen> ", "read:error=EIO:when=2"},
      {"unlock, second block", locked, "<Esc>Dpw<Enter>Y<Screen> ", "read:error=EIO:when=4"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), c.content);
    RunResult run = tree.RunInjected(c.keys + "QY", tree.File("a.txt"), c.inject);
    EXPECT_TRUE(AnyScreenShows(run, "ERROR: ")) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.File("a.txt")), c.content) << c.what;
    EXPECT_FALSE(FileExists(tree.File("{temp}"))) << c.what;
  }
}

TEST(ReadFault, ViewerReportsFailedReadsOnTheQuestionAndOnTheMessageBar) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  // The first block fills 11 pages of 23 x 80 cells and a bit: after 11 PgDn the viewer
  // reads the second block.
  std::string pages;
  for (int i = 0; i < 11; ++i) pages += "<PgDn>";
  struct Case {
    const char* what;
    const char* inject;
    std::string keys;
    int row;
    std::string shown;
  };
  const Case cases[] = {
      {"first block", "read:error=EIO:when=1", "VY<Screen> ", 15, "ERROR: Please check your disk / drive"},
      {"second block", "read:error=EIO:when=2", "VY" + pages + "<Screen> ", 25, "ERROR: Press any key to continue..."},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), std::string(30000, 'v'));
    RunResult run = tree.RunInjected(c.keys + "QY", tree.File("a.txt"), c.inject);
    ASSERT_GE(run.screens.size(), 2u) << c.what;
    const ScreenDump& screen = run.screens[run.screens.size() - 2];
    EXPECT_NE(screen.Row(c.row).find(c.shown), std::string::npos) << c.what << "\n" << screen.Picture();
    EXPECT_EQ(ReadFile(tree.File("a.txt")), std::string(30000, 'v')) << c.what;
  }
}
