/*
 * Checks the screen memory beneath the console: scrolling a rectangle, the cursor's shape and
 * place, and the state after a start. The tests read video::Buffer directly, where each cell is a
 * character byte followed by its attribute byte. Start sets the screen up afresh, and the
 * environment it finds at that moment decides between colour and monochrome.
 */
#include "platform/video.h"

#include <cstdlib>
#include <string>

#include "screen_fixture.h"

namespace {

using VideoTest = ScreenTest;

// Puts the row number's digit in every cell of rows 1-9 and a letter per column, so a
// scroll shows where each cell came from.
void Number() {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // Digits repeat after ten rows, but rows 3-8, which the scroll test reads, all differ.
      video::Buffer()[video::CellOffset(c, r)] = static_cast<std::uint8_t>('0' + r % 10);
      video::Buffer()[video::CellOffset(c, r) + 1] = static_cast<std::uint8_t>(r);
    }
  }
}

TEST_F(VideoTest, WindowScrollMovesCellsWithTheirAttributesAndBlanksTheRest) {
  struct Case {
    bool up;
    int lines;
    const char* column5;  // rows 3-8 at column 5 afterwards; the rectangle is 4-6 x 4-7
  };
  // Rows 4-7 hold 4567. One line up gives 567 and a blank, between the untouched 3 and 8. A count
  // of 0 clears the whole rectangle, as does one of its height or more.
  const Case cases[] = {
      {true, 1, "3567 8"}, {true, 2, "367  8"},  {true, 0, "3    8"},  {true, 4, "3    8"},
      {true, 9, "3    8"}, {false, 1, "3 4568"}, {false, 3, "3   48"}, {false, 0, "3    8"},
  };
  for (const Case& c : cases) {
    Start("");
    Number();
    if (c.up) video::ScrollUp(c.lines, 0x4E, 4, 4, 6, 7);
    else video::ScrollDown(c.lines, 0x4E, 4, 4, 6, 7);
    std::string column;
    for (int r = 3; r <= 8; ++r) column += static_cast<char>(video::Buffer()[video::CellOffset(5, r)]);
    EXPECT_EQ(column, c.column5) << (c.up ? "up " : "down ") << c.lines;
    for (int r = 3; r <= 8; ++r) {
      char ch = column[static_cast<std::size_t>(r - 3)];
      // The digit names the row a cell came from, and Number gave that row the same value as
      // attribute, so a character that moved without its attribute is caught.
      std::uint8_t expected = ch == ' ' ? 0x4E : static_cast<std::uint8_t>(ch - '0');
      EXPECT_EQ(Attr(5, r), expected) << "row " << r;
      EXPECT_EQ(Attr(3, r), r) << "left of the rectangle, row " << r;
      EXPECT_EQ(Attr(7, r), r) << "right of the rectangle, row " << r;
    }
  }
}

TEST_F(VideoTest, CursorShapeHidesWithBit20h) {
  EXPECT_FALSE(video::CursorHidden());
  video::SetCursorShape(0x20, 7);
  EXPECT_TRUE(video::CursorHidden());
  video::SetCursorShape(6, 7);
  EXPECT_FALSE(video::CursorHidden());
  EXPECT_EQ(video::CursorStartLine(), 6);
  EXPECT_EQ(video::CursorEndLine(), 7);
}

// NO_COLOR counts only when it is set and not empty.
TEST_F(VideoTest, EquipmentByteReportsMonochromeUnderNoColor) {
  EXPECT_EQ(video::EquipmentByte() & 0x30, 0x20);
  EXPECT_EQ(video::CursorStartLine(), 6);
  for (const char* value : {"", "1", "0"}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + value);
    bool mono = *value != '\0';
    // Has to be set before Start and is removed right after it, so that later tests start in
    // colour.
    setenv("NO_COLOR", value, 1);
    Start("");
    unsetenv("NO_COLOR");
    EXPECT_EQ(video::EquipmentByte() & 0x30, mono ? 0x30 : 0x20);
    EXPECT_EQ(video::CursorStartLine(), mono ? 12 : 6);
    EXPECT_EQ(video::CursorEndLine(), mono ? 13 : 7);
  }
}

TEST_F(VideoTest, StartsBlankInLightGreyWithTheCursorAtTheTopLeft) {
  // Steps by two, one cell at a time.
  for (int i = 0; i < video::BufferSize; i += 2) {
    ASSERT_EQ(video::Buffer()[i], ' ');
    ASSERT_EQ(video::Buffer()[i + 1], 0x07);
  }
  EXPECT_EQ(video::CursorColumn(), 1);
  EXPECT_EQ(video::CursorRow(), 1);
}

}  // namespace
