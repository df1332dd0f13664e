#include "platform/backend/cp437.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(Cp437, GlyphsAreTheCodePageTable) {
  std::ifstream table(SOURCE_DIR "/tests/platform/backend/cp437.tsv");
  ASSERT_TRUE(table);
  std::string line;
  std::getline(table, line);  // heading
  int rows = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string byteHex, codeHex;
    std::getline(fields, byteHex, '\t');
    std::getline(fields, codeHex, '\t');
    int byte = std::stoi(byteHex, nullptr, 16);
    auto code = static_cast<char32_t>(std::stoul(codeHex, nullptr, 16));
    EXPECT_EQ(cp437::ToUnicode(static_cast<std::uint8_t>(byte)), code) << byteHex;
    ++rows;
  }
  // Without this count a table cut short would pass, since the loop checks only the rows it finds.
  EXPECT_EQ(rows, 256);
}

TEST(Cp437, NoByteBecomesAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    char32_t c = cp437::ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) << b;
    char a = cp437::AsciiStandIn(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
  }
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int b = 1; b < 256; ++b) {
    // Byte 0 stays out of the round trip, and the blank has its own check below.
    if (b == 0x20) continue;
    EXPECT_EQ(cp437::FromUnicode(cp437::ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(cp437::FromUnicode(U' '), 0x20);
  // A character outside the code page gives -1, which no byte value can be mistaken for.
  EXPECT_EQ(cp437::FromUnicode(U'€'), -1);
}

TEST(Cp437, AsciiStandInsLookLikeTheGlyphs) {
  struct Case {
    std::uint8_t byte;
    char standIn;
  };
  const Case cases[] = {{'A', 'A'},  {0x82, 'e'}, {0xC4, '-'}, {0xCD, '-'}, {0xB3, '|'},
                        {0xBA, '|'}, {0xC9, '+'}, {0xB0, '#'}, {0xDB, '#'}, {0x00, ' '}};
  for (const Case& c : cases) EXPECT_EQ(cp437::AsciiStandIn(c.byte), c.standIn) << int(c.byte);
}

}  // namespace
