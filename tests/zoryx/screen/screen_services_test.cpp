// The screen services on the platform's video buffer and console, in process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "screen_reset.h"
#include "zoryx/screen/screen.h"

namespace {

// The tests work on global state, the video buffer and the mode flag, so both are put back before
// and after each test.
class ScreenServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen(true);
    MonochromeMode = false;
  }
  void TearDown() override {
    ResetScreen(true);
    MonochromeMode = false;
  }
  // Copies characters and attributes by length, so zero bytes are kept and later screen writes
  // leave the copy unchanged.
  static std::string Snapshot() {
    return std::string(reinterpret_cast<const char*>(video::Buffer()), video::BufferSize);
  }
  // Reads character bytes only; columns count from 1, so first 4 and length 74 cover columns 4 to
  // 77.
  static std::string RowText(int row, int first, int length) {
    std::string text;
    for (int c = first; c < first + length; ++c) text += static_cast<char>(video::Buffer()[video::CellOffset(c, row)]);
    return text;
  }
};

TEST_F(ScreenServices, PaintBarTouchesOnlyAttributeBytesInRange) {
  std::string before = Snapshot();
  // A last column before the first is an empty range and must paint nothing.
  PaintBar(5, 10, 9, 0x4E);
  EXPECT_EQ(Snapshot(), before);
  PaintBar(5, 10, 10, 0x4E);
  std::string after = Snapshot();
  int changed = 0;
  for (int i = 0; i < video::BufferSize; ++i) changed += after[i] != before[i];
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(video::Buffer()[video::CellOffset(10, 5) + 1], 0x4E);

  ResetVideo(true);
  before = Snapshot();
  PaintBar(1, 1, 80, 0x70);
  after = Snapshot();
  for (int i = 0; i < video::BufferSize; ++i) {
    // A row is 80 cells of two bytes, so row 1 is offsets 0 to 159, with the attributes at the odd
    // ones.
    bool attributeOfRowOne = i < 160 && i % 2 == 1;
    EXPECT_EQ(after[i] != before[i], attributeOfRowOne) << i;
  }
}

TEST_F(ScreenServices, TwoSlotsRestoreInReverseOrder) {
  console::Window(3, 8, 78, 21);
  console::GotoXY(5, 4);
  console::Write("original");
  std::string original = Snapshot();
  SaveScreen(ScreenSlot::Command);
  console::Window(1, 1, 80, 25);
  console::ClrScr();
  console::Write("first command");
  std::string inner = Snapshot();
  SaveScreen(ScreenSlot::Replaced);
  console::ClrScr();
  console::Write("second screen");
  RestoreScreen(ScreenSlot::Replaced);
  EXPECT_EQ(Snapshot(), inner);
  // The window must be set again before the restore: the text began at column 5 and has 8
  // characters, so the cursor reads 13 here, but would read 15 in a full-screen window.
  console::Window(3, 8, 78, 21);
  RestoreScreen(ScreenSlot::Command);
  EXPECT_EQ(Snapshot(), original);
  // The cursor comes back to the recorded place, counted in the window active now.
  EXPECT_EQ(console::WhereX(), 13);
  EXPECT_EQ(console::WhereY(), 4);

  // Restoring slot 1 gives up slot 2 too: a later restore of slot 2 changes nothing.
  SaveScreen(ScreenSlot::Command);
  SaveScreen(ScreenSlot::Replaced);
  RestoreScreen(ScreenSlot::Command);
  console::ClrScr();
  std::string cleared = Snapshot();
  RestoreScreen(ScreenSlot::Replaced);
  // A slot serves one restore, so this second one for Command must leave the cleared screen alone
  // too.
  RestoreScreen(ScreenSlot::Command);
  EXPECT_EQ(Snapshot(), cleared);
}

TEST_F(ScreenServices, CursorShapePerAdapter) {
  SetCursorShape(CursorShape::Shown);
  EXPECT_EQ(video::CursorStartLine(), 6);
  EXPECT_EQ(video::CursorEndLine(), 7);
  EXPECT_FALSE(video::CursorHidden());
  SetCursorShape(CursorShape::Hidden);
  EXPECT_TRUE(video::CursorHidden());

  ResetVideo(false);
  SetCursorShape(CursorShape::Shown);
  EXPECT_EQ(video::CursorStartLine(), 12);
  EXPECT_EQ(video::CursorEndLine(), 13);
  SetCursorShape(CursorShape::Hidden);
  EXPECT_TRUE(video::CursorHidden());
}

TEST_F(ScreenServices, VideoBufferChoice) {
  ChooseVideoBuffer();
  EXPECT_TRUE(ColourAdapter);
  ResetVideo(false);
  ChooseVideoBuffer();
  EXPECT_FALSE(ColourAdapter);
  // The flag is global and was just cleared, so it is set back for the tests that follow.
  ColourAdapter = true;
}

// Titles are cut to 60 characters and start at (80 - length) / 2: 13 characters, counting the
// trailing space, give 33, and 60 give 10.
TEST_F(ScreenServices, CommandTitleCentredAndCommandWindowActive) {
  const struct {
    std::string title;
    int column;  // screen column of its first character
    std::string shown;
  } cases[] = {
      {"Help Service ", 33, "Help Service "},
      {std::string(70, 'T'), 10, std::string(60, 'T')},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    ResetScreen(true);
    ShowCommandTitle(c.title);
    if (c.column > 0) {
      EXPECT_EQ(RowText(23, c.column, static_cast<int>(c.shown.size())), c.shown) << c.title;
      // A blank just before the title proves that it starts at this column and not earlier.
      EXPECT_EQ(RowText(23, c.column - 1, 1), " ") << c.title;
    }
    EXPECT_EQ(RowText(23, 4, 74).find_first_not_of(' ') == std::string::npos, c.shown.empty()) << c.title;
    EXPECT_EQ(RowText(24, 4, 74), std::string(74, ' '));
    for (int column = 4; column <= 77; ++column) {
      EXPECT_EQ(video::Buffer()[video::CellOffset(column, 23) + 1], 0x17);
      EXPECT_EQ(video::Buffer()[video::CellOffset(column, 24) + 1], 0x17);
    }
    // Column 3 lies just outside the painted band and must keep its old attribute.
    EXPECT_EQ(video::Buffer()[video::CellOffset(3, 23) + 1], 0x07);
    EXPECT_EQ(console::WindowLeft(), 3);
    EXPECT_EQ(console::WindowTop(), 8);
    EXPECT_EQ(console::WindowRight(), 78);
    EXPECT_EQ(console::WindowBottom(), 21);
    EXPECT_EQ(console::TextAttr(), 0x17);
  }
  // The screen is not reset here, so column 4 still holds 0x17 from the last case and 0x07 proves
  // a repaint.
  MonochromeMode = true;
  ShowCommandTitle("Copy Service ");
  EXPECT_EQ(video::Buffer()[video::CellOffset(4, 23) + 1], 0x07);
}

}  // namespace
