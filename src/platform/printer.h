#pragma once
// The printer device LPT1, a DOS character device written line by line. The target
// comes from DOS_LPT1 (see README).

#include <string_view>

namespace printer {

// Opens LPT1 for the run. Returns 0 or a DOS code; a failed open leaves every later
// write failing as a printer fault.
int Open();

// Hands bytes to the target at once. Returns 0 when all were taken, otherwise a
// non-zero fault (150 + 9 out of paper / 10 write fault / 2 not ready). Never blocks
// for more than a few seconds.
int Write(std::string_view bytes);

void Close();

// True when the DOS file name reaches the very file LPT1 writes to (the same file,
// whatever name, alias or link leads there): printing it would print its own output.
bool IsTarget(std::string_view dosName);

}  // namespace printer
