// The big title of the start-up notice, cell by cell, in both display modes.
#include "zoryx/screen/notice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "screen_reset.h"
#include "zoryx/screen/display_mode.h"

namespace {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x00;
};

// The title as three overlapping layers with the given start columns of layer 1; later
// layers cover earlier ones only where their own pixels are set.
void ExpectTitle(const int (&starts)[10], const std::uint8_t (&colours)[3]) {
  const char* title = "Zoryx V1.2";
  const std::uint8_t fills[3] = {0xB0, 0xB1, 0xB2};
  Cell expected[11][81];
  const std::uint8_t* font = video::RomFont8x8();
  for (int layer = 0; layer < 3; ++layer)
    for (int j = 0; j < 10; ++j) {
      const std::uint8_t* glyph = font + std::size_t{static_cast<std::uint8_t>(title[j])} * 8;
      for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x)
          if (glyph[r] & (0x80 >> x)) {
            Cell& cell = expected[1 + layer + r][starts[j] + layer + x];
            cell.character = fills[layer];
            cell.attribute = colours[layer];
          }
    }
  const std::uint8_t* cells = video::Buffer();
  for (int row = 1; row <= 10; ++row)
    for (int column = 1; column <= 80; ++column) {
      int offset = video::CellOffset(column, row);
      const Cell& cell = expected[row][column];
      ASSERT_EQ(cells[offset], cell.character) << "column " << column << " row " << row;
      if (cell.character != ' ') {
        ASSERT_EQ(cells[offset + 1], cell.attribute) << "column " << column << " row " << row;
      }
    }
}

class NoticeTitle : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreen(true); }
  void TearDown() override {
    MonochromeMode = false;
    ResetScreen(true);
  }
};

TEST_F(NoticeTitle, ColourLayersAndSpacing) {
  MonochromeMode = false;
  ShowNotice();
  ExpectTitle({5, 13, 20, 28, 35, 43, 51, 58, 63, 68}, {0x0E, 0x04, 0x03});
}

TEST_F(NoticeTitle, MonochromeLayersAndSpacing) {
  MonochromeMode = true;
  ShowNotice();
  ExpectTitle({5, 13, 21, 29, 36, 44, 50, 57, 63, 68}, {0x0F, 0x0F, 0x0F});
}

}  // namespace
