#pragma once
// Code page 437, the character set of the PC's text screen: the glyph of every byte as
// a Unicode code point, an ASCII stand-in for terminals without UTF-8, and the way back.

#include <cstdint>
#include <string>

namespace cp437 {

// The glyph of a byte (00h shows as a blank, FFh as a no-break space).
char32_t ToUnicode(std::uint8_t byte);
// A printable ASCII character (20h-7Eh) that looks like the glyph, for a non-UTF-8 terminal.
char AsciiStandIn(std::uint8_t byte);
// The byte whose glyph is codePoint, or -1 (printable ASCII maps to itself).
int FromUnicode(char32_t codePoint);

}  // namespace cp437
