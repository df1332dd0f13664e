#include "zoryx/browser/state.h"

PathText CurrentPathSpec;
PathText CurrentDirectory;
PathText LastListedPathSpec;
PathText HelpDirectory;
DirEntry EntryList[MaxEntries + 1];
std::int16_t EntryCount = 0;
Selection Marked;
Text<12> VolumeLabel;
std::int32_t DiskFreeBytes = 0;
SettingsRecord Settings;
TransferBuffer Transfer;
