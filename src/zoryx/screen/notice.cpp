/*
 * Paints the start-up screen from top to bottom: the enlarged title, a rule under it, then a box
 * with the notice text and the attribution. The title is drawn three times at shifted positions,
 * and since DrawBigChar leaves unset pixels alone, parts of the earlier passes stay visible behind
 * the last one.
 */
#include "zoryx/screen/notice.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/video.h"
#include "zoryx/screen/banner.h"
#include "zoryx/screen/display_mode.h"
#include "zoryx/screen/screen.h"

namespace {

constexpr std::string_view BigTitle = "Zoryx V" ZORYX_VERSION;
// Ten characters need nine steps between them, the size of both spacing tables.
static_assert(BigTitle.size() == 10, "the big title has room for a version of three characters");

struct Layer {
  int column, row, colour;
  char fill;
};
// The order matters: each layer overwrites the one before it, one column further right and one row
// lower.
constexpr Layer Layers[3] = {
    {5, 1, 14, glyph::LightShade},
    {6, 2, 4, glyph::MediumShade},
    {7, 3, 3, glyph::DarkShade},
};
// Steps from one letter to the next. Both tables add up to 63, so in the last layer the tenth
// letter starts at column 7 + 63 = 70 and ends at 77.
constexpr int ColourSpacing[9] = {8, 7, 8, 7, 8, 8, 7, 5, 5};
constexpr int MonochromeSpacing[9] = {8, 8, 8, 7, 8, 6, 7, 6, 5};

constexpr std::string_view NoticeLines[9] = {
    "ZORYX is a file manager for the DOS text screen, published under the MIT",
    "licence: you may use, copy, change, sell and pass it on, as long as the",
    "copyright notice and the licence text go with every copy (see LICENSE).",
    "",
    "ZORYX comes with no warranty of any kind. Keep copies of the files that",
    "matter to you before you copy, lock, wipe or delete them with any program.",
    "",
    "Suggestions, comments and problem reports are welcome: please send them",
    "to the ZORYX developers, who will read every one.",
};

using console::WriteAt;

}  // namespace

void DrawBigChar(int column, int row, std::uint8_t code, char fill) {
  // Each glyph is eight bytes, one per row, with bit 7 leftmost: 'Z' (90) starts at byte 720. The
  // mask keeps the index within 128 glyphs.
  const std::uint8_t* glyph = video::RomFont8x8() + static_cast<std::size_t>(code & 0x7F) * 8;
  for (int r = 1; r <= 8; ++r)
    for (int bit = 7; bit >= 0; --bit)
      if (glyph[r - 1] & (1 << bit)) WriteAt(column + 7 - bit, row + r - 1, std::string_view(&fill, 1));
}

void ShowNotice() {
  ActivateWindow(WholeScreen);
  console::TextBackground(0);
  console::ClrScr();
  const int* spacing = MonochromeMode ? MonochromeSpacing : ColourSpacing;
  for (const Layer& layer : Layers) {
    console::TextColor(MonochromeMode ? 15 : layer.colour);
    int column = layer.column;
    for (std::size_t j = 0; j < BigTitle.size(); ++j) {
      DrawBigChar(column, layer.row, static_cast<std::uint8_t>(BigTitle[j]), layer.fill);
      // No step follows the tenth letter; reading one would run past the table.
      if (j < 9) column += spacing[j];
    }
  }
  WriteAt(5, 11, std::string(71, glyph::UpperHalfBlock));
  console::TextColor(MonochromeMode ? 15 : 14);
  console::DrawBox(1, 12, 80, 24, glyph::SingleBox);
  WriteAt(27, 25, "Press any key to continue...");
  for (int i = 0; i < 9; ++i) WriteAt(4, 13 + i, NoticeLines[i]);
  WriteAt(7, 23, AttributionLine);
}
