/*
 * Builds the arguments and environment of a headless ZORYX run on a temporary drive C, starts it,
 * and searches the screens that come back. Each start merges the fixture's settings with those of
 * the single run. A traced run puts strace in front of the program, and an injected run is a
 * traced run with a fault option added. The screen helpers count rows and columns from 1, which
 * leaves 0 free to mean "not found".
 */
#include "zoryx.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

Zoryx::Zoryx() {
  MakeDirs(C());
  env["DOS_DRIVE_C"] = C();
  env["DOS_LPT1"] = dir / "lpt1";
}

RunOptions Zoryx::Options(const ZoryxStart& start) const {
  RunOptions options;
  options.args = start.args.empty() ? args : start.args;
  options.env = env;
  for (const auto& [name, value] : start.env) options.env[name] = value;
  options.workingDirectory = workingDirectory.empty() ? C() : workingDirectory;
  options.timeoutSeconds = start.timeoutSeconds;
  return options;
}

RunResult Zoryx::RunWithUmask(const std::string& program, const std::string& keys, const RunOptions& options,
                              const ZoryxStart& start) const {
  // The space goes before the test's own keys; without it the notice would take the first of them.
  const std::string typed = (start.dismissNotice ? " " : "") + keys;
  if (start.umask < 0) return RunHeadless(program, typed, options);
  // The umask belongs to the whole process, so it is changed just for this run and then put back
  // for later tests.
  mode_t old = umask(static_cast<mode_t>(start.umask));
  RunResult result = RunHeadless(program, typed, options);
  umask(old);
  return result;
}

RunResult Zoryx::Run(const std::string& keys, const ZoryxStart& start) const {
  RunOptions options = Options(start);
  RunResult result;
  if (start.user == nullptr) {
    result = RunWithUmask(ZORYX_BIN, keys, options, start);
  } else {
    // A shell sets the umask and becomes the program; the user gets the whole tree.
    HandOver(*start.user, dir.Path());
    // With exec the program replaces the shell, so the exit status seen is the program's own. A
    // umask of 18 makes this "umask 022; exec "$@"".
    std::string shell = "exec \"$@\"";
    if (start.umask >= 0) {
      char octal[16];
      std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(start.umask));
      shell = std::string("umask ") + octal + "; " + shell;
    }
    // The word after the script becomes $0, so "sh" fills that place and "$@" starts at the
    // program's path.
    std::vector<std::string> wrapped{"-c", shell, "sh", ZORYX_BIN};
    wrapped.insert(wrapped.end(), options.args.begin(), options.args.end());
    options.args = wrapped;
    result = RunHeadlessAs(*start.user, "/bin/sh", (start.dismissNotice ? " " : "") + keys, options);
  }
  EXPECT_NE(result.exitCode, -1) << "killed or timed out: " << keys;
  return result;
}

RunResult Zoryx::RunTraced(const std::string& keys, const std::vector<std::string>& traced,
                           const ZoryxStart& start) const {
  RunOptions options = Options(start);
  std::vector<std::string> straceArgs{"-f"};
  straceArgs.insert(straceArgs.end(), traced.begin(), traced.end());
  straceArgs.push_back(ZORYX_BIN);
  straceArgs.insert(straceArgs.end(), options.args.begin(), options.args.end());
  options.args = straceArgs;
  auto asan = options.env.find("ASAN_OPTIONS");
  const char* inherited = std::getenv("ASAN_OPTIONS");
  // Setting the variable replaces an inherited value, so the old options are carried over first,
  // the run's own before the process's: "a=1" becomes "a=1:detect_leaks=0".
  std::string asanOptions = asan != options.env.end() ? asan->second : inherited ? inherited : "";
  options.env["ASAN_OPTIONS"] = asanOptions + (asanOptions.empty() ? "" : ":") + "detect_leaks=0";
  return RunWithUmask(StraceBin, keys, options, start);
}

RunResult Zoryx::RunInjected(const std::string& keys, const std::string& hostPath, const std::string& inject,
                             const ZoryxStart& start) const {
  // The trace itself is thrown away; by default strace would write it to standard error, among the
  // program's messages.
  std::vector<std::string> traced{"-o", "/dev/null"};
  if (!hostPath.empty()) {
    traced.push_back("-P");
    traced.push_back(hostPath);
  }
  traced.push_back("-e");
  traced.push_back("inject=" + inject);
  return RunTraced(keys, traced, start);
}

bool HaveStrace() { return access(StraceBin, X_OK) == 0; }

bool Shows(const ScreenDump& screen, std::string_view text) { return RowOf(screen, text) != 0; }

// Finds the topmost match and looks within single rows, so a text that wraps onto the next row is
// not found.
int RowOf(const ScreenDump& screen, std::string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

bool AnyScreenShows(const RunResult& run, std::string_view text) {
  for (const auto& screen : run.screens) {
    if (Shows(screen, text)) return true;
  }
  return false;
}

bool SameScreen(const ScreenDump& a, const ScreenDump& b) {
  for (int row = 1; row <= 25; ++row) {
    if (a.Row(row) != b.Row(row)) return false;
    for (int column = 1; column <= 80; ++column) {
      if (a.Attr(column, row) != b.Attr(column, row)) return false;
    }
  }
  return true;
}

std::string Pictures(const RunResult& run) {
  std::string all;
  for (const auto& screen : run.screens) all += screen.Picture() + "\n----\n";
  return all;
}

// List row 1 is screen row 8; 12 columns hold an 8.3 name with its dot.
std::string ListName(const ScreenDump& screen, int listRow, int column) { return screen.Text(column, 7 + listRow, 12); }
