// The screen after the read: header bar, dump frame, key bar, the two panels and
// their scrolling by one line.

#include "platform/console.h"
#include "platform/video.h"
#include "trackeye/trackeye.h"

namespace trackeye {

void WriteRepeated(char c, int times) {
  for (int i = 0; i < times; ++i) console::Write(c);
}

namespace {

constexpr std::uint8_t DumpAttr = 0x07;
constexpr std::uint8_t BarAttr = 0x70;
constexpr int BarWidth = 74;
constexpr char KeyBarText[] = " Press <Up-Arrow> or <Down-Arrow> to Scroll display, press <Esc> to Exit.";

// Whole-width bar at window row `row`: blanks in the bar colour first.
void StartBar(int row) {
  console::SetTextAttr(BarAttr);
  console::GotoXY(1, row);
  WriteRepeated(' ', BarWidth);
  console::GotoXY(1, row);
}

void FrameEdge(int row, char left, char middle, char right) {
  console::GotoXY(1, row);
  console::Write(left);
  WriteRepeated(glyph::Horizontal, 51);
  console::Write(middle);
  WriteRepeated(glyph::Horizontal, 20);
  console::Write(right);
}

void HexPanel() { console::Window(4, 9, 52, 22); }
void CharPanel() { console::Window(55, 9, 72, 22); }

}  // namespace

void ShowHeader(const Request& request, int sectorsRead) {
  console::Window(1, 6, video::Columns, video::Rows);
  console::ClrScr();
  StartBar(1);
  console::Write("  Drive = ");
  console::Write(request.driveLetter);
  console::Write(";   Side = ");
  console::WriteNumber(request.side, 1);
  console::Write(";   Track = ");
  console::WriteNumber(request.track, 2);
  console::Write(";   Sector = ");
  console::WriteNumber(request.sector, 2);
  console::Write(";   No. Sectors = ");
  console::WriteNumber(sectorsRead, 2);
}

void ShowFirstPage() {
  console::Window(1, 8, video::Columns, video::Rows);
  console::SetTextAttr(DumpAttr);
  console::ClrScr();
  FrameEdge(1, glyph::DownDoubleTopLeft, glyph::DownDoubleTee, glyph::DownDoubleTopRight);
  for (int row = 2; row <= 15; ++row) {
    for (int column : {1, 53, 74}) {
      console::GotoXY(column, row);
      console::Write(glyph::DoubleVertical);
    }
  }
  FrameEdge(16, glyph::UpDoubleBottomLeft, glyph::UpDoubleTee, glyph::UpDoubleBottomRight);

  StartBar(18);
  console::Write(KeyBarText);
  console::SetTextAttr(DumpAttr);

  HexPanel();
  for (int k = 1; k <= PanelRows; ++k) {
    console::GotoXY(1, k);
    console::Write(HexLines[k].View());
    ShowCharLine(k, CharLines[k]);
  }
  BottomLine = PanelRows;
}

void ScrollDown() {
  if (LineCount - 1 <= BottomLine) return;
  ++BottomLine;
  HexPanel();
  console::GotoXY(1, 1);
  console::DelLine();
  console::GotoXY(1, PanelRows);
  console::Write(HexLines[BottomLine].View());
  CharPanel();
  console::GotoXY(1, 1);
  console::DelLine();
  ShowCharLine(PanelRows, CharLines[BottomLine]);
}

void ScrollUp() {
  if (BottomLine <= PanelRows) return;
  --BottomLine;
  int topLine = BottomLine - (PanelRows - 1);
  HexPanel();
  console::GotoXY(1, 1);
  console::InsLine();
  console::Write(HexLines[topLine].View());
  CharPanel();
  console::GotoXY(1, 1);
  console::InsLine();
  ShowCharLine(1, CharLines[topLine]);
}

}  // namespace trackeye
