#pragma once
// Reads and writes of an open image at an offset, whole: a call that the host cuts
// short or a signal interrupts is carried on from where it stopped.

#include <cstddef>
#include <cstdint>

namespace dos::fat {

// The count of bytes read, `bytes` unless the file ends first or the host fails.
std::size_t ReadUpTo(int fd, std::uint64_t offset, void* buffer, std::size_t bytes);
// True when all `bytes` were read, or written; `written`, when given, gets how many
// went in before a write failed.
[[nodiscard]] bool ReadWhole(int fd, std::uint64_t offset, void* buffer, std::size_t bytes);
[[nodiscard]] bool WriteWhole(int fd, std::uint64_t offset, const void* buffer, std::size_t bytes,
                              std::size_t* written = nullptr);

}  // namespace dos::fat
