// Delete, ReName and Wipe in the real program, on real files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "zoryx.h"

TEST(DeleteScenario, DeletesOnlyTheConfirmedFiles) {
  Zoryx tree;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteFile(tree.File(n), n);
  // Mark a, b and c; confirm a, decline b, confirm c.
  RunResult run = tree.Run("<Enter><Down><Enter><Down><Enter>DYNYQY");
  EXPECT_FALSE(FileExists(tree.File("a.txt"))) << Pictures(run);
  EXPECT_TRUE(FileExists(tree.File("b.txt")));
  EXPECT_FALSE(FileExists(tree.File("c.txt")));
}

TEST(DeleteScenario, RefusedDeleteLeavesTheFile) {
  struct Case {
    const char* what;
    std::string fault;  // shell command run on the tree's drive directory
    std::string shown;
  };
  const Case cases[] = {
      {"read-only attribute", "chmod a-w c/a.txt", "ERROR: File access denied"},
      // Root passes permission checks, so it needs the immutable flag to be refused.
      RunningAsRoot() ? Case{"immutable directory", "chattr +i c", "ERROR: File access denied"}
                      : Case{"directory without write permission", "chmod a-w c", "ERROR: File access denied"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), "keep me");
    ASSERT_TRUE(Shell("cd '" + tree.dir.Path() + "' && " + c.fault));
    RunResult run = tree.Run("DY<Screen> QY");
    Shell("chattr -i '" + tree.C() + "' 2>/dev/null; chmod u+w '" + tree.C() + "'");
    EXPECT_TRUE(AnyScreenShows(run, c.shown)) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.File("a.txt")), "keep me") << c.what;
  }
}

TEST(RenameScenario, NewNamesAreUpperCasedDOSNamesRelativeToTheListedDirectory) {
  struct Case {
    const char* what;
    std::string typed;
    std::string hostAfter;  // where the file is afterwards
    std::string shown;      // a message, or empty
  };
  const Case cases[] = {
      {"lower-case name", "new.txt", "c/new.txt", ""},
      {"subdirectory part moves the file", "sub\\moved.txt", "c/sub/moved.txt", ""},
      {"existing name is refused", "b.txt", "c/a.txt", "ERROR: File access denied"},
      {"missing directory", "nodir\\x.txt", "c/a.txt", "ERROR: Path not found"},
      {"empty name is refused", "", "c/a.txt", "ERROR: File access denied"},
      {"a directory's name is refused", "sub", "c/a.txt", "ERROR: File access denied"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.C() + "/sub");
    WriteFile(tree.File("a.txt"), "content of a");
    WriteFile(tree.File("b.txt"), "content of b");
    RunResult run = tree.Run("<Esc>N" + c.typed + "<Enter>Y<Screen> QY");
    EXPECT_EQ(ReadFile(tree.dir / c.hostAfter), "content of a") << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.File("b.txt")), "content of b") << c.what;
    if (!c.shown.empty()) { EXPECT_TRUE(AnyScreenShows(run, c.shown)) << c.what << Pictures(run); }
    if (c.hostAfter != "c/a.txt") { EXPECT_FALSE(FileExists(tree.File("a.txt"))) << c.what; }
  }
  // The rescanned list shows the DOS name upper-cased.
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "x");
  RunResult run = tree.Run("<Esc>Nnew.txt<Enter>Y<Screen>QY");
  EXPECT_TRUE(AnyScreenShows(run, "NEW")) << Pictures(run);
}

TEST(RenameScenario, AnsweringNDiscardsTheNewName) {
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "content of a");
  tree.Run("<Esc>Nnew.txt<Enter>NQY");
  EXPECT_EQ(ReadFile(tree.File("a.txt")), "content of a");
  EXPECT_FALSE(FileExists(tree.File("new.txt")));
}

TEST(WipeScenario, OverwritesTheWholeFileInPlaceInBlocksThenDeletes) {
  // strace shows the blocks written; a hard link outside the drive shows what the
  // file's own blocks hold after the delete.
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  for (std::size_t size : {std::size_t{50000}, std::size_t{0}}) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), std::string(size, 'S'));
    ASSERT_TRUE(Shell("ln '" + tree.File("a.txt") + "' '" + (tree.dir / "old-a") + "'"));
    const std::string trace = tree.dir / "trace";
    RunResult run = tree.RunTraced("WY<Screen>QY", {"-e", "trace=open,openat,write,pwrite64,fsync,close", "-o", trace});
    EXPECT_FALSE(FileExists(tree.File("a.txt"))) << Pictures(run);
    EXPECT_EQ(ReadFile(tree.dir / "old-a"), std::string(size, ' '));

    // The writes to the file's own descriptor, in order.
    std::string log = ReadFile(trace);
    std::string sizes;
    std::string fd;
    bool opened = false;
    bool flushed = false;
    std::size_t at = 0;
    while (at < log.size()) {
      std::size_t eol = log.find('\n', at);
      if (eol == std::string::npos) eol = log.size();
      std::string line = log.substr(at, eol - at);
      at = eol + 1;
      if (!opened) {
        if (line.find("open") != std::string::npos && line.find("/a.txt\", O_RDWR") != std::string::npos) {
          EXPECT_EQ(line.find("O_TRUNC"), std::string::npos) << "truncated, not overwritten: " << line;
          fd = line.substr(line.rfind("= ") + 2);
          opened = true;
        }
        continue;
      }
      if (line.find("close(" + fd + ")") != std::string::npos) break;
      if (line.find("fsync(" + fd + ")") != std::string::npos) flushed = true;
      std::size_t call = line.find("write(" + fd + ", \"");
      if (call == std::string::npos) call = line.find("write64(" + fd + ", \"");
      if (call == std::string::npos) continue;
      std::size_t quote = line.find('"', call);
      std::size_t close = line.find('"', quote + 1);
      EXPECT_EQ(line.substr(quote + 1, close - quote - 1).find_first_not_of(' '), std::string::npos) << line;
      std::size_t count = line.find(", ", close) + 2;
      sizes += line.substr(count, line.find_first_of(",)", count) - count) + " ";
    }
    ASSERT_TRUE(opened) << log.substr(0, 4000);
    EXPECT_EQ(sizes, size == 0 ? "" : "20480 20480 9040 ") << log.substr(0, 4000);
    EXPECT_TRUE(flushed) << "the spaces reach the disk before the delete\n" << log.substr(0, 4000);
  }
}

TEST(WipeScenario, ReadOnlyFileIsRefusedAndUnchanged) {
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "keep me");
  ASSERT_TRUE(Shell("chmod a-w '" + tree.File("a.txt") + "'"));
  RunResult run = tree.Run("WY<Screen> QY");
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: File access denied")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("a.txt")), "keep me");
}

TEST(WipeScenario, AFileThatCannotBeDeletedIsNotReportedAsWiped) {
  // An immutable directory (for root) or one without write permission lets the file be
  // overwritten but not removed.
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "secret content");
  ASSERT_TRUE(Shell((RunningAsRoot() ? "chattr +i '" : "chmod a-w '") + tree.C() + "'"));
  RunResult run = tree.Run("WY<Screen> QY");
  Shell("chattr -i '" + tree.C() + "' 2>/dev/null; chmod u+w '" + tree.C() + "'");
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: File access denied")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("a.txt")), std::string(14, ' '));
}

TEST(WipeScenario, AFailedCloseIsAFailedWipeAndTheFileStays) {
  // The last spaces may be written at Close (an image writes then): a wipe whose close
  // failed is not reported as done, and the file is not deleted as if it were.
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "secret content");
  RunResult run = tree.RunInjected("WY<Screen> QY", tree.File("a.txt"), "close:error=EIO");
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: ")) << Pictures(run);
  EXPECT_TRUE(FileExists(tree.File("a.txt")));
}

TEST(LinkScenario, CommandsThatChangeAFileInPlaceRefuseALinkAndTheOthersActOnTheLinkItself) {
  // The link points out of every drive: a change in place would land there while only
  // the link was replaced or deleted.
  struct Case {
    const char* command;
    std::string keys;
    bool refused;
    const char* linkAfter;  // the link's name afterwards, or empty when it is gone
  };
  const Case cases[] = {
      {"Wipe", "WY<Screen> ", true, "link.txt"},
      {"Encrypt", "<Esc>Epw<Enter>pw<Enter>Y<Screen> ", true, "link.txt"},
      {"Decrypt", "<Esc>Dpw<Enter>Y<Screen> ", true, "link.txt"},
      {"Delete", "DY<Screen> ", false, ""},
      {"ReName", "<Esc>Nnew.txt<Enter>Y<Screen> ", false, "new.txt"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    const std::string outside = tree.dir / "outside.txt";
    const std::string content = "content that lives outside the drive";
    WriteFile(outside, content);
    ASSERT_TRUE(Shell("ln -s '" + outside + "' '" + tree.File("link.txt") + "'"));
    RunResult run = tree.Run(c.keys + "QY");
    EXPECT_EQ(AnyScreenShows(run, "ERROR: File access denied"), c.refused) << c.command << Pictures(run);
    EXPECT_EQ(ReadFile(outside), content) << c.command;
    struct stat st {};
    for (const char* name : {"link.txt", "new.txt"}) {
      bool there = lstat(tree.File(name).c_str(), &st) == 0;
      EXPECT_EQ(there, std::string(name) == c.linkAfter) << c.command << ": " << name;
      if (there) { EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.command << ": " << name << " is no longer a link"; }
    }
    EXPECT_FALSE(FileExists(tree.File("{temp}"))) << c.command;
  }
}
