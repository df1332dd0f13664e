// LPT1 against real targets: a file, a full device, a command, one that has ended and
// one that takes no data.

#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "files.h"
#include "platform/bios/printer_internal.h"
#include "platform/dos/host/host_drive.h"

namespace {

// The printer and its settings belong to the whole process, so each test has to leave them as the
// next one expects.
class Printer : public ::testing::Test {
 protected:
  TempDir dir;
  void TearDown() override {
    // Runs while dir still exists, since TearDown comes before the fixture's members are
    // destroyed.
    printer::Close();
    unsetenv("DOS_LPT1");
    // Undoes the 300 set by the time limit test.
    printer::SetTimeout(5000);
  }
  static void Target(const std::string& value) { setenv("DOS_LPT1", value.c_str(), 1); }
};

TEST_F(Printer, AFileIsAppendedToLineByLine) {
  WriteFile(dir / "lpt1.txt", "before\r\n");
  Target(dir / "lpt1.txt");
  ASSERT_EQ(printer::Open(), dos::Success);
  EXPECT_EQ(printer::Write("one\r\n"), dos::Success);
  // Read before Close, so a line held back in a buffer would fail here.
  EXPECT_EQ(ReadFile(dir / "lpt1.txt"), "before\r\none\r\n");  // there at once
  // Control bytes must reach the file unchanged.
  EXPECT_EQ(printer::Write("\x0Ftwo\x12\r\n"), dos::Success);
  printer::Close();
  EXPECT_EQ(ReadFile(dir / "lpt1.txt"), "before\r\none\r\n\x0Ftwo\x12\r\n");
}

// HOME set for one scope.
class HomeOfTheRun {
 public:
  // A string cannot be built from a null pointer, so had_ is tested before HOME is copied.
  explicit HomeOfTheRun(const std::string& home) : had_(getenv("HOME") != nullptr), saved_(had_ ? getenv("HOME") : "") {
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeOfTheRun() {
    // Keeps an unset HOME apart from an empty one. Nested objects undo themselves in reverse
    // order, so the outermost brings back the real value.
    if (had_) {
      setenv("HOME", saved_.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  // Must stay declared before saved_, whose initializer reads it; members are initialized in the
  // order of declaration.
  bool had_;
  std::string saved_;
};

TEST_F(Printer, WithoutSettingItPrintsToAFileInTheHomeDirectoryMadeByTheFirstByte) {
  HomeOfTheRun home(dir.Path());
  const std::string file = dir / printer::DefaultFileName;
  unsetenv("DOS_LPT1");
  EXPECT_EQ(printer::Open(), dos::Success);
  EXPECT_EQ(printer::Write(""), dos::Success);
  EXPECT_FALSE(FileExists(file)) << "nothing printed, nothing made";
  EXPECT_EQ(printer::Write("x\r\n"), dos::Success);
  EXPECT_EQ(ReadFile(file), "x\r\n");  // there at once
  printer::Close();
  // One that is there is appended to from the start, as ever.
  EXPECT_EQ(printer::Open(), dos::Success);
  EXPECT_EQ(printer::Write("y\r\n"), dos::Success);
  printer::Close();
  EXPECT_EQ(ReadFile(file), "x\r\ny\r\n");
  // A home directory that cannot take the file fails the printing, not the start.
  HomeOfTheRun gone(dir / "no/such/home");
  // Opening touches no file yet, so the unusable directory shows only when a byte has to be
  // written, and again on the next try.
  EXPECT_EQ(printer::Open(), dos::Success);
  EXPECT_NE(printer::Write("z\r\n"), dos::Success);
  EXPECT_NE(printer::Write("z\r\n"), dos::Success);
}

TEST_F(Printer, TheDefaultFileNotMadeYetIsKnownByItsName) {
  HomeOfTheRun home(dir.Path());
  const std::string file = dir / printer::DefaultFileName;
  unsetenv("DOS_LPT1");
  setenv("DOS_DRIVE_C", dir.Path().c_str(), 1);
  // Follows the change of DOS_DRIVE_C, here and at the end, so that the drive setting takes
  // effect.
  dos::Restart();
  WriteFile(dir / "other.txt", "x");
  ASSERT_EQ(printer::Open(), dos::Success);
  EXPECT_FALSE(printer::IsTarget("C:\\ZORYX-~1.TXT"));
  // Another program makes it before anything is printed: the first byte goes there.
  WriteFile(file, "made by another\r\n");
  ASSERT_EQ(symlink(file.c_str(), (dir / "link.txt").c_str()), 0);
  // Nothing has been printed yet, but the short name and the link both lead to the file that the
  // first byte will go to.
  EXPECT_TRUE(printer::IsTarget("C:\\ZORYX-~1.TXT"));
  EXPECT_TRUE(printer::IsTarget("C:\\LINK.TXT"));
  EXPECT_FALSE(printer::IsTarget("C:\\OTHER.TXT"));
  EXPECT_EQ(printer::Write("x\r\n"), dos::Success);
  EXPECT_EQ(ReadFile(file), "made by another\r\nx\r\n");
  EXPECT_TRUE(printer::IsTarget("C:\\ZORYX-~1.TXT"));
  unsetenv("DOS_DRIVE_C");
  dos::Restart();
}

TEST_F(Printer, AFullDeviceIsAFaultEveryTime) {
  // On Linux this device can be opened, but every write to it fails for lack of space. Two writes
  // show that the fault is reported again, not just once.
  Target("/dev/full");
  ASSERT_EQ(printer::Open(), dos::Success);
  EXPECT_NE(printer::Write("line\r\n"), dos::Success);
  EXPECT_NE(printer::Write("line\r\n"), dos::Success);
}

TEST_F(Printer, ATargetThatCannotBeOpenedFailsEveryWrite) {
  Target(dir / "no/such/dir/lpt1");
  EXPECT_NE(printer::Open(), dos::Success);
  EXPECT_NE(printer::Write("line\r\n"), dos::Success);
}

TEST_F(Printer, ACommandGetsTheBytesOnItsStandardInput) {
  // The leading bar marks a command. The single quotes keep the path one word for the shell.
  Target("|cat > '" + (dir / "out.txt") + "'");
  ASSERT_EQ(printer::Open(), dos::Success);
  EXPECT_EQ(printer::Write("first\r\n"), dos::Success);
  EXPECT_EQ(printer::Write("second\r\n"), dos::Success);
  printer::Close();  // waits for the command to finish
  EXPECT_EQ(ReadFile(dir / "out.txt"), "first\r\nsecond\r\n");
}

TEST_F(Printer, ACommandThatHasEndedIsAFaultNotACrash) {
  Target("|exit 0");
  ASSERT_EQ(printer::Open(), dos::Success);
  // Gives the command time to end. Writing to a pipe without a reader raises SIGPIPE, which by
  // default would kill the test program; a fault code is wanted instead.
  usleep(200 * 1000);
  int code = dos::Success;
  // The first write may still succeed if the command is slow to end, so up to three are tried.
  for (int i = 0; i < 3 && code == dos::Success; ++i) code = printer::Write("line\r\n");
  EXPECT_NE(code, dos::Success);
}

TEST_F(Printer, ATargetThatTakesNoDataIsAFaultWithinTheTimeLimit) {
  // A FIFO with a reader that never reads: the pipe fills and then takes nothing.
  std::string fifo = dir / "lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // O_NONBLOCK lets this open return without a writer. It must come before printer::Open, which
  // fails on a FIFO that nobody reads.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Target(fifo);
  printer::SetTimeout(300);
  ASSERT_EQ(printer::Open(), dos::Success);
  std::string line(4096, 'x');
  auto start = std::chrono::steady_clock::now();
  int code = dos::Success;
  // A Linux pipe holds 65536 bytes by default, sixteen of these lines, so 100 lines are more than
  // enough to fill it.
  for (int i = 0; i < 100 && code == dos::Success; ++i) code = printer::Write(line);
  EXPECT_NE(code, dos::Success);
  // Leaves ample room above the 300 ms limit for a slow machine, yet still catches a write that
  // hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  close(reader);
}

TEST_F(Printer, AFifoWithoutReaderDoesNotHangTheOpen) {
  std::string fifo = dir / "lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  Target(fifo);
  // A plain open for writing would block here until a reader came.
  EXPECT_NE(printer::Open(), dos::Success);
  EXPECT_NE(printer::Write("x"), dos::Success);
}

}  // namespace
