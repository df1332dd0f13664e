// The text screen: the buffer, the BIOS cursor and the window scroll. The buffer is
// plain memory that the program writes as it likes; the backend shows it.

#include "platform/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/backend/backend.h"

namespace video {

namespace {

// Until Reset runs the buffer is all zero bytes, not blanks in attribute 07h.
struct State {
  std::uint8_t buffer[BufferSize] = {};
  int cursorColumn = 1;
  int cursorRow = 1;
  std::uint8_t startLine = 6;
  std::uint8_t endLine = 7;
  std::uint8_t equipment = 0x20;
};

State state;

// Both columns are inclusive and are not checked here, so callers clamp them to the screen first.
void BlankRow(int row, int left, int right, std::uint8_t attribute) {
  for (int c = left; c <= right; ++c) {
    state.buffer[CellOffset(c, row)] = ' ';
    state.buffer[CellOffset(c, row) + 1] = attribute;
  }
}

void CopyRow(int from, int to, int left, int right) {
  std::memmove(state.buffer + CellOffset(left, to), state.buffer + CellOffset(left, from),
               static_cast<std::size_t>(right - left + 1) * 2);
}

// Clamps the rectangle to the screen; false when nothing of it is left.
bool ClampRectangle(int& left, int& top, int& right, int& bottom) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, Columns);
  bottom = std::min(bottom, Rows);
  return left <= right && top <= bottom;
}

}  // namespace

// A NO_COLOR that is set but empty does not count.
bool NoColourWanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// The state is overwritten in place, so the cursor returns to (1, 1) and pointers already obtained
// from Buffer stay valid.
void Reset(bool colour) {
  state = State{};
  for (int i = 0; i < BufferSize; i += 2) {
    state.buffer[i] = ' ';
    state.buffer[i + 1] = 0x07;
  }
  bool monochrome = !colour || NoColourWanted();
  // Bits 4-5 of the equipment byte give the initial video mode: 11b is monochrome, 10b is 80x25
  // colour.
  state.equipment = monochrome ? 0x30 : 0x20;
  state.startLine = monochrome ? 12 : 6;
  state.endLine = monochrome ? 13 : 7;
}

std::uint8_t* Buffer() { return state.buffer; }

std::uint8_t EquipmentByte() { return state.equipment; }

void SetCursorPosition(int column, int row) {
  state.cursorColumn = std::clamp(column, 1, Columns);
  state.cursorRow = std::clamp(row, 1, Rows);
}

int CursorColumn() { return state.cursorColumn; }
int CursorRow() { return state.cursorRow; }

void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  state.startLine = startLine;
  state.endLine = endLine;
}

std::uint8_t CursorStartLine() { return state.startLine; }
std::uint8_t CursorEndLine() { return state.endLine; }
// Bit 5 of the start line turns the cursor off, so a shape such as 20h hides it.
bool CursorHidden() { return (state.startLine & 0x20) != 0; }

void ScrollUp(int lines, std::uint8_t fillAttribute, int left, int top, int right, int bottom) {
  if (!ClampRectangle(left, top, right, bottom)) return;
  int height = bottom - top + 1;
  // The height is that of the clamped rectangle. With lines equal to it, the copy loop does not
  // run and every row is blanked.
  if (lines <= 0 || lines >= height) lines = height;
  // Going from the top down reads each row before it is overwritten: for rows 1-5 and 2 lines,
  // rows 3-5 move to 1-3, then 4-5 are blanked.
  for (int row = top; row + lines <= bottom; ++row) CopyRow(row + lines, row, left, right);
  for (int row = bottom - lines + 1; row <= bottom; ++row) BlankRow(row, left, right, fillAttribute);
  // The backend hears of a scroll only when some rows were kept, and after the buffer has changed;
  // it gets the rows but not the columns.
  if (lines < height && platform::Installed()) platform::Current().Scrolled(top, bottom, lines, fillAttribute);
}

void ScrollDown(int lines, std::uint8_t fillAttribute, int left, int top, int right, int bottom) {
  if (!ClampRectangle(left, top, right, bottom)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  // The order is reversed from ScrollUp: for rows 1-5 and 2 lines, row 5 takes row 3 before row 3
  // takes row 1.
  for (int row = bottom; row - lines >= top; --row) CopyRow(row - lines, row, left, right);
  for (int row = top; row < top + lines; ++row) BlankRow(row, left, right, fillAttribute);
  // A negative count tells the backend that the rows moved down.
  if (lines < height && platform::Installed()) platform::Current().Scrolled(top, bottom, -lines, fillAttribute);
}

void Refresh() {
  if (platform::Installed()) platform::Current().Present();
}

}  // namespace video
