// Why a drive refuses, told on standard error: at the end, one line for each image
// drive that refused a change for damage (with the paths in it, in UTF-8) or for a lock
// it could not take, and what mends it, a command that does; at the start, a mapping
// that names neither a directory nor an image. Headless, and in tmux, where the line
// must come after the screen is given back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "images.h"
#include "loop_devices.h"
#include "tmux.h"
#include "zoryx.h"

namespace {

constexpr long long FloppyRoot = 19LL * 512, FloppyData = 33LL * 512;

std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// The image offset of the floppy root's entry of this 11-character name.
long long FloppyRootEntry(const std::string& image, const std::string& fcb) {
  std::string root = ReadFile(image).substr(FloppyRoot, FloppyData - FloppyRoot);
  for (std::size_t at = 0; at + 32 <= root.size(); at += 32) {
    if (root.compare(at, 11, fcb) == 0) return FloppyRoot + static_cast<long long>(at);
  }
  return -1;
}

// The command between "; " and " mends it" of a line, run through sh as the user would:
// true when it ran (fsck.fat ends with 1 when it mended something).
bool RunMend(const std::string& line) {
  std::size_t from = line.rfind("; ");
  std::size_t to = line.rfind(" mends it");
  if (from == std::string::npos || to == std::string::npos || to < from) return false;
  return Shell("PATH=\"$PATH:/usr/sbin:/sbin\"; " + line.substr(from + 2, to - from - 2) +
               " >/dev/null 2>&1; test $? -le 1");
}

class ImageReasons : public ::testing::Test {
 protected:
  Zoryx tree;
  void SetUp() override {
    if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
    WriteFile(tree.File("a.txt"), "a new file");
  }
  // Copies a.txt onto drive `letter`, then quits.
  RunResult CopyOnto(char letter, std::map<std::string, std::string> env) {
    return tree.Run(std::string("C") + letter + "<Enter>Y<Screen> QY", {.args = {"3C:\\"}, .env = std::move(env)});
  }
  // A floppy whose CAFÉ.BIN (É as DOS stores it, 90h) and B.BIN share their first cluster.
  bool MakeCrossLinkedFloppy(const std::string& image, unsigned& shared) {
    if (!MakeImage(image, 1440) || !PutImageFile(image, "::CAFX.BIN", Varied(3000)) ||
        !PutImageFile(image, "::B.BIN", Varied(5000))) {
      return false;
    }
    const long long cafe = FloppyRootEntry(image, "CAFX    BIN");
    const std::vector<unsigned> clusters = ClustersOf(image, "::CAFX.BIN");
    if (cafe < 0 || clusters.empty()) return false;
    shared = clusters.front();
    PokeImage(image, cafe + 3, {0x90});
    return SetRootEntryCluster(image, "B       BIN", shared);
  }
};

// The screen says "Please check your disk / drive", as DOS did; standard error then
// says what was found, and the command it names mends it.
TEST_F(ImageReasons, ADamagedDriveSaysWhatWasFoundAndTheCommandThatMendsIt) {
  // A blank and quotes in the name: the command must still be one a shell takes.
  const std::string image = tree.dir / "my 'old' disk.img";
  unsigned shared = 0;
  ASSERT_TRUE(MakeCrossLinkedFloppy(image, shared));
  const std::string before = ReadFile(image);
  RunResult run = CopyOnto('A', {{"DOS_DRIVE_A", image}});
  EXPECT_TRUE(AnyScreenShows(run, "ERROR: Please check your disk / drive")) << Pictures(run);
  EXPECT_TRUE(ReadFile(image) == before);
  const std::string shownImage = Canonical(image);
  const std::string line = "zoryx: drive A: " + shownImage + ": cluster " + std::to_string(shared) +
                           " is in the chains of \\CAFÉ.BIN and \\B.BIN, so it is write-protected; fsck.fat -a " +
                           ShellQuote(shownImage) + " mends it\n";
  EXPECT_EQ(run.stderrText, line);
  ASSERT_TRUE(RunMend(run.stderrText.substr(0, run.stderrText.size() - 1)));
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
  RunResult again = CopyOnto('A', {{"DOS_DRIVE_A", image}});
  EXPECT_EQ(again.stderrText, "");
  EXPECT_EQ(ImageFile(image, "::A.TXT"), "a new file") << Pictures(again);
}

// In a partition fsck.fat cannot reach by itself: the line gives the loop device that
// shows it, and the command mends it (root only).
TEST_F(ImageReasons, ADamagedPartitionSaysHowToReachItForFsck) {
  const std::string disk = tree.dir / "disk.img";
  const long long offset = PartitionSector * 512;
  ASSERT_TRUE(MakePartitionedImage(disk, 16LL * 1024, 0x06, "-F 16"));
  ASSERT_TRUE(PutImageFile(disk, "::BIG.BIN", Varied(20000), offset));
  std::vector<unsigned> clusters = ClustersOf(disk, "::BIG.BIN", offset);
  ASSERT_GT(clusters.size(), 2u);
  ASSERT_TRUE(SetFatEntry(disk, clusters.front(), EndMark, offset));
  RunResult run = CopyOnto('D', {{"DOS_DRIVE_D", disk}});
  const std::string shownDisk = Canonical(disk);
  const long long partitionBytes = 16LL * 1024 * 1024 - offset;
  EXPECT_EQ(run.stderrText,
            "zoryx: drive D: " + shownDisk + ": \\BIG.BIN holds 1 clusters, its size of 20000 bytes needs " +
                std::to_string(clusters.size()) +
                ", so it is write-protected; fsck.fat -a mends it on a loop device of the partition "
                "(losetup --find --show --offset " +
                std::to_string(offset) + " --sizelimit " + std::to_string(partitionBytes) + " " + shownDisk + ")\n");
  if (!RunningAsRoot() || ToolPath("losetup").empty())
    GTEST_SKIP() << "the loop device of the mend needs root and losetup";
  const std::string line = run.stderrText;
  const std::size_t from = line.find("(losetup") + 1;
  const std::string losetup = line.substr(from, line.rfind(')') - from);
  Captured device = Capture("PATH=\"$PATH:/usr/sbin:/sbin\" " + losetup);
  ASSERT_TRUE(device.ok) << losetup;
  const std::string node = device.out.substr(0, device.out.find('\n'));
  Shell(FsckFat() + " -a " + node + " >/dev/null 2>&1");  // ends with 1: it mended something
  EXPECT_TRUE(Shell(ToolPath("losetup") + " -d " + node));
  std::string report;
  EXPECT_TRUE(FsckClean(disk, &report, offset)) << report;
}

// A lock that cannot be taken is told with what the user can do; a drive the user
// made read-only, and damage on a drive that was only read, tell nothing: nothing was
// refused that the user did not ask for.
TEST_F(ImageReasons, ALockNotTakenIsToldAndAProtectionTheUserAskedForIsNot) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  const std::string image = tree.dir / "floppy.img";
  ASSERT_TRUE(MakeImage(image, 1440));
  RunResult locked = tree.RunInjected("CA<Enter>Y<Screen>QY", image, "flock:error=ENOLCK",
                                      {.args = {"3C:\\"}, .env = {{"DOS_DRIVE_A", image}}});
  EXPECT_EQ(locked.stderrText, "zoryx: drive A: " + Canonical(image) +
                                   ": cannot be locked (No locks available), so it is write-protected; copy it to a "
                                   "file system that takes locks to change it\n");
  unsigned shared = 0;
  const std::string damaged = tree.dir / "damaged.img";
  ASSERT_TRUE(MakeCrossLinkedFloppy(damaged, shared));
  RunResult readOnly = CopyOnto('A', {{"DOS_DRIVE_A", damaged}, {"DOS_READONLY_A", "1"}});
  EXPECT_TRUE(AnyScreenShows(readOnly, "ERROR: Please check your disk / drive")) << Pictures(readOnly);
  EXPECT_EQ(readOnly.stderrText, "");
  RunResult read = tree.Run("CC<Enter>Y<Screen> QY", {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", damaged}}});
  EXPECT_EQ(read.stderrText, "");
}

// Every mapping that is no drive says so at start, whatever it names, and the program
// starts all the same; a control character of the name reaches the terminal as "?".
TEST_F(ImageReasons, AMappingThatIsNeitherADirectoryNorAnImageSaysWhyAtStart) {
  const std::string fifo = tree.dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = tree.dir / "link.img";
  ASSERT_EQ(symlink((tree.dir / "gone.img").c_str(), link.c_str()), 0);
  const std::string dir = Canonical(tree.dir.Path());
  RunResult run = tree.Run("<Screen>QY", {.args = {"3C:\\"},
                                          .env = {{"DOS_DRIVE_A", dir + "/flopy.img"},
                                                  {"DOS_DRIVE_B", fifo},
                                                  {"DOS_DRIVE_D", "/dev/null"},
                                                  {"DOS_DRIVE_E", link},
                                                  {"DOS_DRIVE_F", dir + "/esc\x1b[2Jname.img"},
                                                  {"DOS_DRIVE_G", dir}}});
  EXPECT_EQ(run.exitCode, 0) << Pictures(run);
  const std::string neither = ", neither a directory nor a disk image (a file or a block device)\n";
  EXPECT_EQ(run.stderrText, "zoryx: drive A: " + dir + "/flopy.img: does not exist\n" + "zoryx: drive B: " + dir +
                                "/fifo: a FIFO" + neither + "zoryx: drive D: /dev/null: a character device" + neither +
                                "zoryx: drive E: " + dir + "/link.img: a symbolic link to " + dir +
                                "/gone.img, which does not exist\n" + "zoryx: drive F: " + dir +
                                "/esc?[2Jname.img: does not exist\n");
  EXPECT_TRUE(AnyScreenShows(run, "A        TXT")) << Pictures(run);
}

// In a terminal the line must come after the screen is given back: written before, it
// would go to the full screen and vanish with it.
TEST_F(ImageReasons, InATerminalTheLineComesAfterTheScreenIsGivenBack) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  const std::string image = tree.dir / "floppy.img";
  unsigned shared = 0;
  ASSERT_TRUE(MakeCrossLinkedFloppy(image, shared));
  Tmux tmux("reasons");
  const std::string exitFile = tree.dir / "exit";
  std::string command = "cd " + ShellQuote(tree.C()) +
                        " && LANG=C.UTF-8 LC_ALL=C.UTF-8 DOS_DRIVE_C=" + ShellQuote(tree.C()) +
                        " DOS_DRIVE_A=" + ShellQuote(image) + " " + ZORYX_BIN + " 3C:\\\\; echo EXIT=$? > " +
                        ShellQuote(exitFile) + "; sleep 30";
  ASSERT_TRUE(tmux.Start(command, 120, 25));
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  tmux.WaitFor("A        TXT");
  tmux.Keys("C A");
  tmux.WaitFor("Enter target drive = A");
  tmux.Keys("Enter");
  tmux.WaitFor("Proceed with selection");
  tmux.Keys("Y");
  std::string pane = tmux.WaitFor("ERROR: Please check your disk / drive");
  EXPECT_EQ(pane.find("zoryx: drive A:"), std::string::npos) << "told before the end:\n" << pane;
  tmux.Keys("Space");
  tmux.WaitFor("Files Found");
  tmux.Keys("q");
  tmux.WaitFor("Do you really want to exit ZORYX ? (Y/N)");
  tmux.Keys("y");
  EXPECT_EQ(WaitForFile(exitFile), "EXIT=0\n");
  pane = tmux.WaitFor("zoryx: drive A: " + Canonical(image) + ": cluster ");
  EXPECT_NE(pane.find("in the chains of \\CAFÉ.BIN and \\B.BIN"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Copy   View"), std::string::npos) << pane;
}

}  // namespace
