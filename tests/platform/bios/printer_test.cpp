// LPT1 against real targets: a file, a full device, a command, one that has ended and
// one that takes no data.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "platform/bios/printer_internal.h"
#include "platform/printer.h"

namespace {

class Printer : public ::testing::Test {
 protected:
  TempDir dir;
  void TearDown() override {
    printer::Close();
    unsetenv("DOS_LPT1");
    printer::SetTimeout(5000);
  }
  static void Target(const std::string& value) { setenv("DOS_LPT1", value.c_str(), 1); }
};

TEST_F(Printer, AFileIsAppendedToLineByLine) {
  WriteFile(dir / "lpt1.txt", "before\r\n");
  Target(dir / "lpt1.txt");
  ASSERT_EQ(printer::Open(), 0);
  EXPECT_EQ(printer::Write("one\r\n"), 0);
  EXPECT_EQ(ReadFile(dir / "lpt1.txt"), "before\r\none\r\n");  // there at once
  EXPECT_EQ(printer::Write("\x0Ftwo\x12\r\n"), 0);
  printer::Close();
  EXPECT_EQ(ReadFile(dir / "lpt1.txt"), "before\r\none\r\n\x0Ftwo\x12\r\n");
}

TEST_F(Printer, WithoutSettingItPrintsToAFileInTheHomeDirectory) {
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", dir.Path().c_str(), 1);
  unsetenv("DOS_LPT1");
  EXPECT_EQ(printer::Open(), 0);
  EXPECT_EQ(printer::Write("x\r\n"), 0);
  printer::Close();
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(ReadFile(dir / printer::DefaultFileName), "x\r\n");
}

TEST_F(Printer, AFullDeviceIsAFaultEveryTime) {
  Target("/dev/full");
  ASSERT_EQ(printer::Open(), 0);
  EXPECT_NE(printer::Write("line\r\n"), 0);
  EXPECT_NE(printer::Write("line\r\n"), 0);
}

TEST_F(Printer, ATargetThatCannotBeOpenedFailsEveryWrite) {
  Target(dir / "no/such/dir/lpt1");
  EXPECT_NE(printer::Open(), 0);
  EXPECT_NE(printer::Write("line\r\n"), 0);
}

TEST_F(Printer, ACommandGetsTheBytesOnItsStandardInput) {
  Target("|cat > '" + (dir / "out.txt") + "'");
  ASSERT_EQ(printer::Open(), 0);
  EXPECT_EQ(printer::Write("first\r\n"), 0);
  EXPECT_EQ(printer::Write("second\r\n"), 0);
  printer::Close();  // waits for the command to finish
  EXPECT_EQ(ReadFile(dir / "out.txt"), "first\r\nsecond\r\n");
}

TEST_F(Printer, ACommandThatHasEndedIsAFaultNotACrash) {
  Target("|exit 0");
  ASSERT_EQ(printer::Open(), 0);
  usleep(200 * 1000);
  int code = 0;
  for (int i = 0; i < 3 && code == 0; ++i) code = printer::Write("line\r\n");
  EXPECT_NE(code, 0);
}

TEST_F(Printer, ATargetThatTakesNoDataIsAFaultWithinTheTimeLimit) {
  // A FIFO with a reader that never reads: the pipe fills and then takes nothing.
  std::string fifo = dir / "lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Target(fifo);
  printer::SetTimeout(300);
  ASSERT_EQ(printer::Open(), 0);
  std::string line(4096, 'x');
  auto start = std::chrono::steady_clock::now();
  int code = 0;
  for (int i = 0; i < 100 && code == 0; ++i) code = printer::Write(line);
  EXPECT_NE(code, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  close(reader);
}

TEST_F(Printer, AFifoWithoutReaderDoesNotHangTheOpen) {
  std::string fifo = dir / "lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  Target(fifo);
  EXPECT_NE(printer::Open(), 0);
  EXPECT_NE(printer::Write("x"), 0);
}

}  // namespace
