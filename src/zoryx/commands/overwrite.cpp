#include "zoryx/commands/overwrite.h"

#include "platform/dos.h"

int WriteExactly(int handle, const void* buffer, std::uint16_t count) {
  std::uint16_t written = 0;
  int code = dos::Write(handle, buffer, count, written);
  if (code == dos::Success && written != count) code = dos::ShortWrite;
  return code;
}

int OverwriteInPlace(int handle, const TransferBuffer& pattern) {
  // The host's length, not the one Seek can report: every byte of a file of 2 GiB or
  // more is overwritten too.
  std::int64_t remaining = 0;
  std::int32_t start = 0;
  int code = dos::GetFileLength(handle, remaining);
  if (code == dos::Success) code = dos::Seek(handle, 0, 0, start);
  while (code == dos::Success && remaining > 0) {
    auto count = static_cast<std::uint16_t>(TransferBufferCapacity < remaining ? TransferBufferCapacity : remaining);
    code = WriteExactly(handle, pattern.Bytes, count);
    remaining -= count;
  }
  if (code == dos::Success) code = dos::Commit(handle);
  return code;
}
