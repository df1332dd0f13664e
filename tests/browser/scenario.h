#pragma once
// Running the real zoryx headless on a small tree that is drive C.

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "headless.h"

// A file of `size` bytes with the local modification time "YYYYMMDDhhmm".
inline void MakeFile(const std::string& path, std::size_t size, const std::string& stamp = "200001011200") {
  WriteFile(path, std::string(size, 'x'));
  std::string touch = "touch -m -t " + stamp + " '" + path + "'";
  if (std::system(touch.c_str()) != 0) std::abort();
}

struct Zoryx {
  TempDir drive;    // drive C
  TempDir outside;  // the printer file and anything else that must not be listed
  std::map<std::string, std::string> env;
  std::vector<std::string> args;

  std::string operator/(const std::string& name) const { return drive / name; }

  // Unless told otherwise, a first key dismisses the start-up notice.
  RunResult Run(const std::string& keys, bool dismissNotice = true) const {
    RunOptions options;
    options.args = args;
    options.env = env;
    options.env["DOS_DRIVE_C"] = drive.Path();
    options.env.emplace("DOS_LPT1", outside / "lpt1.txt");
    options.workingDirectory = drive.Path();
    RunResult result = RunHeadless(ZORYX_BIN, (dismissNotice ? " " : "") + keys, options);
    // A sanitizer build reports faults on standard error.
    EXPECT_EQ(result.stderrText.find("runtime error"), std::string::npos) << result.stderrText;
    EXPECT_EQ(result.stderrText.find("Sanitizer"), std::string::npos) << result.stderrText;
    EXPECT_NE(result.exitCode, -1) << "killed or timed out: " << keys;
    return result;
  }
};

// The file name part of a one-column list row (screen columns 4-15), blanks kept.
inline std::string ListName(const ScreenDump& screen, int listRow, int column = 4) {
  return screen.Text(column, 7 + listRow, 12);
}
