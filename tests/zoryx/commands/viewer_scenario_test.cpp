// View in the real program, on real files: what the text area and the message bar show.

#include <gtest/gtest.h>

#include <string>

#include "zoryx.h"

namespace {

std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

const std::string MoreQuestion = "Press <PgDn>, <Down-Arrow> or <Esc>";
const std::string EndMessage = "* End of File - Press <Enter> to exit *";

}  // namespace

TEST(ViewerScenario, PagesAndTheMessageBar) {
  struct Case {
    const char* what;
    std::string content;
    std::string keys;  // after V Y; the screen is taken at the last key wait
    int row;
    std::string shown;  // text at the start of that row
    std::string bar;
  };
  const Case cases[] = {
      {"23 lines fit without a question", Lines(1, 23), "", 23, "line 23", EndMessage},
      {"24 lines ask after 23", Lines(1, 24), "", 23, "line 23", MoreQuestion},
      {"Down shows line 24 on row 23", Lines(1, 24), "<Down>", 23, "line 24", EndMessage},
      {"Down moves the rest up", Lines(1, 24), "<Down>", 1, "line 2", EndMessage},
      {"PgDn shows line 24 on row 1", Lines(1, 24), "<PgDn>", 1, "line 24", EndMessage},
      {"plain keys and other cursor keys do nothing", Lines(1, 24), "PQ<Enter><Up><PgUp>", 23, "line 23", MoreQuestion},
      {"an empty file ends at once", "", "", 1, "", EndMessage},
      {"200-character line: first row", std::string(200, 'L'), "", 1, std::string(80, 'L'), EndMessage},
      {"200-character line: third row", std::string(200, 'L'), "", 3, std::string(40, 'L'), EndMessage},
      {"bare CR lines", "one\rtwo\rthree", "", 3, "three", EndMessage},
      {"bare LF lines", "one\ntwo\nthree", "", 3, "three", EndMessage},
      {"tab at column 1", "\tX", "", 1, "        X", EndMessage},
      {"bell and backspace as spaces",
       "a\x07"
       "b\x08"
       "c",
       "", 1, "a b c", EndMessage},
      {"00h, 0Ch and 1Ah as glyphs",
       std::string("a\0\x0C\x1A"
                   "b",
                   5),
       "", 1, "a \u2640\u2192b", EndMessage},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), c.content);
    RunResult run = tree.Run("VY" + c.keys + "<Screen><Esc>QY");
    ASSERT_GE(run.screens.size(), 2u) << c.what;
    const ScreenDump& screen = run.screens[run.screens.size() - 2];
    EXPECT_EQ(Trimmed(screen.Row(c.row)), Trimmed(c.shown)) << c.what << "\n" << screen.Picture();
    EXPECT_EQ(Trimmed(screen.Row(25)).substr(0, 80), std::string((80 - c.bar.size()) / 2 - 1, ' ') + c.bar)
        << c.what << "\n"
        << screen.Picture();
    EXPECT_EQ(screen.Attr(1, 25), 0x4F) << c.what;
    EXPECT_EQ(Trimmed(screen.Row(24)), "") << c.what << ": row 24 holds no text\n" << screen.Picture();
  }
}

TEST(ViewerScenario, LineEndsAcrossTheBlockBoundary) {
  // 20479 bytes of text, then a line end whose CR is the last byte of the first block.
  // 11 pages of 23 x 80 show 20240 bytes; the twelfth shows the rest: two full rows and
  // 79 characters, then "END" on the next row for both CR LF and a bare CR.
  for (std::string lineEnd : {"\r\n", "\r"}) {
    Zoryx tree;
    WriteFile(tree.File("a.txt"), std::string(20479, 'x') + lineEnd + "END");
    std::string keys = "VY";
    for (int i = 0; i < 11; ++i) keys += "<PgDn>";
    RunResult run = tree.Run(keys + "<Screen><Esc>QY");
    const ScreenDump& screen = run.screens[run.screens.size() - 2];
    EXPECT_EQ(Trimmed(screen.Row(3)), std::string(79, 'x')) << screen.Picture();
    EXPECT_EQ(Trimmed(screen.Row(4)), "END") << (lineEnd.size() == 2 ? "CR LF" : "CR") << "\n" << screen.Picture();
  }
}

TEST(ViewerScenario, EscLeavesOneFileAndTheNextIsOffered) {
  Zoryx tree;
  WriteFile(tree.File("a.txt"), Lines(1, 40));
  WriteFile(tree.File("b.txt"), "second");
  RunResult run = tree.Run("<Enter><Down><Enter>VY<Esc><Screen>Y<Screen><Enter><Screen>QY");
  ASSERT_GE(run.screens.size(), 3u);
  EXPECT_NE(run.screens[0].Picture().find("File to View = C:\\B.TXT"), std::string::npos) << run.screens[0].Picture();
  EXPECT_EQ(Trimmed(run.screens[1].Row(1)), "second") << run.screens[1].Picture();
  // Afterwards the list is back as it was.
  EXPECT_NE(run.screens[2].Picture().find('B'), std::string::npos);
  EXPECT_EQ(ReadFile(tree.File("a.txt")), Lines(1, 40));
}

TEST(ViewerScenario, FilesThatCannotBeOpenedAreReportedUnderTheQuestion) {
  Zoryx tree;
  // A named pipe is no file to read, for root too (a read-only file is viewed).
  ASSERT_TRUE(Shell("mkfifo '" + tree.File("a.txt") + "'"));
  WriteFile(tree.File("b.txt"), "second");
  RunResult run = tree.Run("<Enter><Down><Enter>VY<Screen> Y<Screen><Enter>QY");
  ASSERT_GE(run.screens.size(), 2u);
  EXPECT_NE(run.screens[0].Picture().find("ERROR: File access denied"), std::string::npos) << run.screens[0].Picture();
  EXPECT_EQ(Trimmed(run.screens[1].Row(1)), "second") << run.screens[1].Picture();
}

TEST(ViewerScenario, FilesTooLargeForDosAreViewedFromTheStart) {
  // View only reads, from the first byte on, as far as the user pages: a file of 2 GiB
  // or more (sparse here) is shown like any other.
  const off_t gib = 1024L * 1024 * 1024;
  for (off_t size : {2 * gib + 4096, 4 * gib + 4096}) {
    Zoryx tree;
    ASSERT_TRUE(MakeSparse(tree.File("big.txt"), Lines(1, 30), size));
    RunResult run = tree.Run("VY<Screen><PgDn><Screen><Esc>QY");
    ASSERT_GE(run.screens.size(), 3u) << size;
    EXPECT_EQ(Trimmed(run.screens[0].Row(1)), "line 1") << run.screens[0].Picture();
    EXPECT_NE(run.screens[0].Row(25).find(MoreQuestion), std::string::npos) << run.screens[0].Picture();
    EXPECT_EQ(Trimmed(run.screens[1].Row(1)), "line 24") << run.screens[1].Picture();
    EXPECT_NE(run.screens[1].Row(25).find(MoreQuestion), std::string::npos) << run.screens[1].Picture();
  }
}
