#pragma once
// The headless twin: keys from a script, the screen written out as dumps.

#include <string>
#include <string_view>

namespace platform {

// Installs the headless backend on the key script `script` (the text of a DOS_KEYS
// file). Dumps and tone lines go to the file dumpPath (made empty first); an empty path
// keeps none. False, with `error` set, when the script does not parse.
bool StartHeadless(std::string_view script, const std::string& dumpPath, std::string& error);

// True when a dump or a tone line could not be written (said once on standard error);
// host::Terminate then ends the run with host::DumpsLostExitCode.
bool HeadlessDumpsLost();

// The screen as a dump: 25 lines of 80 glyphs (UTF-8), "--", 25 lines of 160 hex
// digits (the attributes), "cursor COL ROW shown|hidden"; every line ends in \n.
std::string FormatDump();

}  // namespace platform
