/*
 * Fills in posix_spawn attributes for a child; each stored value takes effect only through its
 * flag, and the flags are set last.
 */
#include "platform/backend/spawn.h"

#include <signal.h>

namespace platform {

void InitChildAttributes(posix_spawnattr_t& attributes, bool ownProcessGroup) {
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownProcessGroup) {
    // Group 0 stands for a new group numbered by the child's own process id.
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
}

}  // namespace platform
