// VFAT long names: which host names a long name can hold, and the entries written for
// one read back as that name only while they are whole and their short entry's own.

#include "platform/dos/fat/fat_long_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dos::fat;

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(LongName, HoldsWhatVfatAllowsAndNothingElse) {
  struct Case {
    std::string name;
    bool held;
    std::size_t units;
  };
  const Case cases[] = {
      {"My Document.txt", true, 15},
      {"caf\u00e9.txt", true, 8},
      {"\U0001F600.txt", true, 6},  // outside the BMP: a surrogate pair
      {Repeat("a", 255), true, 255},
      {Repeat("a", 256), false, 0},
      {Repeat("\U0001F600", 127), true, 254},
      {Repeat("\U0001F600", 128), false, 0},
      {"a\"b", false, 0},
      {"a*b", false, 0},
      {"a/b", false, 0},
      {"a:b", false, 0},
      {"a<b", false, 0},
      {"a>b", false, 0},
      {"a?b", false, 0},
      {"a\\b", false, 0},
      {"a|b", false, 0},
      {"bell\x07", false, 0},
      {"tab\tname", false, 0},
      {"bad\xFFname", false, 0},
      {"over\xC0\xAFlong", false, 0},
      {"half\xED\xA0\x80", false, 0},
      {"cut\xC3", false, 0},
      {"dot at end.", false, 0},
      {"blank at end ", false, 0},
      {"", false, 0},
      {".", false, 0},
      {"..", false, 0},
      {"[brackets] + plus; comma,", true, 25},
  };
  for (const Case& c : cases) {
    std::u16string units;
    EXPECT_EQ(EncodeLongName(c.name, units), c.held) << c.name;
    if (c.held) { EXPECT_EQ(units.size(), c.units) << c.name; }
  }
}

// The entries of `name` before a short entry, as a directory holds them.
std::vector<Entry> Directory(const std::string& name, const char* shortName = "MYDOCU~1TXT") {
  std::u16string units;
  EXPECT_TRUE(EncodeLongName(name, units)) << name;
  Entry shortEntry = MakeEntry(shortName, 0x20, 0, 0, 0);
  std::vector<Entry> entries = MakeLongNameEntries(units, shortEntry);
  entries.push_back(shortEntry);
  return entries;
}

TEST(LongName, EntriesReadBackAsTheNameAtEveryLength) {
  for (const std::string& name : {std::string("a"), Repeat("b", 12), Repeat("c", 13), Repeat("d", 14), Repeat("e", 26),
                                  Repeat("f", 255), std::string("caf\u00e9 \U0001F600.txt")}) {
    std::vector<Entry> entries = Directory(name);
    std::size_t parts = entries.size() - 1;
    std::u16string units;
    EncodeLongName(name, units);
    ASSERT_EQ(parts, (units.size() + 12) / 13) << name;
    // The last part first, marked 40h; part 1 just before the short entry.
    EXPECT_EQ(Read(entries.front().raw, ldir::Order), 0x40 | parts) << name;
    EXPECT_EQ(Read(entries[parts - 1].raw, ldir::Order) & 0x1F, 1) << name;
    for (std::size_t k = 0; k < parts; ++k) EXPECT_TRUE(entries[k].IsLongName());
    std::string back;
    EXPECT_TRUE(LongNameOf(entries, parts, back)) << name;
    EXPECT_EQ(back, name);
  }
  // 13 units fill one entry exactly: no end mark, no padding.
  std::vector<Entry> thirteen = Directory(Repeat("c", 13));
  ASSERT_EQ(thirteen.size(), 2u);
  // The last unit is the second of the third name field.
  const Field<std::uint16_t> lastUnit{ldir::Name3.offset + 2};
  EXPECT_EQ(Read(thirteen[0].raw, lastUnit), 'c');
  std::vector<Entry> twelve = Directory(Repeat("b", 12));
  EXPECT_EQ(Read(twelve[0].raw, lastUnit), 0x0000);  // the end mark in the last unit
  std::vector<Entry> eleven = Directory(Repeat("b", 11));
  EXPECT_EQ(Read(eleven[0].raw, lastUnit), 0xFFFF);  // padding after the end mark
}

TEST(LongName, BrokenOrForeignEntriesAreNoLongName) {
  const std::string name = Repeat("x", 30);  // three parts
  std::string back;
  // Another short entry: the checksum is not its own.
  std::vector<Entry> renamed = Directory(name);
  renamed.back().SetName("OTHER   TXT");
  EXPECT_FALSE(LongNameOf(renamed, 3, back));
  // The part marked 40h is gone.
  std::vector<Entry> headless = Directory(name);
  headless.erase(headless.begin());
  EXPECT_FALSE(LongNameOf(headless, 2, back));
  // Two parts out of order.
  std::vector<Entry> swapped = Directory(name);
  std::swap(swapped[1], swapped[2]);
  EXPECT_FALSE(LongNameOf(swapped, 3, back));
  // A part marked deleted.
  std::vector<Entry> holed = Directory(name);
  holed[1].MarkDeleted();
  EXPECT_FALSE(LongNameOf(holed, 3, back));
  // A short entry with nothing before it.
  std::vector<Entry> alone = {MakeEntry("MYDOCU~1TXT", 0x20, 0, 0, 0)};
  EXPECT_FALSE(LongNameOf(alone, 0, back));
  // A lone surrogate cannot be a host name.
  std::vector<Entry> lone = Directory("ab");
  Write(lone[0].raw, Field<std::uint16_t>{ldir::Name1.offset}, 0xD800);
  EXPECT_FALSE(LongNameOf(lone, 1, back));
  // The whole name, unchanged, is found.
  std::vector<Entry> whole = Directory(name);
  EXPECT_TRUE(LongNameOf(whole, 3, back));
}

}  // namespace
