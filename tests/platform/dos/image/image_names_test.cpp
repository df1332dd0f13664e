// The names of image entries outside DOS: an 8.3 name as a host name (code page 437,
// the case flags of byte 12), and what a new entry takes to keep a host name: case
// flags, a long name, or neither where another entry already has the name.

#include "platform/dos/image/image_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/fat/fat_long_name.h"

namespace {

using namespace dos;

fat::Entry ShortEntry(const char* fcb, std::uint8_t caseFlags = 0) {
  fat::Entry e = fat::MakeEntry(fcb, 0x20, 0, 0, 0);
  e.SetCaseFlags(caseFlags);
  return e;
}

// A directory of these entries, each short entry after its long name when it has one,
// then the end mark.
struct Named {
  const char* fcb;
  std::string longName;
};
std::vector<fat::Entry> Directory(const std::vector<Named>& named) {
  std::vector<fat::Entry> entries;
  for (const Named& n : named) {
    fat::Entry e = ShortEntry(n.fcb);
    std::u16string units;
    if (!n.longName.empty()) {
      EXPECT_TRUE(fat::EncodeLongName(n.longName, units)) << n.longName;
      for (const fat::Entry& part : fat::MakeLongNameEntries(units, e)) entries.push_back(part);
    }
    entries.push_back(e);
  }
  entries.emplace_back();
  return entries;
}

TEST(ImageNames, AShortNameIsItsCodePageCharactersInTheCaseItsFlagsGive) {
  struct Case {
    const char* fcb;
    std::uint8_t flags;
    std::string hostName;
  };
  const Case cases[] = {
      {"PLAIN   TXT", 0x00, "PLAIN.TXT"},
      {"IMG_1054JPG", 0x00, "IMG_1054.JPG"},
      {"LOWER   TXT", 0x18, "lower.txt"},
      {"README  MD ", 0x10, "README.md"},
      {"MAKEFILE   ", 0x08, "makefile"},
      {"MAKEFILE   ", 0x10, "MAKEFILE"},  // no extension to show in lower case
      {"1999    TXT", 0x18, "1999.txt"},
      {"victim  bin", 0x00, "victim.bin"},  // stored in lower case by another system
      {"CAF\x90    TXT", 0x00, "CAF\u00C9.TXT"},
      {"CAF\x90    TXT", 0x18, "caf\u00E9.txt"},
      {"\xE5IGMA   TXT", 0x00, "\u03C3IGMA.TXT"},  // stored as 05h
      {"\xE4\xE8\x8E\xA5    TXT", 0x08, "\u03C3\u03C6\u00E4\u00F1.TXT"},
      {"A B     TXT", 0x00, "A B.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName);
    fat::Entry e = ShortEntry(c.fcb, c.flags);
    EXPECT_EQ(image::ShortHostName(e), c.hostName);
    std::vector<fat::Entry> alone = {e};
    EXPECT_EQ(image::HostNameOf(alone, 0), c.hostName);
  }
  // A long name, when whole, is the host name whatever the flags.
  std::vector<fat::Entry> withLongName = Directory({{"MYDOCU~1TXT", "My Document.txt"}});
  const std::size_t shortEntry = withLongName.size() - 2;
  withLongName[shortEntry].SetCaseFlags(0x18);
  EXPECT_EQ(image::HostNameOf(withLongName, shortEntry), "My Document.txt");
}

TEST(ImageNames, ANewEntryKeepsItsHostNameByCaseFlagsOrALongName) {
  struct Case {
    const char* fcb;
    std::string hostName;
    std::uint8_t flags;
    bool longName;
    std::string hostNameAfter;  // what the entry is called outside DOS then
  };
  const Case cases[] = {
      {"LOWER   TXT", "lower.txt", 0x18, false, "lower.txt"},
      {"README  MD ", "README.md", 0x10, false, "README.md"},
      {"PLAIN   TXT", "PLAIN.TXT", 0x00, false, "PLAIN.TXT"},
      {"IMG_1054JPG", "IMG_1054.JPG", 0x00, false, "IMG_1054.JPG"},
      {"1999    TXT", "1999.txt", 0x10, false, "1999.txt"},
      {"MAKEFILE   ", "makefile", 0x08, false, "makefile"},
      {"MAKEFILE   ", "Makefile", 0x00, true, "Makefile"},
      {"A       TXT", "a.Txt", 0x00, true, "a.Txt"},
      {"MYDOCU~1TXT", "My Document.txt", 0x00, true, "My Document.txt"},
      {"CAF\x90    TXT", "caf\u00E9.txt", 0x18, false, "caf\u00E9.txt"},
      {"CAF~1   TXT", "caf\u00E9.txt", 0x00, true, "caf\u00E9.txt"},
      {"WHATNO~1TXT", "what:now.txt", 0x00, false, "WHATNO~1.TXT"},  // no long name holds a colon
      {"NONAME  TXT", "", 0x00, false, "NONAME.TXT"},
  };
  const std::vector<fat::Entry> empty = Directory({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName);
    fat::Entry e = ShortEntry(c.fcb);
    std::vector<fat::Entry> entries = image::NameNewEntry(empty, c.hostName, e);
    EXPECT_EQ(e.CaseFlags(), c.flags);
    EXPECT_EQ(!entries.empty(), c.longName);
    entries.push_back(e);
    EXPECT_EQ(image::HostNameOf(entries, entries.size() - 1), c.hostNameAfter);
  }
}

// FAT takes a name for any other in another letter case: no long name is written that
// another entry's short or long name already is.
TEST(ImageNames, NoLongNameIsWrittenThatAnotherEntryHasInAnotherCase) {
  const std::vector<fat::Entry> directory = Directory({
      {"README  TXT", ""},
      {"MAKEFILE   ", ""},
      {"CAF\x90    TXT", ""},
      {"_RGER~1 TXT", "\u00C4rger.txt"},
      {"_BERSI~1TXT", "\u00DCbersicht.txt"},
      {"MYDOCU~1TXT", "My Document.txt"},
  });
  struct Case {
    const char* fcb;
    std::string hostName;
    bool longName;
  };
  const Case cases[] = {
      {"README~1TXT", "readme.txt", false},      {"README~1TXT", "ReadMe.Txt", false},
      {"MAKEFI~1   ", "Makefile", false},        {"CAF~1   TXT", "caf\u00E9.txt", false},
      {"_RGER~2 TXT", "\u00E4RGER.TXT", false},  {"_BERSI~2TXT", "\u00FCBERSICHT.txt", false},
      {"MYDOCU~2TXT", "MY DOCUMENT.TXT", false}, {"MYDOCU~2TXT", "My Document.txt.bak", true},
      {"README~1TXT", "readme.txt.old", true},   {"_RGER~2 TXT", "\u00C4rger 2.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName);
    fat::Entry e = ShortEntry(c.fcb);
    EXPECT_EQ(image::NameNewEntry(directory, c.hostName, e).empty(), !c.longName);
    EXPECT_EQ(e.CaseFlags(), 0);
  }
}

TEST(ImageNames, FoldedNamesAreAlikeOnlyWhereFatTakesThemAlike) {
  struct Case {
    std::string a, b;
    bool alike;
  };
  const Case cases[] = {
      {"README.TXT", "readme.txt", true},
      {"\u00C4\u00D6\u00DC\u00C9\u00C7\u00D1.TXT", "\u00E4\u00F6\u00FC\u00E9\u00E7\u00F1.txt", true},
      {"\u0141\u00D3D\u0179.TXT", "\u0142\u00F3d\u017A.txt", true},  // Latin Extended-A
      {"\u03A3\u039F\u03A6\u0399\u0391", "\u03C3\u03BF\u03C6\u03B9\u03B1", true},
      {"\u039B\u039F\u0393\u039F\u03A3", "\u03BB\u03BF\u03B3\u03BF\u03C2", true},  // final sigma
      {"\u041C\u041E\u0421\u041A\u0412\u0410 \u0401", "\u043C\u043E\u0441\u043A\u0432\u0430 \u0451", true},
      {"\u00D7", "\u00F7", false},  // signs, no letters
      {"A.TXT", "B.TXT", false},
      {"bad\xFFname", "BAD\xFFNAME", true},  // bytes that are no UTF-8 stay as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(image::FoldCase(c.a) == image::FoldCase(c.b), c.alike);
  }
}

}  // namespace
