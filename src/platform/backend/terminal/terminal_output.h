#pragma once
// Turning the video buffer into what a terminal is sent: only the cells that changed
// since the last update, each run reached by the cheapest cursor move the terminal
// offers, colours and attributes changed only where they differ.

#include <cstdint>
#include <string>

#include "platform/video.h"

namespace terminal {

// The strings of the terminal's description that the screen needs (padding removed;
// empty when the terminal lacks one).
struct Capabilities {
  std::string cursorAddress, columnAddress, cursorRight, cursorRightOne;
  std::string clear, clearToEnd, reset, foreground, background, cgaForeground, cgaBackground;
  std::string bold, blink, reverse, underline;
  std::string hideCursor, showCursor, autoMarginsOff, autoMarginsOn;
  // Inserting a character (one blank, a number of blanks, or insert mode): how the last
  // cell is written on a terminal that wraps at once and cannot turn its margins off.
  std::string insertCharacter, insertCharacters, insertModeOn, insertModeOff;
  // The terminal's line-drawing set: acsc pairs each VT100 line-drawing letter with the
  // character that shows it once smacs has chosen the set (rmacs leaves it, enacs makes
  // it available).
  std::string acsPairs, acsOn, acsOff, acsEnable;
  // Scrolling part of the screen: a scroll region with the line feed and reverse line
  // feed at its margins (one line or a number of them), or deleting and inserting lines.
  std::string scrollRegion, scrollForward, scrollForwardBy, scrollReverse, scrollReverseBy;
  std::string insertLine, insertLines, deleteLine, deleteLines;
  bool backColourErase = false;  // lines a scroll brings in take the current background
  bool autoMargins = false;
  bool marginGlitch = false;  // the cursor waits at the last column instead of wrapping
  int colours = 0;

  // The description loaded by platform::terminfo.
  static Capabilities FromTerminfo();
  // Clears the screen and homes the cursor: the clear string, or else the cursor
  // addressed home and the rest cleared to the end.
  std::string ClearString() const;
};

// A cell's character as the terminal shows it in plain text: code page 437 glyphs as
// UTF-8, or their ASCII stand-ins; 00h and FFh as blanks.
bool IsBlank(std::uint8_t c);
void AppendGlyph(std::string& out, std::uint8_t c, bool utf8);

// Sixteen: a colour of its own for every attribute. Eight: bright foregrounds as bold.
// None: as a monochrome adapter shows the attributes.
enum class ColourMode { None, Eight, Sixteen };
ColourMode ChooseColourMode(const Capabilities& caps, bool noColour);

class ScreenWriter {
 public:
  ScreenWriter(Capabilities caps, ColourMode mode, bool utf8);

  // The terminal's size; the screen is drawn in its top-left corner.
  void SetSize(int rows, int columns);
  // What the terminal shows is not known (start, resize, a child wrote on it): the next
  // Draw clears it and draws every cell.
  void Forget();
  // Something outside sent colours or attributes: the next change starts from a reset.
  void ForgetRendition() {
    renditionKnown_ = false;
    lineDrawingOn_ = -1;
  }

  // The buffer's rows `top` to `bottom` (1-based) were scrolled by `lines` (up when
  // positive, down when negative), the new rows filled in `fillAttribute`. The next
  // Draw sends the terminal's own scroll of those rows when that and the changed cells
  // left after it cost less than the changed cells alone.
  void NoteScroll(int top, int bottom, int lines, std::uint8_t fillAttribute);

  // Appends to `out` what makes the terminal show `buffer` (the video buffer's layout)
  // and the cursor (1-based; shown unless `cursorHidden`).
  void Draw(const std::uint8_t* buffer, bool cursorHidden, int cursorRow, int cursorColumn, std::string& out);
  // Appends a cleared screen with `text` from its top: each line (ended by a line
  // break) wrapped at blanks to the terminal's width, as many rows as it has.
  void DrawNotice(const std::string& text, std::string& out);

 private:
  struct Rendition {
    int foreground = -1, background = -1;  // terminal colour numbers; -1 the terminal's own
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const Rendition&) const = default;
  };

  Rendition RenditionOf(std::uint8_t attribute) const;
  void AppendGlyph(std::uint8_t c, std::uint8_t attribute, std::string& out);
  void ChangeRendition(const Rendition& wanted, std::string& out);
  void AppendAttribute(const std::string& sequence, std::string& out);
  void MoveTo(int row, int column, const std::uint8_t* buffer, std::string& out);
  void PutCell(int row, int column, const std::uint8_t* buffer, std::string& out);
  void PutCorner(int row, int column, const std::uint8_t* buffer, std::string& out);
  void ClearScreen(std::string& out);
  void DrawCells(const std::uint8_t* buffer, bool cursorHidden, int cursorRow, int cursorColumn, std::string& out);
  bool SendScrolls(std::string& out);
  bool SendScroll(int top, int bottom, int lines, std::uint8_t fillAttribute, std::string& out);
  std::string ScrollSequence(int top, int bottom, int count, bool up, int& rowAfter) const;
  void SetCursorHidden(bool hidden, std::string& out);
  void Reset(std::string& out);

  Capabilities caps_;
  ColourMode mode_;
  bool utf8_;
  int rows_ = video::Rows, columns_ = video::Columns;
  std::uint8_t shown_[video::BufferSize] = {};
  bool shownValid_ = false;
  // Rows whose cells on the terminal are not known (a scroll brought them in blank in
  // the terminal's own colours): every cell is drawn.
  bool rowUnknown_[video::Rows] = {};
  struct ScrollNote {
    int top, bottom, lines;
    std::uint8_t fillAttribute;
  };
  static constexpr int MaxScrollNotes = 8;
  ScrollNote scrollNotes_[MaxScrollNotes] = {};
  int scrollNoteCount_ = 0;  // -1: more than fit, none is used
  Rendition rendition_{};
  bool renditionKnown_ = false;
  int cursorRow_ = -1, cursorColumn_ = -1;  // 0-based; -1 when not known
  int cursorHidden_ = -1;                   // -1 when not known
  std::size_t mergeStart_ = 0, mergeEnd_ = std::string::npos;
  // Without UTF-8: the character of the line-drawing set that shows a code page byte
  // (0: none, the ASCII stand-in is sent), and whether the set is chosen (-1: not known).
  char lineDrawing_[256] = {};
  bool useLineDrawing_ = false;
  int lineDrawingOn_ = -1;
};

}  // namespace terminal
