/*
 * Checks that a typed copy target gains whichever outer backslashes it lacks.
 */
#include "zoryx/commands/copy_target.h"

#include <gtest/gtest.h>

TEST(CopyTarget, TypedPathBecomesADirectoryPath) {
  struct Case {
    std::string_view typed, path;
  };
  // Empty input gives the root alone, and ".." is wrapped, not resolved.
  const Case cases[] = {
      {"", "\\"},           {"\\", "\\"},         {"SUB", "\\SUB\\"}, {"\\SUB", "\\SUB\\"},
      {"SUB\\", "\\SUB\\"}, {"a\\b", "\\a\\b\\"}, {"..", "\\..\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormaliseTargetPath(c.typed), c.path) << "typed '" << c.typed << "'";
}
