#pragma once
// The (character, scan code) pairs a US PC keyboard gives for plain characters and
// letters: shared by the terminal's key decoder and the key scripts of the headless
// twin, so that both type the same pairs.

#include <cstdint>

#include "platform/keyboard.h"

namespace usKeyboard {

// The pair a plain character gives (scan code 0 when it has no key); Ctrl-A..Z keep
// their letter's scan code.
keyboard::KeyPair CharacterKey(std::uint8_t character);
// The scan code of the key of letter 'A'..'Z'.
std::uint8_t LetterScanCode(char letter);

}  // namespace usKeyboard
