// Directories so deep that their listed path (directory and pattern) does not fit a path:
// never listed cut short, which would list another directory (or another pattern) in
// their place; the listing stays, or goes to the root at start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zoryx.h"

namespace {

// dir00001/.../dirNNNNN/ under drive C: C:\DIR00001\...\DIRNNNNN is 9n + 2 characters.
// Typed at a prompt: DIR00001\...\DIRNNNNN\, or from another first level on.
std::string Levels(int count, const char* format = "dir%05d/", int first = 1) {
  std::string path;
  for (int i = first; i < first + count; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, format, i);
    path += part;
  }
  return path;
}
constexpr const char* Typed = "DIR%05d\\";

// The "Dir Listed" field of the status panel.
std::string Listed(const ScreenDump& s) {
  std::string text = s.Text(48, 5, 30);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// C:\DIR00001\...\DIR00021\ABC is 195 characters, ABC\*.* exactly 200: nothing in ABC
// can be opened, and ABC\SUBDIR only with its parent's path worked out whole.
struct AbcTree {
  Zoryx z;
  std::string abc = z / (Levels(21) + "abc");
  AbcTree() {
    MakeDirs(abc + "/subdir");
    WriteFile(abc + "/subdir/inner.txt", "x");
    z.workingDirectory = abc;
  }
};

}  // namespace

TEST(DeepListing, StartedInADirectoryTooDeepListsTheRootOfItsDrive) {
  // 200 characters leave no room for the pattern; 227 are too long themselves.
  for (int levels : {22, 25}) {
    Zoryx z;
    WriteFile(z / "root.txt", "x");
    MakeDirs(z / Levels(levels));
    WriteFile(z / (Levels(levels) + "deep.txt"), "x");
    z.workingDirectory = z / Levels(levels);
    RunResult run = z.Run("<Screen>");
    const ScreenDump& first = run.screens.at(0);
    EXPECT_EQ(Listed(first), "C:\\*.*") << levels << "\n" << first.Picture();
    EXPECT_TRUE(Shows(first, "ROOT     TXT")) << levels << "\n" << first.Picture();
  }
}

TEST(DeepListing, WhatWouldListADirectoryCutShortIsRefusedAndTheListingStays) {
  // Each starts in a listing and asks for one whose path does not fit.
  struct Case {
    const char* what;
    int levels;  // the start: dir00001/... to this depth, 0 for ABC
    std::string keys;
  };
  const std::string typedPath = Levels(14, Typed);                             // C:\ in front: 129
  const std::string typedPattern = Levels(7, Typed, 15) + "ABC\\SUBDIR\\*.*";  // 206 in all
  const Case cases[] = {
      {"Enter on SUBDIR", 0, "<Down><Enter>"},
      {"ChDir SUBDIR", 0, "<Esc>CSUBDIR<Enter>Y"},
      {"Path typed", 0, "<Esc>PC" + typedPath + "<Enter>" + typedPattern + "<Enter>"},
      {"Path Enter, 200 characters", 22, "<Esc>P<Enter>"},
      {"Path Enter, 227 characters", 25, "<Esc>P<Enter>"},
  };
  for (const auto& c : cases) {
    AbcTree t;
    if (c.levels > 0) {
      MakeDirs(t.z / Levels(c.levels));
      t.z.workingDirectory = t.z / Levels(c.levels);
    }
    RunResult run = t.z.Run("<Screen>" + c.keys + "<Screen> <Screen>");
    ASSERT_EQ(run.screens.size(), 4u) << c.what << Pictures(run);
    EXPECT_TRUE(Shows(run.screens[1], "ERROR: Path too long")) << c.what << "\n" << run.screens[1].Picture();
    EXPECT_EQ(Listed(run.screens[2]), Listed(run.screens[0])) << c.what << "\n" << run.screens[2].Picture();
    EXPECT_EQ(run.screens[2].Text(3, 6, 17), run.screens[0].Text(3, 6, 17)) << c.what;  // Files Found
  }
}

TEST(DeepListing, TheParentOfAListingLongerFromTheRootIsItsOwnParent) {
  // SUBDIR\*.* from the command line, 206 characters from the root: its parent is ABC.
  AbcTree t;
  RunResult run = t.z.Run("<Screen><Enter><Screen>", {.args = {"3SUBDIR"}});
  ASSERT_EQ(run.screens.size(), 3u) << Pictures(run);
  EXPECT_EQ(Listed(run.screens[0]), "SUBDIR\\*.*") << run.screens[0].Picture();
  const ScreenDump& parent = run.screens[1];
  EXPECT_TRUE(Listed(parent).ends_with("\\DIR00021\\ABC\\*.*")) << parent.Picture();
  EXPECT_TRUE(Shows(parent, "SUBDIR")) << parent.Picture();
}
