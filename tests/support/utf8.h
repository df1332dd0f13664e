#pragma once
// UTF-8 for tests that read what a terminal or a screen dump shows.

#include <cstdint>
#include <string>

// Code points of UTF-8 text (a cut-off sequence gives what it has).
std::u32string DecodeUtf8(const std::string& text);

// The character a code page 437 byte shows on the terminal.
char32_t Cp437Glyph(std::uint8_t byte);
