// The headless twin from outside: a small program run with DOS_KEYS and DOS_SCREEN.

#include "headless.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"

namespace {

const std::string Probe = TEST_TOOLS_DIR "/screen_probe";

TEST(Headless, DumpShowsGlyphsAttributesAndCursor) {
  RunResult run = RunHeadless(Probe, "c");
  // The probe ends with 3 when it asks for a key and the script has run out; the key q ends it
  // with 0.
  ASSERT_EQ(run.exitCode, 3) << run.stderrText;
  ASSERT_EQ(run.screens.size(), 1u);
  const ScreenDump& s = run.Final();
  EXPECT_EQ(s.Text(1, 1, 4), " ☺☻♥");  // 00h shows blank
  EXPECT_EQ(s.Text(27, 1, 3), "→←∟");  // 1Ah-1Ch
  EXPECT_EQ(s.Text(48, 2, 1), "⌂");    // 7Fh
  EXPECT_EQ(s.Text(1, 6, 12), "╔═╦═╗║░▒▓█╚╝");
  EXPECT_EQ(s.Text(16, 4, 1), "\u00A0");  // FFh, told apart from a blank
  // Row 8 shows one cell for each foreground colour, so column 1 has attribute 0 and column 16 has
  // attribute 15.
  for (int fg = 0; fg < 16; ++fg) EXPECT_EQ(s.Attr(1 + fg, 8), fg);
  EXPECT_EQ(s.Attr(3, 9), 0x2F);
  EXPECT_EQ(s.Attr(10, 9), 0x8E);
  EXPECT_EQ(s.Attr(1, 6), 0x1E);
  // The probe logs each key on row 20 as character and scan code in hex with a blank after them: c
  // is 63h with scan code 2Eh. These five cells leave the cursor in column 6.
  EXPECT_EQ(s.Text(1, 20, 5), "632E ");
  EXPECT_EQ(s.cursorColumn, 6);
  EXPECT_EQ(s.cursorRow, 20);
  EXPECT_FALSE(s.cursorShown);
}

TEST(Headless, DumpFileLayout) {
  TempDir dir;
  WriteFile(dir / "keys", "k<Screen>");
  std::string command = "DOS_KEYS='" + (dir / "keys") + "' DOS_SCREEN='" + (dir / "screen") + "' " + Probe +
                        " </dev/null >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(dir / "screen"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A dump takes 52 lines: 25 rows of text, the line "--", 25 rows of attributes and the cursor
  // line. Two dumps make 104.
  ASSERT_EQ(lines.size(), 104u);  // the <Screen> dump, then the final one
  for (int dump = 0; dump < 2; ++dump) {
    int base = dump * 52;
    EXPECT_EQ(lines[base + 25], "--");
    for (int r = 0; r < 25; ++r) {
      // Each of the 80 cells has two hex digits.
      EXPECT_EQ(lines[base + 26 + r].size(), 160u);
      EXPECT_EQ(lines[base + 26 + r].find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    EXPECT_EQ(lines[base + 51], "cursor 6 20 shown");
  }
  // Index 26 is the first attribute row, so 26 + 5 is screen row 6, whose first two cells have
  // attribute 1Eh.
  EXPECT_EQ(lines[26 + 5].substr(0, 4), "1E1E");
  EXPECT_EQ(lines[8].substr(0, 5), "BBBBB");
}

TEST(Headless, ScreenIsDumpedWhenTheProgramAsksForTheKeyAfterIt) {
  RunResult run = RunHeadless(Probe, "<Screen>ab<Screen><Screen>c<Screen>");
  ASSERT_EQ(run.exitCode, 3);
  // Four dumps come from the script and the fifth is the final one. The first is taken before a is
  // read, so the key log is still blank; the two in a row show the same screen, as no key comes
  // between them.
  ASSERT_EQ(run.screens.size(), 5u);
  EXPECT_EQ(run.screens[0].Text(1, 20, 5), "     ");
  EXPECT_EQ(run.screens[1].Text(1, 20, 11), "611E 6230  ");
  EXPECT_EQ(run.screens[2].Text(1, 20, 11), "611E 6230  ");
  EXPECT_EQ(run.screens[3].Text(1, 20, 15), "611E 6230 632E ");
  EXPECT_EQ(run.screens[4].Text(1, 20, 15), "611E 6230 632E ");
}

TEST(Headless, KeysArriveAsBiosPairsAndTheProgramEndsWhenTheyRunOut) {
  RunResult run = RunHeadless(Probe, "<Down><F1><Esc><Ctrl-S><Alt-N><<>q");
  EXPECT_EQ(run.exitCode, 0);  // q ends the probe before the script runs out
  // Keys without a character arrive with 00 in front of their scan code, as Down does with 0050.
  // The script writes the character < as <<>, which arrives as 3C33.
  EXPECT_EQ(run.Final().Text(1, 20, 30), "0050 003B 1B01 131F 0031 3C33 ");
}

TEST(Headless, OnlyKeysTypedAheadAreWaiting) {
  RunResult run = RunHeadless(Probe, "w<Ahead>k<Ahead>yw");
  ASSERT_EQ(run.exitCode, 3);
  // After logging itself, w adds W1 when a key is waiting and W0 when none is. The first w finds k
  // typed ahead; by the second w, both k and y have been read.
  EXPECT_EQ(run.Final().Text(1, 20, 26), "7711 W1 6B25 7915 7711 W0 ");
}

TEST(Headless, SoundsAreLoggedInOrder) {
  RunResult run = RunHeadless(Probe, "sbs");
  ASSERT_EQ(run.exitCode, 3);
  // The key s gives the first tone and b the second, so the repeated s shows that equal sounds are
  // logged each time.
  EXPECT_EQ(run.tones, (std::vector<std::string>{"440 100", "896 250", "440 100"}));
}

TEST(Headless, AbortStillWritesTheLastScreen) {
  RunResult run = RunHeadless(Probe, "ab!c");
  // The key ! makes the probe abort, so the exit code may be neither that of q nor that of a
  // script that ran out. The ! itself is logged as 2102, and c is never read.
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.exitCode, 3);
  ASSERT_EQ(run.screens.size(), 1u);
  EXPECT_EQ(run.Final().Text(1, 20, 15), "611E 6230 2102 ");
}

TEST(Headless, BadScriptIsRefused) {
  RunResult run = RunHeadless(Probe, "a<Foo>");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.stderrText.find("<Foo>"), std::string::npos) << run.stderrText;
  // The script is refused before the probe draws, so there is not even a final dump.
  EXPECT_TRUE(run.screens.empty());
}

TEST(Headless, WithoutKeysOrTerminalTheProgramCannotStart) {
  RunOptions options;
  // With DOS_KEYS unset and /dev/null as input there is neither a script nor a terminal to read
  // keys from.
  std::string command = "env -u DOS_KEYS " + Probe + " </dev/null >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// Runs the probe through the shell with the given variables and input; the exit code
// and what it said on standard error.
struct ShellRun {
  // Stays -1 when the command did not exit by itself, for example when a signal ended it.
  int exitCode = -1;
  std::string stderrText;
};
ShellRun RunProbe(const std::string& assignments, const std::string& input = "</dev/null") {
  TempDir dir;
  // `input` comes first so that it can be a redirection or the left side of a pipe ending in "|".
  // For a pipe the shell reports the status of the last command, which is the probe.
  std::string command = input + " env " + assignments + " " + Probe + " >/dev/null 2>'" + (dir / "err") + "'";
  int status = std::system(("exec " + command).c_str());
  ShellRun run;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.stderrText = ReadFile(dir / "err");
  return run;
}

TEST(Headless, KeyScriptsThatAreNoFilesOrTooLongAreRefused) {
  TempDir dir;
  MakeDirs(dir / "a directory");
  std::string sparse = dir / "five MiB";
  // 5 << 20 is 5242880 bytes, above the limit of 4194304 that the messages name.
  ASSERT_TRUE(MakeSparse(sparse, "", 5 << 20));
  struct Case {
    const char* what;
    std::string assignments, input, said;
  };
  const Case cases[] = {
      {"a directory", "DOS_KEYS='" + (dir / "a directory") + "'", "</dev/null", "not a regular file or a pipe"},
      {"an endless device", "DOS_KEYS=/dev/zero", "</dev/null", "not a regular file or a pipe"},
      {"a file above the limit", "DOS_KEYS='" + sparse + "'", "</dev/null", "longer than 4194304 bytes"},
      {"a pipe above the limit", "DOS_KEYS=/dev/stdin", "head -c 5M /dev/zero |", "longer than 4194304 bytes"},
      {"a missing file", "DOS_KEYS='" + (dir / "none") + "'", "</dev/null", "cannot read it"},
  };
  for (const Case& c : cases) {
    ShellRun run = RunProbe(c.assignments + " DOS_SCREEN='" + (dir / "screen") + "'", c.input);
    EXPECT_EQ(run.exitCode, 2) << c.what << ": " << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.said), std::string::npos) << c.what << ": " << run.stderrText;
  }
  // A script that comes through a pipe within the limit is typed as from a file.
  ShellRun piped = RunProbe("DOS_KEYS=/dev/stdin DOS_SCREEN='" + (dir / "screen") + "'", "printf 'ab<Screen>q' |");
  EXPECT_EQ(piped.exitCode, 0) << piped.stderrText;
  EXPECT_NE(ReadFile(dir / "screen").find("611E 6230"), std::string::npos);
}

TEST(Headless, ADumpThatCannotBeWrittenIsSaidAndFailsTheRun) {
  TempDir dir;
  WriteFile(dir / "keys", "ab<Screen>q");
  // Every write to /dev/full fails for lack of space. Two dumps are lost here, the one from
  // <Screen> and the final one, yet the message may come only once.
  ShellRun run = RunProbe("DOS_KEYS='" + (dir / "keys") + "' DOS_SCREEN=/dev/full");
  EXPECT_EQ(run.exitCode, 4) << run.stderrText;  // the probe itself would end with 0
  // Said once, not for every dump lost, on a line that names the program.
  EXPECT_EQ(run.stderrText,
            "screen_probe: DOS_SCREEN /dev/full: cannot write the screen dump: No space left on device\n");
}

TEST(Headless, ChildProgramsInheritNoDescriptorOfTheLayer) {
  // The child lists where each of its descriptors leads; the dump file, the printer
  // file and the key script stay with ZORYX.
  TempDir drive, outside;
  WriteFile(drive / "a.txt", "listed");
  std::string shell = outside / "shell.sh";
  // $$ is the process of the script itself, so the loop lists what that process holds after it was
  // started by zoryx.
  WriteFile(shell, "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > '" + (outside / "fds") + "'\n");
  ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
  RunOptions options;
  options.env["DOS_DRIVE_C"] = drive.Path();
  options.env["DOS_LPT1"] = outside / "lpt1.txt";
  options.env["COMSPEC"] = shell;
  options.workingDirectory = drive.Path();
  // The blank dismisses the notice and S starts the program that COMSPEC names. The dump after it
  // and the final one make the two screens expected below.
  RunResult run = RunHeadless(ZORYX_BIN, " <Esc>S<Screen>", options);
  ASSERT_EQ(run.screens.size(), 2u) << run.stderrText;
  std::string fds = ReadFile(outside / "fds");
  // The shell keeps its script open while running it, so shell.sh must be in the list. Without
  // this check an empty list would pass the loop below.
  ASSERT_NE(fds.find("shell.sh"), std::string::npos) << "the child ran and listed itself:\n" << fds;
  std::istringstream lines(fds);
  for (std::string line; std::getline(lines, line);) {
    // The paths of the dump file and the key script are chosen by RunHeadless, so only their last
    // part is compared; the printer path was set above and is compared whole.
    EXPECT_FALSE(line.size() >= 7 && line.compare(line.size() - 7, 7, "/screen") == 0) << "dump file: " << line;
    EXPECT_NE(line, outside / "lpt1.txt") << "printer file";
    EXPECT_FALSE(line.size() >= 5 && line.compare(line.size() - 5, 5, "/keys") == 0) << "key script: " << line;
  }
}

}  // namespace

namespace {

TEST(RunHeadless, ProcessLeftBehindDoesNotHoldTheRunUp) {
  RunOptions options;
  // The sleep left in the background inherits standard output and keeps it open for 30 s. A run
  // that waited for the end of that output would reach the 10 s timeout instead of giving exit
  // code 5.
  options.args = {"-c", "sleep 30 & echo out; exit 5"};
  options.timeoutSeconds = 10;
  RunResult run = RunHeadless("/bin/sh", "", options);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.stdoutText, "out\n");
}

TEST(RunHeadless, ProgramThatHangsIsKilledAtTheTimeout) {
  RunOptions options;
  options.args = {"-c", "sleep 30"};
  options.timeoutSeconds = 1;
  RunResult run = RunHeadless("/bin/sh", "", options);
  // -1 marks a run that was killed and has no exit code of its own.
  EXPECT_EQ(run.exitCode, -1);
}

// A program that writes `said` on standard error and ends well.
RunResult RunSaying(const std::string& said) {
  RunOptions options;
  // With sh -c the argument after the command becomes $0, so `said` reaches printf as plain text
  // and the shell does not interpret its characters.
  options.args = {"-c", "printf '%s\\n' \"$0\" >&2", said};
  return RunHeadless("/bin/sh", "", options);
}

TEST(RunHeadless, ARunWhoseStandardErrorShowsASanitizerReportFailsTheTest) {
  // The macro demands exactly one non-fatal failure that contains the given text, so RunHeadless
  // itself has to report the fault, and only once.
  EXPECT_NONFATAL_FAILURE(RunSaying("copy.cpp:12:7: runtime error: signed integer overflow"), "runtime error");
  EXPECT_NONFATAL_FAILURE(RunSaying("==42==ERROR: AddressSanitizer: heap-buffer-overflow"), "AddressSanitizer");
  EXPECT_NONFATAL_FAILURE(RunSaying("==42==ERROR: LeakSanitizer: detected memory leaks"), "LeakSanitizer");
  // What a program says of itself on standard error is no report.
  RunResult plain = RunSaying("zoryx: unknown option '-x'");
  EXPECT_EQ(plain.stderrText, "zoryx: unknown option '-x'\n");
}

}  // namespace
