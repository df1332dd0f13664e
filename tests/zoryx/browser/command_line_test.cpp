/*
 * Checks how start parameters become display mode, help directory and listed path, how opening a
 * directory rewrites that path, and how a long path is shortened. Mode and paths live in globals,
 * so a case sets its starting state before the calls and reads the result back from them.
 * Parameters are applied in order and CompletePathSpec follows the last one, since it adds the
 * pattern to whatever path they left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoryx/browser/display.h"
#include "zoryx/browser/startup.h"
#include "zoryx/browser/state.h"

namespace {

struct StartCase {
  std::vector<std::string> parameters;
  bool colourAdapter;
  bool monochrome;
  std::string help;
  std::string pathSpec;
};

TEST(CommandLine, ParametersInOrderLaterWins) {
  const StartCase cases[] = {
      {{}, true, false, "", "C:\\WORK\\*.*"},
      {{"1M"}, true, true, "", "C:\\WORK\\*.*"},
      {{"1m"}, true, true, "", "C:\\WORK\\*.*"},
      {{"1X"}, true, false, "", "C:\\WORK\\*.*"},
      {{"1"}, true, false, "", "C:\\WORK\\*.*"},
      {{"1M"}, false, true, "", "C:\\WORK\\*.*"},
      {{"2C:\\TOOLS"}, true, false, "C:\\TOOLS\\", "C:\\WORK\\*.*"},
      {{"2c:\\tools\\"}, true, false, "C:\\TOOLS\\", "C:\\WORK\\*.*"},
      {{"2"}, true, false, "\\", "C:\\WORK\\*.*"},
      {{"3A:"}, true, false, "", "A:\\*.*"},
      {{"3c:\\work\\"}, true, false, "", "C:\\WORK\\*.*"},
      {{"3"}, true, false, "", "\\*.*"},
      {{"3C:\\WORK\\*.COM"}, true, false, "", "C:\\WORK\\*.COM\\*.*"},
      {{"3D:\\ONE", "3E:\\TWO"}, true, false, "", "E:\\TWO\\*.*"},
      {{"hello", "-x", "4Z:"}, true, false, "", "C:\\WORK\\*.*"},
      {{"3" + std::string(120, 'a')}, true, false, "", std::string(99, 'A') + "\\*.*"},
  };
  for (const auto& c : cases) {
    ColourAdapter = c.colourAdapter;
    MonochromeMode = !ColourAdapter;
    HelpDirectory.Clear();
    // This path stands when no parameter replaces it, as with hello or 4Z:. A 3 parameter replaces
    // it whole, in capitals and cut to 99 characters: 120 letters a leave 99 letters A before the
    // pattern.
    CurrentPathSpec = "C:\\WORK";
    for (const auto& p : c.parameters) ApplyParameter(p);
    CompletePathSpec();
    std::string label = c.parameters.empty() ? "(none)" : c.parameters.back();
    EXPECT_EQ(MonochromeMode, c.monochrome) << label;
    EXPECT_EQ(HelpDirectory.Str(), c.help) << label;
    EXPECT_EQ(CurrentPathSpec.Str(), c.pathSpec) << label;
  }
  // The flags outlive this test, so colour mode is set again for tests that run later in the same
  // process.
  ColourAdapter = true;
  MonochromeMode = false;
}

TEST(CommandLine, RootSpecGetsOnlyThePattern) {
  // The root already ends in a backslash, so no second one may come before the pattern.
  CurrentPathSpec = "C:\\";
  CompletePathSpec();
  EXPECT_EQ(CurrentPathSpec.Str(), "C:\\*.*");
}

TEST(EnterOpenedDirectory, ParentOrChildWithPatternBackToAll) {
  // 193 characters up to its last backslash: ABC fits after it, WORK does not.
  const std::string deep = "C:\\" + std::string(189, 'D') + "\\";
  // The limit is 200 characters: 193 plus ABC\*.* is exactly 200 and is opened, 193 plus WORK\*.*
  // is 201 and is refused with the path unchanged.
  const struct {
    std::string pathSpec;
    NameText directory;
    std::string next;  // the path as it was when the directory is not opened
    bool opened;
  } cases[] = {
      {"C:\\A\\B\\*.COM", "<PARENT>", "C:\\A\\*.*", true},
      {"C:\\A\\*.COM", "D", "C:\\A\\D\\*.*", true},
      {"C:\\*.*", "WORK", "C:\\WORK\\*.*", true},
      {"C:\\WORK\\*.*", "<PARENT>", "C:\\*.*", true},
      {deep + "*.*", "ABC", deep + "ABC\\*.*", true},
      // Cut to 200 it would list "WORK\*." instead: only files without an extension.
      {deep + "*.*", "WORK", deep + "*.*", false},
  };
  for (const auto& c : cases) {
    CurrentPathSpec = PathText::Whole(c.pathSpec).value();
    EXPECT_EQ(EnterOpenedDirectory(c.directory), c.opened) << c.pathSpec << " " << c.directory.View();
    EXPECT_EQ(CurrentPathSpec.Str(), c.next) << c.pathSpec << " " << c.directory.View();
  }
}

TEST(ShortenPath, LongPathsKeepDriveAndTail) {
  // Up to 30 characters a path stays whole. A longer one keeps its two drive characters, four dots
  // and its last 23 characters, 29 in total: the first case shrinks from 33 to 29.
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {"C:\\ABCDEFGHIJ\\KLMNOPQRST\\UVWXYZ12", "C:....HIJ\\KLMNOPQRST\\UVWXYZ12"},
      {"C:\\" + std::string(27, 'X'), "C:\\" + std::string(27, 'X')},
      {"C:\\" + std::string(28, 'X'), "C:...." + std::string(23, 'X')},
      {"C:\\", "C:\\"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string shown = ShortenPath(c.path);
    EXPECT_EQ(shown, c.shown) << c.path;
    EXPECT_LE(shown.size(), 30u) << c.path;
  }
  EXPECT_EQ(ShortenPath("C:\\" + std::string(37, 'Y')).size(), 29u);
}

}  // namespace
