// ConFig: the five Settings changed with F1-F5, each at once, until Esc. Nothing is
// read from or written to a file.

#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "screen/screen.h"

namespace {

// Key names sit inside the frame DrawDialog puts at columns 15 to 20.
constexpr int KeyColumn = 17;
constexpr int LabelColumn = 25;
constexpr int ValueColumn = 44;

constexpr const char* Labels[5] = {
    "Type of files   :", "Printing mode   :", "Display method  :", "Sort dir entries:", "Vertical Tab    :",
};

// Window row of field 0-4.
int RowOf(int field) { return 3 + 2 * field; }

// Field 4 falls to default: 0 and 1 read as line, 2 to 10 as lines.
std::string ValueText(int field) {
  switch (field) {
    case 0: return Settings.TypeOfFiles == 0x3F ? "All Files" : "Normal Files";
    case 1: return Settings.CompressedPrint ? "Compress" : "Normal";
    case 2: return Settings.OneColumn ? "One Column" : "Two Columns";
    case 3: return Settings.SortEntries ? "Yes" : "No";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "%2d", Settings.VerticalTab);
      return std::string(text) + (Settings.VerticalTab > 1 ? " lines" : " line");
    }
  }
}

void ShowValue(int field) {
  console::GotoXY(ValueColumn, RowOf(field));
  // Without this, All Files written over Normal Files would read All Filesles.
  console::ClrEol();
  console::Write(ValueText(field));
}

void DrawDialog() {
  const std::string top = "\xDA\xC4\xC4\xC4\xC4\xBF";
  const std::string between = "\xC3\xC4\xC4\xC4\xC4\xB4";
  const std::string bottom = "\xC0\xC4\xC4\xC4\xC4\xD9";
  // Sides come first, on every row; the separators then replace them on rows 4, 6, 8 and 10, which
  // leaves 3, 5, 7, 9 and 11 for the five fields of RowOf.
  for (int row = 3; row <= 11; ++row) {
    console::GotoXY(15, row);
    console::Write('\xB3');
    console::GotoXY(20, row);
    console::Write('\xB3');
  }
  console::GotoXY(15, 2);
  console::Write(top);
  for (int row = 4; row <= 10; row += 2) {
    console::GotoXY(15, row);
    console::Write(between);
  }
  console::GotoXY(15, 12);
  console::Write(bottom);
  for (int field = 0; field < 5; ++field) {
    console::GotoXY(KeyColumn, RowOf(field));
    console::Write("F" + std::to_string(field + 1));
    console::GotoXY(LabelColumn, RowOf(field));
    console::Write(Labels[field]);
    ShowValue(field);
  }
  console::GotoXY(16, 14);
  console::Write("Press <F1>..<F5> to change, <Esc> to exit.");
}

}  // namespace

// displayChanged comes back true once the display method was switched, even if it was switched
// back; the other settings leave it false. Browse passes RedrawFlag for it.
void ConfigCommand(bool& displayChanged) {
  CommandFrame frame("Change Default Settings Service ");
  displayChanged = false;
  DrawDialog();

  for (;;) {
    char key = console::ReadKey();
    if (key == key::Esc) break;
    // Ordinary keys are ignored; a function key comes as 0 followed by its scan code.
    if (key != 0 || !console::KeyPressed()) continue;
    // F1 to F5 have consecutive scan codes, so they give 0 to 4. Anything else reaches default,
    // which waits for the next key without showing a value.
    int field = console::ReadKey() - scancode::F1;  // F1 .. F5
    switch (field) {
      case 0: Settings.TypeOfFiles = Settings.TypeOfFiles == 0x3F ? 0x39 : 0x3F; break;
      case 1: Settings.CompressedPrint = !Settings.CompressedPrint; break;
      case 2:
        Settings.OneColumn = !Settings.OneColumn;
        displayChanged = true;
        break;
      case 3: Settings.SortEntries = !Settings.SortEntries; break;
      // Runs from 0 to 10 and starts over: 9 gives 10, 10 gives 0.
      case 4: Settings.VerticalTab = static_cast<std::int16_t>(Settings.VerticalTab < 10 ? Settings.VerticalTab + 1 : 0); break;
      default: continue;
    }
    ShowValue(field);
  }
}
