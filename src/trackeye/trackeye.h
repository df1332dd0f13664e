#pragma once
// TRACKEYE: reads floppy sectors once through the BIOS disk service and shows them as a
// scrollable dump, sixteen bytes a line, in hexadecimal on the left and as raw
// characters on the right.

#include <cstdint>
#include <string>

#include "platform/disk.h"
#include "platform/text.h"

namespace trackeye {

constexpr int SectorBufferSize = 9216;
constexpr int MaxLines = 576;  // per line table, numbered from 1
constexpr int BytesPerLine = 16;
constexpr int PanelRows = 14;        // rows 9-22 of the screen
constexpr int ScreenRowOfPanel = 8;  // panel row k is screen row k + 8

// The most bytes the dump can show: every full line plus the empty line that opens
// after the last byte must fit in a line table, and the bytes must lie in the buffer.
constexpr int MaxBytesShown = (MaxLines - 1) * BytesPerLine;  // 9200
static_assert(MaxBytesShown <= SectorBufferSize);

using HexLine = Text<55>;
using CharLine = Text<16>;

// ---- Program-wide state ----
extern std::uint8_t SectorBuffer[SectorBufferSize];
extern HexLine HexLines[MaxLines + 1];    // [0] unused
extern CharLine CharLines[MaxLines + 1];  // [0] unused
extern int LineCount;                     // the line being filled when the bytes ran out
extern int BottomLine;                    // the line shown in the lowest panel row

// What the user typed at the prompts.
struct Request {
  char driveLetter = 'A';
  long side = 0;
  long track = 0;
  long sector = 0;
  long count = 0;
  // False when that prompt's line did not hold a whole number.
  bool sideRead = false;
  bool trackRead = false;
  bool sectorRead = false;
  bool countRead = false;
};

// ---- Pure parts ----

// Two upper-case hexadecimal digits, high nibble first.
std::string HexByte(std::uint8_t byte);

// One line for standard error that says why the program ended early.
using ReasonText = Text<240>;

// Empty when the request may go to the BIOS: count 1-9, first sector 1-9, side 0 or 1,
// track 0-255 (the BIOS takes the track as one byte). Otherwise every refused answer in
// the order of the prompts with its allowed range, such as "refused: Side = 2 (allowed
// 0..1)"; a prompt that got no whole number is refused too.
ReasonText RefusedAnswers(const Request& request);

// Why the read that `request` asked for failed after `read` sectors came back with the
// BIOS status `status`, such as "cannot read drive A: sector not found: side 0, track
// 45, sector 1 (BIOS status 04h)". `source` is the image the BIOS read for the drive,
// `imageBytes` its size (-1 when it could not be opened).
ReasonText ReadFailure(const Request& request, std::uint8_t status, int read, const disk::ImageSource& source,
                       long long imageBytes);

// Bytes the dump shows for `count` sectors read of `sectorSize` bytes, capped at
// MaxBytesShown.
int BytesToShow(int sectorSize, int count);

// Empties both line tables and fills them from the first `byteCount` bytes of
// SectorBuffer (at most MaxBytesShown); sets LineCount.
void BuildDumpLines(int byteCount);

// ---- Screen ----

// Writes the characters of `line` into video memory at screen row panelRow + 8 from
// column 56, character bytes only: attributes stay, control codes show as glyphs.
void ShowCharLine(int panelRow, const CharLine& line);

// Writes `c` `times` times at the cursor (the edges of the boxes).
void WriteRepeated(char c, int times);

// Start screen and prompts; fills `request`.
void ShowStartScreen();
void AskRequest(Request& request);

// Header bar on row 6, the frame, the key bar and the first page.
void ShowHeader(const Request& request, int sectorsRead);
void ShowFirstPage();
// One line up or down, when there is one; the panels move by one row.
void ScrollDown();
void ScrollUp();

// ---- BIOS and DOS ----

// Bytes per sector of the default drive (DOS allocation information).
int GetSectorSize();
// Reads `count` sectors into buffer; count becomes the number the BIOS reports read,
// status the BIOS status, imageBytes the size of the image (-1 when none was opened).
// False when the read failed or read nothing.
bool LoadSectors(char driveLetter, int side, int track, int sector, int& count, std::uint8_t* buffer,
                 std::uint8_t& status, long long& imageBytes);

// The whole program after start-up: returns the exit code (0 after Esc, 1 after a
// refused input or a failed read, with `reason` saying why for standard error).
int TrackEye(ReasonText& reason);

}  // namespace trackeye
