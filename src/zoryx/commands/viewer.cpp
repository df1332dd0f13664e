// View: shows the marked files (or the one under the bar) as text on the whole screen,
// a screenful at a time, with a message bar on row 25.

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/data_dialog.h"
#include "zoryx/commands/program_state.h"
#include "zoryx/commands/viewer_text.h"
#include "zoryx/screen/screen.h"

namespace {

// How the viewing of one file ended.
enum class Outcome { NextFile, EndCommand };

// Paints row 25 in the message bar's colours and writes the message centred on it.
void ShowViewerMessage(std::string_view message) {
  const auto text = Text<100>::Cut(message);  // only shown
  std::uint8_t attribute = MonochromeMode ? 0x70 : 0x4F;
  std::uint8_t* screen = video::Buffer();
  for (int column = 1; column <= 80; ++column) {
    screen[video::CellOffset(column, 25)] = ' ';
    screen[video::CellOffset(column, 25) + 1] = attribute;
  }
  int column = (80 - static_cast<int>(text.Length())) / 2;
  if (column < 1) column = 1;
  for (std::size_t i = 0; i < text.Length() && column + static_cast<int>(i) <= 80; ++i) {
    screen[video::CellOffset(column + static_cast<int>(i), 25)] = static_cast<std::uint8_t>(text[i]);
  }
}

// The text area is full: asks how to go on. False when the user leaves the file (Esc).
bool AskForMore(ViewerCursor& cursor, std::uint8_t attribute) {
  ShowViewerMessage("Press <PgDn>, <Down-Arrow> or <Esc>");
  for (;;) {
    keyboard::KeyPair key = console::ReadKey();
    if (key.character == key::Esc) return false;
    if (!key.IsExtended()) continue;
    std::uint8_t scan = key.scanCode;
    if (scan == scancode::Down) {
      video::ScrollUp(1, attribute, 1, 1, 80, ViewerTextRows);
      cursor.row -= 1;
      return true;
    }
    if (scan == scancode::PgDn) {
      video::ScrollUp(0, attribute, 1, 1, 80, ViewerTextRows);
      cursor.column = 1;
      cursor.row = 1;
      return true;
    }
  }
}

// Shows the file's blocks from the first one already read. The file stays open.
Outcome ShowText(int handle, TransferBuffer& buffer, std::uint16_t count) {
  ActivateWindow(WholeScreen);
  console::ClrScr();
  console::Window(1, 1, 80, ViewerTextRows);
  std::uint8_t attribute = console::TextAttr();
  std::uint8_t* screen = video::Buffer();
  ViewerCursor cursor;
  while (count > 0) {
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint8_t byte = buffer.Bytes[i];
      SettleCarriageReturn(cursor, byte);
      if (cursor.row >= ViewerTextRows && !AskForMore(cursor, attribute)) return Outcome::NextFile;
      PlaceViewerByte(cursor, byte, screen, attribute);
    }
    if (dos::Read(handle, buffer.Bytes, TransferBufferCapacity, count) != dos::Success) {
      ShowViewerMessage("ERROR: Press any key to continue...");
      return WaitForKey() == key::Esc ? Outcome::EndCommand : Outcome::NextFile;
    }
  }
  // A carriage return as the file's last byte shows nothing.
  ShowViewerMessage("* End of File - Press <Enter> to exit *");
  for (;;) {
    char key = static_cast<char>(console::ReadKey().character);
    if (key == key::Enter || key == key::Esc) break;
  }
  return Outcome::NextFile;
}

Outcome ViewOneFile(const PathText& fullName, TransferBuffer& buffer) {
  ActivateDialogWindow();
  console::ClrScr();
  console::WriteLn();
  console::WriteLn("File to View = " + fullName);
  console::WriteLn();
  char answer = AskProceed();
  if (answer == key::Esc) return Outcome::EndCommand;
  if (answer == 'N') return Outcome::NextFile;

  int handle = -1;
  // Read only: a file the user may read but not write is viewed all the same.
  int code = dos::Open(fullName, dos::ReadAccess, handle);
  if (code != dos::Success) { return ShowFileProblem(DosErrorMessage(code)) ? Outcome::NextFile : Outcome::EndCommand; }
  SaveScreen(ScreenSlot::Replaced);
  std::uint16_t count = 0;
  code = dos::Read(handle, buffer.Bytes, TransferBufferCapacity, count);
  Outcome outcome = Outcome::NextFile;
  if (code != dos::Success) {
    // The question's window is still the active one: the message goes under the answer.
    RestoreScreen(ScreenSlot::Replaced);
    if (!ShowFileProblem(DosErrorMessage(code))) outcome = Outcome::EndCommand;
  } else {
    outcome = ShowText(handle, buffer, count);
    RestoreScreen(ScreenSlot::Replaced);
  }
  CloseUnwritten(handle);
  return outcome;
}

}  // namespace

void ViewCommand(const PathText& pathSpec, Selection& selection, TransferBuffer& buffer, const NameText& name) {
  CommandFrame frame("File View Service ");
  SelectOnly(selection, name);
  PathText directory = dos::DirectoryPart(pathSpec);
  ForEachMarkedFile(selection, directory, "File to View = ", [&buffer](const PathText& fullName, const NameText&) {
    return ViewOneFile(fullName, buffer) != Outcome::EndCommand;
  });
}
