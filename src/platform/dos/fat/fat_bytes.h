#pragma once
// The one reader and writer of the numbers of the on-disk format: FAT, the MBR and the
// GUID partition table store every number little-endian whatever the host, so they
// are read and written a byte at a time. The bounds of the buffer are the caller's.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace dos::fat {

template <typename T>
constexpr T ReadLittle(const std::uint8_t* bytes, std::size_t at) {
  static_assert(std::is_unsigned_v<T>);
  // The bytes spelled out rather than looped over: the compiler makes one load of them
  // (a FAT entry is read for every cluster of a chain).
  return [&]<std::size_t... i>(std::index_sequence<i...>) {
    return static_cast<T>(((static_cast<std::uint64_t>(bytes[at + i]) << (8 * i)) | ...));
  }
  (std::make_index_sequence<sizeof(T)>());
}

template <typename T>
constexpr void WriteLittle(std::uint8_t* bytes, std::size_t at, std::type_identity_t<T> value) {
  static_assert(std::is_unsigned_v<T>);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
  }
}

constexpr std::uint16_t Read16(const std::uint8_t* bytes, std::size_t at) {
  return ReadLittle<std::uint16_t>(bytes, at);
}
constexpr std::uint32_t Read32(const std::uint8_t* bytes, std::size_t at) {
  return ReadLittle<std::uint32_t>(bytes, at);
}
constexpr std::uint64_t Read64(const std::uint8_t* bytes, std::size_t at) {
  return ReadLittle<std::uint64_t>(bytes, at);
}
constexpr void Write16(std::uint8_t* bytes, std::size_t at, std::uint16_t value) {
  WriteLittle<std::uint16_t>(bytes, at, value);
}
constexpr void Write32(std::uint8_t* bytes, std::size_t at, std::uint32_t value) {
  WriteLittle<std::uint32_t>(bytes, at, value);
}
constexpr void Write64(std::uint8_t* bytes, std::size_t at, std::uint64_t value) {
  WriteLittle<std::uint64_t>(bytes, at, value);
}

// A number of the on-disk format by name: where it lies in its structure, and by its
// type how wide it is, so that it cannot be read at another width.
template <typename T>
struct Field {
  std::size_t offset;
};

// A run of bytes by name: a name, a signature, a GUID.
struct ByteField {
  std::size_t offset;
  std::size_t size;
};

template <typename T>
constexpr T Read(const std::uint8_t* structure, Field<T> field) {
  return ReadLittle<T>(structure, field.offset);
}

template <typename T>
constexpr void Write(std::uint8_t* structure, Field<T> field, std::type_identity_t<T> value) {
  WriteLittle<T>(structure, field.offset, value);
}

// The field's bytes are exactly these `field.size` characters.
inline bool Holds(const std::uint8_t* structure, ByteField field, const char* text) {
  return std::memcmp(structure + field.offset, text, field.size) == 0;
}

}  // namespace dos::fat
