#pragma once
// The printer device LPT1, a DOS character device written line by line. The target
// comes from DOS_LPT1 (see README).

#include <string_view>

namespace printer {

// Opens LPT1 for the run. Returns Success or a DOS code; a failed open leaves every
// later write failing as a printer fault.
[[nodiscard]] int Open();

// Hands bytes to the target at once. Returns Success when all were taken, otherwise
// the fault (OutOfPaper, WriteFault or DriveNotReady). Never blocks for more than a
// few seconds.
[[nodiscard]] int Write(std::string_view bytes);

void Close();

// True when the DOS file name reaches the very file LPT1 writes to (the same file,
// whatever name, alias or link leads there): printing it would print its own output.
bool IsTarget(std::string_view dosName);

}  // namespace printer
