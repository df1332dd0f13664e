#include "zoryx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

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

RunResult Zoryx::Run(const std::string& keys, const ZoryxStart& start) const {
  RunOptions options = Options(start);
  const std::string typed = (start.dismissNotice ? " " : "") + keys;
  RunResult result;
  if (start.user == nullptr) {
    mode_t old = start.umask >= 0 ? umask(static_cast<mode_t>(start.umask)) : 0;
    result = RunHeadless(ZORYX_BIN, typed, options);
    if (start.umask >= 0) umask(old);
  } else {
    // A shell sets the umask and becomes the program; the user gets the whole tree.
    HandOver(*start.user, dir.Path());
    std::string shell = "exec \"$@\"";
    if (start.umask >= 0) {
      char octal[16];
      std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(start.umask));
      shell = std::string("umask ") + octal + "; " + shell;
    }
    std::vector<std::string> wrapped{"-c", shell, "sh", ZORYX_BIN};
    wrapped.insert(wrapped.end(), options.args.begin(), options.args.end());
    options.args = wrapped;
    result = RunHeadlessAs(*start.user, "/bin/sh", typed, options);
  }
  EXPECT_NE(result.exitCode, -1) << "killed or timed out: " << keys;
  return result;
}

RunResult Zoryx::RunInjected(const std::string& keys, const std::string& hostPath, const std::string& inject,
                             const ZoryxStart& start) const {
  RunOptions options = Options(start);
  std::vector<std::string> traced{"-f", "-o", "/dev/null"};
  if (!hostPath.empty()) {
    traced.push_back("-P");
    traced.push_back(hostPath);
  }
  traced.push_back("-e");
  traced.push_back("inject=" + inject);
  traced.push_back(ZORYX_BIN);
  traced.insert(traced.end(), options.args.begin(), options.args.end());
  options.args = traced;
  return RunHeadless(StraceBin, (start.dismissNotice ? " " : "") + keys, options);
}

bool HaveStrace() { return access(StraceBin, X_OK) == 0; }

bool Shows(const ScreenDump& screen, std::string_view text) { return RowOf(screen, text) != 0; }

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

std::string ListName(const ScreenDump& screen, int listRow, int column) {
  return screen.Text(column, 7 + listRow, 12);
}
