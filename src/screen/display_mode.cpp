#include "screen/display_mode.h"

bool ColourAdapter = true;
std::uint16_t VideoSegment = 0xB800;
bool MonochromeMode = false;

std::uint8_t PickAttribute(AttributePair pair) { return MonochromeMode ? pair.mono : pair.colour; }
