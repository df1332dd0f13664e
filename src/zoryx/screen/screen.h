#pragma once
// Screen services shared by the browser and every command.

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/text.h"
#include "zoryx/screen/display_mode.h"

// A saved copy of the screen and the cursor position within the active window.
struct ScreenImage {
  std::uint8_t cells[4000];
  int column = 1;
  int row = 1;
};

// The two program-wide slots: one for every command, and one for a command that
// replaces the screen a second time (viewer, shell, execute). Restoring a slot gives up
// what was saved in the later one.
enum class ScreenSlot { Command = 1, Replaced = 2 };
void SaveScreen(ScreenSlot slot);
void RestoreScreen(ScreenSlot slot);

// Sets the attribute byte of each cell of `row` from `first` to `last`.
void PaintBar(int row, int first, int last, std::uint8_t attribute);

// The cursor hidden, or shown with the scan lines of the adapter.
enum class CursorShape { Hidden, Shown };
void SetCursorShape(CursorShape shape);

// The adapter from the equipment byte: sets ColourAdapter. Every cell is written through
// video::Buffer() whichever adapter it is.
void ChooseVideoBuffer();

// A host file length that the DOS size and position field cannot hold (2 GiB or more):
// the commands that must see a whole file through DOS refuse such a file.
constexpr bool TooLargeForDos(std::int64_t hostLength) { return hostLength > INT32_MAX; }
// The path rules are the DOS layer's (platform/dos_path.h). A path that does not fit
// is refused by a command with PathTooLongMessage, and the command goes on.
constexpr std::string_view PathTooLongMessage = "ERROR: Path too long";

// The screen's standard windows. The command window (active whenever no command runs)
// holds a command's screen; the dialog window within it holds its questions.
struct WindowArea {
  int left, top, right, bottom;
};
constexpr WindowArea WholeScreen{1, 1, 80, 25};
constexpr WindowArea CommandWindow{3, 8, 78, 21};
constexpr WindowArea DialogWindow{20, 10, 78, 21};
constexpr WindowArea MenuBarWindow{4, 23, 77, 24};

// Each makes its window active and puts the cursor at the window's top-left.
void ActivateWindow(const WindowArea& area);
void ActivateCommandWindow();
void ActivateDialogWindow();

// The command's title centred in the menu-bar area; the command window becomes active.
void ShowCommandTitle(std::string_view title);

// The frame of every command, for the command's whole run: on creation the screen goes
// to slot 1, `title` (such as "Help Service ") shows in the menu-bar area and the
// command window is active and cleared; on every way out, slot 1 comes back and the
// command window is active again.
class CommandFrame {
 public:
  explicit CommandFrame(std::string_view title);
  ~CommandFrame();
  CommandFrame(const CommandFrame&) = delete;
  CommandFrame& operator=(const CommandFrame&) = delete;
};

// "ERROR: " followed by the reason for a DOS code.
LineText DosErrorMessage(int code);

// Waits for one key; an extended key counts as one press. Returns the character read
// last (the scan code of an extended key).
char WaitForKey();

// Waits for one key press for a question that takes letters: the character upper-cased,
// or 0 for an extended key, so that its scan code is never taken for a letter.
char ReadAnswerKey();
