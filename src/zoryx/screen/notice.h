#pragma once
// The start-up notice: the program's name in big letters from the ROM font, the
// distribution notice, the attribution line and the key prompt.

#include <cstdint>

// Draws a character eight times enlarged, top-left cell at (column, row) of the active
// window, writing `fill` for every set pixel and nothing for the others.
void DrawBigChar(int column, int row, std::uint8_t code, char fill);

// Draws the whole notice and returns without waiting. Leaves the whole screen as the
// window, background black, text colour 14 (15 in monochrome mode).
void ShowNotice();
