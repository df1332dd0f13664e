#pragma once
// The program is about to wait (for a key, for a program it starts, for a pause):
// what the drives hold for the work at hand is let go now, so that other programs can
// use it meanwhile, and taken again by the next service. The keyboard, the console's
// delay, program start and the printer's command call only this.

namespace platform {
void Waiting();
}  // namespace platform
