#pragma once
// Long work goes on (a file read or written, a directory searched, a sector read, a
// line printed): the screen is shown when it was last shown a while ago, so that the
// user sees how it goes. The drives, the disk and the printer call only this; the
// backend behind it is theirs to ignore.

namespace platform {
void Busy();
}  // namespace platform
