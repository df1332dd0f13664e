/*
 * Runs the program headless on a temporary tree, directly, under another umask or user, or under
 * strace, and gives the tests helpers for reading the screens and preparing files. The runners
 * that build their own options set DOS_DRIVE_C and the working directory to the tree's drive
 * directory, type a space ahead of the caller's keys and add Q Y behind them. The caller's keys
 * must therefore end where Q Y quits the program.
 */
#include "data_scenario.h"

#include <sys/time.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

RunResult RunZoryx(const DriveTree& tree, const std::string& keys, const std::string& listed,
                   std::map<std::string, std::string> env) {
  RunOptions options;
  options.args = {"3" + listed};
  options.env = std::move(env);
  // Set after the caller's map has been moved in, so an entry for drive C there cannot point the
  // run away from the tree.
  options.env["DOS_DRIVE_C"] = tree.C();
  options.workingDirectory = tree.C();
  return RunHeadless(ZORYX_BIN, " " + keys + "QY", options);
}

RunResult RunZoryxWithMask(const DriveTree& tree, const std::string& keys, mode_t mask,
                           std::map<std::string, std::string> env) {
  // The umask belongs to the whole process and is inherited by what it starts, so it is changed
  // just for the run and then put back.
  mode_t old = umask(mask);
  RunResult run = RunZoryx(tree, keys, "C:\\", std::move(env));
  umask(old);
  return run;
}

RunResult RunZoryxAsUser(const DriveTree& tree, const std::string& keys, mode_t mask, std::string& reason,
                         std::map<std::string, std::string> env) {
  // An empty reason tells the caller that the program was run; the early returns give a default
  // result, so look at the reason first.
  reason.clear();
  RunOptions options;
  options.env = std::move(env);
  options.env["DOS_DRIVE_C"] = tree.C();
  options.workingDirectory = tree.C();
  char octal[8];
  std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
  // The shell sets the umask and then becomes the program (or setpriv, which does).
  // As root it first gives the run's own key and screen directory to the user too.
  std::string script = std::string("umask ") + octal + "; ";
  if (geteuid() == 0) {
    script += "d=$(dirname \"$DOS_KEYS\") && chown " + std::to_string(OrdinaryUid) + ":" +
              std::to_string(OrdinaryGid) + " \"$d\" \"$DOS_KEYS\" || exit 126; ";
  }
  script += "exec \"$@\"";
  // After "-c" and the script, sh takes the next argument as $0. The "sh" fills that place, so
  // "$@" starts with what is pushed below: setpriv and its options for root, then the program.
  options.args = {"-c", script, "sh"};
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) {
      reason = "setpriv is not installed";
      return RunResult();
    }
    std::string give = "chown -R " + std::to_string(OrdinaryUid) + ":" + std::to_string(OrdinaryGid) + " '" +
                       tree.dir.Path() + "'";
    if (!Shell(give)) {
      reason = "the tree cannot be given to the ordinary user";
      return RunResult();
    }
    for (const char* a : {"/usr/bin/setpriv", "--reuid=1001", "--regid=1001", "--clear-groups"}) options.args.push_back(a);
  }
  options.args.push_back(ZORYX_BIN);
  options.args.push_back("3C:\\");
  return RunHeadless("/bin/sh", " " + keys + "QY", options);
}

RunResult RunZoryxInjected(const DriveTree& tree, const std::string& keys, const std::string& hostPath,
                           const std::string& inject, std::map<std::string, std::string> env) {
  RunOptions options;
  options.args = {"-f", "-o", "/dev/null"};
  if (!hostPath.empty()) {
    options.args.push_back("-P");
    options.args.push_back(hostPath);
  }
  options.args.push_back("-e");
  options.args.push_back("inject=" + inject);
  options.args.push_back(ZORYX_BIN);
  options.args.push_back("3C:\\");
  options.env = std::move(env);
  options.env["DOS_DRIVE_C"] = tree.C();
  options.workingDirectory = tree.C();
  return RunHeadless(StraceBin, " " + keys + "QY", options);
}

bool AnyScreenShows(const RunResult& run, const std::string& text) {
  for (const auto& screen : run.screens) {
    // Rows count from 1, and the text must lie within one row: a message broken over two rows is
    // not found.
    for (int row = 1; row <= 25; ++row) {
      if (screen.Row(row).find(text) != std::string::npos) return true;
    }
  }
  return false;
}

std::string AllScreens(const RunResult& run) {
  std::string all;
  for (const auto& screen : run.screens) all += screen.Picture() + "\n----\n";
  return all;
}

std::time_t StampOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

void SetStamp(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = LocalTime(year, month, day, hour, minute, second);
  times[0].tv_usec = times[1].tv_usec = 0;
  utimes(path.c_str(), times);
}

std::string Varied(std::size_t size) {
  std::string bytes(size, '\0');
  // Bytes 0, 1 and 2 are 0, 131 and 6 (262 - 256); byte 256 is 1, so each block of 256 is the
  // previous one with its values raised by one, modulo 256.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveStrace() { return access(StraceBin, X_OK) == 0; }
