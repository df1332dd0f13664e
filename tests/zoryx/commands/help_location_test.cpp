// ZORYX finds the help file beside its own executable (the build tree here) with no
// 2 parameter, through whatever DOS names the path has on drive C (the host root).
#include "zoryx/commands/help_location.h"

#include <gtest/gtest.h>

#include "files.h"
#include "headless.h"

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
        << "page 0, column " << column << "\n" << shown.Picture();
  }
}
