// Encrypt and Decrypt in the real program, on real files, with the faults made real.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "locked_form.h"
#include "zoryx.h"

namespace {

const std::string Password = "Hunter2pw";

// Each typed password is followed by a screen dump, taken while it stands typed.
std::string LockKeys(const std::string& password) {
  return "<Esc>E" + password + "<Screen><Enter>" + password + "<Screen><Enter>Y";
}
std::string UnlockKeys(const std::string& password) { return "<Esc>D" + password + "<Screen><Enter>Y"; }

void ExpectNoPassword(const RunResult& run, const std::string& password = Password) {
  EXPECT_FALSE(AnyScreenShows(run, password)) << Pictures(run);
  EXPECT_EQ(run.stdoutText.find(password), std::string::npos);
}

// True when one screen of the run shows both texts: a two-line message that scrolled
// the file's name out of the dialog would not.
bool OneScreenShows(const RunResult& run, const std::string& first, const std::string& second) {
  for (const auto& screen : run.screens) {
    std::string picture = screen.Picture();
    if (picture.find(first) != std::string::npos && picture.find(second) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(LockingScenario, LockThenUnlockGivesBackBytesSizeStampAndLongName) {
  Zoryx tree;
  const std::string name = tree.File("long file name.txt");
  const std::string plain = Varied(50000);
  WriteFile(name, plain);
  SetStamp(name, 2019, 7, 14, 9, 26, 42);
  const std::time_t stamp = StampOf(name);

  RunResult locked = tree.Run(LockKeys(Password) + "<Screen>QY");
  ExpectNoPassword(locked);
  ASSERT_TRUE(FileExists(name)) << Pictures(locked);
  const std::string lockedBytes = ReadFile(name);
  ASSERT_EQ(lockedBytes.size(), plain.size() + 10);
  EXPECT_EQ(lockedBytes, LockedForm(plain, Password));
  // Byte 8 is the exclusive-or of the password's characters; every data byte is the
  // plain byte combined with one value.
  std::uint8_t x = 0;
  for (char c : Password) x ^= static_cast<std::uint8_t>(c);
  EXPECT_EQ(static_cast<std::uint8_t>(lockedBytes[8]), x);
  const std::uint8_t one = static_cast<std::uint8_t>(lockedBytes[10] ^ plain[0]);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(static_cast<std::uint8_t>(lockedBytes[10 + i] ^ plain[i]), one) << "data byte " << i;
  }
  EXPECT_EQ(StampOf(name), stamp);
  EXPECT_FALSE(FileExists(tree.File("{temp}")));
  EXPECT_FALSE(FileExists(tree.File("{TEMP}")));

  RunResult unlocked = tree.Run(UnlockKeys(Password) + "<Screen>QY");
  ExpectNoPassword(unlocked);
  EXPECT_EQ(ReadFile(name), plain) << Pictures(unlocked);
  EXPECT_EQ(StampOf(name), stamp);
  EXPECT_FALSE(FileExists(tree.File("{temp}")));
}

TEST(LockingScenario, AFileOfOneNameIsZeroedInPlaceBeforeTheDelete) {
  // A process that holds the file open keeps its inode alive: whatever the command left
  // in the old file's blocks can be read through that descriptor afterwards.
  Zoryx tree;
  const std::string name = tree.File("a.txt");
  const std::string plain = Varied(50000);
  WriteFile(name, plain);
  const std::string pidFile = tree.dir / "holder.pid";
  ASSERT_TRUE(Shell("sleep 120 3<'" + name + "' & echo $! > '" + pidFile + "'"));
  std::string pid = ReadFile(pidFile);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  const std::string held = "/proc/" + pid + "/fd/3";

  tree.Run(LockKeys(Password) + "QY");
  EXPECT_EQ(ReadFile(held), std::string(plain.size(), '\0'));
  EXPECT_EQ(ReadFile(name), LockedForm(plain, Password));
  Shell("kill " + pid);
}

TEST(LockingScenario, OtherHardLinksKeepTheirContentThroughEncryptAndDecrypt) {
  // A hard-linked backup (cp -al, rsnapshot) is another name of the same content, not
  // a copy that the command may zero.
  Zoryx tree;
  const std::string name = tree.File("a.txt");
  const std::string plain = Varied(50000);
  WriteFile(name, plain);
  ASSERT_TRUE(Shell("ln '" + name + "' '" + (tree.dir / "backup-a") + "'"));

  RunResult locked = tree.Run(LockKeys(Password) + "QY");
  EXPECT_EQ(ReadFile(tree.dir / "backup-a"), plain) << Pictures(locked);
  ASSERT_EQ(ReadFile(name), LockedForm(plain, Password));

  ASSERT_TRUE(Shell("ln '" + name + "' '" + (tree.dir / "backup-locked") + "'"));
  RunResult unlocked = tree.Run(UnlockKeys(Password) + "QY");
  EXPECT_EQ(ReadFile(name), plain) << Pictures(unlocked);
  EXPECT_EQ(ReadFile(tree.dir / "backup-a"), plain);
  EXPECT_EQ(ReadFile(tree.dir / "backup-locked"), LockedForm(plain, Password));
  EXPECT_FALSE(FileExists(tree.File("{temp}")));
}

TEST(LockingScenario, RefusalsLeaveTheFileUntouched) {
  const std::string plain = "plain text of a file\r\n";
  struct Case {
    const char* what;
    std::string content;
    std::string keys;  // after the start; each ends at the message
    std::string shown;
  };
  const Case cases[] = {
      {"0 bytes", "", LockKeys("pw"), "ERROR: Disk read error"},
      {"7 bytes", "1234567", LockKeys("pw"), "ERROR: Disk read error"},
      {"9 locked bytes", "Zoryx1.2X", UnlockKeys("pw"), "ERROR: Disk read error"},
      {"already locked", LockedForm(plain, "pw"), LockKeys("pw"), "ERROR: File already locked"},
      {"not locked", plain, UnlockKeys("pw"), "ERROR: File not locked"},
      {"wrong password", LockedForm(plain, "right"), UnlockKeys("wrong"), "ERROR: Incorrect password"},
      {"wrong letter case", LockedForm(plain, "right"), UnlockKeys("Right"), "ERROR: Incorrect password"},
      {"empty password, lock", plain, "<Esc>E<Enter>", "Password not specified"},
      {"empty password, unlock", LockedForm(plain, "pw"), "<Esc>D<Enter>", "Password not specified"},
      {"Esc clears the typed password", plain, "<Esc>Eabc<Esc><Enter>", "Password not specified"},
      {"passwords differ", plain, "<Esc>Eabc<Enter>abd<Enter>", "Password not identical"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), c.content);
    RunResult run = tree.Run(c.keys + "<Screen> QY");
    EXPECT_TRUE(AnyScreenShows(run, c.shown)) << c.what << "\n" << Pictures(run);
    EXPECT_EQ(ReadFile(tree.File("a.txt")), c.content) << c.what;
    EXPECT_FALSE(FileExists(tree.File("{temp}"))) << c.what;
  }
}

TEST(LockingScenario, EightByteFileLocksToEighteen) {
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "12345678");
  tree.Run(LockKeys("pw") + "QY");
  EXPECT_EQ(ReadFile(tree.File("a.txt")), LockedForm("12345678", "pw"));
}

TEST(LockingScenario, AnswerNOrEscLeavesEveryMarkedFileAlone) {
  // Two marked files; the first one's dialog ends in each way. After N the second
  // file is offered; after Esc nothing more happens.
  struct Case {
    const char* what;
    std::string firstFile;  // keys for the first file, after <Esc>E
    bool secondOffered;
  };
  const Case cases[] = {
      {"N at the question", "pw<Enter>pw<Enter>N", true},
      {"Esc at the question", "pw<Enter>pw<Enter><Esc>", false},
      {"Esc after an empty password", "<Enter><Esc>", false},
      {"Esc after differing passwords", "pw<Enter>px<Enter><Esc>", false},
      {"other key after differing passwords", "pw<Enter>px<Enter> ", true},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), "first file content");
    WriteFile(tree.File("b.txt"), "second file content");
    RunResult run = tree.Run("<Enter><Down><Enter><Esc>E" + c.firstFile + "<Screen><Esc>QY");
    EXPECT_EQ(AnyScreenShows(run, "File to encrypt = C:\\B.TXT"), c.secondOffered) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.File("a.txt")), "first file content") << c.what;
    EXPECT_EQ(ReadFile(tree.File("b.txt")), "second file content") << c.what;
  }
}

TEST(LockingScenario, EachMarkedFileTakesItsOwnPassword) {
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "first file content");
  WriteFile(tree.File("b.txt"), "second file content");
  RunResult run = tree.Run("<Enter><Down><Enter><Esc>Eone<Enter>one<Enter>Ytwo<Enter>two<Enter>YQY");
  ExpectNoPassword(run, "one");
  ExpectNoPassword(run, "two");
  EXPECT_EQ(ReadFile(tree.File("a.txt")), LockedForm("first file content", "one"));
  EXPECT_EQ(ReadFile(tree.File("b.txt")), LockedForm("second file content", "two"));

  // Each unlocks with its own password only.
  run = tree.Run("<Enter><Down><Enter><Esc>Dtwo<Enter>Y<Screen> two<Enter>YQY");
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: Incorrect password")) << Pictures(run);
  EXPECT_EQ(ReadFile(tree.File("a.txt")), LockedForm("first file content", "one"));
  EXPECT_EQ(ReadFile(tree.File("b.txt")), "second file content");
}

TEST(LockingScenario, PasswordIsNeverTheLineThatCtrlFBringsBack) {
  // After a lock, the copy's path prompt is the next line read: Ctrl-F there must not
  // bring the password back.
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "some content");
  RunResult run = tree.Run(LockKeys(Password) + "CC<Ctrl-F><Screen><Esc><Enter><Esc>QY");
  ExpectNoPassword(run);
  std::string upper = Password;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(AnyScreenShows(run, upper)) << Pictures(run);
}

TEST(LockingScenario, ExistingTempFileIsNeverTruncated) {
  // {TEMP} may hold the only copy of a file from an earlier failed run; as a link it
  // must not lead the command to write somewhere else.
  struct Case {
    const char* what;
    bool symbolicLink;
  };
  for (const Case& c : {Case{"plain file", false}, Case{"link to another file", true}}) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), "content to lock");
    if (c.symbolicLink) {
      WriteFile(tree.dir / "victim", "victim content");
      ASSERT_TRUE(Shell("ln -s '" + (tree.dir / "victim") + "' '" + tree.File("{temp}") + "'"));
    } else {
      WriteFile(tree.File("{temp}"), "only copy of another file");
    }
    RunResult run = tree.Run(LockKeys("pw") + "<Screen> QY");
    EXPECT_TRUE(OneScreenShows(run, "already exists", "File to encrypt = C:\\A.TXT")) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.File("a.txt")), "content to lock") << c.what;
    if (c.symbolicLink) {
      EXPECT_EQ(ReadFile(tree.dir / "victim"), "victim content");
    } else {
      EXPECT_EQ(ReadFile(tree.File("{temp}")), "only copy of another file");
    }
  }

  // A dangling link is not followed either: nothing appears at its target.
  Zoryx tree;
  WriteFile(tree.File("a.txt"), "content to lock");
  ASSERT_TRUE(Shell("ln -s '" + (tree.dir / "made-through-link") + "' '" + tree.File("{temp}") + "'"));
  tree.Run(LockKeys("pw") + " QY");
  EXPECT_FALSE(FileExists(tree.dir / "made-through-link"));
  EXPECT_EQ(ReadFile(tree.File("a.txt")), "content to lock");
}

TEST(LockingScenario, AFullDiskIsReportedBeforeTheFileIsOpened) {
  // Nothing can open a named pipe as a file; the space check comes first all the same.
  SmallDisk disk(64);
  if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
  ASSERT_TRUE(Shell("mkfifo '" + disk.Path() + "/a.txt'"));
  Shell("cat /dev/zero > '" + disk.Path() + "/filler' 2>/dev/null");
  RunOptions options;
  options.args = {"3C:\\"};
  options.env["DOS_DRIVE_C"] = disk.Path();
  RunResult run = RunHeadless(ZORYX_BIN, " " + LockKeys("pw") + "<Screen> QY", options);
  EXPECT_TRUE(AnyScreenShows(run, "Insufficient disk space")) << Pictures(run);
  EXPECT_FALSE(AnyScreenShows(run, "File access denied")) << Pictures(run);
}

TEST(LockingScenario, FreeSpaceExactlySizePlusTwelveIsRefused) {
  // Drive C is a small tmpfs: a file of size s takes whole 4 KiB pages, so with 64 KiB a
  // file of 32756 bytes leaves exactly 32756 + 12 bytes free.
  for (int size : {32756, 32755}) {
    SmallDisk disk(64);
    if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
    Zoryx tree;
    const std::string name = disk.Path() + "/a.txt";
    const std::string plain = Varied(static_cast<std::size_t>(size));
    WriteFile(name, plain);
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(disk.Path().c_str(), &vfs), 0);
    ASSERT_EQ(static_cast<long long>(vfs.f_bavail) * vfs.f_frsize, 32768) << "tmpfs accounting";

    RunOptions options;
    options.args = {"3C:\\"};
    options.env["DOS_DRIVE_C"] = disk.Path();
    RunResult run = RunHeadless(ZORYX_BIN, " " + LockKeys("pw") + "<Screen> QY", options);
    if (size == 32756) {
      EXPECT_TRUE(AnyScreenShows(run, "Insufficient disk space")) << Pictures(run);
      EXPECT_EQ(ReadFile(name), plain);
    } else {
      EXPECT_FALSE(AnyScreenShows(run, "Insufficient disk space")) << Pictures(run);
      EXPECT_EQ(ReadFile(name), LockedForm(plain, "pw")) << Pictures(run);
    }
  }
}

TEST(LockingScenario, ContentSurvivesEveryInjectedFault) {
  // Each fault stops a lock or an unlock somewhere; afterwards the content must be
  // whole either in the file or in {TEMP}.
  const std::string plain = Varied(40000);
  struct Case {
    const char* what;
    bool unlock;
    std::string shown;
  };
  const Case cases[] = {
      {"disk fills while {TEMP} is written (lock)", false, "ERROR: Disk write error"},
      {"disk fills while {TEMP} is written (unlock)", true, "ERROR: Disk write error"},
      {"immutable file (lock)", false, "ERROR: File access denied"},
      {"read-only mount (lock)", false, "ERROR: "},
      {"read-only mount (unlock)", true, "ERROR: "},
      {"read-only attribute (lock)", false, "ERROR: File access denied"},
      {"read-only attribute (unlock)", true, "ERROR: File access denied"},
  };
  std::string needRoot;  // the cases left out when not run as root
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string what = c.what;
    if (!RunningAsRoot() &&
        (what.find("disk fills") != std::string::npos || what.find("immutable") != std::string::npos)) {
      needRoot += std::string(" \"") + c.what + "\"";
      continue;
    }
    Zoryx tree;
    const std::string content = c.unlock ? LockedForm(plain, "pw") : plain;
    std::string dir = tree.C() + "/sub";
    SmallDisk disk(48);
    bool mounted = false;
    if (what.find("disk fills") != std::string::npos) {
      // The drive's free space is that of drive C's own directory; the listed
      // directory is a link to a small tmpfs, which fills while {TEMP} is written.
      if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
      ASSERT_TRUE(Shell("ln -s '" + disk.Path() + "' '" + dir + "'"));
    } else {
      MakeDirs(dir);
    }
    const std::string name = dir + "/a.txt";
    WriteFile(name, content);
    if (what.find("immutable") != std::string::npos) { ASSERT_TRUE(Shell("chattr +i '" + name + "'")); }
    if (what.find("read-only attribute") != std::string::npos) { ASSERT_TRUE(Shell("chmod a-w '" + name + "'")); }
    if (what.find("read-only mount") != std::string::npos && !RunningAsRoot()) {
      // Without root, a directory without write permission stands in for the mount.
      ASSERT_TRUE(Shell("chmod a-w '" + dir + "'"));
    } else if (what.find("read-only mount") != std::string::npos) {
      ASSERT_EQ(mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0);
      mounted = true;
      ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }

    // The bar starts on <PARENT>: Down takes it to A.TXT.
    RunResult run =
        tree.Run("<Down>" + (c.unlock ? UnlockKeys("pw") : LockKeys("pw")) + "<Screen> QY", {.args = {"3C:\\SUB\\"}});
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
    Shell("chattr -i '" + name + "' 2>/dev/null");

    EXPECT_TRUE(AnyScreenShows(run, c.shown)) << Pictures(run);
    const std::string now = ReadFile(name);
    const std::string temp = ReadFile(dir + "/{temp}");
    const std::string whole = c.unlock ? plain : LockedForm(plain, "pw");
    EXPECT_TRUE(now == content || temp == whole) << "content lost";
    // These faults all come before the original is touched: it is whole, and no
    // partial {TEMP} is left behind.
    EXPECT_EQ(now, content);
    EXPECT_FALSE(FileExists(dir + "/{temp}"));
  }
  if (!needRoot.empty()) GTEST_SKIP() << "the other cases passed; these need root:" << needRoot;
}

TEST(LockingScenario, ContentSurvivesFailedSystemCallsAfterTheCopy) {
  // strace makes one system call fail for real, at the steps no disk state can reach:
  // the flushes, the zeroing, taking the original's name away, the closes and the
  // rename of {TEMP}. Every failure is told; the content is whole in one place.
  const std::string plain = Varied(30000);
  enum class After { OriginalWhole, ResultUnderTheName, ResultInTemp };
  struct Case {
    const char* what;
    bool unlock;
    bool onOriginal;     // the fault only on the original's calls, else on {TEMP}'s or any
    std::string inject;  // strace -e inject=...
    After after;
  };
  const Case cases[] = {
      {"flush of {TEMP} fails", false, false, "fsync:error=EIO:when=1", After::OriginalWhole},
      {"the original's name cannot be taken away", false, false, "unlink,unlinkat:error=EPERM:when=1",
       After::OriginalWhole},
      {"zeroing the original fails", false, true, "write:error=EIO:when=1", After::ResultUnderTheName},
      {"zeroing the original meets a full disk", true, true, "write:error=ENOSPC:when=1", After::ResultUnderTheName},
      {"flush of the zeroed original fails", false, false, "fsync:error=EIO:when=2", After::ResultUnderTheName},
      {"close of {TEMP} fails after its flush", false, false, "", After::ResultUnderTheName},
      {"rename of {TEMP} fails", false, false, "rename,renameat,renameat2:error=EIO:when=1", After::ResultInTemp},
      {"rename of {TEMP} fails (unlock)", true, false, "rename,renameat,renameat2:error=EIO:when=1",
       After::ResultInTemp},
  };
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Zoryx tree;
    const std::string content = c.unlock ? LockedForm(plain, "pw") : plain;
    const std::string result = c.unlock ? plain : LockedForm(plain, "pw");
    WriteFile(tree.File("a.txt"), content);
    const std::string keys = (c.unlock ? UnlockKeys("pw") : LockKeys("pw")) + "<Screen> QY";
    RunResult run = c.inject.empty() ? tree.RunInjected(keys, tree.File("{temp}"), "close:error=EIO")
                                     : tree.RunInjected(keys, c.onOriginal ? tree.File("a.txt") : "", c.inject);
    EXPECT_TRUE(AnyScreenShows(run, "ERROR: ")) << Pictures(run);
    switch (c.after) {
      case After::OriginalWhole:
        EXPECT_EQ(ReadFile(tree.File("a.txt")), content) << "the original stays whole";
        EXPECT_FALSE(FileExists(tree.File("{temp}")));
        break;
      case After::ResultUnderTheName:
        EXPECT_TRUE(ReadFile(tree.File("a.txt")) == result) << "the result takes the name";
        EXPECT_FALSE(FileExists(tree.File("{temp}")));
        EXPECT_FALSE(AnyScreenShows(run, "kept in")) << Pictures(run);
        break;
      case After::ResultInTemp:
        EXPECT_TRUE(ReadFile(tree.File("{temp}")) == result) << "the whole result stays in {TEMP}";
        EXPECT_TRUE(OneScreenShows(run, "The file's content is kept in C:\\{TEMP}", "File to ")) << Pictures(run);
        break;
    }
  }
}

TEST(LockingScenario, LockAndUnlockKeepTheFilesModeAndOwner) {
  // With umask 022 a new file would be 0644: the rewritten file keeps its own bits, and
  // the owner it had when root rewrites another user's file.
  const bool root = geteuid() == 0;
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0700}}) {
    for (bool asOrdinaryUser : {false, true}) {
      Zoryx tree;
      const std::string name = tree.File("private.txt");
      const std::string plain = "private content\n";
      WriteFile(name, plain);
      chmod(name.c_str(), mode);
      const OrdinaryUser user = FindOrdinaryUser();
      if ((root || asOrdinaryUser) && !user.found) GTEST_SKIP() << user.missing;
      if (root) { ASSERT_EQ(chown(name.c_str(), user.uid, user.gid), 0); }
      struct stat before {};
      ASSERT_EQ(stat(name.c_str(), &before), 0);
      const std::string what = std::to_string(mode) + (asOrdinaryUser ? " as an ordinary user" : " as the tests' user");
      for (const std::string& keys : {LockKeys(Password), UnlockKeys(Password)}) {
        RunResult run = tree.Run(keys + "<Screen>QY", {.umask = 022, .user = asOrdinaryUser ? &user : nullptr});
        EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << what << Pictures(run);
        struct stat after {};
        ASSERT_EQ(stat(name.c_str(), &after), 0) << what;
        EXPECT_EQ(after.st_mode & 07777, mode) << what << " after " << keys;
        EXPECT_EQ(after.st_uid, before.st_uid) << what;
        EXPECT_EQ(after.st_gid, before.st_gid) << what;
      }
      EXPECT_EQ(ReadFile(name), plain) << what;
    }
  }
}

TEST(LockingScenario, TemporaryFilesArePrivateUntilTheyTakeTheirPlace) {
  // The new content (a plaintext after Decrypt) is never readable by others on its way:
  // {TEMP} of Encrypt, and the file a Copy over a target writes first, are made 0600,
  // whatever the umask.
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  struct Case {
    const char* what;
    std::string keys;
    const char* opened;  // what the open of the new content's file shows in the trace
  };
  const Case cases[] = {
      {"Encrypt", LockKeys(Password), "{temp}\", O_RDWR|O_CREAT"},
      {"Copy over an existing target", "CD<Enter>Y", "O_TMPFILE"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.dir / "d");
    WriteFile(tree.File("a.txt"), "secret content");
    WriteFile(tree.dir / "d/a.txt", "old content");
    chmod(tree.File("a.txt").c_str(), 0644);
    const std::string trace = tree.dir / "trace";
    RunResult run = tree.RunTraced(c.keys + "<Screen>QY", {"-e", "trace=open,openat", "-o", trace},
                                   {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}, .umask = 0});
    EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << c.what << Pictures(run);
    std::string log = ReadFile(trace);
    std::size_t at = log.find(c.opened);
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << log.substr(0, 6000);
    std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find(", 0600)"), std::string::npos) << c.what << ": " << line;
  }
}
