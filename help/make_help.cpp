// Builds the help file ZORYX.HLP from its readable page sources.
//
//   make_help OUTPUT PAGE...
//
// Each PAGE source becomes one 4000-byte record: a whole 80x25 text screen, one
// character byte and one attribute byte per cell, row after row, in code page 437.
//
// A page source is UTF-8 text:
//   - lines starting with '%' at the top are settings; "%colour XX" gives the page's
//     attribute in hex (background * 16 + foreground), 17 when not given;
//   - then up to 25 screen rows of at most 80 characters, each a character of code
//     page 437 as the screen shows it (box drawing and all);
//   - "{XX}" inside a row switches to attribute XX, "{}" back to the page's attribute,
//     "{{" is a "{"; the attribute in effect at the end of a row fills the rest of it,
//     so a row that starts with "{70}" is a full bar;
//   - "{version}" is the programs' version (from the project, where it is written once);
//     the blanks after the word that follows it grow or shrink by the difference, so
//     the rest of the row stays in the columns the source shows;
//   - rows that are not given are blank in the page's attribute.
// Anything else (a row too long, too many rows, a character code page 437 lacks, bad
// markup) stops the build with the file and row named.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/cp437.h"
#include "version.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int PageSize = Columns * Rows * 2;

struct Failure {
  std::string message;
};

// The byte offset of a cell's character in a page (its attribute follows it).
std::size_t CellOffset(int row, int column) {
  return (static_cast<std::size_t>(row) * Columns + static_cast<std::size_t>(column)) * 2;
}

// Decodes one UTF-8 sequence starting at text[i]; advances i.
std::uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(text[i++]);
  if (c < 0x80) return c;
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (more < 0) throw Failure{"not UTF-8"};
  std::uint32_t cp = c & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) throw Failure{"not UTF-8"};
    cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return cp;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint8_t ParseAttribute(const std::string& hex) {
  if (hex.size() != 2 || HexDigit(hex[0]) < 0 || HexDigit(hex[1]) < 0) {
    throw Failure{"an attribute is two hex digits, not '" + hex + "'"};
  }
  return static_cast<std::uint8_t>(HexDigit(hex[0]) * 16 + HexDigit(hex[1]));
}

// The row with "{version}" written out; the run of blanks after the word that follows it
// takes up the difference in length, keeping at least one blank.
std::string WithVersion(std::string row) {
  const std::string mark = "{version}";
  const std::string version = ZORYX_VERSION;
  std::size_t at = row.find(mark);
  if (at == std::string::npos) return row;
  row.replace(at, mark.size(), version);
  std::size_t wordEnd = row.find(' ', at + version.size() + 1);
  std::size_t blanksEnd = wordEnd == std::string::npos ? std::string::npos : row.find_first_not_of(' ', wordEnd);
  if (blanksEnd == std::string::npos) return row;
  long blanks =
      static_cast<long>(blanksEnd - wordEnd) + static_cast<long>(mark.size()) - static_cast<long>(version.size());
  if (blanks < 1) throw Failure{"the version does not fit before the rest of the row"};
  row.replace(wordEnd, blanksEnd - wordEnd, static_cast<std::size_t>(blanks), ' ');
  return row;
}

void PutRow(const std::string& source, int rowNumber, std::uint8_t pageAttribute, std::uint8_t* page) {
  const std::string row = WithVersion(source);
  std::uint8_t attribute = pageAttribute;
  int column = 0;
  std::size_t i = 0;
  while (i < row.size()) {
    std::uint8_t character = 0;
    if (row[i] == '{' && i + 1 < row.size() && row[i + 1] == '{') {
      character = '{';
      i += 2;
    } else if (row[i] == '{') {
      std::size_t close = row.find('}', i);
      if (close == std::string::npos) throw Failure{"'{' without '}'"};
      std::string inside = row.substr(i + 1, close - i - 1);
      attribute = inside.empty() ? pageAttribute : ParseAttribute(inside);
      i = close + 1;
      continue;
    } else {
      std::uint32_t cp = NextCodePoint(row, i);
      int byte = cp437::FromUnicode(cp);
      if (byte < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", cp);
        throw Failure{std::string("code page 437 has no character ") + hex};
      }
      character = static_cast<std::uint8_t>(byte);
    }
    if (column == Columns) throw Failure{"longer than 80 characters"};
    std::uint8_t* cell = page + CellOffset(rowNumber, column);
    cell[0] = character;
    cell[1] = attribute;
    ++column;
  }
  for (; column < Columns; ++column) page[CellOffset(rowNumber, column) + 1] = attribute;
}

void BuildPage(const std::string& sourceName, std::uint8_t* page) {
  std::ifstream in(sourceName, std::ios::binary);
  if (!in) throw Failure{"cannot be read"};
  std::vector<std::string> rows;
  std::uint8_t pageAttribute = 0x17;
  bool inSettings = true;
  std::string line;
  int lineNumber = 0;
  try {
    while (std::getline(in, line)) {
      ++lineNumber;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (inSettings && !line.empty() && line[0] == '%') {
        std::istringstream words(line.substr(1));
        std::string key, value;
        words >> key >> value;
        if (key != "colour") throw Failure{"unknown setting '" + key + "'"};
        pageAttribute = ParseAttribute(value);
        continue;
      }
      inSettings = false;
      if (rows.size() == Rows) throw Failure{"more than 25 rows"};
      rows.push_back(line);
    }
    for (int r = 0; r < Rows; ++r) {
      for (int c = 0; c < Columns; ++c) {
        page[CellOffset(r, c)] = ' ';
        page[CellOffset(r, c) + 1] = pageAttribute;
      }
    }
    lineNumber -= static_cast<int>(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ++lineNumber;
      PutRow(rows[r], static_cast<int>(r), pageAttribute, page);
    }
  } catch (const Failure& f) { throw Failure{sourceName + ":" + std::to_string(lineNumber) + ": " + f.message}; }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_help OUTPUT PAGE...\n";
    return 2;
  }
  std::vector<std::uint8_t> file;
  try {
    for (int k = 2; k < argc; ++k) {
      std::uint8_t page[PageSize];
      BuildPage(argv[k], page);
      file.insert(file.end(), page, page + PageSize);
    }
  } catch (const Failure& f) {
    std::cerr << "make_help: " << f.message << "\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::cerr << "make_help: cannot write " << argv[1] << "\n";
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
