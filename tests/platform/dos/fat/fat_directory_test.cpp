// A short directory entry's fields by name: each setter changes its own bytes only,
// little-endian where the format puts them, and the reader gives the value back; the
// marks of the first byte, the dot entries, the FAT32-only high cluster word.

#include "platform/dos/fat/fat_directory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace dos::fat;

constexpr std::uint8_t Filler = 0xEE;

Entry Filled() {
  Entry e;
  for (std::uint8_t& b : e.raw) b = Filler;
  return e;
}

TEST(DirectoryEntry, EachSetterWritesItsOwnBytesAndTheReaderGivesThemBack) {
  struct Case {
    std::string what;
    std::function<void(Entry&)> set;
    std::map<std::size_t, std::uint8_t> bytes;  // every byte that changes, at its offset
    std::function<bool(const Entry&)> readsBack;
  };
  const Case cases[] = {
      {"attributes",
       [](Entry& e) { e.SetAttributes(0x21); },
       {{11, 0x21}},
       [](const Entry& e) { return e.Attributes() == 0x21; }},
      // Bits other than the two flags stay as another system left them.
      {"case flags",
       [](Entry& e) { e.SetCaseFlags(dir::LowerCaseExtension); },
       {{12, 0xF6}},
       [](const Entry& e) { return e.CaseFlags() == dir::LowerCaseExtension; }},
      {"first cluster",
       [](Entry& e) { e.SetFirstCluster(0x0ABC1234); },
       {{20, 0xBC}, {21, 0x0A}, {26, 0x34}, {27, 0x12}},
       [](const Entry& e) { return e.FirstCluster(32) == 0x0ABC1234u && e.FirstCluster(16) == 0x1234u; }},
      {"size",
       [](Entry& e) { e.SetSize(0x89ABCDEF); },
       {{28, 0xEF}, {29, 0xCD}, {30, 0xAB}, {31, 0x89}},
       [](const Entry& e) { return e.Size() == 0x89ABCDEFu; }},
      {"write time and date",
       [](Entry& e) { e.SetDateTime(0x7A3C, 0x5821); },
       {{22, 0x3C}, {23, 0x7A}, {24, 0x21}, {25, 0x58}},
       [](const Entry& e) { return e.Time() == 0x7A3C && e.Date() == 0x5821; }},
      {"creation time and date",
       [](Entry& e) { e.SetCreated(0x1234, 0x5678); },
       {{14, 0x34}, {15, 0x12}, {16, 0x78}, {17, 0x56}},
       [](const Entry&) { return true; }},
      {"access date",
       [](Entry& e) { e.SetAccessDate(0x4321); },
       {{18, 0x21}, {19, 0x43}},
       [](const Entry&) { return true; }},
      {"name",
       [](Entry& e) { e.SetName("README  TXT"); },
       {{0, 'R'}, {1, 'E'}, {2, 'A'}, {3, 'D'}, {4, 'M'}, {5, 'E'}, {6, ' '}, {7, ' '}, {8, 'T'}, {9, 'X'}, {10, 'T'}},
       [](const Entry& e) {
         char fcb[11];
         e.Name(fcb);
         return std::string(fcb, 11) == "README  TXT" && e.InUse();
       }},
      // A name that begins with E5h is stored as 05h, and read as E5h again.
      {"name starting with E5h",
       [](Entry& e) { e.SetName("\xE5IGMA   TXT"); },
       {{0, 0x05}, {1, 'I'}, {2, 'G'}, {3, 'M'}, {4, 'A'}, {5, ' '}, {6, ' '}, {7, ' '}, {8, 'T'}, {9, 'X'}, {10, 'T'}},
       [](const Entry& e) {
         char fcb[11];
         e.Name(fcb);
         return std::string(fcb, 11) == "\xE5IGMA   TXT" && !e.IsDeleted();
       }},
      {"deleted",
       [](Entry& e) { e.MarkDeleted(); },
       {{0, 0xE5}},
       [](const Entry& e) { return e.IsDeleted() && !e.InUse() && !e.IsEnd(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Entry e = Filled();
    c.set(e);
    for (std::size_t at = 0; at < EntryBytes; ++at) {
      auto changed = c.bytes.find(at);
      EXPECT_EQ(e.raw[at], changed == c.bytes.end() ? Filler : changed->second) << "byte " << at;
    }
    EXPECT_TRUE(c.readsBack(e));
  }
}

TEST(DirectoryEntry, TheFirstByteAndTheAttributesTellWhatAnEntryIs) {
  struct Case {
    const char* name;  // 11 bytes
    std::uint8_t attributes;
    bool end, inUse, longName, dot, dotDot;
  };
  const Case cases[] = {
      {"FILE    TXT", 0x20, false, true, false, false, false},
      {".          ", 0x10, false, true, false, true, false},
      {"..         ", 0x10, false, true, false, true, true},
      {".X         ", 0x10, false, true, false, false, false},
      {"..X        ", 0x10, false, true, false, false, false},
      {"Ab\0\0\0\0\0\0\0\0\0", 0x0F, false, true, true, false, false},
      // The two bits DOS leaves unused do not make a long-name entry a short one.
      {"Ab\0\0\0\0\0\0\0\0\0", 0xCF, false, true, true, false, false},
      {"A         \x01", 0x2F, false, true, false, false, false},
      {"\0          ", 0x00, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, 11));
    Entry e;
    std::memcpy(e.raw, c.name, 11);
    e.SetAttributes(c.attributes);
    EXPECT_EQ(e.IsEnd(), c.end);
    EXPECT_EQ(e.InUse(), c.inUse);
    EXPECT_EQ(e.IsLongName(), c.longName);
    EXPECT_EQ(e.IsDotEntry(), c.dot);
    EXPECT_EQ(e.IsDotDotEntry(), c.dotDot);
  }
}

TEST(DirectoryEntry, ANewEntryIsStampedAsDos7FillsIt) {
  const Entry e = MakeEntry("NEW     DIR", 0x10, 0x00012345, 0x6000, 0x5A21);
  EXPECT_EQ(e.Attributes(), 0x10);
  EXPECT_EQ(e.FirstCluster(32), 0x00012345u);
  EXPECT_EQ(e.Size(), 0u);
  // Created and last accessed when it was written.
  const std::uint8_t stamps[] = {0, 0x00, 0x60, 0x21, 0x5A, 0x21, 0x5A, 0x01, 0x00, 0x00, 0x60, 0x21, 0x5A};
  for (std::size_t k = 0; k < sizeof stamps; ++k) EXPECT_EQ(e.raw[13 + k], stamps[k]) << "byte " << 13 + k;
  Entry same = e;
  EXPECT_TRUE(same.SameBytes(e));
  EXPECT_TRUE(same.SameName(e));
  same.SetSize(1);
  EXPECT_FALSE(same.SameBytes(e));
  EXPECT_TRUE(same.SameName(e));
  same.SetName("OTHER   DIR");
  EXPECT_FALSE(same.SameName(e));
}

}  // namespace
