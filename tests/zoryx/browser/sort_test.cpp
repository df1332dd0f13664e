/*
 * Checks the text keys that SortText builds from an entry and the order in which SortEntryList
 * leaves the list. Fill loads the global EntryList and EntryCount, SortEntryList reorders the
 * entries in place, and Names reads them back in a short form for comparison. The tests share that
 * global state, so a test loads its own entries before it sorts.
 */
#include "zoryx/browser/sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoryx/browser/state.h"

namespace {

DirEntry File(Text<8> name, Text<3> ext, std::int32_t size = 100, Text<8> date = " 1/01/90", Text<5> time = "12:00") {
  DirEntry entry;
  entry.Name = name;
  // AppendWhole returns false once the eight characters are full, which ends the loop.
  while (entry.Name.AppendWhole(' ')) {}
  entry.Ext = ext;
  entry.Size = size;
  entry.Date = date;
  entry.Time = time;
  if (size >= 0) entry.Attr = "A...";
  return entry;
}

DirEntry Parent() {
  DirEntry entry = File("<PARENT>", "", -1);
  return entry;
}

void Fill(const std::vector<DirEntry>& entries) {
  EntryCount = static_cast<std::int16_t>(entries.size());
  // The list counts from 1. Entries left from a longer earlier list stay in the array but lie
  // beyond EntryCount.
  for (std::size_t i = 0; i < entries.size(); ++i) EntryList[i + 1] = entries[i];
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 1; i <= EntryCount; ++i) {
    std::string name = EntryList[i].Name.Str();
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string ext = EntryList[i].Ext.Str();
    // An empty and an all-blank extension are both shown without a dot.
    if (!ext.empty() && ext != "   ") name += "." + ext;
    names.push_back(name);
  }
  return names;
}

using Names_t = std::vector<std::string>;

TEST(SortKey, TextsFromTheFormattedFields) {
  EXPECT_EQ(SortText(File("A", "C"), SortKey::Name), "A       C");
  // The extension goes in front of the padded name, so files with equal extensions fall into name
  // order.
  EXPECT_EQ(SortText(File("A", "C"), SortKey::Extension), "CA       ");
  EXPECT_EQ(SortText(Parent(), SortKey::Extension), "<PARENT>");
  EXPECT_EQ(SortText(Parent(), SortKey::Size), "         -1");
  // Sizes are right-aligned to 11 characters, which makes text order agree with number order for
  // sizes from 0 up.
  EXPECT_EQ(SortText(File("A", "C", 5), SortKey::Size), "          5");
  EXPECT_EQ(SortText(File("A", "C", 5, " 2/03/89", " 9:05"), SortKey::Date), " 2/03/89 9:05");
  EXPECT_EQ(SortText(File("A", "C"), static_cast<SortKey>('X')), "");
}

TEST(SortEntryList, OrdersOfTheTextKeys) {
  // The keys compare as text. A blank sorts before '-' and '-' before the digits, so size -1 lands
  // between 9 and 10. By extension "COM" plus A comes before "C" plus Z, because O precedes Z. By
  // date " 2/03/89" precedes "15/01/80", since a blank precedes '1'.
  const struct {
    SortKey key;
    std::vector<DirEntry> entries;
    Names_t expected;
  } cases[] = {
      {SortKey::Name,
       {File("AB", "TXT"), Parent(), File("ZED", "   "), File("A", "C"), File("1FILE", "   ")},
       {"1FILE", "<PARENT>", "A.C", "AB.TXT", "ZED"}},
      {SortKey::Extension,
       {File("Z", "C"), File("A", "COM"), Parent(), File("A", "C"), File("X", "1"), File("README", "   ")},
       {"README", "X.1", "<PARENT>", "A.C", "A.COM", "Z.C"}},
      {SortKey::Size,
       {File("BIG", "   ", 10), File("DIR", "   ", -1), File("NINE", "   ", 9), File("ZERO", "   ", 0), Parent(),
        File("HUGE", "   ", 123456)},
       {"ZERO", "NINE", "DIR", "<PARENT>", "BIG", "HUGE"}},
      {SortKey::Date,
       {File("OLD", "   ", 1, "15/01/80", " 9:00"), File("NEW", "   ", 1, " 2/03/89", "23:00"),
        File("EARLY", "   ", 1, " 2/03/89", " 8:00")},
       {"EARLY", "NEW", "OLD"}},
  };
  for (const auto& c : cases) {
    Fill(c.entries);
    SortEntryList(c.key, SortDirection::Ascending);
    EXPECT_EQ(Names(), c.expected) << static_cast<char>(c.key);
  }
}

TEST(SortEntryList, EqualKeysFollowTheShellSortExchanges) {
  // The gap-2 pass exchanges A with C and B with D, which puts C before B for good.
  Fill({File("A", "   ", 5), File("B", "   ", 3), File("C", "   ", 3), File("D", "   ", 1)});
  // After the gap-2 pass the list is C D A B with sizes 3 1 5 3. The gap-1 pass then exchanges C
  // with D and A with B, giving D C B A.
  SortEntryList(SortKey::Size, SortDirection::Ascending);
  EXPECT_EQ(Names(), (Names_t{"D", "C", "B", "A"}));

  Fill({File("A", "   ", 1), File("B", "   ", 3), File("C", "   ", 3), File("D", "   ", 5)});
  SortEntryList(SortKey::Size, SortDirection::Descending);
  EXPECT_EQ(Names(), (Names_t{"D", "C", "B", "A"}));
}

TEST(SortEntryList, SecondIdenticalSortChangesNothing) {
  std::vector<DirEntry> entries;
  entries.reserve(23);
  const Text<3> exts[] = {"TXT", "C", "   ", "TXT", "COM", "C", "   ", "H"};
  for (int i = 0; i < 23; ++i) {
    // Sizes run from 0 to 10 over 23 entries, so some must tie, and the shared default date makes
    // all the date keys equal. Ties are where a second sort could change the order.
    entries.push_back(File(Text<8>::Whole("F" + std::to_string(i)).value(), exts[i % 8], (i * 37) % 11));
  }
  for (SortKey key : {SortKey::Name, SortKey::Extension, SortKey::Size, SortKey::Date}) {
    for (SortDirection direction : {SortDirection::Ascending, SortDirection::Descending}) {
      Fill(entries);
      SortEntryList(key, direction);
      Names_t once = Names();
      SortEntryList(key, direction);
      EXPECT_EQ(Names(), once) << static_cast<char>(key) << static_cast<char>(direction);
    }
  }
}

TEST(SortEntryList, NothingToDoForNoneOrOneEntryOrUnknownKey) {
  Fill({File("B", "   "), File("A", "   ")});
  // An unknown key must leave even an unsorted list as it was.
  SortEntryList(static_cast<SortKey>('Q'), SortDirection::Ascending);
  EXPECT_EQ(Names(), (Names_t{"B", "A"}));
  Fill({File("B", "   ")});
  SortEntryList(SortKey::Name, SortDirection::Ascending);
  EXPECT_EQ(Names(), (Names_t{"B"}));
  EntryCount = 0;
  SortEntryList(SortKey::Name, SortDirection::Ascending);
  EXPECT_EQ(EntryCount, 0);
}

}  // namespace
