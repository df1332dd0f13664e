/*
 * Turns file bytes into screen cells by moving a cursor. A pending carriage return is settled
 * first, then the byte is placed; both steps share the cursor, which carries its state across
 * blocks.
 */
#include "zoryx/commands/viewer_text.h"

namespace {

void NewLine(ViewerCursor& cursor) {
  cursor.column = 1;
  cursor.row += 1;
}

void PutGlyph(ViewerCursor& cursor, std::uint8_t glyph, std::uint8_t* screen, std::uint8_t attribute) {
  if (cursor.row >= 1 && cursor.row <= ViewerTextRows) {
    int offset = (cursor.row - 1) * 160 + (cursor.column - 1) * 2;
    screen[offset] = glyph;
    screen[offset + 1] = attribute;
  }
  cursor.column += 1;
  if (cursor.column > 80) NewLine(cursor);
}

}  // namespace

int TabStopAfter(int column) {
  // Column 9 gives (8 / 8 + 1) * 8 + 1 = 17; column 73 gives 81, which is cut to 80.
  int next = ((column - 1) / 8 + 1) * 8 + 1;
  return next > 80 ? 80 : next;
}

void SettleCarriageReturn(ViewerCursor& cursor, std::uint8_t next) {
  if (!cursor.carriageReturnPending) return;
  cursor.carriageReturnPending = false;
  // The line feed itself moves down later, in PlaceViewerByte, so CR LF advances one row, not two.
  if (next == 0x0A) {
    cursor.column = 1;
  } else {
    NewLine(cursor);
  }
}

void PlaceViewerByte(ViewerCursor& cursor, std::uint8_t byte, std::uint8_t* screen, std::uint8_t attribute) {
  switch (byte) {
    case 0x07:
    case 0x08: PutGlyph(cursor, ' ', screen, attribute); break;
    case 0x09:
      if (cursor.column == 80) {
        for (int i = 0; i < 5; ++i) PutGlyph(cursor, ' ', screen, attribute);
      } else {
        cursor.column = TabStopAfter(cursor.column);
      }
      break;
    case 0x0A: NewLine(cursor); break;
    case 0x0D: cursor.carriageReturnPending = true; break;
    default: PutGlyph(cursor, byte, screen, attribute); break;
  }
}
