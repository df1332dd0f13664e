#pragma once
// The locked-file format and its cipher. A locked file is the eight signature bytes,
// the two key bytes, then every data byte combined by exclusive-or with both key bytes.
// The format is stored on users' disks: files locked by any run must unlock in any
// other, so none of these values may ever change.

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::string_view LockSignature = "Zoryx1.2";
constexpr std::size_t LockHeaderSize = 10;  // signature, KeyByte1, KeyByte2

// Mixed into KeyByte2 so that the second key byte is not simply the last character.
constexpr std::uint8_t MixMask = 0xA7;

struct KeyBytes {
  std::uint8_t KeyByte1 = 0;  // exclusive-or of all password characters
  std::uint8_t KeyByte2 = 0;  // (last character XOR MixMask) XOR KeyByte1
};

// The two key bytes of a password (one byte per character, case matters).
KeyBytes DeriveKeyBytes(std::string_view password);

// Enciphers or deciphers `count` bytes in place: each byte is combined with KeyByte1
// and KeyByte2. Position plays no part, so the same call serves both directions and
// a short last block is treated like any other.
void ApplyLockCipher(std::uint8_t* data, std::size_t count, KeyBytes keys);
