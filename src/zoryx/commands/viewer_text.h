#pragma once
// How the file viewer puts a file's bytes on the text area (screen columns 1-80, rows
// 1-24). Bytes go straight into a 4000-byte screen buffer as glyphs, so nothing a file
// holds is ever sent on as a control character.

#include <cstdint>

struct ViewerCursor {
  int column = 1;  // 1-80
  int row = 1;     // 1-24
  // A carriage return was the last byte: whether it ends the line or only returns to
  // column 1 depends on the byte after it, which may lie in the next block.
  bool carriageReturnPending = false;
};

constexpr int ViewerTextRows = 24;

// The column a tab at `column` moves to: the next of 9, 17, ... 73, and 80 from 73-79.
// At column 80 a tab writes five spaces instead (see PlaceViewerByte).
int TabStopAfter(int column);

// Settles a pending carriage return now that the next byte is known: before a line
// feed it returns to column 1 of the same row, before anything else it ends the line.
// Call it for every byte before the full-page check, so that the check sees the row
// the byte lands on.
void SettleCarriageReturn(ViewerCursor& cursor, std::uint8_t next);

// Shows one byte at the cursor: BEL and BS as a space, tab to the next tab stop, LF a
// new line, CR kept pending, every other byte its glyph (wrapping after column 80).
void PlaceViewerByte(ViewerCursor& cursor, std::uint8_t byte, std::uint8_t* screen, std::uint8_t attribute);
