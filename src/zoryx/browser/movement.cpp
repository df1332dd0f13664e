// The movement rules of the highlight bar in one and two columns.
#include "platform/keys.h"
#include "zoryx/browser/browse.h"
#include "zoryx/browser/state.h"

ListScroll MoveBar(BarPosition& bar, std::uint8_t code, int entryCount, int pageCount, bool oneColumn) {
  const int n = entryCount;
  int& row = bar.BarRow;
  int& index = bar.CurrentIndex;
  bool& right = bar.RightColumn;
  switch (code) {
    case scancode::Down:
      ++row;
      ++index;
      if (oneColumn) {
        if (index > n) {
          index = n;
          row = pageCount == n ? n : ListRows;
        }
      } else if (right) {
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
        right = true;
      }
      if (row > ListRows && index <= n) {
        row = ListRows;
        return ListScroll::Forward;
      }
      break;
    case scancode::Up:
      --row;
      --index;
      if (oneColumn || !right) {
        if (index < 1) {
          index = 1;
          row = 1;
        }
      } else if (row < 1) {
        row = ListRows;
        right = false;
      }
      if (row < 1 && index > 0) {
        row = 1;
        return ListScroll::Back;
      }
      break;
    case scancode::Left:
      if (oneColumn) break;
      if (right) {
        index -= ListRows;
        right = false;
      } else if (row > 1) {
        index += ListRows - 1;
        --row;
        right = true;
        if (index > n) {
          index -= ListRows - 1;
          ++row;
          right = false;
        }
      }
      break;
    case scancode::Right:
      if (oneColumn) break;
      if (!right && n > ListRows) {
        index += ListRows;
        if (index <= n)
          right = true;
        else
          index -= ListRows;
      } else if (right && row < ListRows) {
        index -= ListRows - 1;
        ++row;
        right = false;
      }
      break;
    case scancode::End:
      if (pageCount == n) {
        index = n;
        row = n;
      } else if (oneColumn) {
        index += ListRows - row;
        row = ListRows;
      } else if (!right) {
        if (n <= 2 * ListRows) {
          index = n;
          row = n - ListRows;
        } else {
          index += ListRows + (ListRows - row);
          row = ListRows;
        }
        right = true;
      } else if (n < 2 * ListRows) {
        index = n;
        row = n - ListRows;
      } else {
        index += ListRows - row;
        row = ListRows;
      }
      break;
    case scancode::Home:
      if (oneColumn || !right) {
        index = index - row + 1;
      } else {
        index = index - ListRows - row + 1;
        right = false;
      }
      row = 1;
      break;
    default:
      break;
  }
  return ListScroll::None;
}
