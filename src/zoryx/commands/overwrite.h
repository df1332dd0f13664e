#pragma once
// Block writes that the commands which move and destroy data share, and the way
// the locking's new content takes a file's place with the old content zeroed.

#include <cstdint>

#include "platform/text.h"
#include "zoryx/commands/program_state.h"

// Writes `count` bytes; a short write (a full disk) is dos::ShortWrite.
int WriteExactly(int handle, const void* buffer, std::uint16_t count);

// Overwrites an open file where it lies, from its start over its whole host length, with
// the pattern the caller put in `pattern`, a block at a time, and flushes it to the disk.
// Truncating and writing again would put the pattern in fresh blocks and leave the old
// content on the disk. With `stoppable`, a termination request stops it at its next
// block (dos::Success, the file partly overwritten). Returns Success or the first
// failure.
int OverwriteInPlace(int handle, const TransferBuffer& pattern, bool stoppable);

// Whole new content, written to `fresh` (the visible temporary file `temporary`), that is
// to become the file `name`, whose old content, open as `original`, is overwritten with
// zeros: `fresh` reaches the disk, `original` loses its name (RemoveName; where the
// drive cannot, it is zeroed under its name and deleted afterwards), is zeroed through
// its handle unless it has other names, and `temporary` is renamed to `name`. (A copy
// needs none of this: a file the drive keeps apart until Close is put in place by it.)
struct Replacement {
  int fresh = -1;
  PathText name;
  PathText temporary;
  int original = -1;
};
// Where the content is after TakePlace.
enum class ContentAt {
  Placed,     // under `name`
  Old,        // nothing changed: the old file, if any, is whole; `temporary` may go
  Temporary,  // only in `temporary`: it must stay
};
// Puts the content in place and closes every handle of `r`; Success, or the first
// failure with `at` telling where the content is. `zeros` is overwritten.
int TakePlace(Replacement& r, TransferBuffer& zeros, ContentAt& at);
