/*
 * Drives MoveBar directly, without a screen, through tables of key walks. A Walk gives the list
 * size, the layout and the starting bar, and Follow feeds its steps to MoveBar in order. The bar
 * is carried from step to step, so an expected value depends on the keys before it. After a key
 * the row, the entry index, the column and the returned scroll request are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoryx/browser/browse.h"

namespace {

// PC scan codes of the cursor keys, the form in which MoveBar receives a key.
constexpr std::uint8_t Down = 0x50, Up = 0x48, Left = 0x4B, Right = 0x4D, End = 0x4F, Home = 0x47, PgUp = 0x49,
                       PgDn = 0x51;

// The position expected after the key. A step that leaves out scroll asserts that no scroll is
// requested.
struct Step {
  std::uint8_t key;
  int row, index;
  bool right;
  ListScroll scroll = ListScroll::None;
};

// Follow uses start as given, so its row and index must agree with a possible view: {6, 20, true}
// fits because right row 6 is entry 14 + 6.
struct Walk {
  const char* name;
  int entries;
  bool oneColumn;
  BarPosition start;
  std::vector<Step> steps;
};

void Follow(const Walk& walk) {
  BarPosition bar = walk.start;
  // The page is the number of entries that fit in one column, so a list of 5 has a page of 5 and
  // End stops there.
  int page = walk.entries < 14 ? walk.entries : 14;
  int n = 0;
  for (const Step& step : walk.steps) {
    ++n;
    ListScroll scroll = MoveBar(bar, step.key, walk.entries, page, walk.oneColumn);
    EXPECT_EQ(bar.BarRow, step.row) << walk.name << " step " << n;
    EXPECT_EQ(bar.CurrentIndex, step.index) << walk.name << " step " << n;
    EXPECT_EQ(bar.RightColumn, step.right) << walk.name << " step " << n;
    EXPECT_EQ(scroll, step.scroll) << walk.name << " step " << n;
  }
}

TEST(MoveBar, OneColumn) {
  // Home goes to the top of the view, not of the list: after the Forward scroll the view starts at
  // entry 2, so Home gives row 1 with index 2. Up from there requests Back, and a further Up does
  // nothing.
  const Walk walks[] = {
      {"20: down at the last entry stays", 20, true, {14, 20, false}, {{Down, 14, 20, false}}},
      {"20: up at the first stays, PgUp PgDn nothing",
       20,
       true,
       {1, 1, false},
       {{Up, 1, 1, false}, {PgUp, 1, 1, false}, {PgDn, 1, 1, false}}},
      {"20: End, Home, scroll",
       20,
       true,
       {5, 5, false},
       {{End, 14, 14, false},
        {Home, 1, 1, false},
        {End, 14, 14, false},
        {Down, 14, 15, false, ListScroll::Forward},
        {Home, 1, 2, false},
        {Up, 1, 1, false, ListScroll::Back},
        {Up, 1, 1, false}}},
      {"20: left and right do nothing", 20, true, {3, 3, false}, {{Left, 3, 3, false}, {Right, 3, 3, false}}},
      {"5: down stops at the last entry, End on it",
       5,
       true,
       {1, 1, false},
       {{Down, 2, 2, false}, {End, 5, 5, false}, {Down, 5, 5, false}, {Home, 1, 1, false}}},
      {"1 entry", 1, true, {1, 1, false}, {{Down, 1, 1, false}, {Up, 1, 1, false}, {End, 1, 1, false}}},
  };
  for (const Walk& walk : walks) Follow(walk);
}

TEST(MoveBar, TwoColumns) {
  // Right from the right column goes to the left column one row lower, and Left from the left
  // column to the right column one row higher: from left row 13, Left gives row 12 and entry 12 +
  // 14 = 26. A move whose target entry does not exist leaves the bar alone, as from row 10 of 20,
  // where Right would need entry 24.
  const Walk walks[] = {
      {"20: right, right, left, left",
       20,
       false,
       {3, 3, false},
       {{Right, 3, 17, true}, {Right, 4, 4, false}, {Left, 3, 17, true}, {Left, 3, 3, false}}},
      {"20: right without a neighbour does nothing", 20, false, {10, 10, false}, {{Right, 10, 10, false}}},
      {"20: left on row 1 does nothing, left whose target is missing is undone",
       20,
       false,
       {1, 1, false},
       {{Left, 1, 1, false}}},
      {"20: down from left row 14 goes to the right column",
       20,
       false,
       {14, 14, false},
       {{Down, 1, 15, true}, {Up, 14, 14, false}}},
      {"20: down stops at the last entry of the right column",
       20,
       false,
       {6, 20, true},
       {{Down, 6, 20, true}, {Home, 1, 1, false}, {End, 6, 20, true}, {End, 6, 20, true}, {Home, 1, 1, false}}},
      {"40: down on right row 14 scrolls",
       40,
       false,
       {14, 28, true},
       {{Down, 14, 29, true, ListScroll::Forward},
        {Home, 1, 2, false},
        {Up, 1, 1, false, ListScroll::Back},
        {End, 14, 28, true},
        {Right, 14, 28, true}}},
      {"40: End from the left column", 40, false, {5, 5, false}, {{End, 14, 28, true}}},
      {"28: End from the left and the right column",
       28,
       false,
       {2, 2, false},
       {{End, 14, 28, true}, {Left, 14, 14, false}, {Up, 13, 13, false}, {Left, 12, 26, true}, {End, 14, 28, true}}},
      {"10: at most 14 entries",
       10,
       false,
       {1, 1, false},
       {{Right, 1, 1, false}, {End, 10, 10, false}, {Down, 10, 10, false}, {Left, 10, 10, false}}},
  };
  for (const Walk& walk : walks) Follow(walk);
}

}  // namespace
