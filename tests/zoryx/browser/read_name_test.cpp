// Names read back from the cells of a list row, in each layout and column.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "screen_reset.h"
#include "zoryx/browser/display.h"
#include "zoryx/browser/state.h"
#include "zoryx/screen/screen.h"

namespace {

// Pads the name to eight characters but leaves the extension as given, so short extensions can be
// tried too. A negative size makes a directory, which has no attribute text.
DirEntry Entry(const char* name, const char* ext, std::int32_t size) {
  DirEntry entry;
  entry.Name = name;
  while (entry.Name.Length() < 8) entry.Name += ' ';
  entry.Ext = ext;
  entry.Size = size;
  entry.Date = " 5/03/89";
  entry.Time = " 9:05";
  entry.Attr = size < 0 ? "" : "A...";
  return entry;
}

class ReadNameAtBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen(true);
    // The test switches the global OneColumn setting, so the whole record is saved here and put
    // back in TearDown.
    saved = Settings;
  }
  void TearDown() override {
    Settings = saved;
    ResetScreen(true);
  }
  SettingsRecord saved;
};

TEST_F(ReadNameAtBarTest, NameExtensionCellsAndDirectoryMark) {
  // The extension comes back with its blank cells, so "C" reads as "FOO.C  ", while a wholly blank
  // extension drops the dot as well.
  const struct {
    DirEntry entry;
    const char* name;
    int isDirectory;
  } cases[] = {
      {Entry("FOO", "C", 5), "FOO.C  ", 0},
      {Entry("README", "   ", 1234), "README", 0},
      {Entry("LONGNAME", "TXT", 12345678), "LONGNAME.TXT", 0},
      {Entry("<PARENT>", "", -1), "<PARENT>", 1},
      {Entry("WORK", "   ", -1), "WORK", 1},
      {Entry("OLD", "D", -1), "OLD.D  ", 1},
  };
  const struct {
    bool oneColumn;
    bool right;
    const EntryColumns* columns;
  } layouts[] = {{true, false, &OneColumnSet}, {false, false, &LeftColumnSet}, {false, true, &RightColumnSet}};
  for (const auto& layout : layouts) {
    Settings.OneColumn = layout.oneColumn;
    ActivateCommandWindow();
    console::ClrScr();
    int row = 0;
    for (const auto& c : cases) {
      ++row;
      DrawEntry(*layout.columns, row, c.entry);
      // A neighbour in the other column of two must not leak into the name read.
      if (!layout.oneColumn)
        DrawEntry(layout.right ? LeftColumnSet : RightColumnSet, row, Entry("OTHER", "DIR", -1));
    }
    // Reading starts after all rows are drawn, so a row damaged by drawing a later one would show
    // up.
    row = 0;
    for (const auto& c : cases) {
      ++row;
      NameText name;
      // Neither valid answer is -1, so a result that is never set fails the comparison.
      int isDirectory = -1;
      // DrawEntry counts rows within the list, while this call needs ListTop added.
      ReadNameAtBar(ListTop + row, layout.right, name, isDirectory);
      std::string label = std::string(c.name) + (layout.oneColumn ? " one" : layout.right ? " right" : " left");
      EXPECT_EQ(name.Str(), c.name) << label;
      EXPECT_EQ(isDirectory, c.isDirectory) << label;
    }
  }
}

}  // namespace
