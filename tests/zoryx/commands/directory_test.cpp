// ChDir, MkDir and RmDir in the real program, on real directories.

#include <gtest/gtest.h>

#include <filesystem>

#include "zoryx.h"

namespace fs = std::filesystem;

// Drives the directory commands by key script in the real program: each run gets a fresh Zoryx
// tree with its own drive C, and the checks read both the screen dumped at <Screen> and the host
// directories behind the drives. The first test pairs each outcome with its message and with what
// exists afterwards. The second follows the path shown above the list as the current directory
// changes, on C and on a second drive D. The third makes sure a failed change of drive leaves
// nothing half done.
TEST(DirectoryCommands, ResultsAndErrors) {
  struct Case {
    const char* what;
    std::vector<std::string> dirs;  // made before the run, below drive C
    std::string keys;               // after the start-up key; <Esc> shows the other menu
    std::string message;            // shown after the confirmation ("" for none)
    std::vector<std::string> existAfter;
    std::vector<std::string> goneAfter;
  };
  // Directories are made in small letters and mostly typed in capitals, so a name has to match
  // whatever its case: with "sub" on the host, MSUB meets an existing name. The current-directory
  // case needs two commands in one script, first C to enter SUB, then R with the absolute \SUB,
  // since a relative SUB would be looked up inside SUB itself.
  const Case cases[] = {
      {"MkDir makes a directory", {}, "<Esc>Mnew<Enter>Y<Screen>", "", {"new"}, {}},
      {"MkDir of an existing name", {"sub"}, "<Esc>MSUB<Enter>Y<Screen>", "ERROR: File access denied", {"sub"}, {}},
      {"MkDir under a missing parent", {}, "<Esc>Mnone\\new<Enter>Y<Screen>", "ERROR: Path not found", {}, {"none"}},
      {"RmDir removes an empty directory", {"sub"}, "<Esc>Rsub<Enter>y<Screen>", "", {}, {"sub"}},
      {"RmDir of a directory that is not empty",
       {"sub/inner"},
       "<Esc>RSUB<Enter>Y<Screen>",
       "ERROR: File access denied",
       {"sub/inner"},
       {}},
      {"RmDir of a missing directory", {}, "<Esc>RNONE<Enter>Y<Screen>", "ERROR: Path not found", {}, {}},
      {"RmDir of the current directory",
       {"sub"},
       "<Esc>CSUB<Enter>Y<Esc>R\\SUB<Enter>Y<Screen>",
       "ERROR: Cannot remove current directory",
       {"sub"},
       {}},
      {"ChDir to a missing directory", {}, "<Esc>CNONE<Enter>Y<Screen>", "ERROR: Path not found", {}, {}},
      {"ChDir to a drive that does not exist",
       {},
       "<Esc>CQ:<Enter>Y<Screen>",
       "ERROR: Invalid drive specification",
       {},
       {}},
      {"other keys are ignored at the confirmation", {}, "<Esc>Mnew<Enter>xq<Down>Y<Screen>", "", {"new"}, {}},
      {"N does nothing", {}, "<Esc>Mnew<Enter>N<Screen>", "", {}, {"new"}},
      {"Esc does nothing", {}, "<Esc>Mnew<Enter><Esc><Screen>", "", {}, {"new"}},
      {"an empty name does nothing", {}, "<Esc>M<Enter><Screen>", "", {}, {}},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / "file.txt", "x");  // an empty list would open the Path dialog
    // One entry can make two levels: "sub/inner" also makes "sub", which is the directory RSUB
    // then finds occupied.
    for (const auto& d : c.dirs) MakeDirs(s / d);
    RunResult r = s.Run(c.keys);
    // None of the scripts quits the program, and the code expected at their end is the same
    // whether the command worked, failed or was declined.
    EXPECT_EQ(r.exitCode, 3) << c.what;
    ASSERT_FALSE(r.screens.empty()) << c.what;
    const ScreenDump& after = r.screens[0];
    if (!c.message.empty()) {
      EXPECT_TRUE(Shows(after, c.message)) << c.what << "\n" << after.Picture();
    } else {
      // The bare prefix is looked for because it begins each message in the table, so an
      // unexpected error of another kind fails the case too.
      EXPECT_FALSE(Shows(after, "ERROR: ")) << c.what << "\n" << after.Picture();
      EXPECT_FALSE(Shows(after, "Proceed with selection")) << c.what << ": back in the list\n" << after.Picture();
    }
    for (const auto& d : c.existAfter) EXPECT_TRUE(fs::is_directory(s / d)) << c.what << ": " << d;
    // Tests for existence of any kind, not just for a directory, so a plain file left under that
    // name would also fail.
    for (const auto& d : c.goneAfter) EXPECT_FALSE(fs::exists(s / d)) << c.what << ": " << d;
  }
}

TEST(DirectoryCommands, ChDirMovesTheList) {
  struct Case {
    const char* what;
    std::string keys;
    const char* listed;
    // The path that must have gone from the screen, or nullptr where the listed text is proof
    // enough.
    const char* notListed;
  };
  // A literal < is typed as <<>, so C<<>parent><Enter> enters the name <parent>. In the root case
  // the unwanted text is C: with two backslashes, which would appear if a separator were added to
  // a root that already ends in one.
  const Case cases[] = {
      {"into a directory", "<Esc>CSUB<Enter>Y<Screen>", "C:\\SUB\\*.*", nullptr},
      {"<parent> in small letters goes up", "<Esc>CSUB<Enter>Y<Esc>C<<>parent><Enter>Y<Screen>", "C:\\*.*", "C:\\SUB"},
      {"<PARENT>", "<Esc>CSUB<Enter>Y<Esc>C<<>PARENT><Enter>Y<Screen>", "C:\\*.*", "C:\\SUB"},
      {"..", "<Esc>CSUB\\DEEP<Enter>Y<Esc>C..<Enter>Y<Screen>", "C:\\SUB\\*.*", "C:\\SUB\\DEEP"},
      {"the root has one backslash", "<Esc>CSUB<Enter>Y<Esc>C\\<Enter>Y<Screen>", "C:\\*.*", "C:\\\\"},
      {"another drive's root", "<Esc>CD:\\<Enter>Y<Screen>", "D:\\*.*", nullptr},
      {"another drive's directory", "<Esc>Cd:\\data<Enter>Y<Screen>", "D:\\DATA\\*.*", nullptr},
      // D keeps its own current directory while C is listed.
      {"a drive alone lists its current directory", "<Esc>CD:\\DATA<Enter>Y<Esc>CC:<Enter>Y<Esc>CD:<Enter>Y<Screen>",
       "D:\\DATA\\*.*", nullptr},
  };
  for (const auto& c : cases) {
    Zoryx s;
    MakeDirs(s / "sub/deep");
    TempDir d;
    MakeDirs(d / "data");
    WriteFile(d / "data/file.txt", "x");
    // Maps drive D to a second host directory. It has to be set before Run, and d has to live
    // until the run is over.
    s.env["DOS_DRIVE_D"] = d.Path();
    RunResult r = s.Run(c.keys);
    ASSERT_FALSE(r.screens.empty()) << c.what;
    EXPECT_TRUE(Shows(r.screens[0], c.listed)) << c.what << "\n" << r.screens[0].Picture();
    if (c.notListed) { EXPECT_FALSE(Shows(r.screens[0], c.notListed)) << c.what << "\n" << r.screens[0].Picture(); }
  }
}

TEST(DirectoryCommands, FailedChDirToAnotherDriveKeepsTheDefaultDrive) {
  // The error is all that happens: the default drive stays C, so the status panel
  // shows C's directory and a relative name still means C.
  Zoryx s;
  WriteFile(s / "file.txt", "x");
  MakeDirs(s / "sub");
  TempDir d;
  // D exists but is empty, so D:\NONE fails for its path and not for its drive.
  s.env["DOS_DRIVE_D"] = d.Path();
  // The space after the first dump answers the error message; only then can the second command be
  // typed.
  RunResult r = s.Run("<Esc>CD:\\NONE<Enter>Y<Screen> <Esc>CSUB<Enter>Y<Screen>");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_TRUE(Shows(r.screens[0], "ERROR: Path not found")) << r.screens[0].Picture();
  // SUB exists on C only. Had the failed command switched the default drive to D, the relative
  // name would have been looked up there and not found.
  EXPECT_TRUE(Shows(r.screens[1], "Current Dir: C:\\SUB")) << r.screens[1].Picture();
  EXPECT_TRUE(Shows(r.screens[1], "C:\\SUB\\*.*")) << r.screens[1].Picture();
}
