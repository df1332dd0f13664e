/*
 * Turns UTF-8 text and code page 437 bytes into code points.
 */
#include "utf8.h"

#include "platform/backend/cp437.h"

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The mask keeps the lead byte's payload: E2 has extra 2, and 0x3F >> 2 is 0x0F, leaving 2.
    char32_t c = extra ? (b & (0x3F >> extra)) : b;
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

char32_t Cp437Glyph(std::uint8_t byte) { return cp437::ToUnicode(byte); }
