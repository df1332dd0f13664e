/*
 * Defines the name and directory request the browser's files share.
 */
#include "browser/state.h"

NameText CurrentName;
bool EnterDirectoryFlag = false;
NameText DirectoryToEnter;
