#pragma once
// Program-wide state of ZORYX that the commands share with the browser: one instance
// of each, alive for the whole run.

#include <cstdint>

#include "platform/text.h"

constexpr int MaxEntries = 200;
constexpr int MaxMarks = 50;
constexpr int TransferBufferCapacity = 20480;

// One listed entry, every field already formatted for the list.
struct DirEntry {
  Text<8> Name;   // base name padded to 8, or "<PARENT>"
  Text<3> Ext;    // extension as found, three blanks without one, empty for the parent
  std::int32_t Size = 0;  // -1 for directories
  Text<8> Date;   // " 5/03/89"
  Text<5> Time;   // " 9:05"
  Text<4> Attr;   // "A.R." ..., empty for a directory
};

struct SelectionItem {
  NameText Name;
  std::int16_t Index = 0;
};

struct SettingsRecord {
  std::uint16_t TypeOfFiles = 0x39;
  bool CompressedPrint = false;
  bool OneColumn = true;
  bool SortEntries = false;
  std::int16_t VerticalTab = 5;
};

extern PathText CurrentPathSpec;
extern PathText CurrentDirectory;
extern PathText HelpDirectory;
extern DirEntry EntryList[MaxEntries + 1];  // 1-based: entries 1 .. EntryCount
extern std::int16_t EntryCount;
extern SelectionItem SelectionList[MaxMarks + 1];  // 1-based: items 1 .. SelectedCount
extern std::int16_t SelectedCount;
extern Text<12> VolumeLabel;
extern std::int32_t DiskFreeBytes;
extern SettingsRecord Settings;
extern std::uint8_t TransferBuffer[TransferBufferCapacity];
extern std::uint16_t TransferBufferSize;
extern char LastKey;

// Makes a non-empty name the only item of the SelectionList, as every file command
// does with the name it is given.
void SelectOnly(const NameText& name);
