#include "zoryx/browser/display.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "zoryx/screen/banner.h"
#include "zoryx/screen/screen.h"

namespace {

struct RowCellBuffer {
  std::uint8_t characters[40];
  std::uint8_t attributes[40];
} RowCells;

using console::WriteAt;

// `count` of one glyph of the frame.
std::string Box(char piece, int count = 1) { return std::string(count, piece); }

void UsePlainListAttribute() { console::SetTextAttr(PickAttribute(0x17, 0x07)); }

}  // namespace

void DrawFrame() {
  ActivateWindow(WholeScreen);
  console::SetTextAttr(PickAttribute(0x1E, 0x07));
  console::ClrScr();
  using namespace glyph;
  WriteAt(10, 1, Box(DoubleTopLeft) + Box(DoubleHorizontal, 60) + Box(DoubleTopRight));
  WriteAt(3, 2, Box(DoubleTopLeft) + Box(DoubleHorizontal, 6) + Box(DoubleTeeLeft));
  WriteAt(71, 2, Box(DoubleTeeRight) + Box(DoubleHorizontal, 6) + Box(DoubleTopRight));
  WriteAt(1, 3, Box(DoubleTopLeft) + Box(DoubleHorizontal) + Box(DoubleBottomRight));
  WriteAt(10, 3, Box(DoubleBottomLeft) + Box(DoubleHorizontal, 60) + Box(DoubleBottomRight));
  WriteAt(78, 3, Box(DoubleBottomLeft) + Box(DoubleHorizontal) + Box(DoubleTopRight));
  for (int row = 4; row <= 21; ++row) {
    WriteAt(1, row, Box(DoubleVertical));
    WriteAt(80, row, Box(DoubleVertical));
  }
  // The menu box; the ends of its top line join the frame above.
  console::DrawBox(3, 22, 78, 25, DoubleBox);
  WriteAt(1, 22, Box(DoubleBottomLeft) + Box(DoubleHorizontal) + Box(DoubleTeeDown));
  WriteAt(78, 22, Box(DoubleTeeDown) + Box(DoubleHorizontal) + Box(DoubleBottomRight));
  console::SetTextAttr(PickAttribute(0x4F, 0x70));
  WriteAt(11, 2, TitleLine);
  UsePlainListAttribute();
}

void DrawStatusPanel() {
  DrawFrame();
  console::Window(3, 4, 78, 21);
  console::SetTextAttr(PickAttribute(0x1E, 0x0F));
  WriteAt(1, 1, "Volume Label: ");
  WriteAt(15, 1, VolumeLabel);
  WriteAt(33, 1, "Current Dir: ");
  WriteAt(46, 1, ShortenPath(CurrentDirectory));
  WriteAt(1, 2, "Files Select: ");
  console::GotoXY(15, 2);
  console::WriteNumber(Marked.Count, 3);
  WriteAt(33, 2, "Dir Listed : ");
  WriteAt(46, 2, ShortenPath(CurrentPathSpec));
  WriteAt(1, 3, "Files Found : ");
  console::GotoXY(15, 3);
  console::WriteNumber(EntryCount, 3);
  WriteAt(33, 3, "Disk Free  : ");
  console::GotoXY(46, 3);
  console::WriteNumber(DiskFreeBytes);
  console::Write(" bytes");
  DrawListHeader();
}

void DrawListHeader() {
  console::Window(3, 7, 78, 7);
  console::SetTextAttr(PickAttribute(0x4B, 0x70));
  console::ClrEol();
  if (Settings.OneColumn) {
    WriteAt(2, 1, "Name");
    WriteAt(11, 1, "Ext");
    WriteAt(20, 1, "Size");
    WriteAt(27, 1, "Attr");
    WriteAt(36, 1, "Date");
    WriteAt(46, 1, "Time");
  } else {
    WriteAt(2, 1, "Name");
    WriteAt(11, 1, "Ext");
    WriteAt(19, 1, "Size");
    WriteAt(24, 1, "Attr");
    WriteAt(31, 1, "Date");
    if (EntryCount > ListRows) {
      WriteAt(41, 1, "Name");
      WriteAt(50, 1, "Ext");
      WriteAt(58, 1, "Size");
      WriteAt(63, 1, "Attr");
      WriteAt(70, 1, "Date");
    }
  }
  ActivateCommandWindow();
  UsePlainListAttribute();
  console::ClrScr();
}

void DrawEntry(const EntryColumns& columns, int row, const DirEntry& entry) {
  WriteAt(columns.name, row, entry.Name);
  WriteAt(columns.ext, row, entry.Ext);
  console::GotoXY(columns.size, row);
  if (entry.Size == -1) console::Write("<DIR>");
  else console::WriteNumber(entry.Size, 8);
  WriteAt(columns.attr, row, entry.Attr);
  WriteAt(columns.date, row, entry.Date);
  if (columns.time != 0) WriteAt(columns.time, row, entry.Time);
}

void DrawFirstPage() {
  if (Settings.OneColumn) {
    for (int i = 1; i <= ListRows && i <= EntryCount; ++i) DrawEntry(OneColumnSet, i, EntryList[i]);
  } else {
    for (int i = 1; i <= 2 * ListRows && i <= EntryCount; ++i) {
      if (i <= ListRows) DrawEntry(LeftColumnSet, i, EntryList[i]);
      else DrawEntry(RightColumnSet, i - ListRows, EntryList[i]);
    }
  }
  PaintBar(ListTop + 1, 3, Settings.OneColumn ? 52 : 39, PickAttribute(BarAttr));
}

void ShowMarkCount(int count) {
  char text[8];
  std::snprintf(text, sizeof text, "%3d", count);
  std::uint8_t* cells = video::Buffer();
  for (int k = 0; k < 3; ++k) {
    int offset = video::CellOffset(17 + k, 5);
    cells[offset] = static_cast<std::uint8_t>(text[k]);
    cells[offset + 1] = PickAttribute(CountAttr);
  }
}

void GetBarColumns(bool rightColumn, int& first, int& last) {
  if (Settings.OneColumn) {
    first = 3;
    last = 52;
  } else if (!rightColumn) {
    first = 3;
    last = 39;
  } else {
    first = 42;
    last = 78;
  }
}

void MoveRowCells(int row, int first, int last, RowCellsMove move) {
  std::uint8_t* cells = video::Buffer();
  for (int column = first; column <= last && column - first < 40; ++column) {
    int k = column - first;
    int offset = video::CellOffset(column, row);
    if (move == RowCellsMove::Save) {
      RowCells.characters[k] = cells[offset];
      RowCells.attributes[k] = cells[offset + 1];
    } else {
      cells[offset] = RowCells.characters[k];
      cells[offset + 1] = RowCells.attributes[k];
    }
  }
}

void ScrollListForward(int currentIndex) {
  UsePlainListAttribute();
  if (!Settings.OneColumn) MoveRowCells(ListTop + 1, 42, 78, RowCellsMove::Save);
  video::ScrollUp(1, console::TextAttr(), 3, ListTop + 1, 78, ListTop + ListRows);
  if (!Settings.OneColumn) {
    MoveRowCells(ListTop + ListRows, 3, 39, RowCellsMove::Restore);
    DrawEntry(RightColumnSet, ListRows, EntryList[currentIndex]);
  } else {
    DrawEntry(OneColumnSet, ListRows, EntryList[currentIndex]);
  }
}

void ScrollListBack(int currentIndex) {
  UsePlainListAttribute();
  if (!Settings.OneColumn) MoveRowCells(ListTop + ListRows, 3, 39, RowCellsMove::Save);
  video::ScrollDown(1, console::TextAttr(), 3, ListTop + 1, 78, ListTop + ListRows);
  if (!Settings.OneColumn) {
    MoveRowCells(ListTop + 1, 42, 78, RowCellsMove::Restore);
    DrawEntry(LeftColumnSet, 1, EntryList[currentIndex]);
  } else {
    DrawEntry(OneColumnSet, 1, EntryList[currentIndex]);
  }
}

void TellInList(std::string_view message) {
  ActivateCommandWindow();
  console::ClrScr();
  console::WriteLn();
  console::WriteLn(message);
  console::GotoXY(20, 5);
  console::WriteLn("Press any key to continue...");
  WaitForKey();
}
