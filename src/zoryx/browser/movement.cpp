// The movement rules of the highlight bar in one and two columns, one function a key.
#include "platform/keys.h"
#include "zoryx/browser/browse.h"
#include "zoryx/browser/state.h"

namespace {

// What the rules depend on besides the bar: the entries listed, those on the first
// page, the layout.
struct ListShape {
  int entryCount;
  int pageCount;
  bool oneColumn;
};

ListScroll MoveDown(BarPosition& bar, const ListShape& list) {
  const int n = list.entryCount;
  int& row = bar.BarRow;
  int& index = bar.CurrentIndex;
  ++row;
  ++index;
  if (list.oneColumn) {
    if (index > n) {
      index = n;
      row = list.pageCount == n ? n : ListRows;
    }
  } else if (bar.RightColumn) {
    if (index > n) {
      index = n;
      --row;
    }
  } else if (n <= ListRows) {
    if (index > n) {
      index = n;
      row = n;
    }
  } else if (row > ListRows) {
    row = 1;
    bar.RightColumn = true;
  }
  if (row > ListRows && index <= n) {
    row = ListRows;
    return ListScroll::Forward;
  }
  return ListScroll::None;
}

ListScroll MoveUp(BarPosition& bar, const ListShape& list) {
  int& row = bar.BarRow;
  int& index = bar.CurrentIndex;
  --row;
  --index;
  if (list.oneColumn || !bar.RightColumn) {
    if (index < 1) {
      index = 1;
      row = 1;
    }
  } else if (row < 1) {
    row = ListRows;
    bar.RightColumn = false;
  }
  if (row < 1 && index > 0) {
    row = 1;
    return ListScroll::Back;
  }
  return ListScroll::None;
}

void MoveLeft(BarPosition& bar, const ListShape& list) {
  if (list.oneColumn) return;
  if (bar.RightColumn) {
    bar.CurrentIndex -= ListRows;
    bar.RightColumn = false;
  } else if (bar.BarRow > 1) {
    // To the right column's entry one row up.
    bar.CurrentIndex += ListRows - 1;
    --bar.BarRow;
    bar.RightColumn = true;
    if (bar.CurrentIndex > list.entryCount) {
      bar.CurrentIndex -= ListRows - 1;
      ++bar.BarRow;
      bar.RightColumn = false;
    }
  }
}

void MoveRight(BarPosition& bar, const ListShape& list) {
  if (list.oneColumn) return;
  if (!bar.RightColumn && list.entryCount > ListRows) {
    bar.CurrentIndex += ListRows;
    if (bar.CurrentIndex <= list.entryCount) bar.RightColumn = true;
    else bar.CurrentIndex -= ListRows;
  } else if (bar.RightColumn && bar.BarRow < ListRows) {
    // To the left column's entry one row down.
    bar.CurrentIndex -= ListRows - 1;
    ++bar.BarRow;
    bar.RightColumn = false;
  }
}

void MoveToEnd(BarPosition& bar, const ListShape& list) {
  const int n = list.entryCount;
  int& row = bar.BarRow;
  int& index = bar.CurrentIndex;
  if (list.pageCount == n) {
    index = n;
    row = n;
  } else if (!list.oneColumn && !bar.RightColumn) {
    if (n <= 2 * ListRows) {
      index = n;
      row = n - ListRows;
    } else {
      index += ListRows + (ListRows - row);
      row = ListRows;
    }
    bar.RightColumn = true;
  } else if (!list.oneColumn && n < 2 * ListRows) {
    index = n;
    row = n - ListRows;
  } else {
    index += ListRows - row;
    row = ListRows;
  }
}

void MoveToHome(BarPosition& bar, const ListShape& list) {
  if (list.oneColumn || !bar.RightColumn) {
    bar.CurrentIndex = bar.CurrentIndex - bar.BarRow + 1;
  } else {
    bar.CurrentIndex = bar.CurrentIndex - ListRows - bar.BarRow + 1;
    bar.RightColumn = false;
  }
  bar.BarRow = 1;
}

}  // namespace

ListScroll MoveBar(BarPosition& bar, std::uint8_t code, int entryCount, int pageCount, bool oneColumn) {
  const ListShape list{entryCount, pageCount, oneColumn};
  switch (code) {
    case scancode::Down: return MoveDown(bar, list);
    case scancode::Up: return MoveUp(bar, list);
    case scancode::Left: MoveLeft(bar, list); break;
    case scancode::Right: MoveRight(bar, list); break;
    case scancode::End: MoveToEnd(bar, list); break;
    case scancode::Home: MoveToHome(bar, list); break;
    default: break;
  }
  return ListScroll::None;
}
