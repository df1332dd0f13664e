// The platform's own floor: starts the host layer (terminal or headless twin), shows
// the empty screen and reads keys until the key script is used up (headless) or q is
// pressed. bench/run sets what ZORYX and TRACKEYE cost against it.

#include "platform/host.h"
#include "platform/keyboard.h"

int main() {
  if (!host::Start()) return 1;
  for (;;) {
    keyboard::KeyPair key = keyboard::ReadKeyPair();
    if (key.character == 'q') host::Terminate(0);
  }
}
