// Key decoding for xterm-like terminals (xterm, tmux, screen, the Linux console, rxvt).

#include "platform/backend/terminal/terminal_keys.h"

#include <algorithm>
#include <cstdint>

#include "platform/backend/cp437.h"
#include "platform/backend/us_keyboard.h"
#include "platform/keys.h"

namespace terminal {

namespace {

using keyboard::KeyPair;

KeyPair Extended(int scanCode) { return KeyPair{0, static_cast<std::uint8_t>(scanCode)}; }

// Scan codes for the keys of a CSI or SS3 sequence; Ctrl gives the BIOS's Ctrl-variants
// where it has them.
int ArrowScan(char final, bool ctrl) {
  switch (final) {
    case 'A': return ctrl ? scancode::CtrlUp : scancode::Up;
    case 'B': return ctrl ? scancode::CtrlDown : scancode::Down;
    case 'C': return ctrl ? scancode::CtrlRight : scancode::Right;
    case 'D': return ctrl ? scancode::CtrlLeft : scancode::Left;
    case 'H': return ctrl ? scancode::CtrlHome : scancode::Home;
    case 'F': return ctrl ? scancode::CtrlEnd : scancode::End;
    case 'P': return scancode::F1;
    case 'Q': return scancode::F2;
    case 'R': return scancode::F3;
    case 'S': return scancode::F4;
    default: return -1;
  }
}

int TildeScan(int code, bool ctrl) {
  switch (code) {
    case 1:
    case 7: return ctrl ? scancode::CtrlHome : scancode::Home;
    case 2: return scancode::Ins;
    case 3: return scancode::Del;
    case 4:
    case 8: return ctrl ? scancode::CtrlEnd : scancode::End;
    case 5: return ctrl ? scancode::CtrlPgUp : scancode::PgUp;
    case 6: return ctrl ? scancode::CtrlPgDn : scancode::PgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return scancode::F1 + (code - 11);  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return scancode::F6 + (code - 17);  // F6-F10
    case 23: return scancode::F11;
    case 24: return scancode::F12;
    default: return -1;
  }
}

KeyPair ControlKey(std::uint8_t c) {
  switch (c) {
    case 0x00: return Extended(0x03);  // Ctrl-@ / Ctrl-Space
    case 0x08:
    case 0x7F: return {key::Backspace, scancode::Backspace};  // either convention
    case 0x09: return {key::Tab, scancode::Tab};
    case 0x0A: return {key::CtrlEnter, scancode::Enter};
    case 0x0D: return {key::Enter, scancode::Enter};
    case 0x1C: return {0x1C, 0x2B};
    case 0x1D: return {0x1D, 0x1B};
    case 0x1E: return {0x1E, 0x07};
    case 0x1F: return {0x1F, 0x0C};
    default: return usKeyboard::CharacterKey(c);  // Ctrl-A..Z keep their letter's scan code
  }
}

// Alt with a character: Alt-letter and Alt-digit have scan codes of their own.
bool AltKey(std::uint8_t c, KeyPair& key) {
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') {
    key = Extended(usKeyboard::CharacterKey(c).scanCode);
    return true;
  }
  if (c >= '1' && c <= '9') {
    key = Extended(0x78 + (c - '1'));
    return true;
  }
  if (c == '0') {
    key = Extended(0x81);
    return true;
  }
  return false;
}

// Overlong: a sequence past MaxSequenceLength without its final byte.
enum class Result { Done, Incomplete, NotASequence, Overlong };

bool ParameterOrIntermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x3F; }
bool FinalByte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// CSI: ESC [ parameters intermediates final. `length` is the whole sequence.
Result DecodeCsi(std::string_view s, std::size_t& length, std::vector<KeyPair>& keys) {
  std::size_t i = 2;
  if (i < s.size() && s[i] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (i + 1 >= s.size()) return Result::Incomplete;
    char f = s[i + 1];
    if (f < 'A' || f > 'E') return Result::NotASequence;
    keys.push_back(Extended(scancode::F1 + (f - 'A')));
    length = 4;
    return Result::Done;
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool privateParams = false;
  bool tooLarge = false;  // a number past MaxSequenceNumber: no key has it
  for (; i < s.size(); ++i) {
    if (i >= MaxSequenceLength) {
      length = i;
      return Result::Overlong;
    }
    auto c = static_cast<std::uint8_t>(s[i]);
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4) {
        int& n = params[count - 1];
        // Bounded before it grows, so that no run of digits can overflow it.
        if (n <= MaxSequenceNumber) n = n * 10 + (c - '0');
        if (n > MaxSequenceNumber) tooLarge = true;
      }
    } else if (c == ';') {
      count = count == 0 ? 2 : count + 1;
    } else if (c >= 0x3C && c <= 0x3F) {
      privateParams = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      // intermediate bytes: nothing on a keyboard uses them
    } else if (c >= 0x40 && c <= 0x7E) {
      length = i + 1;
      if (privateParams || tooLarge) return Result::Done;  // mouse reports and such
      // ESC [ M and three raw bytes (button, column, row): a mouse report of a terminal
      // that a child program left reporting. Its bytes are no keys: a click on column
      // 33 would otherwise type 'A'.
      if (c == 'M' && i == 2) {
        if (s.size() < 6) return Result::Incomplete;
        length = 6;
        return Result::Done;
      }
      bool ctrl = count >= 2 && ((params[1] - 1) & 4) != 0;
      int scan = c == '~' ? TildeScan(params[0], ctrl) : ArrowScan(static_cast<char>(c), ctrl);
      if (c == 'Z') scan = scancode::Tab;  // Shift-Tab
      if (scan >= 0) keys.push_back(Extended(scan));
      return Result::Done;
    } else {
      return Result::NotASequence;
    }
  }
  return Result::Incomplete;
}

// SS3: ESC O final.
Result DecodeSs3(std::string_view s, std::size_t& length, std::vector<KeyPair>& keys) {
  if (s.size() < 3) return Result::Incomplete;
  char f = s[2];
  length = 3;
  if (f == 'M') {
    keys.push_back({key::Enter, scancode::Enter});  // keypad Enter
    return Result::Done;
  }
  // rxvt's Ctrl-arrows.
  if (f >= 'a' && f <= 'd') {
    keys.push_back(Extended(ArrowScan(static_cast<char>(f - 'a' + 'A'), true)));
    return Result::Done;
  }
  // The keypad in application mode (a terminal a program before left in that mode):
  // its digits and operators are the characters they show.
  static const char keypadFinals[] = "pqrstuvwxyjklmnoX";
  static const char keypadCharacters[] = "0123456789*+,-./=";
  for (int k = 0; keypadFinals[k]; ++k) {
    if (f == keypadFinals[k]) {
      keys.push_back(usKeyboard::CharacterKey(static_cast<std::uint8_t>(keypadCharacters[k])));
      return Result::Done;
    }
  }
  int scan = ArrowScan(f, false);
  if (scan < 0) return Result::NotASequence;
  keys.push_back(Extended(scan));
  return Result::Done;
}

// A character of 80h and up: UTF-8 (or Latin-1) turned into code page 437.
Result DecodeHigh(std::string_view s, bool utf8, std::size_t& length, std::vector<KeyPair>& keys) {
  auto b = static_cast<std::uint8_t>(s[0]);
  char32_t cp = b;
  length = 1;
  if (utf8) {
    int extra = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return Result::Done;  // a stray byte: dropped
    cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (static_cast<std::size_t>(k) >= s.size()) return Result::Incomplete;
      auto cont = static_cast<std::uint8_t>(s[k]);
      if ((cont & 0xC0) != 0x80) {
        length = static_cast<std::size_t>(k);
        return Result::Done;
      }
      cp = (cp << 6) | (cont & 0x3F);
    }
    length = static_cast<std::size_t>(extra) + 1;
  }
  int byte = cp437::FromUnicode(cp);
  if (byte > 0) keys.push_back(usKeyboard::CharacterKey(static_cast<std::uint8_t>(byte)));
  return Result::Done;
}

// Decodes what `bytes` holds; returns the number used. `dropping`: inside an overlong
// sequence, whose bytes are skipped up to its final byte.
std::size_t DecodeSome(std::string_view bytes, bool final, bool utf8, bool& dropping, std::vector<KeyPair>& keys) {
  std::size_t used = 0;
  while (used < bytes.size()) {
    std::string_view s = bytes.substr(used);
    auto c = static_cast<std::uint8_t>(s[0]);
    if (dropping) {
      if (ParameterOrIntermediate(c) || FinalByte(c)) {
        dropping = !FinalByte(c);
        ++used;
        continue;
      }
      dropping = false;  // a byte no sequence holds starts afresh
    }
    std::size_t length = 1;
    if (c == key::Esc) {
      if (s.size() == 1) {
        if (!final) break;
        keys.push_back({key::Esc, scancode::Esc});
      } else {
        Result r = Result::NotASequence;
        if (s[1] == '[') r = DecodeCsi(s, length, keys);
        else if (s[1] == 'O') r = DecodeSs3(s, length, keys);
        if (r == Result::Overlong) dropping = true;
        if (r == Result::Incomplete) {
          if (!final) break;
          r = Result::NotASequence;
        }
        if (r == Result::NotASequence) {
          KeyPair alt;
          if (AltKey(static_cast<std::uint8_t>(s[1]), alt)) {
            keys.push_back(alt);
            length = 2;
          } else {
            keys.push_back({key::Esc, scancode::Esc});  // Esc, then whatever follows on its own
            length = 1;
          }
        }
      }
    } else if (c < 0x20 || c == 0x7F) {
      keys.push_back(ControlKey(c));
    } else if (c < 0x80) {
      keys.push_back(usKeyboard::CharacterKey(c));
    } else {
      if (DecodeHigh(s, utf8, length, keys) == Result::Incomplete) {
        if (!final) break;
        length = s.size();  // a cut-off character: dropped
      }
    }
    used += length;
  }
  return used;
}

}  // namespace

void KeyDecoder::Decode(bool final, std::vector<KeyPair>& keys) {
  std::size_t used = DecodeSome(pending_, final, utf8_, dropping_, keys);
  pending_.erase(0, used);
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyPair>& keys) {
  pending_.append(bytes);
  Decode(false, keys);
  loneEscAlone_ = bytes.size() == 1 && pending_.size() == 1 && pending_[0] == key::Esc;
}

void KeyDecoder::Flush(std::vector<KeyPair>& keys) {
  Decode(true, keys);
  dropping_ = false;
  loneEscAlone_ = false;
}

void KeyDecoder::Clear() {
  pending_.clear();
  dropping_ = false;
  loneEscAlone_ = false;
}

int KeyDecoder::WaitMs(const EscWait& wait) const { return loneEscAlone_ ? wait.loneEscMs : wait.sequenceMs; }

EscWait EscWaitFromDelay(const char* escdelay) {
  EscWait wait;
  if (escdelay == nullptr || *escdelay == '\0') return wait;
  int ms = 0;
  for (const char* p = escdelay; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return wait;
    ms = std::min(ms * 10 + (*p - '0'), MaxEscWaitMs);
  }
  return EscWait{ms, std::max(ms, DefaultSequenceWaitMs)};
}

}  // namespace terminal
