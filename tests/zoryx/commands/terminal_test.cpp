// DosShell and EXecute in a real terminal (tmux, 80x25): the child writes under what
// the screen showed, and the file manager's screen comes back exactly afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "files.h"
#include "tmux.h"

namespace {

void Start(Tmux& tmux, const TempDir& drive, const TempDir& outside, const std::string& comspec) {
  std::string command = "cd '" + drive.Path() + "' && PS1='$ ' COMSPEC='" + comspec + "' DOS_DRIVE_C='" + drive.Path() +
                        "' DOS_LPT1='" + (outside / "lpt1") + "' " + ZORYX_BIN + "; sleep 30";
  ASSERT_EQ(tmux.Run("new-session -d -s t -x 80 -y 25 \"" + command + "\""), 0);
}

// The list of one file once the whole screen is drawn: its count, and the menu, which
// comes after the list, with nothing left of the box that was there before it.
std::string WholeList(Tmux& tmux) {
  std::string pane;
  const bool drawn = tmux.WaitUntil([&](const std::string& shown) {
    pane = shown;
    return shown.find("Files Found :   1") != std::string::npos && shown.find("<Esc> OtherMenu") != std::string::npos &&
           shown.find("Suggestions") == std::string::npos;
  });
  EXPECT_TRUE(drawn) << pane;
  return pane;
}

}  // namespace

TEST(CommandsTerminal, ShellWritesUnderTheMessageAndTheListComesBack) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  WriteFile(drive / "NOTES.TXT", "hello");
  Tmux tmux("shell");
  Start(tmux, drive, outside, "/bin/sh");
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  std::string list = WholeList(tmux);
  std::string listColours = tmux.Pane(true);
  tmux.Keys("Escape");
  tmux.WaitFor("<Esc> PreviousMenu");
  tmux.Keys("S");
  std::string shell = tmux.WaitFor("Shell...\n$");  // the prompt on the next row
  EXPECT_EQ(shell.substr(0, 31), "Type EXIT to leave DOS Shell...") << shell;
  tmux.Keys("'echo hi-from-the-shell' Enter");
  tmux.WaitFor("hi-from-the-shell");
  tmux.Keys("exit Enter");
  // Back in the list, rescanned, with the main menu: the very screen of the start,
  // colours included.
  EXPECT_TRUE(tmux.WaitForPane(list)) << "expected:\n" << list << "\nshown:\n" << tmux.Pane();
  EXPECT_EQ(tmux.Pane(true), listColours);
}

TEST(CommandsTerminal, ExecutedProgramOutputStaysReadableUntilAKey) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir drive, outside;
  WriteFile(drive / "hello.com", "#!/bin/sh\necho \"child says $1\"\n");
  chmod((drive / "hello.com").c_str(), 0755);
  Tmux tmux("execute");
  Start(tmux, drive, outside, "/bin/sh");
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  std::string list = WholeList(tmux);
  std::string listColours = tmux.Pane(true);
  tmux.Keys("X");
  tmux.WaitFor("Parameters (Press ENTER if none) = ");
  tmux.Keys("MiXeD Enter");
  tmux.WaitFor("Proceed with selection ? (Y/N)");
  tmux.Keys("Y");
  std::string after = tmux.WaitFor("Press any key to continue...");
  std::size_t said = after.find("child says MiXeD");
  EXPECT_NE(said, std::string::npos) << after;
  EXPECT_GT(after.find("Press any key to continue...", said == std::string::npos ? 0 : said), said) << after;
  tmux.Keys("x");
  EXPECT_TRUE(tmux.WaitForPane(list)) << "expected:\n" << list << "\nshown:\n" << tmux.Pane();
  EXPECT_EQ(tmux.Pane(true), listColours);
}

TEST(CommandsTerminal, AnExtendedKeyNeverAnswersAYesNoQuestion) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  // Alt-2 arrives as 0 and 79h, a "y" once upper-cased: at the question it is one key,
  // and not an answer.
  TempDir drive, outside;
  MakeDirs(drive / "SUB");
  Tmux tmux("question");
  Start(tmux, drive, outside, "/bin/sh");
  tmux.WaitFor("Press any key to continue...");
  tmux.Keys("x");
  tmux.WaitFor("Files Found :   1");
  tmux.Keys("Escape");
  tmux.WaitFor("<Esc> PreviousMenu");
  tmux.Keys("R");
  tmux.WaitFor("Enter directory name = ");
  tmux.Keys("SUB Enter");
  tmux.WaitFor("Proceed with selection ? (Y/N)");
  tmux.Keys("M-2");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(tmux.Pane().find("Proceed with selection ? (Y/N)"), std::string::npos) << tmux.Pane();
  EXPECT_TRUE(std::filesystem::is_directory(drive / "SUB"));
  tmux.Keys("n");
  tmux.WaitFor("<Esc> OtherMenu");
  EXPECT_TRUE(std::filesystem::is_directory(drive / "SUB"));
}
