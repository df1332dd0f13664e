// The console text-window layer over the video buffer and the keyboard queue. The
// cursor is the BIOS cursor; the window only changes how it is counted and where
// writing wraps and scrolls.

#include "platform/console.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "platform/waiting.h"

namespace console {

namespace {

constexpr char Bell = 0x07;

// The window's edges are 1-based screen coordinates and belong to the window themselves.
struct State {
  int left = 1, top = 1, right = video::Columns, bottom = video::Rows;
  std::uint8_t attribute = 0x07;
  // Scan code of an extended key whose 0 ReadCharacter has returned already.
  int pendingScanCode = -1;
  // The last line read with visible echo, from which Ctrl-D and Ctrl-F in ReadLine copy.
  TypedLine previousLine;
  // Counts the scrolls of the window, so that line input can find the cells of
  // characters it echoed before the window moved.
  long scrolls = 0;
};

State state;

bool LineMode() { return platform::Installed() && platform::Current().LineMode(); }

void ScrollWindowUp() {
  video::ScrollUp(1, state.attribute, state.left, state.top, state.right, state.bottom);
  ++state.scrolls;
}

// Keeps the column, so going to the start of the next line takes '\r' as well. On the bottom row
// the cursor stays and the text moves up instead.
void NewLine() {
  int row = video::CursorRow();
  if (row >= state.bottom) {
    ScrollWindowUp();
  } else {
    video::SetCursorPosition(video::CursorColumn(), row + 1);
  }
}

// Wraps as soon as the last column is written, not when the next character comes: a glyph in the
// window's bottom right cell scrolls the window at once.
void PutGlyph(std::uint8_t c) {
  int column = video::CursorColumn();
  int row = video::CursorRow();
  std::uint8_t* cell = video::Buffer() + video::CellOffset(column, row);
  cell[0] = c;
  cell[1] = state.attribute;
  if (column >= state.right) {
    video::SetCursorPosition(state.left, row);
    NewLine();
  } else {
    video::SetCursorPosition(column + 1, row);
  }
}

void WriteByte(std::uint8_t c) {
  switch (c) {
    case '\r': video::SetCursorPosition(state.left, video::CursorRow()); break;
    case '\n': NewLine(); break;
    case '\b':
      // Only moves the cursor, leaving the character in its cell, and stops at the window's left
      // edge without going back to the row above.
      if (video::CursorColumn() > state.left) {
        video::SetCursorPosition(video::CursorColumn() - 1, video::CursorRow());
      }
      break;
    case Bell:
      if (platform::Installed()) platform::Current().Tone(platform::BellHertz, platform::BellMilliseconds);
      break;
    default: PutGlyph(c); break;
  }
}

// Control characters count from 1 for 'A', so 'S' gives 0x13.
bool IsCtrl(char c, char letter) { return c == letter - 'A' + 1; }

}  // namespace

void Reset() { state = State{}; }

void Window(int x1, int y1, int x2, int y2) {
  // A window that is off the screen or inside out is ignored, and the old one stays with its
  // cursor.
  if (x1 < 1 || y1 < 1 || x2 > video::Columns || y2 > video::Rows || x1 > x2 || y1 > y2) return;
  state.left = x1;
  state.top = y1;
  state.right = x2;
  state.bottom = y2;
  video::SetCursorPosition(x1, y1);
}

int WindowLeft() { return state.left; }
int WindowTop() { return state.top; }
int WindowRight() { return state.right; }
int WindowBottom() { return state.bottom; }

void ClrScr() {
  video::ScrollUp(0, state.attribute, state.left, state.top, state.right, state.bottom);
  video::SetCursorPosition(state.left, state.top);
}

void ClrEol() {
  int row = video::CursorRow();
  for (int c = video::CursorColumn(); c <= state.right; ++c) {
    std::uint8_t* cell = video::Buffer() + video::CellOffset(c, row);
    cell[0] = ' ';
    cell[1] = state.attribute;
  }
}

void GotoXY(int x, int y) {
  // Turns window coordinates into screen ones: with the left edge at 10, x = 3 is column 12. A
  // position outside the window leaves the cursor where it was.
  int column = state.left + x - 1;
  int row = state.top + y - 1;
  if (x < 1 || y < 1 || column > state.right || row > state.bottom) return;
  video::SetCursorPosition(column, row);
}

int WhereX() { return video::CursorColumn() - state.left + 1; }
int WhereY() { return video::CursorRow() - state.top + 1; }

void TextColor(int colour) {
  // Keeps the background bits and rebuilds the rest. Any bit above the low four of the colour
  // turns on bit 7: attribute 0x17 with colour 0x1E becomes 0x9E, and a later colour below 16
  // clears that bit again.
  state.attribute =
      static_cast<std::uint8_t>((state.attribute & 0x70) | (colour & 0x0F) | ((colour & 0xF0) != 0 ? 0x80 : 0));
}

void TextBackground(int colour) {
  // Replaces bits 4 to 6 only. The colour is cut to three bits, so 9 acts as 1.
  state.attribute = static_cast<std::uint8_t>((state.attribute & 0x8F) | ((colour & 0x07) << 4));
}

std::uint8_t TextAttr() { return state.attribute; }
void SetTextAttr(std::uint8_t attribute) { state.attribute = attribute; }

void Write(std::string_view text) {
  for (char c : text) WriteByte(static_cast<std::uint8_t>(c));
  if (LineMode()) platform::Current().LineText(text);
}

void Write(char c) { Write(std::string_view(&c, 1)); }

void WriteAt(int column, int row, std::string_view text) {
  GotoXY(column, row);
  Write(text);
}

// Coordinates are relative to the window, and right must be greater than left because the inner
// width becomes an unsigned count. A bottom right corner in the window's last cell scrolls the
// window.
void DrawBox(int left, int top, int right, int bottom, const glyph::BoxStyle& style) {
  const auto inside = static_cast<std::size_t>(right - left - 1);
  WriteAt(left, top, style.topLeft + std::string(inside, style.top) + style.topRight);
  for (int row = top + 1; row < bottom; ++row) {
    WriteAt(left, row, std::string_view(&style.side, 1));
    WriteAt(right, row, std::string_view(&style.side, 1));
  }
  WriteAt(left, bottom, style.bottomLeft + std::string(inside, style.bottom) + style.bottomRight);
}

void WriteNumber(long value, int width) {
  std::string digits = std::to_string(value);
  // Pads on the left and never cuts: 42 in width 5 gets three blanks, while a number wider than
  // that is written whole.
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  }
  Write(digits);
}

void WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void InsLine() { video::ScrollDown(1, state.attribute, state.left, video::CursorRow(), state.right, state.bottom); }

void DelLine() { video::ScrollUp(1, state.attribute, state.left, video::CursorRow(), state.right, state.bottom); }

// Handles keys until Enter, which is not part of the result. With visible echo, `places` holds one
// entry for each character of `line`, and append and eraseLast must keep the two in step.
TypedLine ReadLine(Echo echo) {
  bool visible = echo == Echo::Visible;
  // A fixed text, never on the heap: no freed buffer keeps a password typed into it.
  TypedLine line;
  // Where each echoed character was written (screen cell, and the window's scroll
  // count then), so that deleting it blanks the right cell even across a wrap.
  struct Place {
    int column, row;
    long scrolls;
  };
  std::vector<Place> places;

  auto append = [&](char c) {
    if (!line.AppendWhole(c)) return;  // the line is full
    if (visible) {
      // The place is taken before Write, which may wrap the cursor or scroll the window.
      places.push_back({video::CursorColumn(), video::CursorRow(), state.scrolls});
      Write(c);
    }
  };
  auto eraseLast = [&]() {
    if (line.Empty()) return;
    line.KeepFirst(line.Length() - 1);
    if (!visible) return;
    Place p = places.back();
    places.pop_back();
    // Each scroll since the echo moved the character up one row: written on row 25 at count 3, it
    // is on row 23 at count 5.
    int row = p.row - static_cast<int>(state.scrolls - p.scrolls);
    // The character has scrolled out of the window. It is gone from the line, but there is no cell
    // left to blank.
    if (row < state.top) return;
    video::Buffer()[video::CellOffset(p.column, row)] = ' ';
    video::Buffer()[video::CellOffset(p.column, row) + 1] = state.attribute;
    video::SetCursorPosition(p.column, row);
    if (LineMode()) platform::Current().LineText("\b \b");
  };

  for (;;) {
    keyboard::KeyPair typed = ReadKey();
    if (typed.IsExtended()) continue;  // no meaning here
    char c = static_cast<char>(typed.character);
    if (c == key::Enter) break;
    if (c == key::Backspace || IsCtrl(c, 'S')) {
      eraseLast();
    } else if (c == key::Esc || IsCtrl(c, 'A')) {
      while (!line.Empty()) eraseLast();
    } else if (IsCtrl(c, 'D')) {
      // Copies the character at the same position of the previous line: after "ab", with "hello"
      // before it, this adds 'l'. Ctrl-F copies all the rest in the same way.
      if (line.Length() < state.previousLine.Length()) append(state.previousLine[line.Length()]);
    } else if (IsCtrl(c, 'F')) {
      while (line.Length() < state.previousLine.Length()) { append(state.previousLine[line.Length()]); }
    } else if (static_cast<std::uint8_t>(c) >= 0x20) {
      append(c);
    }
  }
  if (visible) {
    Write("\r\n");
    // A line typed without echo is not kept, so it can't be recalled on the screen later.
    state.previousLine = line;
  }
  return line;
}

// Accepts one optional sign and decimal digits with blanks around them. On failure, an empty line
// included, value is 0.
bool ReadNumber(long& value) {
  value = 0;
  const std::string line = ReadLine().Str();
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i == line.size()) return false;
  // Blanks after the number are ignored, as before it.
  std::size_t end = line.size();
  while (end > i && line[end - 1] == ' ') --end;
  if (i == end) return false;
  long long n = 0;
  for (; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    n = n * 10 + (line[i] - '0');
    // Checked at every digit so that a long input can't overflow n. The limit is one above
    // INT32_MAX to let -2147483648 through; the same number without the minus is refused by the
    // range check below.
    if (n > 2147483648LL) return false;
  }
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return false;
  value = static_cast<long>(n);
  return true;
}

keyboard::KeyPair ReadKey() {
  // Hands over the second half of a key that ReadCharacter has begun, so that mixing the two calls
  // loses nothing.
  if (state.pendingScanCode >= 0) {
    keyboard::KeyPair rest{0, static_cast<std::uint8_t>(state.pendingScanCode)};
    state.pendingScanCode = -1;
    return rest;
  }
  return keyboard::ReadKeyPair();
}

// An extended key takes two calls, first its character and then its scan code, which waits in
// pendingScanCode between them.
char ReadCharacter() {
  if (state.pendingScanCode >= 0) return static_cast<char>(ReadKey().scanCode);
  keyboard::KeyPair key = ReadKey();
  if (key.IsExtended()) state.pendingScanCode = key.scanCode;
  return static_cast<char>(key.character);
}

// A scan code still to be fetched counts as a key, so a caller that polls before reading gets the
// second half too.
bool KeyPressed() { return state.pendingScanCode >= 0 || keyboard::KeyWaiting(); }

void Sound(int hertz, int milliseconds) {
  video::Refresh();
  platform::Current().Tone(hertz, milliseconds);
}

void Delay(int milliseconds) {
  platform::Waiting();
  // Brings the display up to date before the pause, so that what was just written can be seen
  // during it.
  video::Refresh();
  platform::Current().Sleep(milliseconds);
}

}  // namespace console
