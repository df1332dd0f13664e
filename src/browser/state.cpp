#include "browser/state.h"

bool ColourAdapter = true;
std::uint16_t VideoSegment = 0xB800;
bool MonochromeMode = false;
PathText CurrentPathSpec;
PathText CurrentDirectory;
PathText HelpDirectory;
NameText CurrentName;
DirEntry EntryList[MaxEntries + 1];
std::int16_t EntryCount = 0;
SelectionItem SelectionList[MaxMarks + 1];
std::int16_t SelectedCount = 0;
Text<12> VolumeLabel;
std::int32_t DiskFreeBytes = 0;
bool EnterDirectoryFlag = false;
NameText DirectoryToEnter;
SettingsRecord Settings;
std::uint8_t TransferBuffer[TransferBufferCapacity];
std::uint16_t TransferBufferSize = TransferBufferCapacity;
char LastKey = 0;

std::uint8_t PickAttribute(AttributePair pair) { return MonochromeMode ? pair.mono : pair.colour; }

void SelectOnly(const NameText& name) {
  if (name.Empty()) return;
  SelectionList[1].Name = name;
  SelectedCount = 1;
}
