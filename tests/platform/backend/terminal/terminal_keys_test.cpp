#include "platform/backend/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Pairs(const std::vector<keyboard::KeyPair>& keys) {
  std::string out;
  char text[8];
  for (const auto& k : keys) {
    std::snprintf(text, sizeof text, "%02X%02X ", k.character, k.scanCode);
    out += text;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Decodes `bytes` (then, when `final`, as after the Esc wait) and lists the pairs, then
// "|" and the number of bytes left waiting.
std::string Decode(std::string_view bytes, bool final = false, bool utf8 = true) {
  terminal::KeyDecoder decoder(utf8);
  std::vector<keyboard::KeyPair> keys;
  decoder.Feed(bytes, keys);
  if (final) decoder.Flush(keys);
  std::string out = Pairs(keys);
  if (decoder.Waiting()) out += (out.empty() ? "|" : " |") + std::to_string(decoder.WaitingBytes());
  return out;
}

TEST(TerminalKeys, SequencesOfCommonTerminalsGiveTheBiosPairs) {
  struct Case {
    const char* bytes;
    const char* pairs;
  };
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
      {"\x1bn\x1b"
       "a",
       "0031 001E"},                          // Alt-letters
      {"\x1b\x1b[A", "1B01 0048"},            // Esc, then Up
      {"\xc3\xa9\xe2\x96\x91", "8200 B000"},  // é ░ in code page 437
      {"\x1b[<0;3;4M\x1b[?1;2c", ""},         // mouse report and device reply: no keys
      {"\x1b[M A!\x1b[M#A!x", "782D"},        // X10 mouse press and release at column 33: no 'A'
      {"\x1b[Z", "000F"},
      {"\x1bOa\x1bOd", "008D 0073"},                        // rxvt Ctrl-Up, Ctrl-Left
      {"\x1bOp\x1bOy\x1bOk\x1bOM", "300B 390A 2B0D 0D1C"},  // keypad 0 9 + Enter in application mode
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.pairs) << c.pairs;
}

TEST(TerminalKeys, EscWaitsForWhatMayFollowUnlessNothingCan) {
  struct Case {
    const char* bytes;
    bool final;
    const char* result;
  };
  const Case cases[] = {
      {"\x1b", false, "|1"},     {"\x1b", true, "1B01"},    {"a\x1b[", false, "611E |2"}, {"\x1b[", true, "1B01 5B1A"},
      {"\x1b[1;5", false, "|5"}, {"\x1b[M A", false, "|5"},  // a mouse report waits for its three bytes
      {"\x1bO", true, "0018"},                               // Alt-O
      {"\xe2\x96", false, "|2"}, {"\xe2\x96", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, c.final), c.result) << c.result;
}

// Any program can write bytes to the terminal that come back as input: numbers of any
// length, sequences that never end. Numbers that no key has give no key (one that
// wrapped around would: 4294967299 is 2^32 + 3, Delete); an overlong sequence is
// dropped up to its final byte, and the keys after it come at once.
TEST(TerminalKeys, HostileSequencesGiveNoKeyAndLeaveTheNextKeysAlone) {
  const std::string overlong = "\x1b[" + std::string(100, ';') + "1A";
  struct Case {
    std::string bytes;
    const char* result;
  };
  const Case cases[] = {
      {"\x1b[4294967299~x", "782D"},
      {"\x1b[99999999999999999999~x", "782D"},
      {"\x1b[1;4294967301A\x1b[3;99999999999~x", "782D"},
      {"\x1b[" + std::string(60, '9') + "~x", "782D"},
      {overlong + "x", "782D"},
      {"\x1b[?" + std::string(200, '1') + "cx", "782D"},
      {overlong.substr(0, 90), ""},                          // dropped as it comes, nothing waits for the Esc time
      {"\x1b[" + std::string(100, ';') + "\x1b[B", "0050"},  // a new sequence ends it
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.result) << c.bytes.substr(0, 30);
}

// Fed in pieces of any size, the same keys come out, and what waits between pieces
// never grows past the longest sequence: 16 MiB of an unending sequence cost no more
// than reading them once.
TEST(TerminalKeys, PiecesGiveTheSameKeysAndTheWaitingBytesStayBounded) {
  const std::string input = "a\x1b[1;5A\xc3\xa9\x1b[" + std::string(300, ';') + "Zb\x1bOPc\x1b[6~";
  for (std::size_t piece : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    terminal::KeyDecoder decoder(true);
    std::vector<keyboard::KeyPair> keys;
    for (std::size_t at = 0; at < input.size(); at += piece) {
      decoder.Feed(std::string_view(input).substr(at, piece), keys);
      ASSERT_LE(decoder.WaitingBytes(), terminal::MaxSequenceLength) << piece;
    }
    EXPECT_EQ(Pairs(keys), "611E 008D 8200 6230 003B 632E 0051") << piece;
  }

  terminal::KeyDecoder decoder(true);
  std::vector<keyboard::KeyPair> keys;
  decoder.Feed("\x1b[", keys);
  const std::string semicolons(4096, ';');
  for (int i = 0; i < 4096; ++i) {
    decoder.Feed(semicolons, keys);
    ASSERT_LE(decoder.WaitingBytes(), terminal::MaxSequenceLength);
  }
  EXPECT_TRUE(keys.empty());
  decoder.Feed("~q", keys);
  EXPECT_EQ(Pairs(keys), "7110");
}

TEST(TerminalKeys, Latin1WithoutUtf8) { EXPECT_EQ(Decode("\xe9", false, false), "8200"); }

}  // namespace
