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

// Starts zoryx in a detached tmux session and returns the path of the file that gets text once
// zoryx has ended. That file and the printer file lie in `outside`, so the listing of drive C does
// not show them. The closing sleep keeps the pane open, so that its last contents can still be
// read.
std::string Start(Tmux& tmux, const TempDir& drive, const TempDir& outside) {
  std::string command = "cd '" + drive.Path() + "' && LANG=C.UTF-8 LC_ALL=C.UTF-8 DOS_DRIVE_C='" + drive.Path() + "' DOS_LPT1='" +
                        (outside / "lpt1") + "' " + ZORYX_BIN + "; echo EXIT=$? > '" + (outside / "exit") +
                        "'; sleep 30";
  EXPECT_EQ(tmux.Run("new-session -d -s t -x 80 -y 25 \"" + command + "\""), 0);
  return outside / "exit";
}

// Gives up after 200 tries 50 ms apart, about 10 s, and returns an empty text, which fails the
// callers' comparison. An empty file counts as not written yet, because the shell creates it
// before echo fills it.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    std::string text = ReadFile(path);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

TEST(ZoryxTerminal, NoticeBrowseAndQuit) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  WriteFile(drive / "NOTES.TXT", "hello");
  WriteFile(drive / "WORK/INNER.DAT", "x");
  Tmux tmux("browse");
  std::string exitFile = Start(tmux, drive, outside);
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  // The 2 counts NOTES.TXT and the directory WORK; INNER.DAT lies one level down.
  std::string pane = tmux.WaitFor("Files Found :   2");
  EXPECT_NE(pane.find("║  NOTES    TXT         5   A..."), std::string::npos) << pane;
  EXPECT_NE(pane.find("Copy   View   Print"), std::string::npos) << pane;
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

TEST(ZoryxTerminal, EntryLimitMessageStaysReadable) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  // These 201 empty files are enough to pass the entry limit.
  for (int i = 1; i <= 201; ++i) WriteFile(drive / ("F" + std::to_string(i)), "");
  Tmux tmux("limit");
  std::string exitFile = Start(tmux, drive, outside);
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  EXPECT_EQ(WaitForFile(exitFile), "EXIT=0\n");
  // zoryx has ended by now, so this looks at what the pane keeps afterwards.
  std::string pane = tmux.WaitFor("Too many directory entries... Program terminated!");
  EXPECT_EQ(pane.find("Press any key"), std::string::npos) << pane;
}

}  // namespace
