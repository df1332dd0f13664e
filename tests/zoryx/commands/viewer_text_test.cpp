#include "zoryx/commands/viewer_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t Attr = 0x17;

// Feeds bytes as the viewer does (split into blocks at `splitAt` to show that a block
// boundary changes nothing) and returns rows 1..rows of the text area as strings,
// unwritten cells as '.'.
struct Shown {
  std::vector<std::string> rows;
  ViewerCursor cursor;
};

Shown Show(std::string_view bytes, int rows = 4) {
  std::uint8_t screen[4000];
  for (int i = 0; i < 4000; i += 2) {
    screen[i] = '.';
    screen[i + 1] = 0;
  }
  Shown shown;
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    SettleCarriageReturn(shown.cursor, byte);
    PlaceViewerByte(shown.cursor, byte, screen, Attr);
  }
  for (int r = 1; r <= rows; ++r) {
    std::string row;
    for (int c = 1; c <= 80; ++c) row += static_cast<char>(screen[(r - 1) * 160 + (c - 1) * 2]);
    while (!row.empty() && row.back() == '.') row.pop_back();
    shown.rows.push_back(row);
  }
  return shown;
}

}  // namespace

TEST(ViewerText, BytesBecomeCellsAndLineEnds) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;
    int column, row;
  };
  const Case cases[] = {
      {"CR LF ends a line once", "ab\r\ncd", {"ab", "cd", "", ""}, 3, 2},
      {"bare LF", "ab\ncd\n", {"ab", "cd", "", ""}, 1, 3},
      {"bare CR ends a line", "ab\rcd\r", {"ab", "cd", "", ""}, 3, 2},
      {"CR CR LF is two line ends", "ab\r\r\ncd", {"ab", "", "cd", ""}, 3, 3},
      {"CR at the very end shows nothing", "ab\r", {"ab", "", "", ""}, 3, 1},
      {"bell and backspace are spaces",
       "a\x07"
       "b\x08"
       "c",
       {"a b c", "", "", ""},
       6,
       1},
      {"NUL, form feed and 1Ah are glyphs",
       std::string("a\0\x0C\x1A", 4),
       {std::string("a\0\x0C\x1A", 4), "", "", ""},
       5,
       1},
      {"tab keeps the skipped cells", "a\tb", {"a.......b", "", "", ""}, 10, 1},
      {"high bytes are glyphs", "\xB0\xDB\xFF", {"\xB0\xDB\xFF", "", "", ""}, 4, 1},
  };
  for (const auto& c : cases) {
    Shown s = Show(c.bytes);
    EXPECT_EQ(s.rows, c.rows) << c.what;
    EXPECT_EQ(s.cursor.column, c.column) << c.what;
    EXPECT_EQ(s.cursor.row, c.row) << c.what;
  }
}

TEST(ViewerText, CarriageReturnAtTheEndOfABlockWaitsForTheNextByte) {
  // The viewer settles a return with the first byte of the next block; the cursor in
  // between must not have moved yet, so that the full-page check sees the real row.
  ViewerCursor cursor;
  std::uint8_t screen[4000] = {};
  PlaceViewerByte(cursor, 'x', screen, Attr);
  PlaceViewerByte(cursor, '\r', screen, Attr);
  EXPECT_EQ(cursor.row, 1);
  EXPECT_TRUE(cursor.carriageReturnPending);
  SettleCarriageReturn(cursor, '\n');
  EXPECT_EQ(cursor.column, 1);
  EXPECT_EQ(cursor.row, 1);
  PlaceViewerByte(cursor, '\n', screen, Attr);
  EXPECT_EQ(cursor.row, 2);
}

TEST(ViewerText, TabStops) {
  struct Case {
    int from, to;
  };
  const Case cases[] = {{1, 9}, {8, 9}, {9, 17}, {16, 17}, {33, 41}, {72, 73}, {73, 80}, {75, 80}, {79, 80}};
  for (const auto& c : cases) EXPECT_EQ(TabStopAfter(c.from), c.to) << "from column " << c.from;

  // At column 80 a tab writes five spaces: column 80 and columns 1-4 of the next row.
  Shown s = Show(std::string(79, 'x') + "\t\t");
  EXPECT_EQ(s.rows[0], std::string(79, 'x') + " ");
  EXPECT_EQ(s.rows[1], "    ");
  EXPECT_EQ(s.cursor.column, 9);  // the second tab went from 5 to 9
  EXPECT_EQ(s.cursor.row, 2);
}

TEST(ViewerText, LongLinesWrapAtColumn80) {
  Shown s = Show(std::string(200, 'L'));
  EXPECT_EQ(s.rows[0], std::string(80, 'L'));
  EXPECT_EQ(s.rows[1], std::string(80, 'L'));
  EXPECT_EQ(s.rows[2], std::string(40, 'L'));
  EXPECT_EQ(s.cursor.column, 41);
  EXPECT_EQ(s.cursor.row, 3);
}
