#include "zoryx/commands/overwrite.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/host.h"
#include "zoryx/commands/data_dialog.h"

int WriteExactly(int handle, const void* buffer, std::uint16_t count) {
  std::uint16_t written = 0;
  int code = dos::Write(handle, buffer, count, written);
  if (code == dos::Success && written != count) code = dos::ShortWrite;
  return code;
}

int OverwriteInPlace(int handle, const TransferBuffer& pattern, bool stoppable) {
  // The host's length, not the one Seek can report: every byte of a file of 2 GiB or
  // more is overwritten too.
  std::int64_t remaining = 0;
  std::int32_t start = 0;
  int code = dos::GetFileLength(handle, remaining);
  if (code == dos::Success) code = dos::Seek(handle, 0, 0, start);
  while (code == dos::Success && remaining > 0 && !(stoppable && host::TerminationRequested())) {
    auto count = static_cast<std::uint16_t>(TransferBufferCapacity < remaining ? TransferBufferCapacity : remaining);
    code = WriteExactly(handle, pattern.Bytes, count);
    remaining -= count;
  }
  if (code == dos::Success) code = dos::Commit(handle);
  return code;
}

namespace {

// Overwrites the original's old content with zeros where it lies, unless the file has
// other names (`links`, counted while it still had this one: hard links, a backup made
// by cp -al): they keep the old content, as they would keep a copy, and only this name
// goes.
int ZeroOriginal(Replacement& r, TransferBuffer& zeros, int links) {
  if (links > 1) return dos::Success;
  std::memset(zeros.Bytes, 0, TransferBufferCapacity);
  return OverwriteInPlace(r.original, zeros, false);
}

// Both closed (either close may make the last writes: an image writes its FAT and entry
// then), then the temporary file takes the name. A close that fails after the flush is
// told, but the content takes its name all the same.
int CloseAndRename(Replacement& r, ContentAt& at) {
  int code = dos::Close(r.original);
  r.original = NoHandle;
  const int freshClosed = dos::Close(r.fresh);
  r.fresh = NoHandle;
  if (code == dos::Success) code = freshClosed;
  const int renamed = dos::Rename(r.temporary, r.name);
  if (renamed != dos::Success) return renamed;
  at = ContentAt::Placed;
  return code;
}

// A drive that cannot take a name away: zeroed under the name, deleted, then renamed.
int ReplaceZeroedUnderTheName(Replacement& r, TransferBuffer& zeros, int links, ContentAt& at) {
  at = ContentAt::Temporary;
  int code = ZeroOriginal(r, zeros, links);
  if (code != dos::Success) return code;
  code = dos::Close(r.original);
  r.original = NoHandle;
  if (code == dos::Success) code = dos::Close(r.fresh);
  r.fresh = NoHandle;
  if (code != dos::Success) return code;
  // A name that cannot be freed makes the rename fail, and that is reported.
  static_cast<void>(dos::Delete(r.name));
  code = dos::Rename(r.temporary, r.name);
  if (code == dos::Success) at = ContentAt::Placed;
  return code;
}

// The locking's order. Once the name is gone, the rest is done whatever fails, so that a
// name comes back: no crash and no failure leaves zeros under it.
int ReplaceZeroed(Replacement& r, TransferBuffer& zeros, ContentAt& at) {
  int links = 1;
  int code = dos::GetLinkCount(r.original, links);
  if (code != dos::Success) return code;
  code = dos::RemoveName(r.original);
  if (code == dos::InvalidFunction) return ReplaceZeroedUnderTheName(r, zeros, links, at);
  if (code != dos::Success) return code;
  at = ContentAt::Temporary;
  const int zeroed = ZeroOriginal(r, zeros, links);
  code = CloseAndRename(r, at);
  return code != dos::Success ? code : zeroed;
}

}  // namespace

int TakePlace(Replacement& r, TransferBuffer& zeros, ContentAt& at) {
  at = ContentAt::Old;
  // The whole new content reaches the disk before the original is touched.
  int code = dos::Commit(r.fresh);
  if (code == dos::Success) code = ReplaceZeroed(r, zeros, at);
  CloseIfOpen(r.original);
  CloseIfOpen(r.fresh);
  return code;
}
