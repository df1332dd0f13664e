#include "zoryx/commands/locking_cipher.h"

#include <cstring>

KeyBytes DeriveKeyBytes(std::string_view password) {
  std::uint8_t k1 = 0;
  std::uint8_t k2 = 0;
  for (char ch : password) {
    auto c = static_cast<std::uint8_t>(ch);
    k1 ^= c;
    k2 = static_cast<std::uint8_t>((c ^ MixMask) ^ k1);
  }
  return KeyBytes{k1, k2};
}

void ApplyLockCipher(std::uint8_t* data, std::size_t count, KeyBytes keys) {
  // (b XOR k1) XOR k2 is b XOR (k1 XOR k2): one value for every byte, so whole words
  // can be combined at once.
  const std::uint8_t one = keys.KeyByte1 ^ keys.KeyByte2;
  if (one == 0) return;
  const std::uint64_t word = 0x0101010101010101ULL * one;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    w ^= word;
    std::memcpy(data + i, &w, 8);
  }
  for (; i < count; ++i) data[i] ^= one;
}
