// ConFig in the real program: the values it shows and what its changes do.

#include <gtest/gtest.h>

#include "zoryx.h"

namespace {

// Screen column and row of the value of field 1-5 (window column 44 of 3-78 x 8-21).
constexpr int ValueColumn = 46;
int ValueRow(int field) { return 8 + 2 * field; }

std::string Value(const ScreenDump& screen, int field) {
  std::string text = screen.Text(ValueColumn, ValueRow(field), 33);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

TEST(Config, DialogAndDefaults) {
  Zoryx s;
  WriteFile(s / "file.txt", "x");
  RunResult r = s.Run("F<Screen><Esc>");
  ASSERT_GE(r.screens.size(), 1u);
  const ScreenDump& d = r.screens[0];
  EXPECT_EQ(d.Text(17, 9, 6), "┌────┐");
  EXPECT_EQ(d.Text(17, 10, 6), "│ F1 │");
  EXPECT_EQ(d.Text(17, 11, 6), "├────┤");
  EXPECT_EQ(d.Text(17, 18, 6), "│ F5 │");
  EXPECT_EQ(d.Text(17, 19, 6), "└────┘");
  const char* labels[5] = {
      "Type of files   :", "Printing mode   :", "Display method  :", "Sort dir entries:", "Vertical Tab    :"};
  const char* values[5] = {"Normal Files", "Normal", "One Column", "No", " 5 lines"};
  for (int f = 1; f <= 5; ++f) {
    EXPECT_EQ(d.Text(27, ValueRow(f), 17), labels[f - 1]);
    EXPECT_EQ(Value(d, f), values[f - 1]) << "field " << f;
  }
  EXPECT_EQ(d.Text(18, 21, 42), "Press <F1>..<F5> to change, <Esc> to exit.");
}

TEST(Config, EachKeyChangesItsValue) {
  struct Case {
    int field;
    std::string keys;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {5,
       "<F5><F5><F5><F5><F5><F5><F5><F5>",
       {" 6 lines", " 7 lines", " 8 lines", " 9 lines", "10 lines", " 0 line", " 1 line", " 2 lines"}},
      {1, "<F1><F1>", {"All Files", "Normal Files"}},
      {2, "<F2><F2>", {"Compress", "Normal"}},
      {3, "<F3><F3>", {"Two Columns", "One Column"}},
      {4, "<F4><F4>", {"Yes", "No"}},
      // Plain keys, Enter and other extended keys change nothing.
      {1, "a1<Enter><Down><F6>", {"Normal Files", "Normal Files", "Normal Files", "Normal Files", "Normal Files"}},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / "file.txt", "x");
    std::string keys = "F";
    // A dump after each key: split the key names and add <Screen> after each.
    std::string rest = c.keys;
    while (!rest.empty()) {
      std::size_t length = rest[0] == '<' ? rest.find('>') + 1 : 1;
      keys += rest.substr(0, length) + "<Screen>";
      rest = rest.substr(length);
    }
    RunResult r = s.Run(keys + "<Esc>");
    ASSERT_GE(r.screens.size(), c.shown.size()) << c.keys;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(Value(r.screens[i], c.field), c.shown[i]) << c.keys << " press " << i + 1;
    }
  }
}

TEST(Config, DisplayChangeRedrawsEvenAfterAnEvenNumberOfF3) {
  // The bar on the second entry; a redraw puts it back on the first.
  struct Case {
    std::string keys;
    bool redrawn;
  };
  const Case cases[] = {
      {"F<F3><F3><Esc>", true},
      {"F<F3><Esc>", true},
      {"F<F1><F2><F4><F5><Esc>", false},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / "a.txt", "x");
    WriteFile(s / "b.txt", "x");
    RunResult r = s.Run("<Screen><Down><Screen>" + c.keys + "<Screen>");
    ASSERT_GE(r.screens.size(), 3u);
    const ScreenDump& top = r.screens[0];
    const ScreenDump& moved = r.screens[1];
    const ScreenDump& after = r.screens[2];
    int aRow = RowOf(top, "TXT");  // first entry's row, bar on it
    ASSERT_NE(aRow, 0) << top.Picture();
    std::uint8_t bar = top.Attr(10, aRow);
    ASSERT_NE(moved.Attr(10, aRow), bar) << "Down moved the bar";
    // Redrawn: the bar is back on the first entry; otherwise it stays on the second.
    int barRow = c.redrawn ? aRow : aRow + 1;
    EXPECT_EQ(after.Attr(10, barRow), bar) << c.keys << "\n" << after.Picture();
    EXPECT_NE(after.Attr(10, c.redrawn ? aRow + 1 : aRow), bar) << c.keys;
  }
}

TEST(Config, TypeOfFilesShowsHiddenFilesAtTheNextScan) {
  Zoryx s;
  WriteFile(s / "seen.txt", "x");
  WriteFile(s / ".hidden", "x");
  MakeDirs(s / "sub");
  // F1 changes nothing on the screen; the next scan (ChDir into SUB and back) lists it.
  RunResult r = s.Run("F<F1><Esc><Screen><Esc>CSUB<Enter>Y<Esc>C..<Enter>Y<Screen>");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_FALSE(Shows(r.screens[0], "HIDDEN")) << r.screens[0].Picture();
  EXPECT_TRUE(Shows(r.screens[1], "HIDDEN")) << r.screens[1].Picture();
}
