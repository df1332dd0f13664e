// Help: full-screen pages read from the help file ZORYX.HLP, 4000-byte records each a
// ready screen image, picked with single keys until Esc. When the file cannot be
// opened the user is asked for its directory and may retry.

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/help_location.h"
#include "zoryx/screen/screen.h"

namespace {

constexpr const char* HelpFileName = "ZORYX.HLP";
constexpr int PageBytes = video::BufferSize;

// Page of a page key, or -1.
int PageOf(char key) {
  if (key == key::Enter) return 0;
  if (key >= '1' && key <= '9') return key - '0';
  if (key >= 'A' && key <= 'C') return 10 + key - 'A';
  return -1;
}

// Shown for a page that a short help file does not hold; the key loop goes on.
void ShowMissingPage(int page) {
  console::ClrScr();
  std::string line = "This help file has no page " + std::to_string(page) + ".";
  console::GotoXY(static_cast<int>(41 - line.size() / 2), 11);
  console::Write(line);
  const std::string keys = "Press <Enter> for the index, or <Esc> to return.";
  console::GotoXY(static_cast<int>(41 - keys.size() / 2), 13);
  console::Write(keys);
}

// Asks for the directory of the help file; returns the key that answered: Enter
// (retry) or Esc (leave Help).
char MissingFileDialog(PathText& helpDirectory) {
  console::ClrScr();
  console::WriteLn("Cannot find " + helpDirectory + HelpFileName);
  console::Write(std::string("Enter path to find ") + HelpFileName + " : ");
  helpDirectory = console::ReadLine();
  console::Write("Press <Enter> to retry or <Esc> to exit...");
  for (;;) {
    char key = console::ReadCharacter();
    if (key == key::Enter || key == key::Esc) return key;
  }
}

// Shows a page of the help file in `helpDirectory`. False when the file was missing
// and the user chose to leave Help.
bool ShowHelpPage(PathText& helpDirectory, int page) {
  const std::string name = helpDirectory + HelpFileName;
  int handle = -1;
  // Opened for reading only: an installed help file belongs to someone else and is
  // not writable by its readers, yet must be found.
  int code = dos::Open(name, dos::ReadAccess, handle);
  // No help directory named, and none reached by a drive: the installation's own file.
  if (code != dos::Success && helpDirectory.Empty()) code = OpenInstalledHelpFile(handle);
  if (code != dos::Success) return MissingFileDialog(helpDirectory) != key::Esc;
  std::uint8_t record[PageBytes];
  std::int32_t position = 0;
  std::uint16_t bytesRead = 0;
  bool whole = dos::Seek(handle, static_cast<std::int32_t>(page) * PageBytes, 0, position) == dos::Success &&
               dos::Read(handle, record, PageBytes, bytesRead) == dos::Success && bytesRead == PageBytes;
  static_cast<void>(dos::Close(handle));  // the help file is only read
  if (whole) {
    std::memcpy(video::Buffer(), record, PageBytes);
  } else {
    ShowMissingPage(page);
  }
  return true;
}

}  // namespace

void HelpCommand(PathText& helpDirectory) {
  CommandFrame frame("Help Service ");
  ActivateWindow(WholeScreen);
  console::ClrScr();

  bool stay = ShowHelpPage(helpDirectory, 0);
  // Keys a character at a time: an extended key's 0 is ignored and its scan code looked
  // up like a letter (F7, 41h, shows page A).
  while (stay) {
    char key = dos::UpperCaseChar(console::ReadCharacter());
    stay = key != key::Esc;
    int page = PageOf(key);
    if (page >= 0) stay = ShowHelpPage(helpDirectory, page);
  }
}
