// Start-up: the notice, the command-line forms, colours, the entry limit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "version.h"
#include "zoryx.h"

namespace {

// Takes the glyph as a string because the box and shade characters are several bytes long in
// UTF-8.
std::string Repeat(const std::string& glyph, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += glyph;
  return s;
}

TEST(Notice, BigLettersBoxAndTextsInColour) {
  Zoryx z;
  // With dismissNotice off the run stays at the notice, so the script's own keys reach it.
  RunResult result = z.Run("<Screen>", {.dismissNotice = false});
  ASSERT_FALSE(result.screens.empty());
  const ScreenDump& s = result.screens.at(0);
  SCOPED_TRACE(s.Picture());
  // The font's capitals begin on their second glyph row, so row 1 stays empty and
  // layer 1 alone shows on row 2: the top bar of the Z, yellow light shade.
  EXPECT_EQ(s.Row(1), std::string(80, ' '));
  EXPECT_EQ(s.Text(5, 2, 6), Repeat("░", 5) + " ");
  EXPECT_EQ(s.Attr(5, 2), 0x0E);
  // Layer 3 is drawn last: its Z top bar starts at column 7 of row 4, cyan dark shade.
  EXPECT_EQ(s.Text(7, 4, 5), Repeat("▓", 5));
  EXPECT_EQ(s.Attr(7, 4), 0x03);
  // The V (character 7) starts at column 51 in colour: its top row has pixels 0-1 and 3-4.
  EXPECT_EQ(s.Text(50, 2, 6), " ░░ ░░");
  // Nothing of the title reaches column 78 or row 11.
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(s.Text(78, row, 3), "   ") << row;
  // The bar under the title covers columns 5 to 75; the blanks on both sides fix its ends.
  EXPECT_EQ(s.Text(4, 11, 73), " " + Repeat("▀", 71) + " ");
  EXPECT_EQ(s.Attr(5, 11), 0x03);
  // The box spans the full width, 78 line glyphs and two corners, from row 12 to row 24.
  EXPECT_EQ(s.Text(1, 12, 80), "┌" + Repeat("─", 78) + "┐");
  EXPECT_EQ(s.Text(1, 24, 80), "└" + Repeat("─", 78) + "┘");
  EXPECT_EQ(s.Text(1, 18, 1), "│");
  EXPECT_EQ(s.Text(80, 18, 1), "│");
  EXPECT_EQ(s.Attr(1, 12), 0x0E);
  EXPECT_EQ(s.Text(27, 25, 28), "Press any key to continue...");
  EXPECT_EQ(s.Attr(27, 25), 0x0E);
  EXPECT_EQ(s.Text(7, 23, 53), "ZORYX Version 1.2  -  written by the ZORYX developers");
  EXPECT_EQ(s.Text(4, 13, 5), "ZORYX");
  EXPECT_EQ(s.Text(80, 25, 1), " ");
  EXPECT_FALSE(s.cursorShown);
}

TEST(Notice, MonochromeIsBrightWhiteWithItsOwnSpacing) {
  Zoryx z;
  z.args = {"1M"};
  RunResult result = z.Run("<Screen>", {.dismissNotice = false});
  const ScreenDump& s = result.screens.at(0);
  SCOPED_TRACE(s.Picture());
  // The V starts one column further left than in colour, where the same six cells begin with a
  // blank.
  EXPECT_EQ(s.Text(50, 2, 6), "░░ ░░ ");
  // One cell each from two title layers, the bar, the box, the key prompt and the text. In colour
  // these differ; here all must be bright white.
  for (auto [column, row] : {std::pair{5, 2}, {7, 4}, {5, 11}, {1, 12}, {27, 25}, {7, 23}})
    EXPECT_EQ(s.Attr(column, row), 0x0F) << column << "," << row;
}

TEST(Notice, AnyKeyGoesOnAndAnExtendedKeyCountsOnce) {
  Zoryx z;
  WriteFile(z / "A.TXT", "x");
  // The second file gives a leaked Down somewhere to go: the bar would leave row 8 and the check
  // below would fail.
  WriteFile(z / "B.TXT", "x");
  // The Down at the notice is one key: the browser then sees only the Screen marker.
  RunResult result = z.Run("<Down><Screen>", {.dismissNotice = false});
  const ScreenDump& s = result.screens.at(0);
  EXPECT_EQ(s.Attr(3, 8), 0x4E) << s.Picture();
}

TEST(CommandLine, MonochromeColoursAndNoColor) {
  Zoryx z;
  WriteFile(z / "A.TXT", "x");
  WriteFile(z / "B.TXT", "x");
  // Monochrome follows from 1M in either case, from NO_COLOR, or from both. 1X does not switch it
  // on.
  struct {
    std::vector<std::string> args;
    const char* noColor;
    bool mono;
  } cases[] = {{{}, nullptr, false},     {{"1M"}, nullptr, true}, {{"1m"}, nullptr, true},
               {{"1X"}, nullptr, false}, {{}, "1", true},         {{"1M"}, "1", true}};
  for (const auto& c : cases) {
    z.args = c.args;
    // The same environment serves all the cases, so the variable from an earlier case has to go
    // first.
    z.env.erase("NO_COLOR");
    if (c.noColor) z.env["NO_COLOR"] = c.noColor;
    // Down moves the bar to B.TXT, Enter marks it, and the second Down stays on this last entry.
    // That leaves row 8 in the normal colour and row 9 under the bar.
    RunResult result = z.Run("<Down><Enter><Down><Screen>");
    const ScreenDump& s = result.screens.at(0);
    std::string label = (c.args.empty() ? "" : c.args[0]) + (c.noColor ? " NO_COLOR" : "");
    EXPECT_EQ(s.Attr(1, 1), c.mono ? 0x07 : 0x1E) << label;
    EXPECT_EQ(s.Attr(11, 2), c.mono ? 0x70 : 0x4F) << label;
    EXPECT_EQ(s.Attr(3, 4), c.mono ? 0x0F : 0x1E) << label;
    EXPECT_EQ(s.Attr(17, 5), c.mono ? 0x0F : 0x1E) << label;
    EXPECT_EQ(s.Attr(3, 7), c.mono ? 0x70 : 0x4B) << label;
    EXPECT_EQ(s.Attr(3, 8), c.mono ? 0x07 : 0x17) << label;
    EXPECT_EQ(s.Attr(3, 9), c.mono ? 0x70 : 0x4E) << label;
    EXPECT_EQ(s.Attr(7, 23), c.mono ? 0x70 : 0x4F) << label;
    EXPECT_EQ(s.Attr(8, 23), c.mono ? 0x07 : 0x17) << label;
  }
}

TEST(CommandLine, FirstDirectoryForms) {
  Zoryx z;
  WriteFile(z / "WORK/A.COM", "x");
  WriteFile(z / "WORK/B.TXT", "x");
  WriteFile(z / "TOP.TXT", "x");
  // The digit 3 introduces the directory. When it is given twice the last one wins, an argument of
  // another form is passed over, and a bare 3 lists the root without a drive letter.
  const struct {
    std::vector<std::string> args;
    const char* listed;
  } cases[] = {
      {{}, "C:\\*.*"},
      {{"3c:\\work"}, "C:\\WORK\\*.*"},
      {{"3C:\\WORK\\"}, "C:\\WORK\\*.*"},
      {{"3"}, "\\*.*"},
      {{"3C:\\NONE", "3C:\\WORK"}, "C:\\WORK\\*.*"},
      {{"2C:\\HELP", "junk", "3C:\\WORK"}, "C:\\WORK\\*.*"},
  };
  for (const auto& c : cases) {
    z.args = c.args;
    RunResult result = z.Run("<Screen>");
    const ScreenDump& s = result.screens.at(0);
    // The expected text is padded to the full 30 cells, so leftovers behind a short path would be
    // noticed.
    EXPECT_EQ(s.Text(48, 5, 30), std::string(c.listed) + std::string(30 - std::string(c.listed).size(), ' '))
        << (c.args.empty() ? "" : c.args.back()) << "\n"
        << s.Picture();
  }
}

TEST(CommandLine, StartsInTheWorkingDirectory) {
  Zoryx z;
  WriteFile(z / "WORK/A.TXT", "x");
  z.workingDirectory = z / "WORK";
  RunResult result = z.Run("<Screen>");
  const ScreenDump& s = result.screens.at(0);
  // The host directory WORK appears as C:\WORK, both as the current directory and as the one
  // listed.
  EXPECT_EQ(s.Text(35, 4, 20), "Current Dir: C:\\WORK") << s.Picture();
  EXPECT_EQ(s.Text(35, 5, 24), "Dir Listed : C:\\WORK\\*.*");
}

TEST(CommandLine, OptionsAreAnsweredOrRefusedBeforeTheScreenStarts) {
  const std::string usage = "usage: zoryx [1M] [2HELPDIR] [3DIR] | -h | --help | --version\n";
  // Help and version answer on standard output with code 0; an unknown option is refused on
  // standard error with code 2. The arguments are taken in order, so --colour is refused although
  // --help follows it.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;  // the whole of each; "*" followed by a text: contains it
  } cases[] = {
      {{"--version"}, 0, "ZORYX " ZORYX_VERSION "\n", ""},
      {{"--help"}, 0, "*man zoryx", ""},
      {{"-h"}, 0, "*man zoryx", ""},
      {{"1M", "--help"}, 0, "*Usage: zoryx [1M] [2HELPDIR] [3DIR]", ""},
      {{"-x"}, 2, "", "zoryx: unknown option '-x'; " + usage},
      {{"1M", "--colour", "--help"}, 2, "", "zoryx: unknown option '--colour'; " + usage},
      {{"3C:\\WORK", "-"}, 2, "", "zoryx: unknown option '-'; " + usage},
      {{"--"}, 2, "", "zoryx: unknown option '--'; " + usage},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.args = c.args;
    // Calls the runner directly, so the arguments reach the program exactly as written in the
    // case.
    RunResult result = RunHeadless(ZORYX_BIN, "<Screen>", options);
    std::string label = c.args.back();
    EXPECT_EQ(result.exitCode, c.exitCode) << label;
    auto matches = [](const std::string& got, const std::string& want) {
      // rfind with position 0 tests whether the text begins with '*'. Without the star the whole
      // output must match, so an empty expectation demands no output at all.
      return want.rfind('*', 0) == 0 ? got.find(want.substr(1)) != std::string::npos : got == want;
    };
    EXPECT_TRUE(matches(result.stdoutText, c.out)) << label << ": " << result.stdoutText;
    EXPECT_TRUE(matches(result.stderrText, c.err)) << label << ": " << result.stderrText;
    EXPECT_TRUE(result.screens.empty()) << label << ": the screen started";
  }
}

TEST(CommandLine, WithoutATerminalItSaysSoAndFails) {
  // Neither a terminal nor a key script: the program cannot start, and says so rather
  // than reporting success.
  TempDir outside;
  // Both variables are removed because an inherited key script would let the program run without a
  // terminal. Standard input comes from /dev/null for the same reason.
  std::string command = "env -u DOS_KEYS -u DOS_SCREEN '" + std::string(ZORYX_BIN) + "' </dev/null >'" +
                        (outside / "out") + "' 2>'" + (outside / "err") + "'";
  int status = std::system(command.c_str());
  // The exit status can be read only if the process ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadFile(outside / "err").find("needs a terminal"), std::string::npos) << ReadFile(outside / "err");
}

TEST(CommandLine, AFaultyKeyScriptIsNamedAsTheReason) {
  RunResult result = RunHeadless(ZORYX_BIN, "x<Bogus>");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.stderrText.find("<Bogus>"), std::string::npos) << result.stderrText;
  // Every line on standard error says whose it is.
  EXPECT_EQ(result.stderrText.rfind("zoryx: DOS_KEYS ", 0), 0u) << result.stderrText;
  // One newline means one message: the script error must not be followed by further complaints.
  EXPECT_EQ(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 1) << result.stderrText;
  EXPECT_EQ(result.stderrText.find("needs a terminal"), std::string::npos) << result.stderrText;
}

TEST(EntryLimit, TwoHundredListedTheNextStops) {
  Zoryx z;
  // Exactly 200 files, the largest number that is still listed; F201 below then goes one past it.
  for (int i = 1; i <= 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d", i);
    WriteFile(z / name, "");
  }
  RunResult full = z.Run("<Screen>");
  EXPECT_EQ(full.screens.at(0).Text(3, 6, 17), "Files Found : 200") << full.screens.at(0).Picture();

  WriteFile(z / "F201", "");
  RunResult over = z.Run("<Screen>");
  // Nothing listed before: the program fails.
  EXPECT_EQ(over.exitCode, 1) << over.stderrText;
  // The single dump is the final one. The program ended before it reached the <Screen> key.
  ASSERT_EQ(over.screens.size(), 1u);
  const ScreenDump& s = over.Final();
  EXPECT_EQ(s.Text(1, 2, 49), "Too many directory entries... Program terminated!") << s.Picture();
  EXPECT_TRUE(s.cursorShown);

  // In a subdirectory the parent entry counts, "." does not.
  for (int i = 1; i <= 199; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "SUB/F%03d", i);
    WriteFile(z / name, "");
  }
  // Starting in SUB avoids scanning the root, which holds more than 200 entries by now.
  z.args = {"3C:\\SUB"};
  RunResult sub = z.Run("<Screen>");
  EXPECT_EQ(sub.screens.at(0).Text(3, 6, 17), "Files Found : 200") << sub.screens.at(0).Picture();
}

TEST(EntryLimit, ADirectoryTooLargeDuringTheSessionGoesBackToTheOneListedBefore) {
  Zoryx z;
  WriteFile(z / "A.TXT", "a");
  // 201 files exceed the limit even without counting the parent entry.
  for (int i = 1; i <= 201; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "BIG/F%03d", i);
    WriteFile(z / name, "");
  }
  // A.TXT marked, then Enter on BIG (the bar's second row) opens it.
  RunResult run = z.Run("<Enter><Down><Enter><Screen> <Screen>QY");
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  ASSERT_GE(run.screens.size(), 2u) << Pictures(run);
  const ScreenDump& told = run.screens[0];
  EXPECT_TRUE(Shows(told, "Too many directory entries...")) << told.Picture();
  EXPECT_TRUE(Shows(told, "Press any key to continue...")) << told.Picture();
  EXPECT_FALSE(Shows(told, "Program terminated")) << told.Picture();
  const ScreenDump& back = run.screens[1];
  EXPECT_TRUE(Shows(back, "Dir Listed : C:\\*.*")) << back.Picture();
  // A.TXT was marked before BIG was opened; the directory is listed afresh on the way back and the
  // mark is gone.
  EXPECT_TRUE(Shows(back, "Files Select:   0")) << back.Picture();
  EXPECT_TRUE(Shows(back, "A        TXT")) << back.Picture();
}

}  // namespace

// A first directory given relative to a drive's current directory (3C:SUB, 3SUB) is a
// subdirectory like any other: <PARENT> leads to the directory that holds it.
TEST(CommandLine, ParentOfARelativeFirstDirectoryIsItsParent) {
  Zoryx z;
  WriteFile(z / "WORK/SUB/A.TXT", "x");
  const struct {
    const char* start;
    const char* listed;
  } cases[] = {
      {"3C:SUB", "C:\\WORK\\*.*"},
      {"3SUB", "C:\\WORK\\*.*"},
      {"3C:SUB\\", "C:\\WORK\\*.*"},
  };
  for (const auto& c : cases) {
    // The relative forms are resolved against this directory, so SUB means C:\WORK\SUB and its
    // parent is C:\WORK, not the root.
    z.workingDirectory = z / "WORK";
    // The bar starts on <PARENT>, the first entry of a subdirectory.
    RunResult result = z.Run("<Screen><Enter><Screen>", {.args = {c.start}});
    ASSERT_EQ(result.screens.size(), 3u) << c.start;
    EXPECT_EQ(result.screens[0].Text(4, 8, 8), "<PARENT>") << result.screens[0].Picture();
    const ScreenDump& s = result.screens[1];
    std::string listed(c.listed);
    EXPECT_EQ(s.Text(48, 5, 30), listed + std::string(30 - listed.size(), ' ')) << c.start << "\n" << s.Picture();
    // WORK is itself a subdirectory, so its own list must start with the parent entry too.
    EXPECT_EQ(s.Text(4, 8, 8), "<PARENT>") << s.Picture();
  }
}
