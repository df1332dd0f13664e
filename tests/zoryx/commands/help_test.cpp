// Help in the real program, with the help file the build makes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "zoryx.h"

namespace {

const std::string BuiltHelp = ReadFile(std::string(BUILD_DIR) + "/ZORYX.HLP");

// True when the screen's attributes are those of page n of the help file and its
// title row is the page's title row (as ASCII text).
::testing::AssertionResult ShowsPage(const ScreenDump& screen, const std::string& file, int n) {
  if (file.size() < static_cast<std::size_t>(n + 1) * 4000) return ::testing::AssertionFailure() << "no page " << n;
  std::string title;
  for (int column = 1; column <= 80; ++column) {
    unsigned char attr = static_cast<unsigned char>(file[n * 4000 + (column - 1) * 2 + 1]);
    title += file[n * 4000 + (column - 1) * 2];
    for (int row = 1; row <= 25; ++row) {
      unsigned char expected = static_cast<unsigned char>(file[n * 4000 + (row - 1) * 160 + (column - 1) * 2 + 1]);
      if (screen.Attr(column, row) != expected) {
        return ::testing::AssertionFailure() << "page " << n << ": attribute at " << column << "," << row << "\n"
                                             << screen.Picture();
      }
    }
    (void)attr;
  }
  if (screen.Row(1) != title) return ::testing::AssertionFailure() << "page " << n << " title\n" << screen.Picture();
  return ::testing::AssertionSuccess();
}

// A scenario with the built help file in C:\HELP\ and the program told so.
struct HelpScenario : Zoryx {
  HelpScenario() {
    WriteFile(File("file.txt"), "x");
    WriteFile(File("help/ZORYX.HLP"), BuiltHelp);
  }
};

}  // namespace

TEST(Help, EveryPageKey) {
  HelpScenario s;
  const std::pair<const char*, int> keys[] = {
      {"1", 1},
      {"2", 2},
      {"3", 3},
      {"4", 4},
      {"5", 5},
      {"6", 6},
      {"7", 7},
      {"8", 8},
      {"9", 9},
      {"A", 10},
      {"B", 11},
      {"C", 12},
      {"a", 10},
      {"b", 11},
      {"c", 12},
      {"<Enter>", 0},
      {"x", 0},  // not a page key: the index stays
      // Both halves of an extended key are characters here: the 0 is ignored and the
      // scan code looked up like a letter (F7 is 41h 'A', Alt-N 31h '1', Down 50h 'P').
      {"<F7>", 10},
      {"<Alt-N>", 1},
      {"<Down>", 1},
      {"<F9>", 12},
  };
  std::string script = "<Esc>H<Screen>";
  for (const auto& k : keys) script += std::string(k.first) + "<Screen>";
  RunResult r = s.Run(script + "<Esc>", {.args = {"2C:\\HELP"}});
  ASSERT_GE(r.screens.size(), 1 + std::size(keys)) << Pictures(r);
  EXPECT_TRUE(ShowsPage(r.screens[0], BuiltHelp, 0));
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_TRUE(ShowsPage(r.screens[i + 1], BuiltHelp, keys[i].second)) << "key " << keys[i].first;
  }
}

TEST(Help, EscBringsTheListBackExactly) {
  HelpScenario s;
  RunResult r = s.Run("<Esc><Down><Screen>H3<Esc><Screen>", {.args = {"2C:\\HELP\\"}});
  ASSERT_GE(r.screens.size(), 2u);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(r.screens[1].Row(row), r.screens[0].Row(row)) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(r.screens[1].Attr(column, row), r.screens[0].Attr(column, row)) << column << "," << row;
    }
  }
}

TEST(Help, ReadOnlyHelpFileIsShown) {
  Zoryx s;
  WriteFile(s / "file.txt", "x");
  WriteFile(s / "ZORYX.HLP", BuiltHelp);
  chmod((s / "ZORYX.HLP").c_str(), 0444);
  RunResult r = s.Run("<Esc>H<Screen><Esc>");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(ShowsPage(r.screens[0], BuiltHelp, 0));
}

TEST(Help, PagesBeyondTheEndOfAShortFile) {
  Zoryx s;
  WriteFile(s / "file.txt", "x");
  WriteFile(s / "ZORYX.HLP", BuiltHelp.substr(0, std::size_t{3} * 4000));
  // The help file in the current directory; page 5 is not in it, page 2 is.
  RunResult r = s.Run("<Esc>H5<Screen>C<Screen>2<Screen><Esc>");
  ASSERT_GE(r.screens.size(), 3u);
  EXPECT_TRUE(Shows(r.screens[0], "This help file has no page 5.")) << r.screens[0].Picture();
  EXPECT_TRUE(Shows(r.screens[1], "This help file has no page 12.")) << r.screens[1].Picture();
  EXPECT_TRUE(ShowsPage(r.screens[2], BuiltHelp, 2));
}

TEST(Help, MissingFileDialog) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> shown;  // texts of the dump after the keys
    int page;                        // page shown at the end, -1 for the list
  };
  const Case cases[] = {
      {"the dialog", "<Esc>H<Screen>", {"Cannot find ZORYX.HLP", "Enter path to find ZORYX.HLP : "}, -2},
      {"a directory with its backslash is found at the next page key",
       "<Esc>HC:\\HELP\\<Enter><Screen>x<Enter><Screen>1<Screen>",
       {"Press <Enter> to retry or <Esc> to exit..."},
       1},
      {"a directory without the backslash is used as typed",
       "<Esc>HC:\\HELP<Enter><Enter>1<Screen>",
       {"Cannot find C:\\HELPZORYX.HLP"},
       -2},
      {"Esc at the retry prompt leaves", "<Esc>HC:\\HELP\\<Enter><Esc><Screen>", {}, -1},
  };
  for (const auto& c : cases) {
    HelpScenario s;
    RunResult r = s.Run(c.keys + "<Esc>");
    ASSERT_GE(r.screens.size(), 2u) << c.what;
    const ScreenDump& first = r.screens[0];
    for (const auto& text : c.shown)
      EXPECT_TRUE(Shows(first, text)) << c.what << ": " << text << "\n" << first.Picture();
    const ScreenDump& last = r.screens[r.screens.size() - 2];
    if (c.page >= 0) { EXPECT_TRUE(ShowsPage(last, BuiltHelp, c.page)) << c.what; }
    if (c.page == 1) { EXPECT_TRUE(Shows(r.screens[1], "Cannot find")) << "the dialog stays until a page key"; }
    if (c.page == -1) { EXPECT_FALSE(Shows(last, "ZORYX.HLP")) << c.what << "\n" << last.Picture(); }
  }
}
