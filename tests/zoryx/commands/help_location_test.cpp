// ZORYX finds the help file beside its own executable (the build tree here) with no
// 2 parameter, through whatever DOS names the path has on drive C (the host root).
#include "zoryx/commands/help_location.h"

#include <gtest/gtest.h>

#include "files.h"
#include "headless.h"
#include "zoryx.h"

TEST(HelpLocation, TheHelpFileBesideTheProgramIsFoundWithoutAParameter) {
  std::string helpFile = ReadFile(std::string(BUILD_DIR) + "/ZORYX.HLP");
  ASSERT_GE(helpFile.size(), 4000u) << "the build makes ZORYX.HLP";
  TempDir tree;
  RunOptions options;
  options.workingDirectory = tree.Path();
  RunResult run = RunHeadless(ZORYX_BIN, "x<Esc>H<Screen><Esc>QY", options);
  ASSERT_GE(run.screens.size(), 2u);
  const ScreenDump& shown = run.screens[0];
  EXPECT_EQ(shown.Text(1, 1, 11).find("Cannot find"), std::string::npos) << shown.Picture();
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(shown.Attr(column, 1), static_cast<std::uint8_t>(helpFile[(column - 1) * 2 + 1]))
        << "page 0, column " << column << "\n"
        << shown.Picture();
  }
}

TEST(HelpLocation, AProgramTooDeepForTheHelpParameterNamesNoDirectoryCutShort) {
  // C:\DIR00001\...\DIR00011\ has 102 characters. Kept to the first 100 of a parameter,
  // "2" and it would name C:\DIR00001\...\DIR00010\DIR000\, another directory.
  TempDir tree;
  const std::string c = tree / "c";
  std::string tenth = c;
  for (int i = 1; i <= 10; ++i) tenth += "/dir000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  const std::string deep = tenth + "/dir00011";
  MakeDirs(deep);
  ASSERT_TRUE(Shell("cp " + ShellQuote(ZORYX_BIN) + " " + ShellQuote(BUILD_DIR + std::string("/ZORYX.HLP")) + " " +
                    ShellQuote(deep)));
  WriteFile(tenth + "/dir000/ZORYX.HLP", std::string(8000, 'D'));  // a page of red Ds
  RunOptions options;
  options.env["DOS_DRIVE_C"] = c;
  options.workingDirectory = c;
  RunResult run = RunHeadless(deep + "/zoryx", "x<Esc>H<Screen><Enter><Esc>QY", options);
  ASSERT_GE(run.screens.size(), 2u);
  const ScreenDump& shown = run.screens[0];
  EXPECT_NE(shown.Text(1, 1, 10), "DDDDDDDDDD") << shown.Picture();
  EXPECT_TRUE(Shows(shown, "Cannot find ZORYX.HLP")) << shown.Picture();
}
