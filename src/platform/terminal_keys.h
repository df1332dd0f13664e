#pragma once
// Turning the bytes a terminal sends into the key pairs the PC BIOS gives.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace terminal {

// Decodes as many keys from `bytes` as are complete and appends their pairs to `keys`;
// returns the number of bytes used. Bytes that may be the start of a longer sequence
// (a lone Esc, part of an escape sequence or of a UTF-8 character) are left unless
// `final` says no more bytes are coming soon, in which case they are taken as they
// stand (a lone Esc is the Esc key). `utf8`: the terminal sends UTF-8; otherwise
// bytes from 80h up are Latin-1. Sequences the PC keyboard has no key for are dropped.
std::size_t DecodeKeys(std::string_view bytes, bool final, bool utf8,
                       std::vector<keyboard::KeyPair>& keys);

}  // namespace terminal
