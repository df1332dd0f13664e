#include "zoryx/commands/locking_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::uint8_t XorOf(std::string_view s) {
  std::uint8_t x = 0;
  for (char c : s) x ^= static_cast<std::uint8_t>(c);
  return x;
}

}  // namespace

// The key bytes are part of every locked file on users' disks: these values are fixed
// for good, and a change to MixMask or the derivation shows here first.
TEST(LockingCipher, KeyBytesOfKnownPasswordsNeverChange) {
  struct Case {
    std::string_view password;
    std::uint8_t k1, k2;
  };
  const Case cases[] = {
      {"a", 0x61, 0xA7},                               // one character: K2 = (c ^ M) ^ c = M
      {"secret", 0x16, 0xC5}, {"Secret", 0x36, 0xE5},  // case matters
      {"ab", 0x03, 0xC6},     {"ba", 0x03, 0xC5},      // order of the last character decides K2
  };
  for (const auto& c : cases) {
    KeyBytes k = DeriveKeyBytes(c.password);
    EXPECT_EQ(k.KeyByte1, c.k1) << c.password;
    EXPECT_EQ(k.KeyByte1, XorOf(c.password)) << c.password;
    EXPECT_EQ(k.KeyByte2, c.k2) << c.password;
  }
}

TEST(LockingCipher, EveryByteIsCombinedWithOneValueWhateverItsPosition) {
  const KeyBytes keys = DeriveKeyBytes("pass word");
  const std::uint8_t one = keys.KeyByte1 ^ keys.KeyByte2;
  // Lengths around the word size, with every start alignment, so that the word loop
  // and the byte tail both show.
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 257u}) {
      std::vector<std::uint8_t> plain(offset + length);
      for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 37 + 11);
      std::vector<std::uint8_t> data = plain;
      ApplyLockCipher(data.data() + offset, length, keys);
      for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint8_t expected = i < offset ? plain[i] : static_cast<std::uint8_t>(plain[i] ^ one);
        ASSERT_EQ(data[i], expected) << "offset " << offset << " length " << length << " byte " << i;
      }
      ApplyLockCipher(data.data() + offset, length, keys);
      ASSERT_EQ(data, plain) << "twice gives the bytes back: offset " << offset << " length " << length;
    }
  }
}

TEST(LockingCipher, NoPrintablePasswordLeavesTheContentInTheClear) {
  // The combined value is the last character XOR MixMask; with the high bit in MixMask
  // it is never 0 for a password ending in a plain ASCII character.
  for (int c = 0x20; c < 0x7F; ++c) {
    std::string password = "x";
    password += static_cast<char>(c);
    KeyBytes k = DeriveKeyBytes(password);
    EXPECT_NE(k.KeyByte1 ^ k.KeyByte2, 0) << password;
  }
}
