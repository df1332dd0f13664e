#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
  std::string input;
  std::string expected;
};

TEST(UpperCaseText, OnlyAsciiLettersChange) {
  EXPECT_EQ(dos::UpperCaseText("a:\\dir\\file.txt"), "A:\\DIR\\FILE.TXT");
  EXPECT_EQ(dos::UpperCaseText("az@[`{AZ09"), "AZ@[`{AZ09");
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high += static_cast<char>(c);
  EXPECT_EQ(dos::UpperCaseText(high), high);
  EXPECT_EQ(dos::UpperCaseText(std::string(300, 'x')), std::string(255, 'X'));
}

TEST(DirectoryPart, KeepsUpToTheLastBackslash) {
  const PathCase cases[] = {
      {"C:\\DIR\\*.*", "C:\\DIR\\"}, {"C:\\*.*", "C:\\"}, {"FILE", ""},
      {"C:\\A\\B\\", "C:\\A\\B\\"},  {"\\", "\\"},        {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::DirectoryPart(PathText::Whole(c.input).value()).Str(), c.expected) << c.input;
}

TEST(JoinPath, TheWholeNameOrNothing) {
  // A name cut to what is left of the 200 characters would name another file.
  const std::string dir196 = "C:\\" + std::string(188, 'D') + "\\ABC\\";
  ASSERT_EQ(dir196.size(), 196u);
  struct Case {
    std::string directory;
    std::string name;
    bool fits;
  };
  const Case cases[] = {
      {"C:\\WORK\\", "DATA.TXT", true}, {dir196, "DATA", true},  // exactly 200
      {dir196, "DATA.TXT", false},                               // 204: never "...\\ABC\\DATA"
      {dir196, "{TEMP}", false},        {std::string(200, 'X'), "", true},
  };
  for (const auto& c : cases) {
    PathText full = "stale";
    EXPECT_EQ(dos::JoinPath(c.directory, c.name, full), c.fits) << c.directory << c.name;
    EXPECT_EQ(full.Str(), c.fits ? c.directory + c.name : "") << c.name;
  }
}

TEST(ParentDirectorySpec, DropsPatternAndLastDirectory) {
  const std::string long190 = "C:\\" + std::string(190, 'X');
  const PathCase cases[] = {
      {"C:\\A\\B\\C\\*.TXT", "C:\\A\\B\\*.*"},
      {"C:\\DIR1\\DIR2\\*.*", "C:\\DIR1\\*.*"},
      {"C:\\DIR1\\*.*", "C:\\*.*"},
      {"C:\\A\\B\\*.COM", "C:\\A\\*.*"},
      // Already at the root: stays there instead of losing the drive.
      {"C:\\*.*", "C:\\*.*"},
      // Longer than a path itself (204): its parent fits, and is never that of the path cut
      // short ("...\\SUBD" would give the grandparent).
      {long190 + "\\SUBDIR\\*.*", long190 + "\\*.*"},
      // Without a pattern the parent's is one longer than the path: 201 does not fit.
      {"C:\\" + std::string(194, 'X') + "\\B\\", ""},
  };
  for (const auto& c : cases) {
    PathText parent = "stale";
    EXPECT_EQ(dos::ParentDirectorySpec(c.input, parent), !c.expected.empty()) << c.input;
    EXPECT_EQ(parent.Str(), c.expected) << c.input;
  }
}

}  // namespace
