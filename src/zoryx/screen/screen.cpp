/*
 * Saves and restores screen images, and sets up the windows, title and cursor around a command. A
 * CommandFrame saves the screen when it is built and restores it when it is destroyed, so a
 * command gets its screen back on every normal return. The images live in slots shared by the
 * whole program.
 */
#include "zoryx/screen/screen.h"

#include <cstring>
#include <memory>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// Slot 0 is unused so that a slot's number is its index.
std::unique_ptr<ScreenImage> SavedScreen[3];

// In the BIOS equipment byte, bits 4 and 5 both set mean a monochrome adapter; 0x20 is 80-column
// colour.
bool MonochromeAdapter() { return (video::EquipmentByte() & 0x30) == 0x30; }

}  // namespace

void ChooseVideoBuffer() { ColourAdapter = !MonochromeAdapter(); }

void PaintBar(int row, int first, int last, std::uint8_t attribute) {
  std::uint8_t* cells = video::Buffer();
  // Only the attribute byte after each character changes, so the text in the bar stays.
  for (int column = first; column <= last; ++column) cells[video::CellOffset(column, row) + 1] = attribute;
}

void SaveScreen(ScreenSlot which) {
  const int slot = static_cast<int>(which);
  auto image = std::make_unique<ScreenImage>();
  image->column = console::WhereX();
  image->row = console::WhereY();
  std::memcpy(image->cells, video::Buffer(), video::BufferSize);
  // A second save to the same slot replaces the first; slots do not nest.
  SavedScreen[slot] = std::move(image);
}

void RestoreScreen(ScreenSlot which) {
  const int slot = static_cast<int>(which);
  host::EnterFullScreen();
  if (!SavedScreen[slot]) return;
  std::memcpy(video::Buffer(), SavedScreen[slot]->cells, video::BufferSize);
  // Copied out first, because the loop below frees this image.
  int column = SavedScreen[slot]->column;
  int row = SavedScreen[slot]->row;
  // Restoring an image also gives up every image saved after it.
  for (int later = slot; later <= 2; ++later) SavedScreen[later].reset();
  console::GotoXY(column, row);
}

void SetCursorShape(CursorShape shape) {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  if (MonochromeAdapter()) {
    start = 12;
    end = 13;
  }
  // Comes after the adapter's choice to override either start line; bit 5 of the start value turns
  // the cursor off.
  if (shape == CursorShape::Hidden) start = 0x20;
  video::SetCursorShape(start, end);
}

void ActivateWindow(const WindowArea& area) { console::Window(area.left, area.top, area.right, area.bottom); }
void ActivateCommandWindow() { ActivateWindow(CommandWindow); }
void ActivateDialogWindow() { ActivateWindow(DialogWindow); }

void ShowCommandTitle(std::string_view title) {
  const auto shown = LineText::Cut(title);  // only shown
  ActivateWindow(MenuBarWindow);
  console::TextColor(7);
  console::TextBackground(MonochromeMode ? 0 : 1);
  console::ClrScr();
  // An 18-character title starts at column (74 - 18) / 2 = 28.
  console::GotoXY((74 - static_cast<int>(shown.Length())) / 2, 1);
  console::Write(shown);
  ActivateCommandWindow();
}

CommandFrame::CommandFrame(std::string_view title) {
  SaveScreen(ScreenSlot::Command);
  // Leaves the command window active, so the clearing that follows spares the title.
  ShowCommandTitle(title);
  console::ClrScr();
}

CommandFrame::~CommandFrame() {
  RestoreScreen(ScreenSlot::Command);
  // The saved image holds cells and cursor position but no window, so the window is set again
  // here.
  ActivateCommandWindow();
}

char WaitForKey() { return console::ReadKey().Code(); }

char ReadAnswerKey() {
  keyboard::KeyPair key = console::ReadKey();
  // Extended keys give '\0', so they cannot pass for a typed letter.
  return key.IsExtended() ? '\0' : dos::UpperCaseChar(static_cast<char>(key.character));
}
