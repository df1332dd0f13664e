// Commands in a directory so deep that the listed directory and a file's name together
// are longer than a path the commands hold: that file is refused, and never a file
// whose name is the first part of its name.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>

#include "zoryx.h"

namespace {

// C:\DIR00001\...\DIR00021\ABC\ is 196 characters: DATA fits after it, DATA.COM does not.
struct DeepTree {
  Zoryx tree;
  std::string deep;  // host path of ABC
  DeepTree() {
    deep = tree.C();
    for (int i = 1; i <= 21; ++i) {
      char part[16];
      std::snprintf(part, sizeof part, "/dir%05d", i);
      deep += part;
    }
    deep += "/abc";
    MakeDirs(deep);
    tree.workingDirectory = deep;
    // Both are programs too, so that EXecute shows which one it started.
    WriteFile(deep + "/data", "#!/bin/sh\necho short > '" + (tree.dir / "ran-data") + "'\n");
    WriteFile(deep + "/data.com", "#!/bin/sh\necho long > '" + (tree.dir / "ran-data.com") + "'\n");
    chmod((deep + "/data").c_str(), 0755);
    chmod((deep + "/data.com").c_str(), 0755);
  }
};

// ZORYX started in ABC, so that it lists that directory, with the bar on DATA.COM.
RunResult RunInDeep(const DeepTree& t, const std::string& keys, const std::string& printer) {
  return t.tree.Run("<Down><Down>" + keys + "QY", {.env = {{"DOS_LPT1", printer}}});
}

}  // namespace

TEST(DeepPathScenario, EveryCommandRefusesANameThatDoesNotFitAndTouchesNoOtherFile) {
  // Each command's keys stop for a screen where the refusal stands; what follows is
  // what the command would need to act, and harmless in the list after the refusal.
  struct Case {
    const char* command;
    std::string keys;
  };
  const Case cases[] = {
      {"Delete", "D<Screen>Y"},
      {"Wipe", "W<Screen>Y"},
      {"Encrypt", "<Esc>E<Screen>77<Enter>77<Enter>Y<Esc>"},
      {"ReName", "<Esc>N<Screen>7<Enter>Y<Esc>"},
      {"Attrib", "<Esc>A<Screen><Enter><Down><Down><Down><Down>Y<Esc>"},
      {"View", "V<Screen>Y<Screen><Esc><Esc>"},
      {"Print", "P66<Enter> <Screen>Y"},
      {"Copy", "CC<Enter><Screen>Y"},
      {"EXecute", "X<Screen><Enter>Y"},
  };
  for (const auto& c : cases) {
    DeepTree t;
    const std::string shortOne = ReadFile(t.deep + "/data");
    const std::string longOne = ReadFile(t.deep + "/data.com");
    const std::string printer = t.tree.dir / "printer";
    RunResult run = RunInDeep(t, c.keys, printer);
    EXPECT_TRUE(AnyScreenShows(run, "ERROR: Path too long")) << c.command << Pictures(run);
    EXPECT_EQ(ReadFile(t.deep + "/data"), shortOne) << c.command;
    EXPECT_EQ(ReadFile(t.deep + "/data.com"), longOne) << c.command;
    EXPECT_FALSE(FileExists(t.deep + "/7")) << c.command;
    EXPECT_FALSE(FileExists(t.deep + "/{temp}")) << c.command;
    EXPECT_FALSE(FileExists(t.tree.File("data.com"))) << c.command << ": copied";
    EXPECT_FALSE(FileExists(t.tree.File("data"))) << c.command << ": copied";
    EXPECT_EQ(ReadFile(printer).find("echo"), std::string::npos) << c.command << ": printed";
    EXPECT_FALSE(AnyScreenShows(run, "echo short")) << c.command << ": viewed";
    EXPECT_FALSE(FileExists(t.tree.dir / "ran-data")) << c.command << ": executed";
    EXPECT_FALSE(FileExists(t.tree.dir / "ran-data.com")) << c.command << ": executed";
    char stored[16];
    EXPECT_LT(getxattr((t.deep + "/data.com").c_str(), "user.DOSATTRIB", stored, sizeof stored), 0) << c.command;
    EXPECT_LT(getxattr((t.deep + "/data").c_str(), "user.DOSATTRIB", stored, sizeof stored), 0) << c.command;
  }
}

TEST(DeepPathScenario, ANameThatFitsIsStillServedThere) {
  // DATA fits whole after the directory: the deep directory itself is no reason to refuse.
  DeepTree t;
  RunResult run = t.tree.Run("<Down><Esc>NNEW<Enter>Y<Screen> QY");
  EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << Pictures(run);
  EXPECT_TRUE(FileExists(t.deep + "/new")) << Pictures(run);
  EXPECT_TRUE(FileExists(t.deep + "/data.com"));
}
