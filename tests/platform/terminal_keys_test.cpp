#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes `bytes` and lists the pairs, then "|" and what was left undecoded.
std::string Decode(std::string_view bytes, bool final = false, bool utf8 = true) {
  std::vector<keyboard::KeyPair> keys;
  std::size_t used = terminal::DecodeKeys(bytes, final, utf8, keys);
  std::string out;
  char text[8];
  for (const auto& k : keys) {
    std::snprintf(text, sizeof text, "%02X%02X ", k.character, k.scanCode);
    out += text;
  }
  if (used < bytes.size()) out += "|" + std::to_string(bytes.size() - used);
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(TerminalKeys, SequencesOfCommonTerminalsGiveTheBiosPairs) {
  struct Case { const char* bytes; const char* pairs; };
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "0048 0050 004D 004B"},
      {"\x1bOA\x1bOB", "0048 0050"},
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "0047 004F 0047 004F 0047 004F 0047 004F"},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "0049 0051 0052 0053"},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~", "003B 003C 003D 003E 003F"},
      {"\x1b[11~\x1b[17~\x1b[21~\x1b[[A\x1b[[E", "003B 0040 0044 003B 003F"},
      {"\x1b[1;5A\x1b[1;5D\x1b[5;5~\x1b[1;2B", "008D 0073 0084 0050"},
      {"\r\x7f\b\t", "0D1C 080E 080E 090F"},
      {"\x01\x03\x04\x13\x1a", "011E 032E 0420 131F 1A2C"},
      {"aZ~", "611E 5A2C 7E29"},
      {"\x1bn\x1b" "a", "0031 001E"},      // Alt-letters
      {"\x1b\x1b[A", "1B01 0048"},         // Esc, then Up
      {"\xc3\xa9\xe2\x96\x91", "8200 B000"},  // é ░ in code page 437
      {"\x1b[<0;3;4M\x1b[?1;2c", ""},      // mouse report and device reply: no keys
      {"\x1b[M A!\x1b[M#A!x", "782D"},     // X10 mouse press and release at column 33: no 'A'
      {"\x1b[Z", "000F"},
      {"\x1bOa\x1bOd", "008D 0073"},     // rxvt Ctrl-Up, Ctrl-Left
      {"\x1bOp\x1bOy\x1bOk\x1bOM", "300B 390A 2B0D 0D1C"},  // keypad 0 9 + Enter in application mode
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.pairs) << c.pairs;
}

TEST(TerminalKeys, EscWaitsForWhatMayFollowUnlessNothingCan) {
  struct Case { const char* bytes; bool final; const char* result; };
  const Case cases[] = {
      {"\x1b", false, "|1"},
      {"\x1b", true, "1B01"},
      {"a\x1b[", false, "611E |2"},
      {"\x1b[", true, "1B01 5B1A"},
      {"\x1b[1;5", false, "|5"},
      {"\x1b[M A", false, "|5"},  // a mouse report waits for its three bytes
      {"\x1bO", true, "0018"},  // Alt-O
      {"\xe2\x96", false, "|2"},
      {"\xe2\x96", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, c.final), c.result) << c.result;
}

TEST(TerminalKeys, Latin1WithoutUtf8) {
  EXPECT_EQ(Decode("\xe9", false, false), "8200");
}

}  // namespace
