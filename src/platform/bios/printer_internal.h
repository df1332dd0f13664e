#pragma once
// Inside the printer device: the default target and, for tests, the wait limit.

namespace printer {

// The file in the home directory that LPT1 appends to when DOS_LPT1 is not set.
constexpr const char* DefaultFileName = "zoryx-lpt1.txt";

// How long a write may wait for the target to take data (5000 ms unless changed).
void SetTimeout(int milliseconds);

}  // namespace printer
