#pragma once
// Program-wide state of ZORYX, owned by the browser: one instance of each, alive for
// the whole run. The commands get the parts they read or change as parameters; the
// display mode lives in screen/display_mode.h.

#include <cstdint>

#include "platform/text.h"
#include "zoryx/commands/program_state.h"
#include "zoryx/screen/display_mode.h"

constexpr int ListTop = 7;  // list row k is screen row ListTop + k
constexpr int ListRows = 14;

extern PathText CurrentPathSpec;
extern PathText CurrentDirectory;
// The listed path of the last scan that fitted the list: where a scan that finds too
// many entries goes back to (empty before the first).
extern PathText LastListedPathSpec;
extern PathText HelpDirectory;
extern DirEntry EntryList[MaxEntries + 1];  // 1-based: entries 1 .. EntryCount
extern std::int16_t EntryCount;
extern Selection Marked;
extern Text<12> VolumeLabel;
extern std::int32_t DiskFreeBytes;
extern SettingsRecord Settings;
extern TransferBuffer Transfer;
