#pragma once
// Block writes that the commands which move and destroy data share.

#include <cstdint>

#include "zoryx/commands/program_state.h"

// Writes `count` bytes; a short write (a full disk) is dos::ShortWrite.
int WriteExactly(int handle, const void* buffer, std::uint16_t count);

// Overwrites an open file where it lies, from its start over its whole host length, with the
// pattern the caller put in `pattern`, a block at a time, and flushes it to the disk. Truncating and writing again would put the pattern in fresh blocks and
// leave the old content on the disk. Returns 0 or the first failure.
int OverwriteInPlace(int handle, const TransferBuffer& pattern);
