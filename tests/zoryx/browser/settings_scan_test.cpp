// Settings that act on the next scan: sorting by extension and listing all files.
#include <gtest/gtest.h>

#include <string>

#include "zoryx.h"

namespace {

// Changes settings in ConFig (the function keys given), then rescans through Path
// with Enter (the current directory again).
std::string ConfigThenRescan(const std::string& functionKeys) { return "F" + functionKeys + "<Esc><Esc>P<Enter>"; }

TEST(SettingsOnScan, SortEntriesSortsEveryScanByExtension) {
  Zoryx z;
  for (const char* name : {"A.TXT", "B.COM", "README", "Z.C"}) WriteFile(z / name, "x");
  RunResult result = z.Run("<Screen>" + ConfigThenRescan("<F4>") + "<Screen>");
  ASSERT_EQ(result.screens.size(), 3u);
  EXPECT_EQ(result.screens[0].Text(4, 8, 12), "A        TXT") << result.screens[0].Picture();
  const ScreenDump& s = result.screens[1];
  SCOPED_TRACE(s.Picture());
  EXPECT_EQ(s.Text(4, 8, 12), "README      ");
  EXPECT_EQ(s.Text(4, 9, 12), "B        COM");
  EXPECT_EQ(s.Text(4, 10, 12), "Z        C  ");
  EXPECT_EQ(s.Text(4, 11, 12), "A        TXT");
}

TEST(SettingsOnScan, AllFilesListsHiddenAndSystemFiles) {
  Zoryx z;
  WriteFile(z / "PLAIN.TXT", "x");
  WriteFile(z / ".hidden", "x");
  RunResult result = z.Run("<Screen>" + ConfigThenRescan("<F1>") + "<Screen>");
  ASSERT_EQ(result.screens.size(), 3u);
  EXPECT_EQ(result.screens[0].Text(3, 6, 17), "Files Found :   1") << result.screens[0].Picture();
  const ScreenDump& s = result.screens[1];
  EXPECT_EQ(s.Text(3, 6, 17), "Files Found :   2") << s.Picture();
  EXPECT_EQ(s.Text(4, 8, 8), "HIDDEN~1");
  EXPECT_EQ(s.Text(29, 8, 4), "AH..");
}

TEST(SettingsOnScan, AHiddenDirectoryIsListedAsADirectoryAndOpens) {
  Zoryx z;
  WriteFile(z / ".config/INSIDE.TXT", "x");
  WriteFile(z / "PLAIN.TXT", "x");
  RunResult result = z.Run(ConfigThenRescan("<F1>") + "<Screen><Enter><Screen>");
  ASSERT_EQ(result.screens.size(), 3u);
  const ScreenDump& s = result.screens[0];
  SCOPED_TRACE(s.Picture());
  EXPECT_EQ(s.Text(3, 8, 25), " CONFIG~1      <DIR>     ");
  EXPECT_EQ(s.Text(29, 8, 4), "    ");
  // Enter opens it instead of marking it as a file.
  const ScreenDump& inside = result.screens[1];
  EXPECT_EQ(inside.Text(35, 5, 28), "Dir Listed : C:\\CONFIG~1\\*.*") << inside.Picture();
  EXPECT_EQ(inside.Text(4, 9, 12), "INSIDE   TXT");
  EXPECT_EQ(inside.Text(17, 5, 3), "  0");
}

}  // namespace
