// The pairs of a US PC keyboard.

#include "platform/backend/us_keyboard.h"

#include <cstring>

#include "platform/keys.h"

namespace usKeyboard {

namespace {

// Scan codes of the letters A-Z on the PC keyboard.
constexpr std::uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                          0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Gives 0 for a character that no table holds, which CharacterKey passes on as the pair's scan
// code. Both letter cases share one key, so 'a' and 'A' give 0x1E.
int ScanOfCharacter(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  static const char* const rows[] = {"1234567890-=", "!@#$%^&*()_+"};
  for (const char* row : rows) {
    // The position in the row is the offset from scan code 0x02: '5' and '%' both stand at index 4
    // and give 0x06. The test of c is needed because strchr finds the terminating zero when asked
    // for 0.
    if (const char* p = std::strchr(row, c); p && c) return 0x02 + static_cast<int>(p - row);
  }
  static const struct {
    const char* chars;
    int scanCode;
  } others[] = {{"[{", 0x1A},
                {"]}", 0x1B},
                {";:", 0x27},
                {"'\"", 0x28},
                {"`~", 0x29},
                {"\\|", 0x2B},
                {",<", 0x33},
                {".>", 0x34},
                {"/?", 0x35},
                {" ", 0x39},
                {"\r", scancode::Enter},
                {"\t", scancode::Tab},
                {"\b", scancode::Backspace},
                {"\x1b", scancode::Esc}};
  for (const auto& o : others) {
    if (c && std::strchr(o.chars, c)) return o.scanCode;
  }
  if (c >= 1 && c <= 26) return kLetterScan[c - 1];  // Ctrl-letters
  return 0;
}

}  // namespace

keyboard::KeyPair CharacterKey(std::uint8_t character) {
  return keyboard::KeyPair{character, static_cast<std::uint8_t>(ScanOfCharacter(character))};
}

std::uint8_t LetterScanCode(char letter) { return kLetterScan[letter - 'A']; }

}  // namespace usKeyboard
