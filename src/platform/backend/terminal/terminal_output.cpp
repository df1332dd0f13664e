#include "platform/backend/terminal/terminal_output.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/backend/cp437.h"
#include "platform/backend/terminal/terminfo.h"
#include "platform/utf8.h"

namespace terminal {

namespace {

// CGA colour number (blue = 1, red = 4) to the ANSI one (red = 1, blue = 4).
constexpr int kCgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The box, shade and block glyphs of code page 437 as the VT100 line-drawing letters
// that look most like them (the set has single lines only, and one shade).
struct LineDrawingGlyph {
  std::uint8_t byte;
  char letter;
};
constexpr LineDrawingGlyph kLineDrawing[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xBF, 'k'},
    {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'}, {0xD9, 'j'}, {0xBC, 'j'},
    {0xBE, 'j'}, {0xBD, 'j'}, {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'},
    {0xB6, 'u'}, {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'},
};

// Where the select-graphic-rendition sequence ESC [ params m that ends `text` starts,
// or npos. Two such sequences in a row can be sent as one.
std::size_t TrailingSgr(const std::string& text) {
  std::size_t start = text.rfind("\x1b[");
  if (start == std::string::npos || text.back() != 'm') return std::string::npos;
  for (std::size_t i = start + 2; i + 1 < text.size(); ++i) {
    if ((text[i] < '0' || text[i] > '9') && text[i] != ';') return std::string::npos;
  }
  return start;
}

}  // namespace

Capabilities Capabilities::FromTerminfo() {
  using platform::terminfo::String;
  Capabilities caps;
  caps.cursorAddress = String("cup");
  caps.columnAddress = String("hpa");
  caps.cursorRight = String("cuf");
  caps.cursorRightOne = String("cuf1");
  caps.clear = String("clear");
  caps.clearToEnd = String("ed");
  caps.reset = String("sgr0");
  caps.foreground = String("setaf");
  caps.background = String("setab");
  caps.cgaForeground = String("setf");
  caps.cgaBackground = String("setb");
  caps.bold = String("bold");
  caps.blink = String("blink");
  caps.reverse = String("rev");
  caps.underline = String("smul");
  caps.hideCursor = String("civis");
  caps.showCursor = String("cnorm");
  caps.autoMarginsOff = String("rmam");
  caps.autoMarginsOn = String("smam");
  caps.insertCharacter = String("ich1");
  caps.insertCharacters = String("ich");
  caps.insertModeOn = String("smir");
  caps.insertModeOff = String("rmir");
  caps.acsPairs = String("acsc");
  caps.acsOn = String("smacs");
  caps.acsOff = String("rmacs");
  caps.acsEnable = String("enacs");
  caps.scrollRegion = String("csr");
  caps.scrollForward = String("ind");
  caps.scrollForwardBy = String("indn");
  caps.scrollReverse = String("ri");
  caps.scrollReverseBy = String("rin");
  caps.insertLine = String("il1");
  caps.insertLines = String("il");
  caps.deleteLine = String("dl1");
  caps.deleteLines = String("dl");
  caps.backColourErase = platform::terminfo::Flag("bce");
  caps.autoMargins = platform::terminfo::Flag("am");
  caps.marginGlitch = platform::terminfo::Flag("xenl");
  caps.colours = platform::terminfo::Number("colors");
  return caps;
}

std::string Capabilities::ClearString() const {
  if (!clear.empty()) return clear;
  return platform::terminfo::Format(cursorAddress, 0, 0) + clearToEnd;
}

bool IsBlank(std::uint8_t c) { return c == ' ' || c == 0 || c == 0xFF; }

void AppendGlyph(std::string& out, std::uint8_t c, bool utf8) {
  if (IsBlank(c)) {
    out += ' ';
  } else if (utf8) {
    utf8::Append(out, cp437::ToUnicode(c));
  } else {
    out += cp437::AsciiStandIn(c);
  }
}

ColourMode ChooseColourMode(const Capabilities& caps, bool noColour) {
  if (noColour) return ColourMode::None;
  bool ansi = !caps.foreground.empty() && !caps.background.empty();
  bool cga = !caps.cgaForeground.empty() && !caps.cgaBackground.empty();
  if (caps.colours >= 16 && ansi) return ColourMode::Sixteen;
  if (caps.colours >= 8 && (ansi || cga)) return ColourMode::Eight;
  return ColourMode::None;
}

ScreenWriter::ScreenWriter(Capabilities caps, ColourMode mode, bool utf8)
    : caps_(std::move(caps)), mode_(mode), utf8_(utf8) {
  // UTF-8 has every glyph; otherwise the line-drawing set shows the lines and shades
  // where the description has one, and only the rest gets ASCII stand-ins.
  if (utf8_ || caps_.acsOn.empty() || caps_.acsOff.empty()) return;
  const std::string& pairs = caps_.acsPairs;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    for (const LineDrawingGlyph& g : kLineDrawing) {
      if (g.letter == pairs[i] && pairs[i + 1] != '\0') {
        lineDrawing_[g.byte] = pairs[i + 1];
        useLineDrawing_ = true;
      }
    }
  }
}

void ScreenWriter::SetSize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
}

void ScreenWriter::Forget() {
  shownValid_ = false;
  renditionKnown_ = false;
  lineDrawingOn_ = -1;
  cursorRow_ = cursorColumn_ = -1;
  cursorHidden_ = -1;
  scrollNoteCount_ = 0;
}

void ScreenWriter::NoteScroll(int top, int bottom, int lines, std::uint8_t fillAttribute) {
  if (!shownValid_ || scrollNoteCount_ < 0 || lines == 0) return;
  if (scrollNoteCount_ > 0) {
    ScrollNote& last = scrollNotes_[scrollNoteCount_ - 1];
    if (last.top == top && last.bottom == bottom && last.fillAttribute == fillAttribute &&
        (last.lines > 0) == (lines > 0)) {
      last.lines += lines;
      return;
    }
  }
  if (scrollNoteCount_ == MaxScrollNotes) {
    scrollNoteCount_ = -1;  // the cells alone then
    return;
  }
  scrollNotes_[scrollNoteCount_++] = ScrollNote{top, bottom, lines, fillAttribute};
}

ScreenWriter::Rendition ScreenWriter::RenditionOf(std::uint8_t attribute) const {
  Rendition r;
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  r.blink = (attribute & 0x80) != 0;
  // Terminals with only the old colour strings number the colours as the CGA does.
  bool cgaNumbers = caps_.foreground.empty();
  auto colour = [&](int cga) { return cgaNumbers ? cga : kCgaToAnsi[cga]; };
  switch (mode_) {
    case ColourMode::Sixteen:
      r.foreground = colour(fg & 7) + (fg & 8);
      r.background = colour(bg);
      break;
    case ColourMode::Eight:
      r.foreground = colour(fg & 7);
      r.background = colour(bg);
      r.bold = (fg & 8) != 0;
      break;
    case ColourMode::None:
      // As a monochrome adapter shows it: a light background is reverse video,
      // foreground 1 underlined, bit 3 bright.
      if (bg != 0 && (fg & 7) == 0) r.reverse = true;
      else if ((fg & 7) == 1) r.underline = true;
      r.bold = (fg & 8) != 0;
      break;
  }
  return r;
}

void ScreenWriter::AppendGlyph(std::uint8_t c, std::uint8_t attribute, std::string& out) {
  // 00h and 08h (on black) show nothing on a monochrome adapter.
  bool hidden = mode_ == ColourMode::None && (attribute & 0x77) == 0;
  if (hidden) c = ' ';
  if (useLineDrawing_) {
    bool line = lineDrawing_[c] != '\0';
    if (lineDrawingOn_ != static_cast<int>(line)) {
      out += line ? caps_.acsOn : caps_.acsOff;
      lineDrawingOn_ = line;
      mergeEnd_ = std::string::npos;
    }
    if (line) {
      out += lineDrawing_[c];
      return;
    }
  }
  terminal::AppendGlyph(out, c, utf8_);
}

// Sends one attribute sequence, joined to the one just before it when both are plain
// ESC [ n m sequences (ESC [ 3 4 ; 4 7 m instead of ESC [ 3 4 m ESC [ 4 7 m).
void ScreenWriter::AppendAttribute(const std::string& sequence, std::string& out) {
  if (sequence.empty()) return;
  std::size_t own = TrailingSgr(sequence);
  if (own == 0 && mergeEnd_ == out.size()) {
    out.pop_back();                                 // the 'm'
    if (out.size() == mergeStart_ + 2) out += '0';  // ESC [ m means ESC [ 0 m
    std::string params = sequence.substr(2, sequence.size() - 3);
    out += ';';
    out += params.empty() ? "0" : params;
    out += 'm';
    mergeEnd_ = out.size();
    return;
  }
  std::size_t before = out.size();
  out += sequence;
  if (own != std::string::npos) {
    mergeStart_ = before + own;
    mergeEnd_ = out.size();
  } else {
    mergeEnd_ = std::string::npos;
  }
}

void ScreenWriter::Reset(std::string& out) {
  AppendAttribute(caps_.reset, out);
  lineDrawingOn_ = -1;  // many descriptions leave the set in their sgr0
  rendition_ = Rendition{};
  renditionKnown_ = true;
}

void ScreenWriter::ChangeRendition(const Rendition& wanted, std::string& out) {
  if (renditionKnown_ && wanted == rendition_) return;
  // Attributes can only be turned off all at once.
  bool off = !renditionKnown_ || (rendition_.bold && !wanted.bold) || (rendition_.blink && !wanted.blink) ||
             (rendition_.reverse && !wanted.reverse) || (rendition_.underline && !wanted.underline) ||
             (rendition_.foreground >= 0 && wanted.foreground < 0) ||
             (rendition_.background >= 0 && wanted.background < 0);
  if (off) Reset(out);
  const std::string& fg = caps_.foreground.empty() ? caps_.cgaForeground : caps_.foreground;
  const std::string& bg = caps_.background.empty() ? caps_.cgaBackground : caps_.background;
  if (wanted.foreground != rendition_.foreground)
    AppendAttribute(platform::terminfo::Format(fg, wanted.foreground), out);
  if (wanted.background != rendition_.background)
    AppendAttribute(platform::terminfo::Format(bg, wanted.background), out);
  if (wanted.bold && !rendition_.bold) AppendAttribute(caps_.bold, out);
  if (wanted.blink && !rendition_.blink) AppendAttribute(caps_.blink, out);
  if (wanted.reverse && !rendition_.reverse) AppendAttribute(caps_.reverse, out);
  if (wanted.underline && !rendition_.underline) AppendAttribute(caps_.underline, out);
  rendition_ = wanted;
}

// Moves the cursor by whichever costs fewest bytes: a full address, a column address,
// a move right, or rewriting the unchanged cells in between.
void ScreenWriter::MoveTo(int row, int column, const std::uint8_t* buffer, std::string& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  std::string best = platform::terminfo::Format(caps_.cursorAddress, row, column);
  if (cursorRow_ == row && cursorColumn_ >= 0) {
    auto consider = [&](std::string move) {
      if (!move.empty() && move.size() < best.size()) best = std::move(move);
    };
    consider(platform::terminfo::Format(caps_.columnAddress, column));
    int distance = column - cursorColumn_;
    if (distance == 1) consider(caps_.cursorRightOne);
    if (distance > 0) consider(platform::terminfo::Format(caps_.cursorRight, distance));
    if (distance > 0 && distance < static_cast<int>(best.size())) {
      // The cells in between were drawn already (or never changed): writing them
      // again changes nothing on the terminal.
      Rendition savedRendition = rendition_;
      bool savedKnown = renditionKnown_;
      int savedLineDrawing = lineDrawingOn_;
      std::size_t savedEnd = mergeEnd_, savedStart = mergeStart_;
      std::size_t before = out.size();
      for (int k = cursorColumn_; k < column; ++k) {
        int offset = video::CellOffset(k + 1, row + 1);
        ChangeRendition(RenditionOf(buffer[offset + 1]), out);
        AppendGlyph(buffer[offset], buffer[offset + 1], out);
      }
      if (out.size() - before <= best.size()) {
        mergeEnd_ = std::string::npos;
        cursorColumn_ = column;
        return;
      }
      out.resize(before);
      rendition_ = savedRendition;
      renditionKnown_ = savedKnown;
      lineDrawingOn_ = savedLineDrawing;
      mergeEnd_ = savedEnd;
      mergeStart_ = savedStart;
    }
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenWriter::PutCell(int row, int column, const std::uint8_t* buffer, std::string& out) {
  int offset = video::CellOffset(column + 1, row + 1);
  shown_[offset] = buffer[offset];
  shown_[offset + 1] = buffer[offset + 1];
  // The last cell of a terminal that wraps at once: writing it would scroll the screen.
  bool corner = caps_.autoMargins && !caps_.marginGlitch && row == rows_ - 1 && column == columns_ - 1;
  if (corner && caps_.autoMarginsOff.empty()) {
    PutCorner(row, column, buffer, out);
    return;
  }
  MoveTo(row, column, buffer, out);
  if (corner) out += caps_.autoMarginsOff;
  ChangeRendition(RenditionOf(buffer[offset + 1]), out);
  AppendGlyph(buffer[offset], buffer[offset + 1], out);
  if (corner) out += caps_.autoMarginsOn;
  mergeEnd_ = corner ? std::string::npos : mergeEnd_;
  if (column + 1 < columns_) {
    cursorColumn_ = column + 1;
  } else {
    cursorRow_ = cursorColumn_ = -1;  // wrapped, or waiting to wrap: ask again
  }
}

// The last cell where the margins cannot be turned off: written one cell to its left,
// then pushed into place by inserting its neighbour in front of it. Without a way to
// insert it is left as it is rather than scroll the screen.
void ScreenWriter::PutCorner(int row, int column, const std::uint8_t* buffer, std::string& out) {
  std::string insert =
      caps_.insertCharacter.empty() ? platform::terminfo::Format(caps_.insertCharacters, 1) : caps_.insertCharacter;
  bool insertMode = insert.empty() && !caps_.insertModeOn.empty() && !caps_.insertModeOff.empty();
  if (column < 1 || (insert.empty() && !insertMode)) return;
  int corner = video::CellOffset(column + 1, row + 1);
  int left = video::CellOffset(column, row + 1);
  MoveTo(row, column - 1, buffer, out);
  ChangeRendition(RenditionOf(buffer[corner + 1]), out);
  AppendGlyph(buffer[corner], buffer[corner + 1], out);
  cursorColumn_ = column;
  MoveTo(row, column - 1, buffer, out);
  out += insertMode ? caps_.insertModeOn : insert;
  ChangeRendition(RenditionOf(buffer[left + 1]), out);
  AppendGlyph(buffer[left], buffer[left + 1], out);
  if (insertMode) out += caps_.insertModeOff;
  mergeEnd_ = std::string::npos;
  cursorColumn_ = column;  // the neighbour's cell was not the last: no wrap
}

// Clears the screen and homes the cursor, in the terminal's own colours. A description
// without clear may still address the cursor and clear to the end of the screen.
void ScreenWriter::ClearScreen(std::string& out) {
  Reset(out);
  out += caps_.ClearString();
  mergeEnd_ = std::string::npos;
  bool homed = !caps_.clear.empty() || !caps_.cursorAddress.empty();
  cursorRow_ = cursorColumn_ = homed ? 0 : -1;
}

void ScreenWriter::SetCursorHidden(bool hidden, std::string& out) {
  if (cursorHidden_ == static_cast<int>(hidden)) return;
  out += hidden ? caps_.hideCursor : caps_.showCursor;
  cursorHidden_ = hidden;
}

void ScreenWriter::Draw(const std::uint8_t* buffer, bool cursorHidden, int cursorRow, int cursorColumn,
                        std::string& out) {
  mergeEnd_ = std::string::npos;
  if (cursorHidden) SetCursorHidden(true, out);
  if (!shownValid_) ClearScreen(out);
  if (shownValid_ && scrollNoteCount_ > 0) {
    // Both ways are written out and the shorter is sent: the cells alone, or the
    // terminal's scrolls and then the cells that still differ.
    ScreenWriter scrolled = *this;
    std::string viaScroll = out;
    if (scrolled.SendScrolls(viaScroll)) {
      scrolled.DrawCells(buffer, cursorHidden, cursorRow, cursorColumn, viaScroll);
      DrawCells(buffer, cursorHidden, cursorRow, cursorColumn, out);
      if (viaScroll.size() < out.size()) {
        *this = std::move(scrolled);
        out = std::move(viaScroll);
      }
      return;
    }
  }
  DrawCells(buffer, cursorHidden, cursorRow, cursorColumn, out);
}

void ScreenWriter::DrawCells(const std::uint8_t* buffer, bool cursorHidden, int cursorRow, int cursorColumn,
                             std::string& out) {
  for (int row = 0; row < video::Rows; ++row) {
    for (int column = 0; column < video::Columns; ++column) {
      int offset = video::CellOffset(column + 1, row + 1);
      if (shownValid_ && !rowUnknown_[row] && shown_[offset] == buffer[offset] &&
          shown_[offset + 1] == buffer[offset + 1]) {
        continue;
      }
      PutCell(row, column, buffer, out);
    }
    rowUnknown_[row] = false;
  }
  shownValid_ = true;
  scrollNoteCount_ = 0;
  if (!cursorHidden) {
    MoveTo(std::clamp(cursorRow, 1, video::Rows) - 1, std::clamp(cursorColumn, 1, video::Columns) - 1, buffer, out);
    SetCursorHidden(false, out);
  }
}

bool ScreenWriter::SendScrolls(std::string& out) {
  bool sent = false;
  for (int i = 0; i < scrollNoteCount_; ++i) {
    const ScrollNote& note = scrollNotes_[i];
    sent = SendScroll(note.top - 1, note.bottom - 1, note.lines, note.fillAttribute, out) || sent;
  }
  return sent;
}

// The cheapest sequence that scrolls the terminal's rows `top` to `bottom` (0-based) by
// `count` lines, the rows outside left as they are; empty when the terminal has none.
// `rowAfter`: the row where it leaves the cursor in the first column, or -1 when that is
// not known (setting a scroll region homes the cursor on some terminals, not on others).
std::string ScreenWriter::ScrollSequence(int top, int bottom, int count, bool up, int& rowAfter) const {
  using platform::terminfo::Format;
  auto times = [&](const std::string& one, const std::string& many) {
    std::string repeated;
    if (!one.empty()) {
      for (int i = 0; i < count; ++i) repeated += one;
    }
    std::string counted = Format(many, count);
    if (repeated.empty() || (!counted.empty() && counted.size() < repeated.size())) return counted;
    return repeated;
  };
  std::string best;
  rowAfter = -1;
  auto consider = [&](std::string way, int row) {
    if (!way.empty() && (best.empty() || way.size() < best.size())) best = std::move(way), rowAfter = row;
  };
  if (caps_.cursorAddress.empty()) return best;
  // A scroll region, the line feed at its bottom margin (reverse at the top), then the
  // whole screen as the region again.
  std::string feeds =
      up ? times(caps_.scrollForward, caps_.scrollForwardBy) : times(caps_.scrollReverse, caps_.scrollReverseBy);
  if (!feeds.empty()) {
    bool whole = top == 0 && bottom == rows_ - 1;
    if (whole) {
      consider(Format(caps_.cursorAddress, up ? bottom : top, 0) + feeds, -1);
    } else if (!caps_.scrollRegion.empty()) {
      consider(Format(caps_.scrollRegion, top, bottom) + Format(caps_.cursorAddress, up ? bottom : top, 0) + feeds +
                   Format(caps_.scrollRegion, 0, rows_ - 1),
               -1);
    }
  }
  // Lines deleted at one end and inserted at the other: the rows below the region go
  // up and come back down. Reaching the terminal's last row, one of the two does. Both
  // leave the cursor in its row, in the first column (where it already was).
  std::string remove = times(caps_.deleteLine, caps_.deleteLines);
  std::string insert = times(caps_.insertLine, caps_.insertLines);
  if (!remove.empty() && !insert.empty()) {
    if (bottom == rows_ - 1) {
      consider(Format(caps_.cursorAddress, top, 0) + (up ? remove : insert), top);
    } else {
      int removeRow = up ? top : bottom - count + 1;
      int insertRow = up ? bottom - count + 1 : top;
      consider(Format(caps_.cursorAddress, removeRow, 0) + remove + Format(caps_.cursorAddress, insertRow, 0) + insert,
               insertRow);
    }
  }
  return best;
}

bool ScreenWriter::SendScroll(int top, int bottom, int lines, std::uint8_t fillAttribute, std::string& out) {
  int count = lines < 0 ? -lines : lines;
  bool up = lines > 0;
  if (top < 0 || bottom >= video::Rows || bottom >= rows_ || count < 1 || count > bottom - top) return false;
  int rowAfter = -1;
  std::string sequence = ScrollSequence(top, bottom, count, up, rowAfter);
  if (sequence.empty()) return false;
  // The rows brought in are blank in the current background where the terminal says
  // so, else in its own colours. They are known when that is the fill's rendition;
  // beyond the screen's 80 columns the terminal's own colours are kept.
  Rendition fill = RenditionOf(fillAttribute);
  bool plain = fill == Rendition{};
  bool coloured = !plain && caps_.backColourErase && columns_ == video::Columns && !fill.reverse && !fill.underline;
  if (coloured) {
    ChangeRendition(fill, out);
  } else if (!renditionKnown_ || !(rendition_ == Rendition{})) {
    Reset(out);
  }
  out += sequence;
  mergeEnd_ = std::string::npos;
  cursorRow_ = rowAfter;
  cursorColumn_ = rowAfter >= 0 ? 0 : -1;
  constexpr int RowBytes = video::Columns * 2;
  auto rowAt = [&](int row) { return shown_ + video::CellOffset(1, row + 1); };
  auto bringIn = [&](int row) {
    rowUnknown_[row] = !(plain || coloured);
    for (int k = 0; k < RowBytes; k += 2) {
      rowAt(row)[k] = ' ';
      rowAt(row)[k + 1] = fillAttribute;
    }
  };
  if (up) {
    for (int row = top; row + count <= bottom; ++row) {
      std::memcpy(rowAt(row), rowAt(row + count), RowBytes);
      rowUnknown_[row] = rowUnknown_[row + count];
    }
    for (int row = bottom - count + 1; row <= bottom; ++row) bringIn(row);
  } else {
    for (int row = bottom; row - count >= top; --row) {
      std::memcpy(rowAt(row), rowAt(row - count), RowBytes);
      rowUnknown_[row] = rowUnknown_[row - count];
    }
    for (int row = top; row < top + count; ++row) bringIn(row);
  }
  return true;
}

void ScreenWriter::DrawNotice(const std::string& text, std::string& out) {
  ClearScreen(out);
  // One column is kept free: a full last row would wrap, and scroll, the terminal.
  std::size_t width = static_cast<std::size_t>(std::max(columns_ - 1, 1));
  int row = 0;
  auto put = [&](const std::string& line) {
    if (row >= rows_) return;
    out += platform::terminfo::Format(caps_.cursorAddress, row, 0);
    out += line;
    ++row;
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line;
    for (std::size_t word = start; word < end;) {
      std::size_t stop = std::min(text.find(' ', word), end);
      std::string next = text.substr(word, stop - word);
      word = stop + 1;
      if (next.empty()) continue;
      if (!line.empty() && line.size() + 1 + next.size() <= width) {
        line += ' ' + next;
        continue;
      }
      if (!line.empty()) put(line);
      for (line = next; line.size() > width; line.erase(0, width)) put(line.substr(0, width));
    }
    if (!line.empty()) put(line);
    start = end + 1;
  }
  SetCursorHidden(true, out);
  shownValid_ = false;
  scrollNoteCount_ = 0;
  cursorRow_ = cursorColumn_ = -1;
  mergeEnd_ = std::string::npos;
}

}  // namespace terminal
