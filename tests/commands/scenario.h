#pragma once
// Running the real ZORYX headless on a temporary drive C for the command tests.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "headless.h"

// Drive C is a fresh temporary directory (and the working directory, so its root is
// the DOS current directory); printer output and anything a test wants kept off the
// listed drive go to a second one.
struct Scenario {
  TempDir drive;
  TempDir outside;
  std::map<std::string, std::string> env;

  Scenario();
  // Runs ZORYX with the keys after the start-up notice (its key is typed first).
  RunResult Run(const std::string& keys, const std::vector<std::string>& args = {}) const;
  // Run under strace, with `inject` (strace -e inject=...) on the system calls that use
  // the host file `hostPath` only: a real fault at a chosen call (HaveStrace in
  // data_scenario.h tells whether strace is there).
  RunResult RunInjected(const std::string& keys, const std::string& hostPath, const std::string& inject) const;
  std::string Printed() const { return ReadFile(outside / "lpt1"); }
};

// True when some row of the screen holds the text.
bool Shows(const ScreenDump& screen, std::string_view text);
// The row (1-25) that holds the text, 0 when none does.
int RowOf(const ScreenDump& screen, std::string_view text);
// The screens of a run, as text, for failure messages.
std::string Pictures(const RunResult& result);

// n blank printer lines.
std::string Blank(int n);
