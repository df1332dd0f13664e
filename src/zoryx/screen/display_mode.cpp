/*
 * Holds the display flags and picks attributes by monochrome mode, not by adapter.
 */
#include "zoryx/screen/display_mode.h"

bool ColourAdapter = true;
bool MonochromeMode = false;

std::uint8_t PickAttribute(AttributePair pair) { return MonochromeMode ? pair.mono : pair.colour; }
