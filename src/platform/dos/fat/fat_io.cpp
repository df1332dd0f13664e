// Whole reads and writes at an offset, and the barrier.

#include "platform/dos/fat/fat_io.h"

#include <unistd.h>

#include <cerrno>

namespace dos::fat {

// Works through pread at explicit offsets, so the descriptor's own file position is neither used
// nor moved.
std::size_t ReadUpTo(int fd, std::uint64_t offset, void* buffer, std::size_t bytes) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    ssize_t n = pread(fd, out + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file (0) and a host error (negative) both stop here: 600 bytes read and then 0 of
    // 1000 asked returns 600.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool ReadWhole(int fd, std::uint64_t offset, void* buffer, std::size_t bytes) {
  return ReadUpTo(fd, offset, buffer, bytes) == bytes;
}

bool WriteWhole(int fd, std::uint64_t offset, const void* buffer, std::size_t bytes, std::size_t* written) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  bool whole = true;
  while (done < bytes) {
    ssize_t n = pwrite(fd, in + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A pwrite that takes nothing counts as failure too, so the loop cannot spin.
    if (n <= 0) {
      whole = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Set on success as well, where it equals `bytes`.
  if (written) *written = done;
  return whole;
}

bool Barrier(int fd) { return fdatasync(fd) == 0 || errno == EINVAL; }

}  // namespace dos::fat
