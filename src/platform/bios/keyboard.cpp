// The BIOS keyboard queue, kept by the backend (the terminal's input or the key script).

#include "platform/keyboard.h"

#include "platform/backend/backend.h"
#include "platform/waiting.h"

namespace keyboard {

KeyPair ReadKeyPair() {
  platform::Waiting();
  return platform::Current().ReadKey();
}

bool KeyWaiting() { return platform::Current().KeyWaiting(); }

}  // namespace keyboard
