// The help file generator and the help file the build makes with it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files.h"

namespace {

// Runs the help generator on small pages of markup and inspects the bytes it writes, then checks
// the ZORYX.HLP of the build in the same way. Generate turns one page into an exit code, an output
// and an error text, while Char and Attr read single cells of an 80 by 25 screen stored as 4000
// bytes. The built file is 13 such screens one after another.
const std::string Generator = std::string(BUILD_DIR) + "/help/make_help";

struct Generated {
  int exitCode;
  std::string output;  // the file written, empty when none
  std::string errors;
};

// Needs a fresh directory for each call, because an OUT.HLP from an earlier run would be read back
// as this run's output. The page is always called page.txt, the name the error checks look for.
Generated Generate(const TempDir& dir, const std::string& page) {
  WriteFile(dir / "page.txt", page);
  std::string out = dir / "OUT.HLP";
  std::string command = "'" + Generator + "' '" + out + "' '" + (dir / "page.txt") + "' 2>'" + (dir / "err") + "'";
  int status = std::system(command.c_str());
  return {WEXITSTATUS(status), FileExists(out) ? ReadFile(out) : std::string(), ReadFile(dir / "err")};
}

// Columns and rows count from 1. A cell takes two bytes, character then attribute, so a row takes
// 160: column 3 of row 2 is at 160 + 4 = 164 and its attribute at 165. The cast to unsigned lets
// bytes above 7Fh compare equal to values such as 0xDA.
unsigned char Char(const std::string& page, int column, int row) {
  return static_cast<unsigned char>(page[(row - 1) * 160 + (column - 1) * 2]);
}
unsigned char Attr(const std::string& page, int column, int row) {
  return static_cast<unsigned char>(page[(row - 1) * 160 + (column - 1) * 2 + 1]);
}

}  // namespace

TEST(HelpGenerator, MarkupBecomesCellsAndColours) {
  TempDir dir;
  // The %colour line sets the page's colour and takes no row, so {4F}AB{}C {{x is row 1. The
  // braces of {4F} and {} take no cells either: A, B and C stand in columns 1 to 3, and {{ gives
  // the single { in column 5.
  auto result = Generate(dir, "%colour 1E\n{4F}AB{}C {{x\n\n{70} bar\n\xe2\x94\x8c\xe2\x94\x80\xe2\x96\x91\xc3\xa9\n");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  ASSERT_EQ(result.output.size(), 4000u);
  const std::string& p = result.output;
  EXPECT_EQ(Char(p, 1, 1), 'A');
  EXPECT_EQ(Attr(p, 1, 1), 0x4F);
  EXPECT_EQ(Attr(p, 2, 1), 0x4F);
  EXPECT_EQ(Char(p, 3, 1), 'C');
  EXPECT_EQ(Attr(p, 3, 1), 0x1E);  // back to the page's colour
  EXPECT_EQ(Char(p, 5, 1), '{');
  EXPECT_EQ(Attr(p, 80, 1), 0x1E);
  EXPECT_EQ(Char(p, 1, 2), ' ');
  EXPECT_EQ(Attr(p, 40, 2), 0x1E);
  // The colour in effect at the end of a row fills the rest of it.
  EXPECT_EQ(Attr(p, 80, 3), 0x70);
  // The {70} of row 3 ends with its row; row 4 starts again in the page's colour.
  EXPECT_EQ(Attr(p, 1, 4), 0x1E);
  // UTF-8 glyphs become their code page 437 bytes.
  EXPECT_EQ(Char(p, 1, 4), 0xDA);
  EXPECT_EQ(Char(p, 2, 4), 0xC4);
  EXPECT_EQ(Char(p, 3, 4), 0xB0);
  EXPECT_EQ(Char(p, 4, 4), 0x82);
  // Rows not given are blank in the page's colour.
  EXPECT_EQ(Char(p, 80, 25), ' ');
  EXPECT_EQ(Attr(p, 80, 25), 0x1E);
}

TEST(HelpGenerator, RefusesWhatCannotBeAScreen) {
  struct Case {
    const char* what;
    std::string page;
    const char* where;
  };
  const Case cases[] = {
      {"row of 81 characters", "ok\n" + std::string(81, 'x') + "\n", "page.txt:2"},
      {"26 rows", std::string(26, '\n') + "x\n", "page.txt:26"},
      {"bad attribute", "a{4G}b\n", "page.txt:1"},
      {"unclosed markup", "\n\na{4F\n", "page.txt:3"},
      {"character outside code page 437", "\xe2\x82\xac\n", "page.txt:1"},
      {"unknown setting", "%color 17\n", "page.txt:1"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto result = Generate(dir, c.page);
    EXPECT_EQ(result.exitCode, 1) << c.what;
    EXPECT_TRUE(result.output.empty()) << c.what << ": no help file is left behind";
    EXPECT_NE(result.errors.find(c.where), std::string::npos) << c.what << ": " << result.errors;
  }
}

TEST(HelpFile, ThirteenWholeScreensWithTheirTitles) {
  std::string file = ReadFile(std::string(BUILD_DIR) + "/ZORYX.HLP");
  ASSERT_EQ(file.size(), 13u * 4000u);
  const char* pageNames[13] = {"Index",  "Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "Page 6",
                               "Page 7", "Page 8", "Page 9", "Page A", "Page B", "Page C"};
  for (int n = 0; n < 13; ++n) {
    std::string page = file.substr(static_cast<std::size_t>(n) * 4000, 4000);
    std::string top, bottom;
    for (int c = 1; c <= 80; ++c) {
      top += static_cast<char>(Char(page, c, 1));
      bottom += static_cast<char>(Char(page, c, 25));
      EXPECT_EQ(Attr(page, c, 1), 0x70) << "page " << n << " title bar, column " << c;
      EXPECT_EQ(Attr(page, c, 25), 0x70) << "page " << n << " key bar, column " << c;
    }
    EXPECT_NE(top.find(pageNames[n]), std::string::npos) << "page " << n << ": " << top;
    EXPECT_NE(bottom.find("Esc"), std::string::npos) << "page " << n;
    // Even offsets hold the characters, so this demands that blank cells be written as something
    // other than a zero byte.
    for (int i = 0; i < 4000; i += 2) ASSERT_NE(page[i], '\0') << "page " << n << " cell " << i / 2;
  }
  // The index names every page key.
  std::string index;
  for (int r = 1; r <= 25; ++r) {
    // Passing the whole file works because the index is its first page, so the offsets are the
    // same.
    for (int c = 1; c <= 80; ++c) index += static_cast<char>(Char(file, c, r));
    // Keeps the rows apart, so a key cell cannot be matched across the end of one row and the
    // start of the next.
    index += '\n';
  }
  for (const char* cell : {" Enter ", "   1   ", "   2   ", "   3   ", "   4   ", "   5   ", "   6   ", "   7   ",
                           "   8   ", "   9   ", "   A   ", "   B   ", "   C   "}) {
    // B3h is the vertical line of code page 437. With one on each side, the text must fill a whole
    // box of the index, and a stray digit or letter elsewhere does not count.
    EXPECT_NE(index.find(std::string("\xB3") + cell + "\xB3"), std::string::npos) << "index lacks key" << cell;
  }
}
