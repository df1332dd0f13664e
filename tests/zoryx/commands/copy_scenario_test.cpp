// Copy in the real program, on real files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "zoryx.h"

namespace {

long long FreeBytes(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0) return -1;
  return static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
}

// The host names in a directory, sorted: shows a leftover temporary file whatever its case.
std::vector<std::string> EntriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

struct HostFile {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  timespec mtime{};
};
HostFile HostFileOf(const std::string& path) {
  struct stat st {};
  HostFile f;
  if (lstat(path.c_str(), &st) != 0) return f;
  f.mode = st.st_mode & 07777;
  f.uid = st.st_uid;
  f.gid = st.st_gid;
  f.mtime = st.st_mtim;
  return f;
}

}  // namespace

TEST(CopyScenario, CopiesToAnotherDirectoryAndDriveWithTheStamp) {
  struct Case {
    const char* what;
    std::string keys;    // after C
    std::string target;  // host path below the tree
    std::string shownPath;
  };
  const Case cases[] = {
      {"subdirectory, typed without backslashes", "Csub<Enter><Screen>Y", "c/sub/a.txt",
       "Enter target path  = \\SUB\\"},
      {"other drive, empty path", "d<Enter><Screen>Y", "d/a.txt", "Enter target path  = \\"},
      {"other drive, typed path", "D\\deep\\<Enter><Screen>Y", "d/deep/a.txt", "Enter target path  = \\DEEP\\"},
      // F9's scan code is the letter C: an extended key never picks a drive.
      {"other keys at the drive prompt are ignored", "1<F9>!<Down>d<Enter><Screen>Y", "d/a.txt",
       "Enter target drive = D"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.C() + "/sub");
    MakeDirs(tree.dir / "d/deep");
    const std::string plain = Varied(45000);
    WriteFile(tree.File("a.txt"), plain);
    SetStamp(tree.File("a.txt"), 2001, 2, 3, 4, 5, 6);
    RunResult run = tree.Run("C" + c.keys + "QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
    EXPECT_TRUE(AnyScreenShows(run, c.shownPath)) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.dir / c.target), plain) << c.what << Pictures(run);
    EXPECT_EQ(StampOf(tree.dir / c.target), StampOf(tree.File("a.txt"))) << c.what;
    EXPECT_EQ(ReadFile(tree.File("a.txt")), plain) << c.what;
  }
}

TEST(CopyScenario, SameDirectoryCopyTakesANewName) {
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "source content");
  RunResult run = tree.Run("CC<Enter>Yb.txt<Screen><Enter>QY");
  EXPECT_TRUE(AnyScreenShows(run, "Enter target filename = ")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("b.txt")), "source content") << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("a.txt")), "source content");
}

TEST(CopyScenario, NeverCopiesAFileOntoItself) {
  // Every way of naming the source as the target is refused before anything is
  // created, so the source is never truncated.
  struct Case {
    const char* what;
    std::string listed;
    std::string keys;  // after C, up to the refusal
  };
  const Case cases[] = {
      {"same name", "C:\\SUB\\", "C\\sub<Enter>Ya.txt<Enter>"},
      {"same name in another case", "C:\\SUB\\", "C\\SUB\\<Enter>YA.TXT<Enter>"},
      {"empty name", "C:\\SUB\\", "Csub<Enter>Y<Enter>"},
      {"dot-dot in the path", "C:\\SUB\\", "Csub\\..\\sub<Enter>Y"},
      {"dot in the path", "C:\\SUB\\", "Csub\\.<Enter>Y"},
      {"directory reached through a link", "C:\\SUB\\", "Clink<Enter>Y"},
      {"another letter for the same directory", "C:\\SUB\\", "D\\sub\\<Enter>Y"},
      {"a hard link of the source as new name", "C:\\SUB\\", "Csub<Enter>Yhard.txt<Enter>"},
      {"alias of a linked directory", "C:\\SUB\\", "Clongli~1<Enter>Y"},
      {"new name with a trailing blank", "C:\\SUB\\", "C\\SUB<Enter>Ya.txt <Enter>"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    const std::string plain = Varied(30000);
    MakeDirs(tree.C() + "/sub");
    WriteFile(tree.File("sub/a.txt"), plain);
    ASSERT_TRUE(Shell("ln '" + tree.File("sub/a.txt") + "' '" + tree.File("sub/hard.txt") + "'"));
    ASSERT_TRUE(Shell("ln -s sub '" + tree.File("link") + "'"));
    ASSERT_TRUE(Shell("ln -s sub '" + tree.File("long link name") + "'"));
    // The bar starts on <PARENT>: Down takes it to A.TXT.
    RunResult run =
        tree.Run("<Down>C" + c.keys + "<Screen> QY", {.args = {"3" + c.listed}, .env = {{"DOS_DRIVE_D", tree.C()}}});
    EXPECT_TRUE(AnyScreenShows(run, "Cannot copy file onto itself.")) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.File("sub/a.txt")), plain) << c.what;
  }
}

TEST(CopyScenario, SpaceCheckCountsAReplacedTargetAsFree) {
  SmallDisk disk(64);
  if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
  Zoryx tree;
  // The old target takes 40000 of 64 KiB; the source does not fit beside it, but does
  // in its place.
  WriteFile(disk.Path() + "/a.txt", std::string(40000, 'o'));
  const std::string plain = Varied(50000);
  WriteFile(tree.File("a.txt"), plain);
  ASSERT_LT(FreeBytes(disk.Path()), 50000);
  RunResult run = tree.Run("CD<Enter>Y<Screen>QY", {.env = {{"DOS_DRIVE_D", disk.Path()}}});
  EXPECT_FALSE(AnyScreenShows(run, "Insufficient disk space")) << Pictures(run);
  EXPECT_EQ(ReadFile(disk.Path() + "/a.txt"), plain) << Pictures(run);
}

TEST(CopyScenario, SourceAsLargeAsTheFreeSpaceIsRefused) {
  for (int less : {0, 1}) {
    SmallDisk disk(64);
    if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
    Zoryx tree;
    const long long free = FreeBytes(disk.Path());
    const std::string plain = Varied(static_cast<std::size_t>(free - less));
    WriteFile(tree.File("a.txt"), plain);
    RunResult run = tree.Run("CD<Enter>Y<Screen> QY", {.env = {{"DOS_DRIVE_D", disk.Path()}}});
    if (less == 0) {
      EXPECT_TRUE(AnyScreenShows(run, "Insufficient disk space")) << Pictures(run);
      EXPECT_FALSE(FileExists(disk.Path() + "/a.txt"));
    } else {
      EXPECT_EQ(ReadFile(disk.Path() + "/a.txt"), plain) << Pictures(run);
    }
  }
}

TEST(CopyScenario, ZeroLengthSourceGivesZeroLengthTargetWithItsStamp) {
  Zoryx tree;
  WriteFile(tree.File("empty.txt"), "");
  SetStamp(tree.File("empty.txt"), 1995, 12, 24, 18, 0, 0);
  MakeDirs(tree.dir / "d");
  tree.Run("CD<Enter>YQY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
  ASSERT_TRUE(FileExists(tree.dir / "d/empty.txt"));
  EXPECT_EQ(ReadFile(tree.dir / "d/empty.txt"), "");
  EXPECT_EQ(StampOf(tree.dir / "d/empty.txt"), StampOf(tree.File("empty.txt")));
}

TEST(CopyScenario, DiskFullMidCopyIsReportedAndTheTargetNotStamped) {
  // Drive D's free space is that of its own directory; the target directory is a
  // link to a small tmpfs that fills during the copy.
  SmallDisk disk(32);
  if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
  Zoryx tree;
  MakeDirs(tree.dir / "d");
  ASSERT_TRUE(Shell("ln -s '" + disk.Path() + "' '" + (tree.dir / "d/small") + "'"));
  const std::string plain = Varied(60000);
  WriteFile(tree.File("a.txt"), plain);
  SetStamp(tree.File("a.txt"), 2003, 3, 3, 3, 3, 4);
  RunResult run = tree.Run("CDsmall<Enter>Y<Screen> QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: Disk write error")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("a.txt")), plain);
  EXPECT_LT(ReadFile(disk.Path() + "/a.txt").size(), plain.size());
  EXPECT_NE(StampOf(disk.Path() + "/a.txt"), StampOf(tree.File("a.txt")));
}

TEST(CopyScenario, AFileTheUserMayReadButNotWriteIsViewedAndCopied) {
  // One's own 0444 file, and root's 0644 file read by an ordinary user (as /etc/hosts):
  // both are read only, and stay exactly as they were.
  struct Case {
    const char* what;
    mode_t mode;
    bool ordinaryUser;  // the run as him; the source stays root's when root runs the tests
  };
  const Case cases[] = {
      {"own 0444 file", 0444, false},
      {"own 0444 file, ordinary user", 0444, true},
      {"another user's 0644 file", 0644, true},
  };
  const OrdinaryUser user = FindOrdinaryUser();
  for (const auto& c : cases) {
    if (c.ordinaryUser && !user.found) GTEST_SKIP() << user.missing;
    const bool othersFile = c.mode == 0644;
    if (othersFile && !user.switches) GTEST_SKIP() << "needs root to own the file";
    Zoryx tree;
    // Another user's file lies outside the tree that is handed to the ordinary user.
    TempDir others;
    ASSERT_EQ(chmod(others.Path().c_str(), 0755), 0);
    const std::string sourceDir = othersFile ? others.Path() : tree.dir / "e";
    MakeDirs(sourceDir);
    const std::string source = sourceDir + "/hosts";
    WriteFile(source, "127.0.0.1 localhost\r\n");
    ASSERT_EQ(chmod(source.c_str(), c.mode), 0);
    MakeDirs(tree.dir / "d");
    const ZoryxStart start{.args = {"3E:\\"},
                           .env = {{"DOS_DRIVE_D", tree.dir / "d"}, {"DOS_DRIVE_E", sourceDir}},
                           .user = c.ordinaryUser ? &user : nullptr};
    const HostFile before = HostFileOf(source);
    RunResult view = tree.Run("VY<Screen><Esc>QY", start);
    EXPECT_TRUE(AnyScreenShows(view, "127.0.0.1 localhost")) << c.what << Pictures(view);
    RunResult copy = tree.Run("CD<Enter>Y<Screen>QY", start);
    EXPECT_FALSE(AnyScreenShows(copy, "ERROR")) << c.what << Pictures(copy);
    EXPECT_EQ(ReadFile(tree.dir / "d/hosts"), "127.0.0.1 localhost\r\n") << c.what;
    const HostFile after = HostFileOf(source);
    EXPECT_EQ(after.mode, before.mode) << c.what;
    if (othersFile) { EXPECT_EQ(after.uid, before.uid) << c.what; }
    char stored[16];
    EXPECT_LT(getxattr(source.c_str(), "user.DOSATTRIB", stored, sizeof stored), 0) << c.what;
  }
}

TEST(CopyScenario, AFileThatOnlySharesAnAliasIsNeverReplaced) {
  // Both long names are QUARTE~1.TXT in their own directories; the copy is made under
  // the source's host name, and replaces only the file of exactly that name.
  struct Case {
    const char* what;
    std::vector<std::string> targetFiles;  // host names already in the target directory
  };
  const Case cases[] = {
      {"only the other file is there", {"Quarterly Summary.txt"}},
      {"the report is there too, under another alias",
       {"Quarterly Aaa.txt", "Quarterly Report 2026.txt", "Quarterly Summary.txt"}},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.dir / "d");
    const std::string report = Varied(30000);
    WriteFile(tree.File("Quarterly Report 2026.txt"), report);
    for (const std::string& name : c.targetFiles) WriteFile(tree.dir / ("d/" + name), "old " + name);
    RunResult run = tree.Run("CD<Enter>Y<Screen>QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
    EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.dir / "d/Quarterly Report 2026.txt"), report) << c.what;
    Names expected = {"Quarterly Report 2026.txt"};
    for (const std::string& name : c.targetFiles) {
      if (name != "Quarterly Report 2026.txt") {
        EXPECT_EQ(ReadFile(tree.dir / ("d/" + name)), "old " + name) << c.what;
        expected.push_back(name);
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntriesOf(tree.dir / "d"), expected) << c.what;
  }
}

TEST(CopyScenario, ATypedNameThatIsAnotherFilesAliasIsRefusedAndTheNextFileCopied) {
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "first");
  WriteFile(tree.File("b.txt"), "second");
  // Listed after a.txt and b.txt, whose marks the script sets.
  WriteFile(tree.File("quarterly summary.txt"), "summary");
  RunResult run = tree.Run("<Enter><Down><Enter>CC<Enter>Yquarte~1.txt<Enter><Screen> Yc.txt<Enter>QY");
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: Target name is another file's alias")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("quarterly summary.txt")), "summary");
  EXPECT_EQ(ReadFile(tree.File("c.txt")), "second");
}

TEST(CopyScenario, AMissingTargetDriveHasNoFreeSpaceWhateverTheSource) {
  // The space check comes first: the source's state does not matter.
  for (bool readable : {true, false}) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), "content");
    if (!readable) { ASSERT_EQ(chmod(tree.File("a.txt").c_str(), 0), 0); }
    RunResult run = tree.Run("CQ<Enter>Y<Screen> QY");
    EXPECT_TRUE(AnyScreenShows(run, "Insufficient disk space")) << readable << Pictures(run);
  }
}

TEST(CopyScenario, AFailedCloseOfTheTargetIsAFailedCopy) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  Zoryx tree;
  MakeDirs(tree.dir / "d");
  WriteFile(tree.File("a.txt"), "content");
  // The copy takes its name at Close: that step fails.
  RunResult run = tree.RunInjected("CD<Enter>Y<Screen> QY", tree.dir / "d/a.txt", "linkat:error=EIO",
                                   {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: ")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("a.txt")), "content");
  EXPECT_EQ(EntriesOf(tree.dir / "d"), Names{});
}

TEST(CopyScenario, ReplacedTargetTakesTheWholeCopyUnderItsOwnHostName) {
  Zoryx tree;
  MakeDirs(tree.dir / "d");
  const std::string plain = Varied(45000);
  WriteFile(tree.File("a.txt"), plain);
  SetStamp(tree.File("a.txt"), 2001, 2, 3, 4, 5, 6);
  WriteFile(tree.dir / "d/A.txt", "old target");
  RunResult run = tree.Run("CD<Enter>Y<Screen>QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
  EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << Pictures(run);
  EXPECT_TRUE(ReadFile(tree.dir / "d/A.txt") == plain);
  EXPECT_EQ(StampOf(tree.dir / "d/A.txt"), StampOf(tree.File("a.txt")));
  EXPECT_EQ(EntriesOf(tree.dir / "d"), Names{"A.txt"});
}

TEST(CopyScenario, ExistingTargetStaysWholeWhenItsReplacementFails) {
  const std::string plain = Varied(60000);
  const std::string old = "old target content\r\n";
  {
    // The target directory is a link to a small tmpfs, so the space check (made on
    // drive D's own directory) passes and the disk fills during the copy.
    SmallDisk disk(32);
    if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
    Zoryx tree;
    MakeDirs(tree.dir / "d");
    ASSERT_TRUE(Shell("ln -s '" + disk.Path() + "' '" + (tree.dir / "d/small") + "'"));
    WriteFile(tree.File("a.txt"), plain);
    WriteFile(disk.Path() + "/a.txt", old);
    RunResult run = tree.Run("CDsmall<Enter>Y<Screen> QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
    EXPECT_TRUE(AnyScreenShows(run, "ERROR: Disk write error")) << Pictures(run);
    EXPECT_TRUE(ReadFile(tree.File("a.txt")) == plain);
    EXPECT_EQ(ReadFile(disk.Path() + "/a.txt"), old);
    EXPECT_EQ(EntriesOf(disk.Path()), Names{"a.txt"});
  }
  if (HaveStrace()) {
    // A read of the source fails in the middle; then the old target cannot be deleted.
    struct Case {
      const char* what;
      std::string hostPath;
      std::string inject;
    };
    Zoryx probe;
    const Case cases[] = {
        {"failed read", probe.File("a.txt"), "read:error=EIO:when=2"},
        {"failed rename over the old target", "", "rename,renameat,renameat2:error=EIO:when=1"},
        {"failed flush of the copy", "", "fsync:error=EIO"},
    };
    for (const auto& c : cases) {
      Zoryx tree;
      MakeDirs(tree.dir / "d");
      WriteFile(tree.File("a.txt"), plain);
      WriteFile(tree.dir / "d/a.txt", old);
      std::string hostPath = c.hostPath.empty() ? "" : tree.File("a.txt");
      RunResult run =
          tree.RunInjected("CD<Enter>Y<Screen> QY", hostPath, c.inject, {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
      EXPECT_TRUE(AnyScreenShows(run, "ERROR: ")) << c.what << Pictures(run);
      EXPECT_TRUE(ReadFile(tree.File("a.txt")) == plain) << c.what;
      EXPECT_TRUE(ReadFile(tree.dir / "d/a.txt") == old) << c.what;
      EXPECT_EQ(EntriesOf(tree.dir / "d"), Names{"a.txt"}) << c.what;
    }
  }
}

TEST(CopyScenario, WithoutANewTempFileTheTargetIsWrittenOverInPlace) {
  // A {TEMP} already in the target directory may be a locked file's only copy and is
  // never touched; a directory that takes no new entry still lets the target be replaced.
  struct Case {
    const char* what;
    bool tempThere;
    bool immutableDirectory;
  };
  const Case cases[] = {
      {"a {TEMP} already there", true, false},
      {RunningAsRoot() ? "immutable target directory" : "target directory without write permission", false, true},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.dir / "d");
    WriteFile(tree.File("a.txt"), "new content");
    WriteFile(tree.dir / "d/a.txt", "old target");
    if (c.tempThere) WriteFile(tree.dir / "d/{TEMP}", "only copy of a locked file");
    if (c.immutableDirectory) {
      // Root passes permission checks, so it needs the immutable flag.
      ASSERT_TRUE(Shell((RunningAsRoot() ? "chattr +i '" : "chmod a-w '") + (tree.dir / "d") + "'"));
    }
    RunResult run = tree.Run("CD<Enter>Y<Screen>QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
    Shell("chattr -i '" + (tree.dir / "d") + "' 2>/dev/null; chmod u+w '" + (tree.dir / "d") + "'");
    EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.dir / "d/a.txt"), "new content") << c.what;
    if (c.tempThere) {
      EXPECT_EQ(ReadFile(tree.dir / "d/{TEMP}"), "only copy of a locked file");
      EXPECT_EQ(EntriesOf(tree.dir / "d"), (Names{"a.txt", "{TEMP}"}));
    } else {
      EXPECT_EQ(EntriesOf(tree.dir / "d"), Names{"a.txt"}) << c.what;
    }
  }
}

namespace {

void SetExactStamp(const std::string& path, time_t seconds, long nanoseconds) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

TEST(CopyScenario, ACopyUnderItsOwnDosNameKeepsHostNameModeAndExactTime) {
  // As an ordinary user with umask 022, as cp gives them; a copy under another DOS
  // name is named and stamped as DOS makes a new file.
  struct Case {
    const char* source;
    mode_t mode;
    std::string keys;    // after C
    const char* target;  // host name below the target directory
    mode_t expectedMode;
    bool exactTime;
  };
  const Case cases[] = {
      {"My Document.txt", 0644, "D<Enter>Y", "My Document.txt", 0644, true},
      {"caf\xc3\xa9.txt", 0600, "D<Enter>Y", "caf\xc3\xa9.txt", 0600, true},
      {"Makefile", 0664, "D<Enter>Y", "Makefile", 0644, true},
      {"X.COM", 0750, "D<Enter>Y", "X.COM", 0750, true},
      {"X.COM", 0750, "C<Enter>Yy.com<Enter>", "../c/y.com", 0644, false},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.dir / "d");
    const std::string source = tree.File(c.source);
    const std::string plain = Varied(30000);
    WriteFile(source, plain);
    chmod(source.c_str(), c.mode);
    SetExactStamp(source, 1234567891, 987654321);
    const OrdinaryUser user = FindOrdinaryUser();
    if (!user.found) GTEST_SKIP() << user.missing;
    RunResult run =
        tree.Run("C" + c.keys + "<Screen>QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}, .umask = 022, .user = &user});
    const std::string target = tree.dir / ("d/" + std::string(c.target));
    EXPECT_EQ(ReadFile(target), plain) << c.source << Pictures(run);
    HostFile copy = HostFileOf(target);
    EXPECT_EQ(copy.mode, c.expectedMode) << c.source << " -> " << c.target;
    if (c.exactTime) {
      EXPECT_EQ(copy.mtime.tv_sec, 1234567891) << c.source;
      EXPECT_EQ(copy.mtime.tv_nsec, 987654321) << c.source;
    } else {
      EXPECT_EQ(copy.mtime.tv_nsec, 0) << c.source;
      EXPECT_EQ(copy.mtime.tv_sec % 2, 0) << c.source;
    }
    EXPECT_EQ(HostFileOf(source).mode, c.mode) << c.source;
  }
}

TEST(CopyScenario, AReplacedTargetKeepsItsModeAndOwner) {
  // umask 022 would make a new file 0644: the replacement takes the old target's bits,
  // and, when root copies, the owner it had.
  const bool root = geteuid() == 0;
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0700}}) {
    for (bool asOrdinaryUser : {false, true}) {
      Zoryx tree;
      MakeDirs(tree.dir / "d");
      WriteFile(tree.File("a.txt"), "new content");
      const std::string target = tree.dir / "d/a.txt";
      WriteFile(target, "old target");
      chmod(target.c_str(), mode);
      const OrdinaryUser user = FindOrdinaryUser();
      if ((root || asOrdinaryUser) && !user.found) GTEST_SKIP() << user.missing;
      if (root) { ASSERT_EQ(chown(target.c_str(), user.uid, user.gid), 0); }
      const HostFile before = HostFileOf(target);
      RunResult run =
          tree.Run("CD<Enter>Y<Screen>QY",
                   {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}, .umask = 022, .user = asOrdinaryUser ? &user : nullptr});
      const std::string what = std::to_string(mode) + (asOrdinaryUser ? " as an ordinary user" : " as the tests' user");
      EXPECT_EQ(ReadFile(target), "new content") << what << Pictures(run);
      const HostFile after = HostFileOf(target);
      EXPECT_EQ(after.mode, mode) << what;
      EXPECT_EQ(after.uid, before.uid) << what;
      EXPECT_EQ(after.gid, before.gid) << what;
      EXPECT_EQ(EntriesOf(tree.dir / "d"), Names{"a.txt"}) << what;
    }
  }
}

TEST(CopyScenario, HolesOfASparseSourceStayHolesOnAHostTarget) {
  // Data at the start, in the middle (not on a block boundary) and at the very end, or a
  // hole up to the end: the bytes read back are the source's, and the holes take no room.
  struct Case {
    const char* what;
    std::vector<std::pair<off_t, std::string>> pieces;
    off_t size;
  };
  constexpr off_t MiB = 1048576;
  const Case cases[] = {
      {"data at both ends and inside",
       {{0, Varied(5000)}, {10 * MiB + 123, Varied(30000)}, {64 * MiB - 5, "tail!"}},
       64 * MiB},
      {"a hole up to the end", {{MiB, Varied(20480)}}, 32 * MiB},
      {"no data at all", {}, 8 * MiB},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.dir / "d");
    const std::string source = tree.File("sparse.img");
    int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, c.size), 0);
    for (const auto& [at, bytes] : c.pieces)
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    close(fd);
    RunResult run = tree.Run("CD<Enter>Y<Screen>QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
    const std::string target = tree.dir / "d/sparse.img";
    EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << c.what << Pictures(run);
    EXPECT_TRUE(ReadFile(target) == ReadFile(source)) << c.what;
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.size) << c.what;
    EXPECT_LT(static_cast<long long>(st.st_blocks) * 512, MiB) << c.what;
  }
}
