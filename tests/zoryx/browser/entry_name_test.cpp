// The name a command gets for the entry under the bar, from the entry list.
#include <gtest/gtest.h>

#include <string>

#include "zoryx/browser/scan.h"
#include "zoryx/browser/state.h"

namespace {

DirEntry Entry(Text<8> name, Text<3> ext, std::int32_t size) {
  DirEntry entry;
  entry.Name = name;
  while (entry.Name.AppendWhole(' ')) {}
  entry.Ext = ext;
  entry.Size = size;
  entry.Date = " 5/03/89";
  entry.Time = " 9:05";
  if (size >= 0) entry.Attr = "A...";
  return entry;
}

TEST(NameOfEntry, NameExtensionCellsAndDirectoryMark) {
  const struct {
    DirEntry entry;
    const char* name;
    bool isDirectory;
  } cases[] = {
      {Entry("FOO", "C", 5), "FOO.C  ", false},
      {Entry("README", "   ", 1234), "README", false},
      {Entry("LONGNAME", "TXT", 12345678), "LONGNAME.TXT", false},
      {Entry("<PARENT>", "", -1), "<PARENT>", true},
      {Entry("WORK", "   ", -1), "WORK", true},
      {Entry("OLD", "D", -1), "OLD.D  ", true},
      // The bytes the search gave, whatever the screen makes of them.
      {Entry("CAF\x90", "TXT", 3), "CAF\x90.TXT", false},
      {Entry("\x05"
             "EE",
             "   ", 3),
       "\x05"
       "EE",
       false},
      {Entry("victim", "bin", 3), "victim.bin", false},
  };
  for (const auto& c : cases) {
    NameText name;
    bool isDirectory = !c.isDirectory;
    NameOfEntry(c.entry, name, isDirectory);
    EXPECT_EQ(name.Str(), c.name) << c.name;
    EXPECT_EQ(isDirectory, c.isDirectory) << c.name;
  }
}

}  // namespace
