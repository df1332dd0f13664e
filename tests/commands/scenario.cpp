/*
 * Runs the program headless with the scenario's environment and drive, directly or under strace,
 * and searches the resulting screen dumps for text.
 */
#include "scenario.h"

#include "data_scenario.h"

Scenario::Scenario() {
  env["DOS_DRIVE_C"] = drive.Path();
  env["DOS_LPT1"] = outside / "lpt1";
  // A fixed zone keeps local times independent of the machine's setting.
  env["TZ"] = "UTC";
}

RunResult Scenario::Run(const std::string& keys, const std::vector<std::string>& args) const {
  RunOptions options;
  options.args = args;
  options.env = env;
  options.workingDirectory = drive.Path();
  return RunHeadless(ZORYX_BIN, " " + keys, options);
}

RunResult Scenario::RunInjected(const std::string& keys, const std::string& hostPath,
                                const std::string& inject) const {
  RunOptions options;
  // -P limits tracing to calls on hostPath, so "when=2" in inject counts only those; -f follows
  // child processes too.
  options.args = {"-f", "-o", "/dev/null", "-P", hostPath, "-e", "inject=" + inject, ZORYX_BIN};
  options.env = env;
  options.workingDirectory = drive.Path();
  return RunHeadless(StraceBin, " " + keys, options);
}

bool Shows(const ScreenDump& screen, std::string_view text) { return RowOf(screen, text) != 0; }

// Rows count from 1, leaving 0 for "not found"; text that wraps across two rows is missed.
int RowOf(const ScreenDump& screen, std::string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

std::string Pictures(const RunResult& result) {
  std::string all;
  for (const auto& screen : result.screens) all += screen.Picture() + "\n----\n";
  return all;
}

std::string Blank(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}
