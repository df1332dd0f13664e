// Moving the bar in one and two columns, as the screen shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zoryx.h"

namespace {

// Zero padding keeps each name at three characters up to 99, the width FindBar reads back: 7 gives
// "F07", 20 gives "F20".
std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%02d", i);
  return name;
}

// Numbers start at 1, so the file number equals its place in the name-ordered list and a case can
// be checked by arithmetic.
void MakeFiles(const Zoryx& z, int count) {
  for (int i = 1; i <= count; ++i) WriteFile(z / FileName(i), "x");
}

struct BarSpot {
  int row = 0;         // list row 1-14, 0 when no bar was found
  bool right = false;  // right column of two
  std::string name;    // the name shown under the bar
};

// The bar is found by its colour, 0x4E, in the first cell of either column; list row r is screen
// row 7 + r. The loop does not stop at a hit, so the lowest highlighted row wins, and row stays 0
// when there is none.
BarSpot FindBar(const ScreenDump& s) {
  BarSpot spot;
  for (int row = 1; row <= 14; ++row) {
    // Column 3 is tested first, so a one-column bar is reported as left whatever column 42 holds.
    if (s.Attr(3, 7 + row) == 0x4E) {
      spot.row = row;
      spot.name = s.Text(4, 7 + row, 3);
    } else if (s.Attr(42, 7 + row) == 0x4E) {
      spot.row = row;
      spot.right = true;
      spot.name = s.Text(43, 7 + row, 3);
    }
  }
  return spot;
}

struct MoveCase {
  int entries;
  const char* keys;  // "A" first switches to two columns
  int row;
  bool right;
  const char* name;
};

TEST(BarMovement, WorkedExamples) {
  // With 14 rows, right row r shows the entry 14 places after left row r: right row 3 is F17 until
  // the list scrolls. In the first case End reaches F14, six Downs scroll on to F20 and the
  // seventh has nowhere to go.
  const MoveCase cases[] = {
      // One column, 20 entries.
      {20, "<End><Down><Down><Down><Down><Down><Down><Down>", 14, false, "F20"},
      {20, "<Up><PgUp><PgDn>", 1, false, "F01"},
      {20, "<Down><Down><Down><Down><End>", 14, false, "F14"},
      {20, "<Down><Down><Down><Down><End><Home>", 1, false, "F01"},
      {20, "<End><Down>", 14, false, "F15"},
      {20, "<End><Down><Home>", 1, false, "F02"},
      {20, "<End><Down><Home><Up>", 1, false, "F01"},
      {20, "<Right><Left>", 1, false, "F01"},
      // Two columns, 20 entries.
      {20, "A<Down><Down><Right>", 3, true, "F17"},
      {20, "A<Down><Down><Right><Right>", 4, false, "F04"},
      {20, "A<Down><Down><Right><Right><Left>", 3, true, "F17"},
      {20, "A<Down><Down><Right><Right><Left><Left>", 3, false, "F03"},
      {20, "A<Down><Down><Down><Down><Down><Down><Down><Down><Down><Right>", 10, false, "F10"},
      {20, "A<End>", 6, true, "F20"},
      {20, "A<End><Down>", 6, true, "F20"},
      // Two columns, 40 entries: Down on right row 14 scrolls.
      {40, "A<End>", 14, true, "F28"},
      {40, "A<End><Down>", 14, true, "F29"},
      {40, "A<End><Down><Home>", 1, false, "F02"},
      {40, "A<End><Down><Home><Up>", 1, false, "F01"},
  };
  for (const MoveCase& c : cases) {
    // A new instance per case keeps the files of a 40-entry case out of the 20-entry ones.
    Zoryx z;
    MakeFiles(z, c.entries);
    RunResult result = z.Run(std::string(c.keys) + "<Screen>");
    // Stops before at(0), which would throw if the run produced no dump.
    ASSERT_FALSE(result.screens.empty()) << c.keys;
    BarSpot spot = FindBar(result.screens.at(0));
    EXPECT_EQ(spot.row, c.row) << c.entries << " " << c.keys << "\n" << result.screens.at(0).Picture();
    EXPECT_EQ(spot.right, c.right) << c.entries << " " << c.keys;
    EXPECT_EQ(spot.name, c.name) << c.entries << " " << c.keys;
  }
}

TEST(BarMovement, ScrollingOneColumnShowsTheNextEntry) {
  Zoryx z;
  MakeFiles(z, 20);
  RunResult result = z.Run("<End><Down><Screen>");
  // Rows 1 to 14 held F01 to F14; one scroll makes them F02 to F15.
  const ScreenDump& s = result.screens.at(0);
  EXPECT_EQ(s.Text(4, 8, 3), "F02") << s.Picture();
  EXPECT_EQ(s.Text(4, 21, 3), "F15");
  // The bar was on F14, which has moved up to screen row 20. Its highlight must not travel with
  // the text.
  EXPECT_EQ(s.Attr(3, 20), 0x17);
}

TEST(BarMovement, TwoColumnScrollCarriesTheMarkedColour) {
  Zoryx z;
  MakeFiles(z, 40);
  // Mark F15 (right row 1), go to right row 14 and scroll: F15 moves to the bottom of
  // the left column in the marked colour.
  RunResult result = z.Run("A<Right><Enter><End><Down><Screen>");
  const ScreenDump& s = result.screens.at(0);
  SCOPED_TRACE(s.Picture());
  EXPECT_EQ(s.Text(4, 8, 3), "F02");
  EXPECT_EQ(s.Text(4, 21, 3), "F15");
  EXPECT_EQ(s.Text(43, 8, 3), "F16");
  EXPECT_EQ(s.Text(43, 21, 3), "F29");
  // Columns 3 to 39 are the full width of a left-column entry, so the whole row must carry the
  // mark, not just the name.
  for (int column = 3; column <= 39; ++column) EXPECT_EQ(s.Attr(column, 21), 0x14) << column;
  EXPECT_EQ(s.Attr(3, 20), 0x17);
  EXPECT_EQ(s.Attr(42, 21), 0x4E);
  // The count of marked files is unchanged by the scroll.
  EXPECT_EQ(s.Text(17, 5, 3), "  1");
}

TEST(TwoColumns, HeadingAndFieldsPerColumn) {
  Zoryx z;
  // Fourteen entries fill the left column exactly, so the right half of the heading stays blank:
  // 34 characters of heading plus 42 spaces make 76.
  MakeFiles(z, 14);
  RunResult few = z.Run("A<Screen>");
  const ScreenDump& s = few.screens.at(0);
  EXPECT_EQ(s.Text(3, 7, 76), " Name     Ext     Size Attr   Date" + std::string(42, ' ')) << s.Picture();
  EXPECT_EQ(s.Text(4, 8, 3), "F01");
  EXPECT_EQ(s.Text(17, 8, 8), "       1");
  EXPECT_EQ(s.Text(26, 8, 4), "A...");
  EXPECT_EQ(s.Text(39, 8, 40), std::string(40, ' '));
  EXPECT_EQ(s.Attr(39, 8), 0x4E);
  EXPECT_EQ(s.Attr(40, 8), 0x17);

  // The fifteenth entry is the first to need the right column, and with it the second heading
  // appears.
  WriteFile(z / "F15", "x");
  RunResult more = z.Run("A<Screen>");
  const ScreenDump& t = more.screens.at(0);
  EXPECT_EQ(t.Text(3, 7, 76), " Name     Ext     Size Attr   Date      Name     Ext     Size Attr   Date   ")
      << t.Picture();
  EXPECT_EQ(t.Text(43, 8, 3), "F15");
  EXPECT_EQ(t.Text(56, 8, 8), "       1");
  EXPECT_EQ(t.Text(65, 8, 4), "A...");
  // Back to one column with the same key.
  RunResult back = z.Run("AA<Screen>");
  EXPECT_EQ(back.screens.at(0).Text(3, 7, 50), " Name     Ext      Size   Attr     Date      Time ");
}

}  // namespace
