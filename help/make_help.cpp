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
//   - rows that are not given are blank in the page's attribute.
// Anything else (a row too long, too many rows, a character code page 437 lacks, bad
// markup) stops the build with the file and row named.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int PageSize = Columns * Rows * 2;

// Unicode code point of each code page 437 byte as the screen shows it.
constexpr std::uint32_t Cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Failure {
  std::string message;
};

std::map<std::uint32_t, std::uint8_t> ReverseTable() {
  std::map<std::uint32_t, std::uint8_t> table;
  for (int b = 1; b < 256; ++b) table.emplace(Cp437[b], static_cast<std::uint8_t>(b));
  return table;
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

void PutRow(const std::string& row, int rowNumber, std::uint8_t pageAttribute, std::uint8_t* page) {
  static const auto reverse = ReverseTable();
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
      auto found = reverse.find(cp);
      if (found == reverse.end()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", cp);
        throw Failure{std::string("code page 437 has no character ") + hex};
      }
      character = found->second;
    }
    if (column == Columns) throw Failure{"longer than 80 characters"};
    std::uint8_t* cell = page + (rowNumber * Columns + column) * 2;
    cell[0] = character;
    cell[1] = attribute;
    ++column;
  }
  for (; column < Columns; ++column) page[(rowNumber * Columns + column) * 2 + 1] = attribute;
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
        page[(r * Columns + c) * 2] = ' ';
        page[(r * Columns + c) * 2 + 1] = pageAttribute;
      }
    }
    lineNumber -= static_cast<int>(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ++lineNumber;
      PutRow(rows[r], static_cast<int>(r), pageAttribute, page);
    }
  } catch (const Failure& f) {
    throw Failure{sourceName + ":" + std::to_string(lineNumber) + ": " + f.message};
  }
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
