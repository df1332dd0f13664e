#include "commands/program_state.h"

PathText CurrentPathSpec;
PathText CurrentDirectory;
PathText HelpDirectory;
DirEntry EntryList[MaxEntries + 1];
std::int16_t EntryCount = 0;
SelectionItem SelectionList[MaxMarks + 1];
std::int16_t SelectedCount = 0;
Text<12> VolumeLabel;
std::int32_t DiskFreeBytes = 0;
SettingsRecord Settings;
std::uint8_t TransferBuffer[TransferBufferCapacity];
std::uint16_t TransferBufferSize = TransferBufferCapacity;
char LastKey = 0;

void SelectOnly(const NameText& name) {
  if (name.Empty()) return;
  SelectionList[1].Name = name;
  SelectedCount = 1;
}
