// The DOS_KEYS script parser on any bytes: no fault, and what it accepts or refuses
// is consistent: a refusal says why, an accepted script gives at most one item a byte,
// and the same script always gives the same result.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/headless/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view script(reinterpret_cast<const char*>(data), size);
  std::vector<keyscript::Item> items;
  std::string error;
  bool parsed = keyscript::Parse(script, items, error);
  if (!parsed && error.empty()) std::abort();
  if (parsed && items.size() > size) std::abort();
  // The same script always gives the same keys.
  std::vector<keyscript::Item> again;
  std::string errorAgain;
  if (keyscript::Parse(script, again, errorAgain) != parsed || again.size() != items.size() || errorAgain != error) {
    std::abort();
  }
  // The name lookup alone, on the whole input as one name.
  keyboard::KeyPair key;
  keyscript::NamedKey(script, key);
  return 0;
}
