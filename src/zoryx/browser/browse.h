#pragma once
// The browser: one scan, the screen, and the key loop that moves the bar, keeps the
// marks and dispatches the commands of the two menus.

#include <cstdint>
#include <optional>

#include "platform/text.h"

// Where the bar is: its row in the list window (1-14), the entry under it, and in two
// columns whether it is in the right column.
struct BarPosition {
  int BarRow = 1;
  int CurrentIndex = 1;
  bool RightColumn = false;
};

enum class ListScroll { None, Forward, Back };

// Applies one movement key (extended code: 50h Down, 48h Up, 4Bh Left, 4Dh Right,
// 4Fh End, 47h Home; others do nothing) for a list of entryCount entries whose first
// page showed pageCount rows. Tells whether the list must scroll by one entry.
ListScroll MoveBar(BarPosition& bar, std::uint8_t code, int entryCount, int pageCount, bool oneColumn);

// The two-line menu bar: 1 main, 2 other, 3 sort key, 4 sort direction. Leaves the
// list window active.
// The menus the bar at the bottom shows, in the order of their table.
enum class MenuBar { Main = 1, Other = 2, SortKey = 3, SortDirection = 4 };
void DrawMenuBar(MenuBar menu);

// Scans CurrentPathSpec, draws it and handles keys until one asks for a rescan (or
// after the no-file notice and the Path command). Returns the directory the user
// opened with Enter (a listed name or "<PARENT>"), or nothing when the listing is
// simply scanned again.
std::optional<NameText> Browse();
