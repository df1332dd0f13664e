#pragma once
// Program-wide state of the ZORYX browser: one instance of each, alive for the whole
// run. The state the commands share lives in commands/program_state.h, the display
// mode in screen/display_mode.h.

#include "commands/program_state.h"
#include "platform/text.h"
#include "screen/display_mode.h"

constexpr int ListTop = 7;   // list row k is screen row ListTop + k
constexpr int ListRows = 14;

extern NameText CurrentName;
extern bool EnterDirectoryFlag;
extern NameText DirectoryToEnter;
