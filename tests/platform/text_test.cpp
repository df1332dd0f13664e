/*
 * Checks that fixed-capacity text keeps the leading characters that fit and drops the rest, on
 * assignment, on append and on copying between capacities.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

TEST(Text, KeepsTheFirstCharactersOfWhatDoesNotFit) {
  struct Case { std::string_view assigned; std::string_view appended; std::string_view kept; };
  const Case cases[] = {
      {"", "", ""},
      {"ABC", "", "ABC"},
      {"ABCDEFGHIJKL", "", "ABCDE"},
      {"ABC", "DEF", "ABCDE"},
      {"ABCDE", "X", "ABCDE"},
  };
  for (const auto& c : cases) {
    Text<5> t = c.assigned;
    t += c.appended;
    EXPECT_EQ(t.View(), c.kept) << "assigned '" << c.assigned << "' appended '" << c.appended << "'";
  }
}

TEST(Text, CopiesBetweenCapacitiesCut) {
  Text<200> path = "C:\\A\\VERY\\LONG\\PATH";
  Text<12> name = path;
  // Each escaped backslash is one character, so the twelve kept are C:\A\VERY\LO.
  EXPECT_EQ(name.View(), "C:\\A\\VERY\\LO");
  Text<3> ext = std::string("TXTX");
  EXPECT_EQ(ext.View(), "TXT");
}
