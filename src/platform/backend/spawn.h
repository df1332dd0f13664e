#pragma once
// Inside the platform: what every program the layer starts (a DOS program, a printer
// command) gets in its spawn attributes.

#include <spawn.h>

namespace platform {

// Initialises `attributes`: the signals this program ignores or handles for itself
// (SIGPIPE for the printer, SIGINT and SIGQUIT while a child runs) are back to their
// defaults in the child, and no signal is blocked there. With ownProcessGroup the child
// leads a process group of its own, so keys typed at the terminal send it no signals.
// The caller destroys the attributes.
void InitChildAttributes(posix_spawnattr_t& attributes, bool ownProcessGroup);

}  // namespace platform
