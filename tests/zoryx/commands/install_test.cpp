// cmake --install puts the programs, the help file and the man pages in place, and
// the installed ZORYX finds its help from any directory.

#include <gtest/gtest.h>

#include <cstdlib>

#include "files.h"
#include "headless.h"
#include "zoryx.h"

TEST(Install, InstalledZoryxFindsItsHelpFromAnyDirectory) {
  TempDir prefix;
  std::string command = "cmake --install '" + std::string(BUILD_DIR) + "' --prefix '" + prefix.Path() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* file : {"bin/zoryx", "bin/trackeye", "share/zoryx/ZORYX.HLP", "share/man/man1/zoryx.1.gz",
                           "share/man/man1/trackeye.1.gz", "share/doc/zoryx/README.md", "share/doc/zoryx/copyright"}) {
    EXPECT_TRUE(FileExists(prefix / file)) << file;
  }
  EXPECT_EQ(ReadFile(prefix / "share/zoryx/ZORYX.HLP"), ReadFile(std::string(BUILD_DIR) + "/ZORYX.HLP"));
  EXPECT_NE(ReadFile(prefix / "share/doc/zoryx/copyright").find("License: MIT"), std::string::npos);
  for (const char* program : {"zoryx", "trackeye"}) {
    TempDir dir;
    std::string version = "'" + (prefix / "bin/") + program + "' --version >'" + (dir / "out") + "'";
    EXPECT_EQ(std::system(version.c_str()), 0) << program;
    EXPECT_NE(ReadFile(dir / "out"), "") << program;
  }

  // The prefix is drive C; the user works on drive D, far from it.
  TempDir work;
  WriteFile(work / "mine/notes.txt", "x");
  RunOptions options;
  options.env = {{"DOS_DRIVE_C", prefix.Path()}, {"DOS_DRIVE_D", work.Path()}};
  options.workingDirectory = work / "mine";
  RunResult found = RunHeadless(prefix / "bin/zoryx", " <Esc>H<Screen><Esc>", options);
  ASSERT_GE(found.screens.size(), 1u);
  EXPECT_TRUE(Shows(found.screens[0], "ZORYX 1.2 Help")) << found.screens[0].Picture();
  EXPECT_TRUE(Shows(found.screens[0], "Index")) << found.screens[0].Picture();

  // No drive reaches the installation (DOS_DRIVE_C=$HOME with the package's
  // /usr/share/zoryx): the installed file is found all the same.
  RunOptions home = options;
  home.env = {{"DOS_DRIVE_C", work.Path()}};
  RunResult unmapped = RunHeadless(prefix / "bin/zoryx", " <Esc>H<Screen><Esc>", home);
  ASSERT_GE(unmapped.screens.size(), 1u);
  EXPECT_TRUE(Shows(unmapped.screens[0], "ZORYX 1.2 Help")) << unmapped.screens[0].Picture();

  // A help directory of the user's own still wins.
  options.args = {"2D:\\ELSEWHERE"};
  RunResult own = RunHeadless(prefix / "bin/zoryx", " <Esc>H<Screen><Esc>", options);
  ASSERT_GE(own.screens.size(), 1u);
  EXPECT_TRUE(Shows(own.screens[0], "Cannot find D:\\ELSEWHERE\\ZORYX.HLP")) << own.screens[0].Picture();
}

TEST(Install, ManPagesHaveNoMarkupWarningsAndTheProgramsVersion) {
  const bool haveMan = std::system("command -v man >/dev/null 2>&1") == 0;
  if (!haveMan && std::system("command -v groff >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "neither man nor groff is installed";
  for (const char* page : {"zoryx.1", "trackeye.1"}) {
    SCOPED_TRACE(page);
    TempDir dir;
    const std::string path = std::string(BUILD_DIR) + "/man/" + page;
    std::string check = haveMan ? "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" + path + "'"
                                : "LC_ALL=C.UTF-8 groff -man -Tutf8 -ww '" + path + "'";
    EXPECT_EQ(std::system((check + " >'" + (dir / "page") + "' 2>'" + (dir / "warnings") + "'").c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "warnings"), "");
    const std::string text = ReadFile(dir / "page");
    EXPECT_NE(text.find("EXIT STATUS"), std::string::npos);
    // Every code the programs end with, DumpsLostExitCode (4) the highest.
    const std::string codes = text.substr(text.find("EXIT STATUS"));
    for (const char* code : {"\n       0   ", "\n       1   ", "\n       2   ", "\n       3   ", "\n       4   "}) {
      EXPECT_NE(codes.find(code), std::string::npos) << code << codes;
    }
  }
  // The page's header carries the version the program reports.
  TempDir dir;
  ASSERT_EQ(std::system((std::string(ZORYX_BIN) + " --version >'" + (dir / "version") + "'").c_str()), 0);
  const std::string said = ReadFile(dir / "version");
  const std::size_t digits = said.find_first_of("0123456789");
  ASSERT_NE(digits, std::string::npos) << said;
  const std::string version = said.substr(digits, said.find_first_not_of("0123456789.", digits) - digits);
  const std::string header = ReadFile(std::string(BUILD_DIR) + "/man/zoryx.1");
  EXPECT_NE(header.substr(0, header.find('\n')).find("\"ZORYX " + version + "\""), std::string::npos) << version;
}
