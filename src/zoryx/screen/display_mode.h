#pragma once
// The display mode: which adapter the screen has, whether monochrome mode is on, and
// the attribute each listing element takes in either mode.

#include <cstdint>

// A colour for a colour display and one for monochrome mode.
struct AttributePair {
  std::uint8_t colour;
  std::uint8_t mono;
};
constexpr AttributePair BarAttr{0x4E, 0x70};
constexpr AttributePair MarkedAttr{0x14, 0x0F};
constexpr AttributePair PlainAttr{0x17, 0x07};
constexpr AttributePair CountAttr{0x1E, 0x0F};
constexpr AttributePair HotAttr{0x4F, 0x70};

extern bool ColourAdapter;
extern bool MonochromeMode;

std::uint8_t PickAttribute(AttributePair pair);
inline std::uint8_t PickAttribute(std::uint8_t colourValue, std::uint8_t monoValue) {
  return PickAttribute(AttributePair{colourValue, monoValue});
}
