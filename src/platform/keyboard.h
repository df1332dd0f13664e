#pragma once
// The BIOS keyboard queue (INT 16h): every press is a pair (character, scan code).
// An extended key has character 0 and its scan code (48h Up, 50h Down, 3Bh F1 ...).

#include <cstdint>

namespace keyboard {

// One key as every layer takes it, from the terminal's decoder and the key scripts up
// to the programs: a character (a code page 437 byte), or (an extended key: an arrow,
// a function key ...) character 0 and the key's scan code.
struct KeyPair {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  bool IsExtended() const { return character == 0; }
  // The character, or the scan code of an extended key.
  char Code() const { return static_cast<char>(IsExtended() ? scanCode : character); }
};

// INT 16h 00h: waits for the next key and takes it from the queue. Shows the screen
// first. In a headless run whose script is used up, the program ends with code 3.
KeyPair ReadKeyPair();

// INT 16h 01h: true when a key is waiting; does not take it.
bool KeyWaiting();

}  // namespace keyboard
