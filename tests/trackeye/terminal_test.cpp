// TRACKEYE in a real terminal (tmux, 80x25): the dump of a sector holding control bytes
// keeps its layout, Down scrolls, Esc leaves with code 0.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "files.h"
#include "images.h"
#include "tmux.h"

namespace {

TEST(TrackEyeTerminal, ControlBytesKeepTheLayoutAndEscEndsWithZero) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir dir;
  std::string image = dir / "disk.img";
  ASSERT_TRUE(MakeImage(image, 360));
  // Sector 2 of track 0, side 0: a line of control bytes between two plain ones.
  std::string lines = "FIRST LINE......" +
                      std::string(
                          "A\x07"
                          "B\x0A"
                          "C\x0D"
                          "D\x1B"
                          "E\x08"
                          "F\x00"
                          "G\x09"
                          "H\x0C",
                          16) +
                      "THIRD LINE......";
  PatchFile(image, 512, lines);

  Tmux tmux("trackeye");
  std::string exitFile = dir / "exit";
  std::string command = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color DOS_DRIVE_C='" + dir.Path() +
                        "' DOS_DISK_A='" + image + "' " + TRACKEYE_BIN + "; echo $? >'" + exitFile + "'; sleep 60";
  ASSERT_EQ(tmux.Run("new-session -d -s t -x 80 -y 25 \"" + command + "\""), 0);
  tmux.WaitFor("Enter Drive =");
  tmux.Keys("a");
  for (const char* answer : {"0", "0", "2", "1"}) { tmux.Keys(std::string(answer) + " Enter"); }
  std::string pane = tmux.WaitFor("No. Sectors =  1");
  EXPECT_EQ(PaneLine(pane, 9).find("║  46 49 52 53 54 20 4C 49 4E 45 2E 2E 2E 2E 2E 2E  ║"), 0u) << pane;
  EXPECT_NE(PaneLine(pane, 9).find("║  FIRST LINE......  ║"), std::string::npos) << pane;
  EXPECT_NE(PaneLine(pane, 10).find("║  A•B◙C♪D←E◘F G○H♀  ║"), std::string::npos) << pane;
  EXPECT_NE(PaneLine(pane, 11).find("║  THIRD LINE......  ║"), std::string::npos) << pane;
  EXPECT_EQ(PaneLine(pane, 23).find("╙──"), 0u) << pane;

  tmux.Keys("Down");
  pane = tmux.WaitFor("║  A•B◙C♪D←E◘F G○H♀  ║", 9);
  EXPECT_NE(PaneLine(pane, 10).find("║  THIRD LINE......  ║"), std::string::npos) << pane;

  tmux.Keys("Escape");
  WaitForFile(exitFile);
  EXPECT_EQ(ReadFile(exitFile), "0\n");
}

}  // namespace

namespace {

// A program's last screen stays in the terminal after it ends: the error line of a
// failed read, and the prompts of a refused answer, with the shell's output below.
TEST(TrackEyeTerminal, TheLastScreenStaysAfterTheProgramEnds) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  struct Case {
    const char* what;
    const char* answers[4];
    const char* shown;
    int row;
  };
  const Case cases[] = {
      {"a drive with no image", {"0", "0", "1", "1"}, ">>> Error <<<", 1},
      {"a refused side", {"2", "0", "1", "1"}, "      Side [0..1] = 2", 9},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Tmux tmux("trackeye-exit");
    std::string command = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color DOS_DRIVE_C='" + dir.Path() + "' " +
                          TRACKEYE_BIN + "; echo exit=$?; sleep 60";
    ASSERT_TRUE(tmux.Start(command)) << c.what;
    tmux.WaitFor("Enter Drive =");
    tmux.Keys("b");
    for (const char* answer : c.answers) tmux.Keys(std::string(answer) + " Enter");
    std::string pane = tmux.WaitFor("exit=1");
    EXPECT_EQ(PaneLine(pane, c.row).find(c.shown), 0u) << c.what << "\n" << pane;
  }
}

}  // namespace

namespace {

// Answers typed before the program has the terminal (the line discipline has turned
// their Enter into LF by then) still end their lines.
TEST(TrackEyeTerminal, AnswersTypedAheadEndTheirLines) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir dir;
  Tmux tmux("trackeye-ahead");
  std::string started = dir / "started";
  std::string command = "stty sane; touch '" + started +
                        "'; sleep 1; env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color DOS_DRIVE_C='" + dir.Path() +
                        "' " + TRACKEYE_BIN + "; echo exit=$?; sleep 60";
  ASSERT_TRUE(tmux.Start(command));
  for (int i = 0; i < 200 && !FileExists(started); ++i) usleep(10000);
  tmux.Keys("b 0 Enter 0 Enter");
  std::string pane = tmux.WaitFor("Start with sector [1..9] =");
  EXPECT_NE(pane.find("      Side [0..1] = 0"), std::string::npos) << pane;
  EXPECT_NE(pane.find("      Track [0..39] = 0"), std::string::npos) << pane;
}

}  // namespace

namespace {

// In an 80x24 terminal the answers typed at the notice never reach the prompts; Esc
// after the terminal has grown gives the terminal back as it was before.
TEST(TrackEyeTerminal, KeysAtATooSmallTerminalAreDroppedAndEscGivesTheTerminalBack) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir dir;
  std::string image = dir / "disk.img";
  ASSERT_TRUE(MakeImage(image, 360));
  Tmux tmux("trackeye-small");
  std::string command = "echo shell line; env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color DOS_DRIVE_C='" +
                        dir.Path() + "' DOS_DISK_A='" + image + "' " + TRACKEYE_BIN + "; echo exit=$? > '" +
                        (dir / "exit") + "'; sleep 60";
  ASSERT_TRUE(tmux.Start(command, 80, 24));
  tmux.WaitFor("Please make the terminal at least 80 x 25.", 1);
  tmux.Keys("a 0 Enter 0 Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Run("resize-window -t t -x 80 -y 25");
  std::string pane = tmux.WaitFor("Enter Drive =");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pane = tmux.Pane();
  EXPECT_EQ(pane.find("Side"), std::string::npos) << pane;
  tmux.Keys("a 0 Enter 0 Enter 1 Enter 1 Enter");
  tmux.WaitFor("No. Sectors =  1");
  tmux.Keys("Escape");
  WaitForFile(dir / "exit");
  EXPECT_EQ(ReadFile(dir / "exit"), "exit=0\n");
  pane = tmux.Pane();
  EXPECT_EQ(PaneLine(pane, 1), "shell line") << pane;
  EXPECT_EQ(pane.find("Drive"), std::string::npos) << pane;
}

TEST(TrackEyeTerminal, CtrlCAtTheTooSmallNoticeEndsTheProgram) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir dir;
  Tmux tmux("trackeye-ctrlc");
  std::string command = "echo shell line; env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color DOS_DRIVE_C='" +
                        dir.Path() + "' " + TRACKEYE_BIN + "; echo exit=$? > '" + (dir / "exit") + "'; sleep 60";
  ASSERT_TRUE(tmux.Start(command, 80, 24));
  tmux.WaitFor("Ctrl-C ends the program.");
  tmux.Keys("C-c");
  WaitForFile(dir / "exit");
  EXPECT_EQ(ReadFile(dir / "exit"), "exit=0\n");
  std::string pane = tmux.Pane();
  EXPECT_EQ(PaneLine(pane, 1), "shell line") << pane;
}

}  // namespace
