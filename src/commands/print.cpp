#include "commands/commands.h"

// Not built yet: the key does nothing.
void PrintCommand(char, const NameText&) {}
