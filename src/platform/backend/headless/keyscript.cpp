// Key script parsing, and the (character, scan code) pairs of named keys.

#include "platform/backend/headless/keyscript.h"

#include <cstdint>
#include <cstring>

#include "platform/backend/cp437.h"
#include "platform/backend/us_keyboard.h"
#include "platform/keys.h"

namespace keyscript {

namespace {

using keyboard::KeyPair;

KeyPair Pair(int character, int scanCode) {
  return KeyPair{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scanCode)};
}

struct Named {
  const char* name;
  KeyPair key;
};

// Matched by exact, case-sensitive name. Keys that type no character have 0 there and are told
// apart by scan code; Shift-Tab shares Tab's scan code and differs only in that 0.
constexpr Named kNamed[] = {
    {"Enter", {key::Enter, scancode::Enter}},
    {"Esc", {key::Esc, scancode::Esc}},
    {"Tab", {key::Tab, scancode::Tab}},
    {"Bksp", {key::Backspace, scancode::Backspace}},
    {"Up", {0, scancode::Up}},
    {"Down", {0, scancode::Down}},
    {"Left", {0, scancode::Left}},
    {"Right", {0, scancode::Right}},
    {"Home", {0, scancode::Home}},
    {"End", {0, scancode::End}},
    {"PgUp", {0, scancode::PgUp}},
    {"PgDn", {0, scancode::PgDn}},
    {"Ins", {0, scancode::Ins}},
    {"Del", {0, scancode::Del}},
    {"Shift-Tab", {0, scancode::Tab}},
    {"Ctrl-Break", {0, 0}},
    {"Space", {' ', scancode::Space}},
};

// Decodes one UTF-8 character at s[i] into a code page 437 byte; -1 when the bytes
// there are not UTF-8 (each byte then types itself), -2 for a character the code page
// lacks (no key types it).
int Utf8ToCp437(std::string_view s, std::size_t& i) {
  auto b = static_cast<std::uint8_t>(s[i]);
  // The lead byte tells how many continuation bytes follow. Below 0xC0 it is a stray continuation
  // byte and cannot start a character.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  // A sequence cut off by the end of the script is rejected here, before the loop could read past
  // it.
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return -1;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 more bytes.
  // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto cont = static_cast<std::uint8_t>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (cont & 0x3F);
  }
  int byte = cp437::FromUnicode(cp);
  if (byte < 0) return -2;
  // Left on the last byte of the character, since the caller's loop adds one more. On failure i
  // has not moved.
  i += static_cast<std::size_t>(extra);
  return byte;
}

}  // namespace

// Tries the table first, then the F, Ctrl- and Alt- patterns; key is written only on success.
bool NamedKey(std::string_view name, KeyPair& key) {
  for (const Named& n : kNamed) {
    if (name == n.name) {
      key = n.key;
      return true;
    }
  }
  if (name.size() >= 2 && name[0] == 'F') {
    std::string_view digits = name.substr(1);
    // F1-F10: two digits at most, checked before they are added up.
    if (digits.size() > 2) return false;
    int n = 0;
    for (char d : digits) {
      if (d < '0' || d > '9') return false;
      n = n * 10 + (d - '0');
    }
    if (n < 1 || n > 10) return false;
    // Counts up from F1, so the scan codes of F1 to F10 must be consecutive: F5 is F1 + 4.
    key = Pair(0, scancode::F1 + n - 1);
    return true;
  }
  if (name.size() == 6 && name.substr(0, 5) == "Ctrl-") {
    char letter = name[5];
    if (letter < 'A' || letter > 'Z') return false;
    // Control characters number the letters from 1: Ctrl-A gives 1, Ctrl-S 19, Ctrl-Z 26.
    key = Pair(letter - 'A' + 1, usKeyboard::LetterScanCode(letter));
    return true;
  }
  if (name.size() == 5 && name.substr(0, 4) == "Alt-") {
    char letter = name[4];
    if (letter < 'A' || letter > 'Z') return false;
    key = Pair(0, usKeyboard::LetterScanCode(letter));
    return true;
  }
  return false;
}

// On failure, items keeps what was parsed before the error.
bool Parse(std::string_view script, std::vector<Item>& items, std::string& error) {
  items.clear();
  bool ahead = false;
  auto addKey = [&](KeyPair key) {
    Item item;
    item.key = key;
    item.ahead = ahead;
    // The mark is used up by one key, so the key after it waits again.
    ahead = false;
    items.push_back(item);
  };
  for (std::size_t i = 0; i < script.size(); ++i) {
    auto c = static_cast<std::uint8_t>(script[i]);
    if (c == '\n' || c == '\r') continue;
    if (c != '<') {
      if (c >= 0x80) {
        std::size_t at = i;
        int byte = Utf8ToCp437(script, i);
        if (byte == -2) {
          error = "a character code page 437 lacks at offset " + std::to_string(at);
          return false;
        }
        addKey(usKeyboard::CharacterKey(static_cast<std::uint8_t>(byte >= 0 ? byte : script[at])));
      } else {
        addKey(usKeyboard::CharacterKey(c));
      }
      continue;
    }
    // The search starts after the <, so <<> yields the name "<", while <> yields an empty name and
    // fails as unknown.
    std::size_t close = script.find('>', i + 1);
    if (close == std::string_view::npos) {
      error = "unclosed < at offset " + std::to_string(i);
      return false;
    }
    std::string_view name = script.substr(i + 1, close - i - 1);
    if (name == "<") {
      addKey(usKeyboard::CharacterKey('<'));
    } else if (name == "Screen") {
      // A pending <Ahead> is left alone here: in <Ahead><Screen>x it still applies to x.
      Item item;
      item.kind = Item::Kind::Screen;
      items.push_back(item);
    } else if (name == "Ahead") {
      ahead = true;
    } else {
      KeyPair key;
      if (!NamedKey(name, key)) {
        error = "unknown key <" + std::string(name) + "> at offset " + std::to_string(i);
        return false;
      }
      addKey(key);
    }
    i = close;
  }
  if (ahead) {
    error = "<Ahead> with no key after it";
    return false;
  }
  return true;
}

}  // namespace keyscript
