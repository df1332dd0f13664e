// ZORYX in a real terminal (tmux, 80x25): the notice, a key, browsing into a directory,
// Q then Y with exit code 0; and the entry-limit message left readable after the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "files.h"
#include "tmux.h"

namespace {

std::string Start(Tmux& tmux, const TempDir& drive, const TempDir& outside, int height = 25) {
  std::string command = "cd '" + drive.Path() + "' && LANG=C.UTF-8 LC_ALL=C.UTF-8 DOS_DRIVE_C='" + drive.Path() +
                        "' DOS_LPT1='" + (outside / "lpt1") + "' " + ZORYX_BIN + "; echo EXIT=\\$? > '" +
                        (outside / "exit") + "'; sleep 30";
  // The command goes through a shell to tmux: $? is escaped for the pane's own shell.
  EXPECT_EQ(tmux.Run("new-session -d -s t -x 80 -y " + std::to_string(height) + " \"" + command + "\""), 0);
  return outside / "exit";
}

TEST(ZoryxTerminal, NoticeBrowseAndQuit) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  WriteFile(drive / "NOTES.TXT", "hello");
  WriteFile(drive / "WORK/INNER.DAT", "x");
  Tmux tmux("browse");
  std::string exitFile = Start(tmux, drive, outside);
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  tmux.WaitFor("Files Found :   2");
  // The menu comes after the list.
  std::string pane = tmux.WaitFor("Copy   View   Print");
  EXPECT_NE(pane.find("║  NOTES    TXT         5   A..."), std::string::npos) << pane;
  tmux.Keys("Down Enter");
  pane = tmux.WaitFor("Dir Listed : C:\\WORK\\*.*");
  EXPECT_NE(pane.find("<PARENT>"), std::string::npos) << pane;
  EXPECT_NE(pane.find("INNER    DAT"), std::string::npos) << pane;
  tmux.Keys("q");
  tmux.WaitFor("Do you really want to exit ZORYX ? (Y/N)");
  tmux.Keys("y");
  EXPECT_EQ(WaitForFile(exitFile), "EXIT=0\n");
  EXPECT_EQ(tmux.Pane().find("ZORYX"), std::string::npos) << tmux.Pane();
}

// The default size of most terminal emulators is 80x24: the notice asks for more, and
// what is typed at it (here, what would delete the file under the bar) never acts,
// neither then nor once the terminal is large enough.
TEST(ZoryxTerminal, KeysTypedWhileTheTerminalIsTooSmallDoNothing) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  WriteFile(drive / "AAA.TXT", "first");
  WriteFile(drive / "VICTIM.TXT", "keep me");
  Tmux tmux("small");
  std::string exitFile = Start(tmux, drive, outside, 24);
  tmux.WaitFor("Please make the terminal at least 80 x 25.", 1);
  for (const char* key : {"x", "Down", "d", "y", "Enter", "y"}) {
    tmux.Keys(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Run("resize-window -t t -x 80 -y 25");
  tmux.WaitFor("Press any key to continue...");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(tmux.Pane().find("Press any key to continue..."), std::string::npos) << tmux.Pane();
  EXPECT_EQ(ReadFile(drive / "VICTIM.TXT"), "keep me");
  tmux.Keys("x");
  std::string pane = tmux.WaitFor("Files Found :   2");
  EXPECT_NE(pane.find("VICTIM   TXT"), std::string::npos) << pane;
}

// Quitting gives the terminal back as it was before: the shell's lines are there again
// and nothing of the program's screen.
TEST(ZoryxTerminal, QuittingShowsTheTerminalAsItWasBefore) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  WriteFile(drive / "NOTES.TXT", "hello");
  Tmux tmux("quit");
  std::string command = "cd '" + drive.Path() + "' && echo shell line one && echo shell line two && DOS_DRIVE_C='" +
                        drive.Path() + "' DOS_LPT1='" + (outside / "lpt1") + "' " + ZORYX_BIN + "; echo EXIT=$? > '" +
                        (outside / "exit") + "'; sleep 30";
  ASSERT_TRUE(tmux.Start(command));
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  tmux.WaitFor("Files Found :   1");
  tmux.Keys("q");
  tmux.WaitFor("Do you really want to exit ZORYX ? (Y/N)");
  tmux.Keys("y");
  EXPECT_EQ(WaitForFile(outside / "exit"), "EXIT=0\n");
  std::string pane = tmux.Pane();
  EXPECT_EQ(PaneLine(pane, 1), "shell line one") << pane;
  EXPECT_EQ(PaneLine(pane, 2), "shell line two") << pane;
  EXPECT_EQ(pane.find("NOTES"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("ZORYX"), std::string::npos) << pane;
}

TEST(ZoryxTerminal, CtrlCAtTheTooSmallNoticeEndsTheProgramAsQuitDoes) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  WriteFile(drive / "NOTES.TXT", "hello");
  Tmux tmux("ctrlc");
  std::string exitFile = Start(tmux, drive, outside, 24);
  tmux.WaitFor("Ctrl-C ends the program.");
  tmux.Keys("q");
  tmux.Keys("Escape");
  tmux.Keys("C-c");
  EXPECT_EQ(WaitForFile(exitFile), "EXIT=0\n");
  std::string pane = tmux.Pane();
  EXPECT_EQ(pane.find("at least 80 x 25"), std::string::npos) << pane;
}

TEST(ZoryxTerminal, EntryLimitMessageStaysReadable) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  for (int i = 1; i <= 201; ++i) WriteFile(drive / ("F" + std::to_string(i)), "");
  Tmux tmux("limit");
  std::string exitFile = Start(tmux, drive, outside);
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  EXPECT_EQ(WaitForFile(exitFile), "EXIT=1\n");
  std::string pane = tmux.WaitFor("Too many directory entries... Program terminated!");
  EXPECT_EQ(pane.find("Press any key"), std::string::npos) << pane;
}

}  // namespace
