#pragma once
// Sorting the EntryList in place by a text key built from the formatted fields.

#include <string>

#include "zoryx/browser/state.h"

// The key text of an entry: 'N' name + extension, 'E' extension + name, 'S' size
// right-aligned in 11, 'D' date + time; any other letter gives an empty key.
std::string SortKey(const DirEntry& entry, char key);

// Shell sort of EntryList[1..EntryCount] with gaps n/2, n/4 ... 1; direction 'D'
// descending, anything else ascending. Equal keys are never exchanged.
void SortEntryList(char key, char direction);
