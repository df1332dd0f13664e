// Two programs on one image at once, each a real process taking the image's real locks:
// a sector reader through the BIOS disk service while ZORYX copies onto the image (no
// sector seen half written, no FAT copy seen ahead of the other), and a second ZORYX
// changing the drive a first one lists (its next scan shows the names and free space),
// another program, mtools under the image's lock or a second ZORYX, waiting for the
// whole of a slowed-down Wipe, and TRACKEYE reading while ZORYX waits at a key.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "headless.h"
#include "images.h"
#include "tmux.h"
#include "zoryx.h"

extern char** environ;

namespace {

constexpr long long FloppyKilobytes = 1440;
// Two of these fit the floppy at once, so a copy that replaces one goes through {TEMP}
// and the clusters of every generation land where an older one was.
constexpr std::size_t GenerationBytes = 600 * KiB;
constexpr int Generations = 6;

// The reader, started in the background with DOS_DRIVE_A set; its report goes to a file.
struct Watcher {
  pid_t pid = -1;
  std::string report;
  bool Start(const std::string& image, const std::string& stopFile, const std::string& reportFile) {
    report = reportFile;
    std::string drive = "DOS_DRIVE_A=" + image;
    std::string tool = std::string(TEST_TOOLS_DIR) + "/sector_watch";
    const char* argv[] = {tool.c_str(), stopFile.c_str(), "1000000", nullptr};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("DOS_", 0) != 0) env.push_back(*e);
    }
    env.push_back(drive.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, const_cast<char**>(argv), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  int Wait() {
    int status = 0;
    pid_t waited = waitpid(pid, &status, 0);
    pid = -1;
    if (waited < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A test that ended early leaves no reader behind.
  ~Watcher() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST(ImageTwoPrograms, ASectorReaderNeverSeesAHalfWrittenSectorOrFat) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  Zoryx tree;
  std::string image = tree.dir / "floppy.img";
  ASSERT_TRUE(MakeImage(image, FloppyKilobytes));
  for (int g = 1; g <= Generations; ++g) {
    MakeDirs(tree.File("G" + std::to_string(g)));
    WriteFile(tree.File("G" + std::to_string(g) + "/DATA.BIN"),
              std::string(GenerationBytes, static_cast<char>('A' + g)));
  }
  Watcher watcher;
  std::string stopFile = tree.dir / "stop";
  ASSERT_TRUE(watcher.Start(image, stopFile, tree.dir / "watch.txt"));
  std::string screens;
  for (int g = 1; g <= Generations; ++g) {
    RunResult run = tree.Run("<Down>CA<Enter>Y<Screen>QY",
                             {.args = {"3C:\\G" + std::to_string(g) + "\\"}, .env = {{"DOS_DRIVE_A", image}}});
    screens += Pictures(run);
  }
  WriteFile(stopFile, "");
  int exitCode = watcher.Wait();
  std::string report = ReadFile(watcher.report);
  EXPECT_EQ(exitCode, 0) << report;
  EXPECT_NE(report.find(" torn 0 "), std::string::npos) << report;
  EXPECT_NE(report.find(" fats differ 0\n"), std::string::npos) << report;
  EXPECT_EQ(ImageFile(image, "::DATA.BIN"), std::string(GenerationBytes, static_cast<char>('A' + Generations)))
      << screens;
  std::string fsck;
  EXPECT_TRUE(FsckClean(image, &fsck)) << fsck;
  std::printf("%s", report.c_str());
}

TEST(ImageTwoPrograms, ASecondZoryxsChangesShowAtTheFirstOnesNextScan) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  Zoryx tree;
  std::string image = tree.dir / "floppy.img";
  ASSERT_TRUE(MakeImage(image, FloppyKilobytes));
  ASSERT_TRUE(PutImageFile(image, "::OLD.TXT", "old"));
  // Ten clusters: the free space the first one shows tells whether it read the new FAT.
  const std::string newContent = Varied(5000);
  WriteFile(tree.File("NEW.TXT"), newContent);

  // The first ZORYX lists A: in a terminal and stays there.
  Tmux tmux("two");
  std::string command = "cd " + ShellQuote(tree.C()) +
                        " && LANG=C.UTF-8 LC_ALL=C.UTF-8 DOS_DRIVE_C=" + ShellQuote(tree.C()) +
                        " DOS_DRIVE_A=" + ShellQuote(image) + " " + ZORYX_BIN + " 3A:\\\\; sleep 30";
  ASSERT_TRUE(tmux.Start(command));
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  std::string pane = tmux.WaitFor("OLD      TXT");

  // The second one copies NEW.TXT onto A: and deletes OLD.TXT there (the first entry:
  // a listing keeps the order of the directory).
  RunResult copy = tree.Run("CA<Enter>Y<Screen>QY", {.args = {"3C:\\"}, .env = {{"DOS_DRIVE_A", image}}});
  ASSERT_EQ(ImageFile(image, "::NEW.TXT"), newContent) << Pictures(copy);
  RunResult del = tree.Run("DY<Screen>QY", {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
  ASSERT_EQ(Mtools(image, "mdir -b", "::").out.find("OLD"), std::string::npos) << Pictures(del);
  EXPECT_NE(tmux.Pane().find("OLD      TXT"), std::string::npos) << "no scan yet, the old listing stays";

  // Path with Enter at every prompt scans A:\ again.
  tmux.Keys("Escape");
  tmux.WaitFor("<Esc> PreviousMenu");
  tmux.Keys("P");
  tmux.WaitFor("Change Drive/Path/FileSpec Service");
  tmux.Keys("a '\\' Enter Enter");
  pane = tmux.WaitFor("NEW      TXT");
  EXPECT_EQ(pane.find("OLD      TXT"), std::string::npos) << pane;
  std::string mdir = Mtools(image, "mdir", "::").out;
  std::erase(mdir, ' ');
  ASSERT_NE(mdir.find("1452544bytesfree"), std::string::npos) << mdir;
  EXPECT_NE(pane.find("Disk Free  : 1452544 bytes"), std::string::npos) << pane;
  tmux.Keys("Escape q y");
  std::string fsck;
  EXPECT_TRUE(FsckClean(image, &fsck)) << fsck;
}

// The first data cluster of a 1.44 MiB floppy made by mkfs.fat.
constexpr std::size_t FloppyDataOffset = std::size_t{33} * 512;

// True once the first cluster of the image's first file holds spaces: the Wipe began.
bool WaitForWipeToBegin(const std::string& image) {
  for (int i = 0; i < 400; ++i) {
    std::string bytes = ReadFile(image);
    if (bytes.size() > FloppyDataOffset + 512 && bytes.compare(FloppyDataOffset, 512, std::string(512, ' ')) == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// While ZORYX wipes BIG.BIN, each write slowed down, another program that honours the
// image's lock (mtools under flock, or a second ZORYX) wants to delete it and copy
// NEW.BIN there. It waits until the Wipe's whole work on the file is done (open,
// overwrite, delete): the Wipe ends without an error and the other program finds
// BIG.BIN gone already.
TEST(ImageTwoPrograms, AnotherProgramWaitsForTheWholeOfAWipe) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string fresh = Varied(200 * KiB);
  struct Other {
    const char* what;
    bool zoryx;
  };
  for (const Other& other : {Other{"mtools under the image's lock", false}, Other{"a second ZORYX", true}}) {
    SCOPED_TRACE(other.what);
    Zoryx tree;
    std::string image = tree.dir / "floppy.img";
    ASSERT_TRUE(MakeImage(image, FloppyKilobytes));
    ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", std::string(200 * KiB, 'b')));
    WriteFile(tree.File("NEW.BIN"), fresh);
    RunResult wipe;
    std::thread first([&] {
      wipe =
          tree.RunTraced("WY<Screen> QY", {"-o", "/dev/null", "-P", image, "-e", "inject=pwrite64:delay_enter=300000"},
                         {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
    });
    bool began = WaitForWipeToBegin(image);
    std::string seen;
    if (other.zoryx) {
      RunResult del = tree.Run("DY<Screen> QY", {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
      seen = AnyScreenShows(del, "BIG      BIN") ? "BIG.BIN listed" : "";
      tree.Run("<Down>CA<Enter>Y QY", {.args = {"3C:\\"}, .env = {{"DOS_DRIVE_A", image}}});
    } else {
      std::string quoted = ShellQuote(image);
      std::string script = "mdir -b -i " + quoted;
      script += " ::; mcopy -i " + quoted;
      script += " " + ShellQuote(tree.File("NEW.BIN"));
      script += " ::";
      Captured locked = Capture("flock -x " + quoted + " sh -c " + ShellQuote(script));
      seen = locked.out;
    }
    first.join();
    ASSERT_TRUE(began) << Pictures(wipe);
    EXPECT_EQ(seen.find("BIG"), std::string::npos) << seen;
    EXPECT_FALSE(AnyScreenShows(wipe, "ERROR: ")) << Pictures(wipe);
    EXPECT_EQ(Mtools(image, "mdir -b", "::").out, "::/NEW.BIN\n") << Pictures(wipe);
    EXPECT_EQ(ImageFile(image, "::NEW.BIN"), fresh);
    std::string fsck;
    EXPECT_TRUE(FsckClean(image, &fsck)) << fsck;
  }
}

// While ZORYX copies BIG.BIN off the image, each read slowed down, another program
// under the image's lock writes new bytes over the file's own clusters (the same
// size, the same entry). It waits for the copy to end: the copy is the old file whole,
// and the image holds the new bytes afterwards.
TEST(ImageTwoPrograms, AFileRewrittenInPlaceByAnotherProgramIsCopiedWholeAsItWas) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  Zoryx tree;
  std::string image = tree.dir / "floppy.img";
  ASSERT_TRUE(MakeImage(image, FloppyKilobytes));
  const std::string old = Varied(200 * KiB), fresh = std::string(200 * KiB, 'n');
  ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", old));
  ASSERT_EQ(ClustersOf(image, "::BIG.BIN").front(), 2u);  // from the first data sector on
  WriteFile(tree.dir / "fresh", fresh);
  RunResult copy;
  const std::string log = tree.dir / "reads.log";
  std::thread first([&] {
    copy = tree.RunTraced("CC<Enter>Y<Screen> QY", {"-o", log, "-P", image, "-e", "inject=pread64:delay_enter=200000"},
                          {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
  });
  // The copy has no name until it is whole: its first block read off the image tells
  // that it began.
  bool began = false;
  for (int i = 0; i < 400 && !began; ++i) {
    began = ReadFile(log).find(", 20480, ") != std::string::npos;
    if (!began) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string quoted = ShellQuote(image);
  bool rewrote = Shell("flock -x " + quoted + " dd status=none conv=notrunc bs=512 seek=33 of=" + quoted +
                       " if=" + ShellQuote(tree.dir / "fresh"));
  first.join();
  ASSERT_TRUE(began) << Pictures(copy);
  EXPECT_TRUE(rewrote);
  EXPECT_FALSE(AnyScreenShows(copy, "ERROR: ")) << Pictures(copy);
  EXPECT_TRUE(ReadFile(tree.File("BIG.BIN")) == old) << "the copy is not the old file whole";
  EXPECT_EQ(ImageFile(image, "::BIG.BIN"), fresh);
}

// ZORYX copies a file onto the image and waits at a key: the lock it took to write is
// let go, so TRACKEYE reads the sector at once and sees the copy's bytes.
TEST(ImageTwoPrograms, TrackEyeReadsTheImageWhileZoryxWaitsAtAKey) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  Zoryx tree;
  std::string image = tree.dir / "floppy.img";
  ASSERT_TRUE(MakeImage(image, 360, "-F 12 -f 2 -r 112 -s 2"));
  std::string text;
  for (int i = 0; i < 32; ++i) text += ("copied line " + std::to_string(10 + i) + "......").substr(0, 16);
  WriteFile(tree.File("LINES.TXT"), text);
  Tmux tmux("trackeye");
  std::string command = "cd " + ShellQuote(tree.C()) +
                        " && LANG=C.UTF-8 LC_ALL=C.UTF-8 DOS_DRIVE_C=" + ShellQuote(tree.C()) +
                        " DOS_DRIVE_A=" + ShellQuote(image) + " " + ZORYX_BIN + "; sleep 30";
  ASSERT_TRUE(tmux.Start(command));
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  tmux.WaitFor("LINES    TXT");
  tmux.Keys("C");
  tmux.WaitFor("Enter target drive");
  tmux.Keys("a Enter");
  tmux.WaitFor("Proceed with selection");
  tmux.Keys("Y");
  // The copy is whole on the image once ZORYX is back at its list, waiting for a key.
  for (int i = 0; i < 200 && ImageFile(image, "::LINES.TXT") != text; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(ImageFile(image, "::LINES.TXT"), text);
  tmux.WaitFor("Files Found :   1");
  RunOptions options;
  options.workingDirectory = tree.dir.Path();
  options.env["DOS_DRIVE_C"] = tree.C();
  options.env["DOS_DRIVE_A"] = image;
  options.timeoutSeconds = 10;
  // Cluster 2 of a 360 KB floppy is sector 12: side 1, track 0, sector 4.
  RunResult read = RunHeadless(TRACKEYE_BIN, "a1<Enter>0<Enter>4<Enter>1<Enter><Screen><Esc>", options);
  ASSERT_GE(read.screens.size(), 1u) << read.stderrText;
  EXPECT_EQ(read.screens.at(0).Text(56, 9, 16), text.substr(0, 16)) << read.screens.at(0).Picture();
  tmux.Keys("Escape q y");
}

}  // namespace
