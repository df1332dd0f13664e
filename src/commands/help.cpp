#include "commands/commands.h"

// Not built yet: the key does nothing.
void HelpCommand() {}
