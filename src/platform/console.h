#pragma once
// The console text-window layer: a current window (1-based, inclusive screen
// rectangle), a cursor inside it, a current text attribute, and writing, clearing,
// scrolling and line input relative to that window. Everything draws into the video
// buffer (video.h) and reads keys through the keyboard queue (keyboard.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/glyphs.h"
#include "platform/keyboard.h"
#include "platform/text.h"

namespace console {

// Makes columns x1-x2, rows y1-y2 of the screen the active window and puts the cursor
// at its top-left corner. Invalid rectangles are ignored.
void Window(int x1, int y1, int x2, int y2);
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

// Clears the window in the current attribute; cursor to (1, 1).
void ClrScr();
// Clears from the cursor to the window's right edge in the current attribute.
void ClrEol();

// Cursor relative to the window (1-based). GotoXY outside the window is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// Text attribute = background * 16 + foreground.
void TextColor(int colour);       // foreground 0-15 (bit 4 = blink is kept as bit 7)
void TextBackground(int colour);  // background 0-7
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attribute);

// Writes at the cursor with the current attribute, wrapping at the window's right
// edge and scrolling the window up at its bottom. CR moves to column 1, LF to the next
// row (scrolling), BS one column left, BEL sounds; every other byte is written as its
// glyph.
void Write(std::string_view text);
void Write(char c);
// Writes `text` from (column, row) of the window.
void WriteAt(int column, int row, std::string_view text);
// Draws the frame of a box from (left, top) to (right, bottom) of the window in the
// text attribute: the top line, then the sides, then the bottom line.
void DrawBox(int left, int top, int right, int bottom, const glyph::BoxStyle& style);
// A whole number, right-aligned in `width` characters (no padding when it is longer).
void WriteNumber(long value, int width = 0);
// Line end: CR LF.
void WriteLn(std::string_view text = {});

// Inserts an empty line at the cursor row (rows below move down, the last is lost),
// and deletes the cursor row (rows below move up, an empty one enters at the bottom).
void InsLine();
void DelLine();

// A typed line: at most 126 characters, what a DOS command tail holds.
using TypedLine = Text<126>;

// How ReadLine shows what is typed.
enum class Echo { Visible, Hidden };

// Reads a line with the editing keys of the program: Backspace or Ctrl-S delete the
// last character, Esc or Ctrl-A clear the line, Ctrl-D brings back the next character
// of the previous line and Ctrl-F the rest of it, Enter ends.
// Visible echoes at the cursor. Hidden writes nothing to the screen and the line does
// not become the previous line for a later Ctrl-D / Ctrl-F (for passwords).
TypedLine ReadLine(Echo echo = Echo::Visible);

// Reads a line and takes a whole number from it: blanks, an optional sign, digits,
// blanks, nothing else. Returns false when the line is not such a number (value 0).
bool ReadNumber(long& value);

// Waits for the next key and reads it whole (both halves of an extended key, or the
// half that ReadCharacter left).
keyboard::KeyPair ReadKey();
// Reads one character, as DOS does: an extended key reads as 0, then its scan code on
// the next call. For the places that take keys a character at a time (the listing's
// pause, the help pages).
char ReadCharacter();
// True when a key is waiting (also the second half of an extended key).
bool KeyPressed();

// Sounds a tone of `hertz` for `milliseconds` (logged headless), and waits.
void Sound(int hertz, int milliseconds);
// Waits; shows the screen first. Headless runs do not sleep.
void Delay(int milliseconds);

}  // namespace console
