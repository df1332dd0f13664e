// ConFig: the five Settings changed with F1-F5, each at once, until Esc. Nothing is
// read from or written to a file.

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "zoryx/commands/commands.h"
#include "zoryx/screen/screen.h"

namespace {

constexpr int KeyColumn = 17;
constexpr int LabelColumn = 25;
constexpr int ValueColumn = 44;

constexpr const char* Labels[5] = {
    "Type of files   :", "Printing mode   :", "Display method  :", "Sort dir entries:", "Vertical Tab    :",
};

// Window row of field 0-4.
int RowOf(int field) { return 3 + 2 * field; }

std::string ValueText(const SettingsRecord& settings, int field) {
  switch (field) {
    case 0: return settings.TypeOfFiles == 0x3F ? "All Files" : "Normal Files";
    case 1: return settings.CompressedPrint ? "Compress" : "Normal";
    case 2: return settings.OneColumn ? "One Column" : "Two Columns";
    case 3: return settings.SortEntries ? "Yes" : "No";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "%2d", settings.VerticalTab);
      return std::string(text) + (settings.VerticalTab > 1 ? " lines" : " line");
    }
  }
}

void ShowValue(const SettingsRecord& settings, int field) {
  console::GotoXY(ValueColumn, RowOf(field));
  console::ClrEol();
  console::Write(ValueText(settings, field));
}

void DrawDialog(const SettingsRecord& settings) {
  // A box of five keys, a line between each two.
  console::DrawBox(15, 2, 20, 12, glyph::SingleBox);
  const std::string between = glyph::TeeRight + std::string(4, glyph::Horizontal) + glyph::TeeLeft;
  for (int row = 4; row <= 10; row += 2) console::WriteAt(15, row, between);
  for (int field = 0; field < 5; ++field) {
    console::GotoXY(KeyColumn, RowOf(field));
    console::Write("F" + std::to_string(field + 1));
    console::GotoXY(LabelColumn, RowOf(field));
    console::Write(Labels[field]);
    ShowValue(settings, field);
  }
  console::GotoXY(16, 14);
  console::Write("Press <F1>..<F5> to change, <Esc> to exit.");
}

}  // namespace

void ConfigCommand(SettingsRecord& settings, bool& displayChanged) {
  CommandFrame frame("Change Default Settings Service ");
  displayChanged = false;
  DrawDialog(settings);

  for (;;) {
    keyboard::KeyPair key = console::ReadKey();
    if (key.character == key::Esc) break;
    if (!key.IsExtended()) continue;
    int field = key.scanCode - scancode::F1;  // F1 .. F5
    switch (field) {
      case 0: settings.TypeOfFiles = settings.TypeOfFiles == 0x3F ? 0x39 : 0x3F; break;
      case 1: settings.CompressedPrint = !settings.CompressedPrint; break;
      case 2:
        settings.OneColumn = !settings.OneColumn;
        displayChanged = true;
        break;
      case 3: settings.SortEntries = !settings.SortEntries; break;
      case 4:
        settings.VerticalTab = static_cast<std::int16_t>(settings.VerticalTab < 10 ? settings.VerticalTab + 1 : 0);
        break;
      default: continue;
    }
    ShowValue(settings, field);
  }
}
