#pragma once
// The browser's screen: frame, title, status panel, heading, the list in one or two
// columns, and the primitives the key loop uses on it.

#include <cstdint>
#include <string_view>

#include "zoryx/browser/state.h"

// The list-window columns of each field; a time column of 0 leaves the time out.
struct EntryColumns {
  int name, ext, size, attr, date, time;
};
constexpr EntryColumns OneColumnSet{2, 11, 16, 27, 34, 45};
constexpr EntryColumns LeftColumnSet{2, 11, 15, 24, 29, 0};
constexpr EntryColumns RightColumnSet{41, 50, 54, 63, 68, 0};

void DrawFrame();
// Frame, title, status rows and heading; leaves the list window empty and active.
void DrawStatusPanel();
// Heading for the current layout; then the list window becomes active and is cleared.
void DrawListHeader();
// Writes the fields of one entry on a row of the list window in the current attribute.
void DrawEntry(const EntryColumns& columns, int row, const DirEntry& entry);
// Entries from 1 on, the bar on the first row.
void DrawFirstPage();
// The marked-files count, right-aligned in columns 17-19 of screen row 5.
void ShowMarkCount(int count);
// The bar's screen columns for the layout and the column the bar is in.
void GetBarColumns(bool rightColumn, int& first, int& last);
// Which way MoveRowCells moves the cells of a row segment: into the row buffer (Save)
// or from it back onto the screen (Restore).
enum class RowCellsMove { Save, Restore };
void MoveRowCells(int row, int first, int last, RowCellsMove move);
// Scroll the list by one entry; currentIndex is the entry that comes into view: on
// row 14 (of the right column in two columns) forward, on row 1 (left column) back.
void ScrollListForward(int currentIndex);
void ScrollListBack(int currentIndex);
// A message in the list window, over whatever the list showed, then one key.
void TellInList(std::string_view message);
// Paths longer than 30 characters as the first two, "...." and the last 23.
std::string ShortenPath(std::string_view path);
