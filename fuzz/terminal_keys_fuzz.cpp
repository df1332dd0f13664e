// The terminal key decoder on any bytes, fed in pieces of the sizes a read returns,
// with the Esc wait running out between some of them. Besides the sanitizers' checks:
// what waits between pieces stays within the longest sequence, and no key comes
// without a byte of its own.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/backend/terminal/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses UTF-8 or Latin-1 and the size of the pieces, the second
  // after which pieces the Esc wait runs out.
  bool utf8 = (data[0] & 1) != 0;
  std::size_t piece = 1 + (data[0] >> 1);
  std::uint8_t flushes = data[1];
  std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  terminal::KeyDecoder decoder(utf8);
  std::vector<keyboard::KeyPair> keys;
  std::size_t fed = 0;
  for (int n = 0; fed < input.size(); ++n) {
    std::string_view part = input.substr(fed, piece);
    fed += part.size();
    decoder.Feed(part, keys);
    if (decoder.WaitingBytes() > terminal::MaxSequenceLength) std::abort();
    if ((flushes >> (n % 8)) & 1) decoder.Flush(keys);
    if (keys.size() > fed) std::abort();
  }
  decoder.Flush(keys);
  if (decoder.Waiting() || keys.size() > input.size()) std::abort();
  return 0;
}
