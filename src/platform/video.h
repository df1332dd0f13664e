#pragma once
// The text-mode screen: 80x25 cells of (character, attribute) bytes, the cursor, the
// BIOS window scroll and the equipment byte. Rows and columns are 1-based screen
// positions throughout.

#include <cstdint>

namespace video {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int BufferSize = Columns * Rows * 2;  // 4000

// The screen buffer: character byte at (row-1)*160+(col-1)*2, attribute byte after it.
// Writes here show on the terminal at the next key wait, delay or refresh.
std::uint8_t* Buffer();

// Offset of a cell's character byte in Buffer().
constexpr int CellOffset(int column, int row) { return (row - 1) * 160 + (column - 1) * 2; }

// The BIOS equipment byte (0040h:0010h): bits 4-5 are 30h for the monochrome adapter,
// 20h for 80x25 colour. Monochrome when NO_COLOR asks for it or the terminal has no colours.
std::uint8_t EquipmentByte();
// NO_COLOR is set and not empty (no-color.org): no colours.
bool NoColourWanted();

// Cursor position on the screen (INT 10h 02h/03h).
void SetCursorPosition(int column, int row);
int CursorColumn();
int CursorRow();

// Cursor shape (INT 10h 01h): start scan line with bit 20h set hides the cursor.
void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);
std::uint8_t CursorStartLine();
std::uint8_t CursorEndLine();
bool CursorHidden();

// INT 10h 06h / 07h: scroll the rectangle up or down by `lines` lines; the rows that
// come in are blank in `fillAttribute`. lines 0, or lines >= the height, clears it.
void ScrollUp(int lines, std::uint8_t fillAttribute, int left, int top, int right, int bottom);
void ScrollDown(int lines, std::uint8_t fillAttribute, int left, int top, int right, int bottom);

// Sends the buffer to the terminal now (only changed cells). The console calls it
// at every key wait and delay; long work calls it now and then.
void Refresh();

// The 8x8 character font the ROM provides: 8 bytes per code 0-127, top row first,
// bit 7 the leftmost pixel.
const std::uint8_t* RomFont8x8();

}  // namespace video
