#pragma once
// Turning the bytes a terminal sends into the key pairs the PC BIOS gives.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace terminal {

// No key sequence of a real terminal is longer (the longest, mouse reports and the
// replies to queries, stay well below it). A sequence that grows past it is dropped
// whole, however long it goes on.
constexpr std::size_t MaxSequenceLength = 64;
// Numbers of a sequence stop growing here: nothing a keyboard sends comes near it.
constexpr int MaxSequenceNumber = 9999;

// How long bytes that may begin a longer sequence wait for the rest, from their last
// byte. A terminal sends a key's sequence in one write, so a lone Esc that came on its
// own is almost always the Esc key and waits only for a slow line's next byte (a
// 2400-baud line sends one every 4.2 ms); anything longer (Esc and part of a sequence, a
// part of a UTF-8 character, an Esc at the end of a burst) is a sequence under way that
// a slow link split, and waits long enough for its rest to cross the link.
constexpr int DefaultLoneEscWaitMs = 5;
constexpr int DefaultSequenceWaitMs = 100;
constexpr int MaxEscWaitMs = 10000;
struct EscWait {
  int loneEscMs = DefaultLoneEscWaitMs;
  int sequenceMs = DefaultSequenceWaitMs;
};
// ESCDELAY (milliseconds, as ncurses programs read it) sets the lone Esc's wait, up to
// MaxEscWaitMs; a sequence under way waits at least as long. Unset, empty or not a
// number: the defaults.
EscWait EscWaitFromDelay(const char* escdelay);

// Decodes a terminal's input as it arrives, in pieces of any size. The time it takes
// is linear in the bytes fed: only an unfinished sequence (at most MaxSequenceLength
// bytes) is kept between calls.
class KeyDecoder {
 public:
  // `utf8`: the terminal sends UTF-8; otherwise bytes from 80h up are Latin-1.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Decodes `bytes` after what was left from before and appends the pairs of the keys
  // that are complete to `keys`. Bytes that may be the start of a longer sequence (a
  // lone Esc, part of an escape sequence or of a UTF-8 character) wait for more.
  // Sequences the PC keyboard has no key for are dropped.
  void Feed(std::string_view bytes, std::vector<keyboard::KeyPair>& keys);
  // Nothing more came within the Esc wait: what waits is taken as it stands (a lone
  // Esc is the Esc key, a cut-off character is dropped).
  void Flush(std::vector<keyboard::KeyPair>& keys);
  // How long what waits may wait for the rest of its sequence (see EscWait).
  int WaitMs(const EscWait& wait) const;
  // True while bytes wait for the rest of their sequence.
  bool Waiting() const { return !pending_.empty(); }
  std::size_t WaitingBytes() const { return pending_.size(); }
  // Forgets what waits, and a long sequence being dropped.
  void Clear();

 private:
  void Decode(bool final, std::vector<keyboard::KeyPair>& keys);

  bool utf8_;
  std::string pending_;
  // What waits is a lone Esc that was the whole of the last piece fed: the Esc key, most
  // likely.
  bool loneEscAlone_ = false;
  // Inside a sequence that grew too long: its remaining bytes are dropped up to and
  // including its final byte.
  bool dropping_ = false;
};

}  // namespace terminal
