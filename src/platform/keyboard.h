#pragma once
// The BIOS keyboard queue (INT 16h): every press is a pair (character, scan code).
// An extended key has character 0 and its scan code (48h Up, 50h Down, 3Bh F1 ...).

#include <cstdint>

namespace keyboard {

struct KeyPair {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
};

// INT 16h 00h: waits for the next key and takes it from the queue. Shows the screen
// first. In a headless run whose script is used up, the program ends with code 3.
KeyPair ReadKeyPair();

// INT 16h 01h: true when a key is waiting; does not take it.
bool KeyWaiting();

}  // namespace keyboard
