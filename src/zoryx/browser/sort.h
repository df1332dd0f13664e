#pragma once
// Sorting the EntryList in place by a text key built from the formatted fields.

#include <string>

#include "zoryx/browser/state.h"

// The sort keys and directions, by the letters that choose them in the sort dialog.
enum class SortKey : char { Name = 'N', Extension = 'E', Size = 'S', Date = 'D' };
enum class SortDirection : char { Ascending = 'A', Descending = 'D' };

// The key text of an entry: name + extension, extension + name, the size
// right-aligned in 11, date + time; any other key gives an empty text.
std::string SortText(const DirEntry& entry, SortKey key);

// Shell sort of EntryList[1..EntryCount] with gaps n/2, n/4 ... 1. Equal keys are never
// exchanged.
void SortEntryList(SortKey key, SortDirection direction);
