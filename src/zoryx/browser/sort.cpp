#include "zoryx/browser/sort.h"

#include <cstdio>
#include <utility>

std::string SortText(const DirEntry& entry, SortKey key) {
  switch (key) {
    case SortKey::Name: return entry.Name + entry.Ext;
    case SortKey::Extension: return entry.Ext + entry.Name;
    case SortKey::Size: {
      char text[16];
      std::snprintf(text, sizeof text, "%11d", static_cast<int>(entry.Size));
      return text;
    }
    case SortKey::Date: return entry.Date + entry.Time;
    default: return std::string();
  }
}

void SortEntryList(SortKey key, SortDirection direction) {
  int n = EntryCount;
  bool descending = direction == SortDirection::Descending;
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = gap + 1; i <= n; ++i) {
      for (int j = i - gap; j > 0; j -= gap) {
        int k = j + gap;
        // std::string compares bytes as unsigned characters, shorter prefix first.
        std::string a = SortText(EntryList[j], key);
        std::string b = SortText(EntryList[k], key);
        bool exchange = descending ? a < b : a > b;
        if (!exchange) break;
        DirEntry temporary = EntryList[j];
        EntryList[j] = EntryList[k];
        EntryList[k] = temporary;
      }
    }
  }
}
