#pragma once
// The records the commands work on. The browser owns one instance of each for the whole
// run (browser/state.h) and passes each command the ones it reads or changes.

#include <cstdint>
#include <string_view>

#include "platform/text.h"

constexpr int MaxEntries = 200;
constexpr int MaxMarks = 50;
constexpr int TransferBufferCapacity = 20480;

// One listed entry, every field already formatted for the list.
struct DirEntry {
  Text<8> Name;           // base name padded to 8, or "<PARENT>"
  Text<3> Ext;            // extension as found, three blanks without one, empty for the parent
  std::int32_t Size = 0;  // -1 for directories
  Text<8> Date;           // " 5/03/89"
  Text<5> Time;           // " 9:05"
  Text<4> Attr;           // "A.R." ..., empty for a directory
};

struct SelectionItem {
  NameText Name;
  std::int16_t Index = 0;
};

// The marked files: items 1 .. Count, each with its listing index.
struct Selection {
  SelectionItem Items[MaxMarks + 1];
  std::int16_t Count = 0;
};

struct SettingsRecord {
  std::uint16_t TypeOfFiles = 0x39;
  bool CompressedPrint = false;
  bool OneColumn = true;
  bool SortEntries = false;
  std::int16_t VerticalTab = 5;
};

// The block every command that reads or writes whole files moves its data through.
struct TransferBuffer {
  std::uint8_t Bytes[TransferBufferCapacity];
};

// What PrintList prints: the listing as the browser shows it.
struct ListingView {
  const DirEntry* Entries;  // 1-based: Entries[1] .. Entries[Count]
  int Count;
  std::string_view VolumeLabel;
  std::int32_t FreeBytes;
  std::string_view PathSpec;
};

// Makes a non-empty name the only item of the selection, as every file command does
// with the name it is given.
void SelectOnly(Selection& selection, const NameText& name);
