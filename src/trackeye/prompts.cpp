// The start screen, the five prompts and the checks of what was typed.

#include <string>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "trackeye/trackeye.h"

namespace trackeye {

namespace {

constexpr char BannerLine[] = "TRACKEYE.EXE - Read Disk Sectors.           (12th. January 1989).";
constexpr char AttributionLine[] = "Written by the ZORYX developers.";

// The start screen keeps the colours the screen had: the attribute of the cell under
// the cursor, blink bit cleared.
std::uint8_t AttributeUnderCursor() {
  int offset = video::CellOffset(video::CursorColumn(), video::CursorRow());
  return video::Buffer()[offset + 1] & 0x7F;
}

// Reads a whole number after a prompt (Enter ends the answer's line).
bool AskNumber(const char* prompt, long& value) {
  console::Write(prompt);
  return console::ReadNumber(value);
}

}  // namespace

void ShowStartScreen() {
  console::SetTextAttr(AttributeUnderCursor());
  console::Window(1, 1, video::Columns, video::Rows);
  console::ClrScr();

  // Single lines at the top, double ones at the sides and the bottom.
  constexpr glyph::BoxStyle banner{glyph::DownDoubleTopLeft, glyph::Horizontal,       glyph::DownDoubleTopRight,
                                   glyph::DoubleVertical,    glyph::DoubleBottomLeft, glyph::DoubleHorizontal,
                                   glyph::DoubleBottomRight};
  console::DrawBox(1, 1, 74, 4, banner);

  console::GotoXY(6, 2);
  console::Write(BannerLine);
  console::GotoXY(6, 3);
  console::Write(AttributionLine);
}

void AskRequest(Request& request) {
  console::GotoXY(1, 8);
  console::Write("Enter Drive = ");
  for (;;) {
    keyboard::KeyPair typed = console::ReadKey();
    if (typed.IsExtended()) continue;  // the scan code of an extended key is not a letter typed
    char c = dos::UpperCaseChar(static_cast<char>(typed.character));
    if (c >= 'A' && c <= 'Z') {
      request.driveLetter = c;
      break;
    }
  }
  console::Write(request.driveLetter);
  console::WriteLn();

  request.sideRead = AskNumber("      Side [0..1] = ", request.side);
  request.trackRead = AskNumber("      Track [0..39] = ", request.track);
  request.sectorRead = AskNumber("      Start with sector [1..9] = ", request.sector);
  request.countRead = AskNumber("      No. of Sectors to read [1..9] = ", request.count);
}

ReasonText RefusedAnswers(const Request& r) {
  struct Answer {
    const char* name;
    bool read;
    long value, lowest, highest;
  };
  // Tracks above 39 go to the BIOS as typed; one byte holds the track number, so a
  // larger one would read a different track than the header names.
  const Answer answers[] = {
      {"Side", r.sideRead, r.side, 0, 1},
      {"Track", r.trackRead, r.track, 0, 255},
      {"Start with sector", r.sectorRead, r.sector, 1, 9},
      {"No. of Sectors to read", r.countRead, r.count, 1, 9},
  };
  ReasonText reason;
  for (const Answer& a : answers) {
    if (a.read && a.value >= a.lowest && a.value <= a.highest) continue;
    // Only shown.
    reason.AppendCut(reason.Empty() ? "refused: " : "; ");
    reason.AppendCut(a.name);
    reason.AppendCut(a.read ? " = " + std::to_string(a.value) : std::string(" is no whole number"));
    reason.AppendCut(" (allowed " + std::to_string(a.lowest) + ".." + std::to_string(a.highest) + ")");
  }
  return reason;
}

}  // namespace trackeye
