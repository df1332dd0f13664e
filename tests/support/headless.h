#pragma once
// Running a real program headless (DOS_KEYS / DOS_SCREEN) and reading its screen dumps.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ScreenDump {
  std::u32string rows[25];          // 80 code points per row (the glyphs)
  std::uint8_t attributes[25][80];  // attribute byte per cell
  int cursorColumn = 1;
  int cursorRow = 1;
  bool cursorShown = false;

  // UTF-8 text of `length` cells from (column, row), 1-based.
  std::string Text(int column, int row, int length = 80) const;
  // Whole row as UTF-8, trailing blanks kept.
  std::string Row(int row) const { return Text(1, row, 80); }
  std::uint8_t Attr(int column, int row) const { return attributes[row - 1][column - 1]; }
  // The whole screen as 25 UTF-8 lines, for failure messages.
  std::string Picture() const;
};

struct RunResult {
  int exitCode = -1;                // -1 when killed by a signal or timed out
  int signal = 0;                   // the signal that ended it (not the timeout's kill)
  std::vector<ScreenDump> screens;  // one per <Screen>, then the final one
  std::vector<std::string> tones;   // "FREQ MS" per sound, in order
  std::string stdoutText;
  std::string stderrText;
  const ScreenDump& Final() const { return screens.back(); }
};

struct RunOptions {
  std::vector<std::string> args;           // argv[1..]
  std::map<std::string, std::string> env;  // added to (or replacing in) the environment
  std::string workingDirectory;            // empty: the test's own
  int timeoutSeconds = 60;
};

// The first sign of a sanitizer report in a run's standard error ("runtime error",
// "AddressSanitizer", "LeakSanitizer"...), empty when there is none.
std::string SanitizerReport(const std::string& stderrText);
// Fails the test when the run's standard error shows a sanitizer report.
void ExpectNoSanitizerReport(const RunResult& result);

// Runs program with the key script `keys` and collects the dumps. Never hangs longer
// than the timeout (the child is killed). A sanitizer build reports faults on standard
// error: a run that shows one fails the test.
RunResult RunHeadless(const std::string& program, const std::string& keys, const RunOptions& options = {});
