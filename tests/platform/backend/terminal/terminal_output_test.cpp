#include "platform/backend/terminal/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/backend/cp437.h"
#include "platform/backend/terminal/terminfo.h"
#include "platform/video.h"
#include "utf8.h"

namespace {

// What the VT100 line-drawing set shows for its letters, and which code page 437
// glyphs each stands for (single and double lines alike, every shade).
struct LineGlyph {
  char letter;
  char32_t shown;
  const char* bytes;
};
constexpr LineGlyph kLineGlyphs[] = {
    {'x', U'│', "\xB3\xBA"},
    {'q', U'─', "\xC4\xCD"},
    {'l', U'┌', "\xDA\xC9\xD5\xD6"},
    {'k', U'┐', "\xBF\xBB\xB8\xB7"},
    {'m', U'└', "\xC0\xC8\xD4\xD3"},
    {'j', U'┘', "\xD9\xBC\xBE\xBD"},
    {'t', U'├', "\xC3\xCC\xC6\xC7"},
    {'u', U'┤', "\xB4\xB9\xB5\xB6"},
    {'w', U'┬', "\xC2\xCB\xD1\xD2"},
    {'v', U'┴', "\xC1\xCA\xCF\xD0"},
    {'n', U'┼', "\xC5\xCE\xD8\xD7"},
    {'a', U'▒', "\xB0\xB1\xB2"},
    {'0', U'█', "\xDB"},
};

char32_t LineDrawingGlyph(char32_t letter) {
  for (const LineGlyph& g : kLineGlyphs) {
    if (static_cast<char32_t>(g.letter) == letter) return g.shown;
  }
  return letter;
}

// The line-drawing glyph that shows a code page byte, or 0.
char32_t LineDrawingFor(std::uint8_t byte) {
  for (const LineGlyph& g : kLineGlyphs) {
    if (std::strchr(g.bytes, static_cast<char>(byte)) != nullptr) return g.shown;
  }
  return 0;
}

using terminal::Capabilities;
using terminal::ColourMode;
using terminal::ScreenWriter;

// A cell as a terminal shows it.
struct Shown {
  char32_t glyph = U' ';
  int fg = -1, bg = -1;  // colour numbers 0-15; -1 the terminal's own
  bool bold = false, blink = false, reverse = false, underline = false;
  bool operator==(const Shown&) const = default;
};

// Whether two cells look the same: a blank shows only its background (reverse video
// and underlining aside), whatever foreground and brightness it was given.
bool LooksAlike(const Shown& a, const Shown& b) {
  if (a.glyph != b.glyph || a.bg != b.bg || a.reverse != b.reverse || a.underline != b.underline) return false;
  return a.glyph == U' ' || (a.fg == b.fg && a.bold == b.bold && a.blink == b.blink);
}

// Just enough of an ECMA-48 terminal to play back what the writer sends with the
// descriptions used here: addressing, moves, SGR, clears, auto margins with or without
// the wait at the last column, inserting characters, scrolling off the bottom, a scroll
// region with line feeds and reverse line feeds at its margins, inserting and deleting
// lines. Lines brought in are blank in the current background (`backColourErase`) or
// in the terminal's own colours. Anything else it is sent is a failure, so stray bytes
// (padding left in, a control character) are caught.
class Terminal {
 public:
  Terminal(int rows, int columns, bool autoMargins, bool marginGlitch, bool backColourErase = false)
      : rows_(rows),
        columns_(columns),
        wrap_(autoMargins),
        glitch_(marginGlitch),
        bce_(backColourErase),
        cells_(rows, std::vector<Shown>(columns)),
        bottomMargin_(rows - 1) {}

  void Feed(const std::string& bytes) {
    std::u32string text = DecodeUtf8(bytes);
    for (std::size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c == 0x1B) {
        i = Escape(text, i);
      } else if (c == '\r') {
        column_ = 0, pending_ = false;
      } else if (c == '\n') {
        pending_ = false;
        if (row_ == bottomMargin_) ScrollRegion(topMargin_, bottomMargin_, 1);
        else if (row_ < rows_ - 1) ++row_;
      } else if (c == 0x0E || c == 0x0F) {
        shifted_ = c == 0x0E;
      } else if (c == 0x07) {
      } else if (c < 0x20 || c == 0x7F) {
        ADD_FAILURE() << "control character " << static_cast<int>(c) << " sent";
      } else {
        Put(c);
      }
    }
  }

  const Shown& At(int row, int column) const { return cells_[row][column]; }
  int Row() const { return row_; }
  int Column() const { return column_; }
  bool CursorVisible() const { return cursorVisible_; }
  int Scrolls() const { return scrolls_; }
  int RegionScrolls() const { return regionScrolls_; }
  bool WholeRegion() const { return topMargin_ == 0 && bottomMargin_ == rows_ - 1; }

 private:
  std::size_t Escape(const std::u32string& text, std::size_t i) {
    if (i + 1 >= text.size()) {
      ADD_FAILURE() << "lone Esc";
      return i;
    }
    if (text[i + 1] != '[') return ShortEscape(text, i);
    std::size_t k = i + 2;
    bool question = k < text.size() && text[k] == '?';
    if (question) ++k;
    std::vector<int> params = CsiParams(text, k);
    if (k >= text.size()) {
      ADD_FAILURE() << "cut-off sequence";
      return k;
    }
    Csi(text[k], question, params);
    return k;
  }

  // Esc and one character (two for a character set); returns the index of the last.
  std::size_t ShortEscape(const std::u32string& text, std::size_t i) {
    if (text[i + 1] == '(' || text[i + 1] == ')') {  // character set G0 or G1
      if (i + 2 < text.size()) (text[i + 1] == '(' ? g0Lines_ : g1Lines_) = text[i + 2] == '0';
      return i + 2;
    }
    if (text[i + 1] == 'M') {  // reverse line feed
      pending_ = false;
      if (row_ == topMargin_) ScrollRegion(topMargin_, bottomMargin_, -1);
      else if (row_ > 0) --row_;
      return i + 1;
    }
    ADD_FAILURE() << "Esc " << static_cast<char>(text[i + 1]);
    return i + 1;
  }

  // The numbers of a control sequence from k on; k is left at the character after them.
  static std::vector<int> CsiParams(const std::u32string& text, std::size_t& k) {
    std::vector<int> params;
    std::string number;
    for (; k < text.size() && ((text[k] >= '0' && text[k] <= '9') || text[k] == ';'); ++k) {
      if (text[k] == ';') {
        params.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        number += static_cast<char>(text[k]);
      }
    }
    params.push_back(number.empty() ? 0 : std::stoi(number));
    return params;
  }

  void Csi(char32_t ending, bool question, const std::vector<int>& params) {
    auto param = [&](std::size_t n, int fallback) { return n < params.size() && params[n] > 0 ? params[n] : fallback; };
    switch (ending) {
      case 'H':
        row_ = std::min(param(0, 1), rows_) - 1, column_ = std::min(param(1, 1), columns_) - 1, pending_ = false;
        break;
      case 'G': column_ = std::min(param(0, 1), columns_) - 1, pending_ = false; break;
      case 'C': column_ = std::min(column_ + param(0, 1), columns_ - 1), pending_ = false; break;
      case 'J':
        for (int r = 0; r < rows_; ++r) {
          for (int c = 0; c < columns_; ++c) {
            if (params[0] == 2 || r > row_ || (r == row_ && c >= column_)) cells_[r][c] = Shown{U' ', -1, sgr_.bg};
          }
        }
        break;
      case 'm':
        for (int p : params) Sgr(p);
        break;
      case 'h':
      case 'l':
        if (question && params[0] == 25) cursorVisible_ = ending == 'h';
        if (question && params[0] == 7) wrap_ = ending == 'h';
        if (!question && params[0] == 4) inserting_ = ending == 'h';
        break;
      case '@':
        for (int n = param(0, 1); n > 0; --n) Insert(Shown{U' ', -1, sgr_.bg});
        pending_ = false;
        break;
      case 'r':
        topMargin_ = param(0, 1) - 1, bottomMargin_ = std::min(param(1, rows_), rows_) - 1;
        row_ = column_ = 0, pending_ = false;
        break;
      case 'S':
      case 'T': ScrollRegion(topMargin_, bottomMargin_, ending == 'S' ? param(0, 1) : -param(0, 1)); break;
      case 'L':
      case 'M':
        if (row_ >= topMargin_ && row_ <= bottomMargin_)
          ScrollRegion(row_, bottomMargin_, ending == 'M' ? param(0, 1) : -param(0, 1));
        column_ = 0, pending_ = false;
        break;
      case 't': break;
      default: ADD_FAILURE() << "sequence ending " << static_cast<char>(ending);
    }
  }

  void Sgr(int p) {
    if (p == 0) sgr_ = Shown{};
    else if (p == 10 || p == 11) {
    }  // the primary font; the alternate: ansi's line drawing, shown as code page 437
    else if (p == 1)
      sgr_.bold = true;
    else if (p == 4) sgr_.underline = true;
    else if (p == 5) sgr_.blink = true;
    else if (p == 7) sgr_.reverse = true;
    else if (p >= 30 && p <= 37) sgr_.fg = p - 30;
    else if (p >= 90 && p <= 97) sgr_.fg = p - 90 + 8;
    else if (p >= 40 && p <= 47) sgr_.bg = p - 40;
    else ADD_FAILURE() << "SGR " << p;
  }

  void Put(char32_t c) {
    if (shifted_ ? g1Lines_ : g0Lines_) c = LineDrawingGlyph(c);
    if (pending_ && wrap_) NewLine();
    pending_ = false;
    Shown cell = sgr_;
    cell.glyph = c;
    if (inserting_) Insert(cell);
    cells_[row_][column_] = cell;
    if (column_ < columns_ - 1) {
      ++column_;
    } else if (wrap_) {
      if (glitch_) pending_ = true;
      else NewLine();
    }
  }

  // A cell put in at the cursor, the rest of the line moved right (its last cell lost).
  void Insert(const Shown& cell) {
    std::vector<Shown>& line = cells_[row_];
    line.insert(line.begin() + column_, cell);
    line.pop_back();
  }

  void NewLine() {
    column_ = 0;
    if (++row_ < rows_) return;
    row_ = rows_ - 1;
    ++scrolls_;
    cells_.erase(cells_.begin());
    cells_.push_back(std::vector<Shown>(columns_));
  }

  // Rows `top` to `bottom` moved up by `lines` (down when negative), blank lines brought in.
  void ScrollRegion(int top, int bottom, int lines) {
    ++regionScrolls_;
    Shown blank{U' ', -1, bce_ ? sgr_.bg : -1};
    for (int n = std::abs(lines); n > 0; --n) {
      if (lines > 0) {
        cells_.erase(cells_.begin() + top);
        cells_.insert(cells_.begin() + bottom, std::vector<Shown>(columns_, blank));
      } else {
        cells_.erase(cells_.begin() + bottom);
        cells_.insert(cells_.begin() + top, std::vector<Shown>(columns_, blank));
      }
    }
  }

  int rows_, columns_;
  bool wrap_, glitch_, bce_;
  std::vector<std::vector<Shown>> cells_;
  int topMargin_ = 0, bottomMargin_;
  int regionScrolls_ = 0;
  int row_ = 0, column_ = 0;
  bool pending_ = false;
  bool inserting_ = false;
  bool cursorVisible_ = true;
  int scrolls_ = 0;
  bool g0Lines_ = false, g1Lines_ = false, shifted_ = false;  // the VT100 line-drawing set chosen
  Shown sgr_{};
};

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How a cell of the video buffer should look in each colour mode.
// `lineDrawing`: without UTF-8, the terminal has the VT100 line-drawing set.
Shown Expected(std::uint8_t c, std::uint8_t a, ColourMode mode, bool utf8, bool lineDrawing = false) {
  Shown s;
  bool blank = c == ' ' || c == 0 || c == 0xFF || (mode == ColourMode::None && (a & 0x77) == 0);
  s.glyph = blank ? U' ' : utf8 ? cp437::ToUnicode(c) : static_cast<char32_t>(cp437::AsciiStandIn(c));
  if (!blank && !utf8 && lineDrawing && c != 0 && LineDrawingFor(c) != 0) s.glyph = LineDrawingFor(c);
  int fg = a & 0x0F, bg = (a >> 4) & 7;
  s.blink = (a & 0x80) != 0;
  if (mode == ColourMode::Sixteen) {
    s.fg = kAnsi[fg & 7] + (fg & 8), s.bg = kAnsi[bg];
  } else if (mode == ColourMode::Eight) {
    s.fg = kAnsi[fg & 7], s.bg = kAnsi[bg], s.bold = (fg & 8) != 0;
  } else {
    s.reverse = bg != 0 && (fg & 7) == 0;
    s.underline = !s.reverse && (fg & 7) == 1;
    s.bold = (fg & 8) != 0;
  }
  return s;
}

class TerminalOutput : public ::testing::Test {
 protected:
  static Capabilities Load(const char* term) {
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::string error;
    bool loaded = platform::terminfo::Load(term, fd, error);
    close(fd);
    EXPECT_TRUE(loaded) << term << ": " << error;
    Capabilities caps = Capabilities::FromTerminfo();
    platform::terminfo::Unload();
    return caps;
  }

  void Cell(int row, int column, std::uint8_t c, std::uint8_t a) {
    buffer_[video::CellOffset(column, row)] = c;
    buffer_[video::CellOffset(column, row) + 1] = a;
  }

  void Fill(std::uint8_t c, std::uint8_t a) {
    for (int r = 1; r <= video::Rows; ++r) {
      for (int col = 1; col <= video::Columns; ++col) Cell(r, col, c, a);
    }
  }

  std::uint8_t buffer_[video::BufferSize] = {};
};

struct TerminalSetup {
  const char* name;
  const char* term;
  bool noColour;
  bool utf8;
  int rows, columns;
  bool glitch = true;        // false: a terminal that wraps as soon as the last column is written
  bool marginSwitch = true;  // false: and cannot turn its auto margins off
  enum { AsDescribed, InsertModeOnly, NoInsert } insert = AsDescribed;
  bool oldColourStrings = false;  // only setf/setb, which number the colours as the CGA does
  bool lineDrawing = true;        // false: the description has no line-drawing set
  enum { ScrollAsDescribed, LinesOnly, RegionOnly, NoScroll } scroll = ScrollAsDescribed;
};

// The window scroll as the BIOS does it on `buffer`: rows `top` to `bottom`, columns
// `left` to `right`, up by `lines` (down when negative), the rows brought in blank.
void ScrollWindow(std::uint8_t* buffer, int top, int bottom, int left, int right, int lines, std::uint8_t fill) {
  int count = std::abs(lines);
  auto cell = [&](int row, int column) { return buffer + video::CellOffset(column, row); };
  auto blank = [&](int row) {
    for (int c = left; c <= right; ++c) cell(row, c)[0] = ' ', cell(row, c)[1] = fill;
  };
  std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
  if (lines > 0) {
    for (int row = top; row + count <= bottom; ++row) std::memmove(cell(row, left), cell(row + count, left), width);
    for (int row = bottom - count + 1; row <= bottom; ++row) blank(row);
  } else {
    for (int row = bottom; row - count >= top; --row) std::memmove(cell(row, left), cell(row - count, left), width);
    for (int row = top; row < top + count; ++row) blank(row);
  }
}

// Random screens after random screens, as the programs change them (cells, windows,
// scrolled lists, a window closed again, the cursor moved or hidden): what the
// terminal shows must be the video buffer, cell by cell, after every update.
TEST_F(TerminalOutput, EveryUpdateLeavesTheTerminalShowingTheBuffer) {
  const TerminalSetup setups[] = {
      {"sixteen colours", "xterm-256color", false, true, 25, 80},
      {"sixteen colours, larger terminal", "tmux-256color", false, true, 30, 100},
      {"eight colours, no UTF-8: the line-drawing set", "screen", false, false, 25, 80},
      {"no UTF-8 and no line-drawing set", "screen", false, false, 25, 80, true, true, TerminalSetup::AsDescribed,
       false, false},
      {"monochrome", "xterm-256color", true, true, 25, 80},
      {"no colours, padded strings", "vt100", false, true, 25, 80},
      {"wraps at once, margins can be turned off", "xterm-256color", false, true, 25, 80, false, true},
      {"wraps at once, margins stay on", "xterm-256color", false, true, 25, 80, false, false},
      {"wraps at once, margins stay on, insert mode only", "xterm-256color", false, true, 25, 80, false, false,
       TerminalSetup::InsertModeOnly},
      {"wraps at once, margins stay on, cannot insert", "xterm-256color", false, true, 25, 80, false, false,
       TerminalSetup::NoInsert},
      {"ansi: wraps at once, inserts, cannot hide the cursor", "ansi", false, true, 25, 80, false},
      {"eight colours by the old colour strings", "xterm", false, true, 25, 80, true, true, TerminalSetup::AsDescribed,
       true},
      {"scrolls by deleting and inserting lines only", "xterm-256color", false, true, 25, 80, true, true,
       TerminalSetup::AsDescribed, false, true, TerminalSetup::LinesOnly},
      {"scrolls by a region only, larger terminal", "xterm-256color", false, true, 40, 120, true, true,
       TerminalSetup::AsDescribed, false, true, TerminalSetup::RegionOnly},
      {"cannot scroll part of the screen", "xterm-256color", false, true, 25, 80, true, true,
       TerminalSetup::AsDescribed, false, true, TerminalSetup::NoScroll},
  };
  for (const TerminalSetup& setup : setups) {
    SCOPED_TRACE(setup.name);
    Capabilities caps = Load(setup.term);
    caps.marginGlitch = setup.glitch;
    if (!setup.marginSwitch) caps.autoMarginsOff.clear(), caps.autoMarginsOn.clear();
    if (setup.insert != TerminalSetup::AsDescribed) caps.insertCharacter.clear(), caps.insertCharacters.clear();
    if (setup.insert == TerminalSetup::NoInsert) caps.insertModeOn.clear(), caps.insertModeOff.clear();
    if (setup.oldColourStrings) caps.foreground.clear(), caps.background.clear();
    if (!setup.lineDrawing) caps.acsPairs.clear();
    if (setup.scroll == TerminalSetup::LinesOnly || setup.scroll == TerminalSetup::NoScroll) caps.scrollRegion.clear();
    if (setup.scroll == TerminalSetup::RegionOnly || setup.scroll == TerminalSetup::NoScroll) {
      caps.insertLine.clear(), caps.insertLines.clear(), caps.deleteLine.clear(), caps.deleteLines.clear();
    }
    ColourMode mode = terminal::ChooseColourMode(caps, setup.noColour);
    ScreenWriter writer(caps, mode, setup.utf8);
    writer.SetSize(setup.rows, setup.columns);
    writer.Forget();
    Terminal shown(setup.rows, setup.columns, caps.autoMargins, setup.glitch, caps.backColourErase);
    if (!setup.utf8) shown.Feed(caps.acsEnable);  // as the backend does when it takes the terminal
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::uint8_t attributes[] = {0x07, 0x70, 0x1F, 0x4E, 0x0F, 0x01, 0x00, 0x08, 0x9E, 0x78, 0x3A, 0x87};
    auto attribute = [&] { return attributes[pick(sizeof attributes)]; };
    Fill(' ', 0x07);
    std::vector<std::uint8_t> saved(buffer_, buffer_ + sizeof buffer_);
    bool hidden = false;
    int cursorRow = 1, cursorColumn = 1;
    for (int step = 0; step < 300; ++step) {
      switch (pick(7)) {
        case 0:
          for (int n = pick(40); n >= 0; --n)
            Cell(1 + pick(25), 1 + pick(80), static_cast<std::uint8_t>(pick(256)), attribute());
          break;
        case 1: {
          saved.assign(buffer_, buffer_ + sizeof buffer_);
          int top = 1 + pick(20), left = 1 + pick(60), a = attribute();
          for (int r = top; r <= std::min(25, top + pick(10)); ++r) {
            for (int c = left; c <= std::min(80, left + pick(30)); ++c)
              Cell(r, c, static_cast<std::uint8_t>("ABC 12\xC4\xCD"[pick(8)]), a);
          }
          break;
        }
        case 2:
          // A list window scrolled by the window scroll (once or a few times, either
          // way, the whole width or inside a frame), its new rows written or not.
          for (int n = 1 + pick(3); n > 0; --n) {
            int top = 1 + pick(12), bottom = top + 1 + pick(12);
            bool framed = pick(2) == 0;
            int left = framed ? 3 : 1, right = framed ? 78 : 80;
            int lines = (1 + pick(2)) * (pick(2) == 0 ? 1 : -1);
            std::uint8_t fill = attribute();
            ScrollWindow(buffer_, top, bottom, left, right, lines, fill);
            writer.NoteScroll(top, bottom, lines, fill);
            int newRow = lines > 0 ? bottom : top;
            if (pick(2) == 0) {
              for (int c = left; c <= right - pick(30); ++c)
                Cell(newRow, c, static_cast<std::uint8_t>('0' + (c + step) % 10), fill);
            }
          }
          break;
        case 3: std::memcpy(buffer_, saved.data(), sizeof buffer_); break;
        case 4:
          hidden = pick(2) == 0;
          cursorRow = 1 + pick(25), cursorColumn = 1 + pick(80);
          break;
        case 5:
          // Something outside (a child, a signal's restore) set attributes of its own.
          shown.Feed("\x1b[1;4;5;7;31;42m");
          writer.ForgetRendition();
          break;
        default:
          Cell(25, 80, static_cast<std::uint8_t>('a' + pick(26)), attribute());
          Cell(1 + pick(25), 80, static_cast<std::uint8_t>('a' + pick(26)), attribute());
          break;
      }
      std::string out;
      writer.Draw(buffer_, hidden, cursorRow, cursorColumn, out);
      shown.Feed(out);
      int wrong = 0;
      for (int r = 0; r < 25 && wrong < 3; ++r) {
        for (int c = 0; c < 80 && wrong < 3; ++c) {
          // The last cell of a terminal that scrolls when it is written, and can neither
          // turn its margins off nor insert, is left alone.
          if (setup.insert == TerminalSetup::NoInsert && r == 24 && c == 79 && setup.rows == 25) continue;
          int offset = video::CellOffset(c + 1, r + 1);
          Shown want = Expected(buffer_[offset], buffer_[offset + 1], mode, setup.utf8, !caps.acsPairs.empty());
          if (!LooksAlike(shown.At(r, c), want)) {
            ++wrong;
            ADD_FAILURE() << "step " << step << ", row " << r + 1 << " column " << c + 1 << ": shows U+" << std::hex
                          << static_cast<int>(shown.At(r, c).glyph) << " fg " << std::dec << shown.At(r, c).fg << " bg "
                          << shown.At(r, c).bg << ", wanted U+" << std::hex << static_cast<int>(want.glyph) << " fg "
                          << std::dec << want.fg << " bg " << want.bg;
          }
        }
      }
      // Beyond the screen the terminal keeps its own colours, also after scrolls.
      for (int r = 0; r < setup.rows && wrong < 3; ++r) {
        for (int c = r < 25 ? 80 : 0; c < setup.columns && wrong < 3; ++c) {
          if (!(shown.At(r, c) == Shown{})) {
            ++wrong;
            ADD_FAILURE() << "step " << step << ": outside the screen, row " << r + 1 << " column " << c + 1 << " bg "
                          << shown.At(r, c).bg;
          }
        }
      }
      ASSERT_EQ(wrong, 0);
      ASSERT_EQ(shown.Scrolls(), 0) << "step " << step;
      ASSERT_TRUE(shown.WholeRegion()) << "step " << step;
      // (vt100 cannot hide its cursor.)
      if (!caps.hideCursor.empty()) { ASSERT_EQ(shown.CursorVisible(), !hidden) << "step " << step; }
      if (!hidden) {
        ASSERT_EQ(shown.Row(), cursorRow - 1) << "step " << step;
        ASSERT_EQ(shown.Column(), cursorColumn - 1) << "step " << step;
      }
    }
    // The window scrolls went out as the terminal's scrolls where it has them.
    if (setup.scroll == TerminalSetup::NoScroll) EXPECT_EQ(shown.RegionScrolls(), 0);
    else EXPECT_GT(shown.RegionScrolls(), 20);
  }
}

// What a small change costs: the cursor's address, the colours when they differ (as one
// sequence), the glyphs, and the unchanged cells between two runs when they are cheaper
// than another address.
TEST_F(TerminalOutput, SmallChangesSendOnlyTheChangedCells) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, std::uint8_t, std::uint8_t>> cells;  // row, column, char, attribute
    std::string bytes;
  };
  const Case cases[] = {
      {"one digit", {{11, 21, '7', 0x07}}, "\x1b[11;21H7"},
      {"new colours in one sequence", {{11, 21, 'X', 0x1C}}, "\x1b[11;21H\x1b[91;44mX"},
      {"a cell between two runs is rewritten", {{11, 21, 'A', 0x07}, {11, 23, 'C', 0x07}}, "\x1b[11;21HA.C"},
      {"a far run on the same row by column", {{11, 21, 'A', 0x07}, {11, 60, 'C', 0x07}}, "\x1b[11;21HA\x1b[60GC"},
      {"nothing changed", {}, ""},
  };
  Capabilities caps = Load("xterm-256color");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenWriter writer(caps, ColourMode::Sixteen, true);
    writer.Forget();
    Fill('.', 0x07);
    std::string out;
    writer.Draw(buffer_, true, 1, 1, out);
    for (const auto& [row, column, ch, a] : c.cells) Cell(row, column, ch, a);
    out.clear();
    writer.Draw(buffer_, true, 1, 1, out);
    EXPECT_EQ(out, c.bytes);
  }
}

}  // namespace

namespace {

// A terminal too small for the screen shows only the notice, at the top of a cleared
// screen in the terminal's own colours, cut to its width; once it is large enough again
// the whole screen comes back. Without a clear string the cursor is addressed home and
// the rest cleared to the end.
TEST_F(TerminalOutput, TheNoticeStandsAloneAndTheScreenComesBackAfterIt) {
  struct Case {
    const char* name;
    bool withClear;
    int noticeRows, noticeColumns;
    std::vector<std::string> lines;
  };
  // Lines wrapped at blanks short of the last column (a full last row would scroll),
  // and no more rows than the terminal has.
  const std::string notice = "Please make the terminal at least 80 x 25.\nKeys typed until then are ignored.";
  const std::vector<std::string> wide = {"Please make the terminal at least 80 x 25.",
                                         "Keys typed until then are ignored."};
  const std::vector<std::string> narrow = {"Please make the terminal at", "least 80 x 25.", "Keys typed until then are",
                                           "ignored."};
  const Case cases[] = {
      {"clear string", true, 20, 60, wide},
      {"no clear string", false, 20, 60, wide},
      {"narrower than the notice", true, 20, 30, narrow},
      {"lower than the notice", true, 3, 30, {narrow.begin(), narrow.begin() + 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capabilities caps = Load("xterm-256color");
    if (!c.withClear) caps.clear.clear();
    ScreenWriter writer(caps, ColourMode::Sixteen, true);
    Terminal shown(25, 80, caps.autoMargins, caps.marginGlitch);
    for (int r = 1; r <= video::Rows; ++r) {
      for (int col = 1; col <= video::Columns; ++col)
        Cell(r, col, static_cast<std::uint8_t>('A' + (r + col) % 26), 0x1E);
    }
    std::string out;
    writer.Forget();
    writer.Draw(buffer_, false, 12, 40, out);
    shown.Feed(out);

    out.clear();
    writer.SetSize(c.noticeRows, c.noticeColumns);
    writer.Forget();
    writer.DrawNotice(notice, out);
    shown.Feed(out);
    for (int r = 0; r < 25; ++r) {
      std::string wanted = r < static_cast<int>(c.lines.size()) ? c.lines[static_cast<std::size_t>(r)] : "";
      std::u32string row;
      for (int col = 0; col < 80; ++col) row += shown.At(r, col).glyph;
      EXPECT_EQ(row, std::u32string(wanted.begin(), wanted.end()) + std::u32string(80 - wanted.size(), U' '))
          << "row " << r + 1;
      for (int col = static_cast<int>(wanted.size()); col < 80; ++col) {
        ASSERT_TRUE(shown.At(r, col) == Shown{}) << "row " << r + 1 << " column " << col + 1;
      }
    }
    EXPECT_FALSE(shown.CursorVisible());

    out.clear();
    writer.SetSize(25, 80);
    writer.Forget();
    writer.Draw(buffer_, false, 12, 40, out);
    shown.Feed(out);
    for (int r = 0; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) {
        int offset = video::CellOffset(col + 1, r + 1);
        ASSERT_TRUE(shown.At(r, col) == Expected(buffer_[offset], buffer_[offset + 1], ColourMode::Sixteen, true))
            << "row " << r + 1 << " column " << col + 1;
      }
    }
    EXPECT_TRUE(shown.CursorVisible());
    EXPECT_EQ(shown.Row(), 11);
    EXPECT_EQ(shown.Column(), 39);
  }
}

}  // namespace

namespace {

// A list window inside a frame scrolled by one line, its new row written: the terminal
// is sent its own scroll of those rows (the region set and restored, or lines deleted
// and inserted), then only the cells that still differ; what it shows is the buffer,
// for fewer bytes than the changed cells alone.
TEST_F(TerminalOutput, AOneLineScrollOfAWindowIsSentAsTheTerminalsScroll) {
  struct Case {
    const char* name;
    const char* term;
    int lines;
    bool regionOnly, linesOnly;
    std::vector<std::string> sent;  // in this order
  };
  const Case cases[] = {
      {"up, scroll region", "xterm-256color", 1, true, false, {"\x1b[4;22r", "\x1b[22;1H\n", "\x1b[1;25r"}},
      {"down, scroll region", "xterm-256color", -1, true, false, {"\x1b[4;22r", "\x1b[4;1H\x1bM", "\x1b[1;25r"}},
      {"up, no background colour erase", "tmux-256color", 1, true, false, {"\x1b[4;22r", "\n", "\x1b[1;25r"}},
      {"up, lines deleted and inserted", "xterm-256color", 1, false, true, {"\x1b[4;1H\x1b[M", "\x1b[22;1H\x1b[L"}},
      {"down, lines deleted and inserted", "xterm-256color", -1, false, true, {"\x1b[22;1H\x1b[M", "\x1b[4;1H\x1b[L"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capabilities caps = Load(c.term);
    if (c.regionOnly)
      caps.insertLine.clear(), caps.insertLines.clear(), caps.deleteLine.clear(), caps.deleteLines.clear();
    if (c.linesOnly) caps.scrollRegion.clear();
    auto entry = [&](int row, int number) {
      for (int col = 3; col <= 78; ++col) Cell(row, col, ' ', 0x1F);
      std::string text =
          "FILE" + std::to_string(number) + ".TXT    " + std::to_string(number * 7919) + " bytes  01-02-27";
      for (std::size_t k = 0; k < text.size(); ++k)
        Cell(row, 4 + static_cast<int>(k), static_cast<std::uint8_t>(text[k]), 0x1F);
    };
    auto frame = [&] {
      Fill(' ', 0x1F);
      for (int r = 1; r <= video::Rows; ++r) Cell(r, 1, 0xBA, 0x1F), Cell(r, 80, 0xBA, 0x1F);
      for (int col = 1; col <= 80; ++col) Cell(1, col, 'M', 0x70), Cell(25, col, 'S', 0x70);
    };
    frame();
    for (int r = 4; r <= 22; ++r) entry(r, r);
    // The same change once without the note (the cells alone) and once with it.
    std::string alone, viaScroll;
    for (bool noted : {false, true}) {
      ScreenWriter writer(caps, ColourMode::Sixteen, true);
      Terminal shown(25, 80, caps.autoMargins, caps.marginGlitch, caps.backColourErase);
      std::uint8_t before[video::BufferSize];
      std::memcpy(before, buffer_, sizeof buffer_);
      std::string out;
      writer.Forget();
      writer.Draw(buffer_, true, 1, 1, out);
      shown.Feed(out);
      ScrollWindow(buffer_, 4, 22, 3, 78, c.lines, 0x1F);
      if (noted) writer.NoteScroll(4, 22, c.lines, 0x1F);
      entry(c.lines > 0 ? 22 : 4, c.lines > 0 ? 23 : 3);
      out.clear();
      writer.Draw(buffer_, true, 1, 1, out);
      shown.Feed(out);
      for (int r = 0; r < 25; ++r) {
        for (int col = 0; col < 80; ++col) {
          int offset = video::CellOffset(col + 1, r + 1);
          ASSERT_TRUE(
              LooksAlike(shown.At(r, col), Expected(buffer_[offset], buffer_[offset + 1], ColourMode::Sixteen, true)))
              << (noted ? "scrolled" : "cells alone") << ", row " << r + 1 << " column " << col + 1;
        }
      }
      EXPECT_TRUE(shown.WholeRegion());
      EXPECT_EQ(shown.RegionScrolls(), noted ? (c.linesOnly ? 2 : 1) : 0);
      (noted ? viaScroll : alone) = out;
      std::memcpy(buffer_, before, sizeof buffer_);
    }
    std::size_t at = 0;
    for (const std::string& part : c.sent) {
      std::size_t found = viaScroll.find(part, at);
      ASSERT_NE(found, std::string::npos)
          << "no " << ::testing::PrintToString(part) << " in " << ::testing::PrintToString(viaScroll);
      at = found + part.size();
    }
    EXPECT_LT(viaScroll.size() * 2, alone.size())
        << viaScroll.size() << " bytes scrolled, " << alone.size() << " alone";
  }
}

}  // namespace
