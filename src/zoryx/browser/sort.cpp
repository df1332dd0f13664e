#include "zoryx/browser/sort.h"

#include <cstdio>
#include <utility>

std::string SortKey(const DirEntry& entry, char key) {
  switch (key) {
    case 'N': return entry.Name + entry.Ext;
    case 'E': return entry.Ext + entry.Name;
    case 'S': {
      char text[16];
      std::snprintf(text, sizeof text, "%11d", static_cast<int>(entry.Size));
      return text;
    }
    case 'D': return entry.Date + entry.Time;
    default: return std::string();
  }
}

void SortEntryList(char key, char direction) {
  int n = EntryCount;
  bool descending = direction == 'D';
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = gap + 1; i <= n; ++i) {
      for (int j = i - gap; j > 0; j -= gap) {
        int k = j + gap;
        // std::string compares bytes as unsigned characters, shorter prefix first.
        std::string a = SortKey(EntryList[j], key);
        std::string b = SortKey(EntryList[k], key);
        bool exchange = descending ? a < b : a > b;
        if (!exchange) break;
        DirEntry temporary = EntryList[j];
        EntryList[j] = EntryList[k];
        EntryList[k] = temporary;
      }
    }
  }
}
