/*
 * Runs a program inside a private tmux server and reads its screen back as text. Start opens the
 * session `t`, Keys types into it and Pane captures it, and each call finds the same server
 * through socket_. The waiting methods capture again and again until a condition holds or the time
 * is up.
 */
#include "tmux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

std::string CommandOutput(const std::string& command) {
  std::string out;
  // A pipe that cannot be opened gives the same empty string as a command that prints nothing; the
  // exit status is dropped.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Rows count from 1. In "ab\ncd\n", row 2 starts at 3 and gives "cd"; row 3 starts at 6, the end
// of the text, and gives an empty string.
std::string PaneLine(const std::string& pane, int row) {
  std::size_t start = 0;
  for (int i = 1; i < row && start != std::string::npos; ++i) {
    start = pane.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start >= pane.size()) return {};
  return pane.substr(start, pane.find('\n', start) - start);
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string WaitForFile(const std::string& path, int seconds) {
  constexpr int PollMs = 50;
  for (int waited = 0; waited < seconds * 1000; waited += PollMs) {
    std::string text = ReadFile(path);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
  }
  return "";
}

Tmux::Tmux(const std::string& name) {
  static int counter = 0;
  // The process id separates test programs running at once, the counter the objects within one.
  socket_ = "zoryx-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Whatever still runs in a pane is killed before the server goes: a program of the
// sanitizer build still in its leak check when the hangup's SIGCONT arrives never
// ends (the check's tracer waits for a stop that the SIGCONT took away).
Tmux::~Tmux() {
  std::istringstream panes(Output("list-panes -a -F '#{pane_pid}'"));
  std::vector<pid_t> leaders;
  for (long pid; panes >> pid;) leaders.push_back(static_cast<pid_t>(pid));
  if (!leaders.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      // A pane's first process leads its own session, so its descendants are found by session id
      // unless they began another. For a process already gone getsid gives -1, which matches no
      // leader.
      const pid_t session = getsid(pid);
      if (std::find(leaders.begin(), leaders.end(), session) != leaders.end()) kill(pid, SIGKILL);
    }
  }
  Run("kill-server");
}

bool Tmux::Start(const std::string& command, int width, int height) {
  return Run("new-session -d -s t -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
             ShellQuote(command)) == 0;
}

// TMUX is unset so that a test run from inside tmux still gets its own server; no
// configuration file is read, so the user's settings change nothing.
int Tmux::Run(const std::string& arguments) {
  return std::system(("env -u TMUX tmux -f /dev/null -L " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
}

std::string Tmux::Output(const std::string& arguments) {
  return CommandOutput("env -u TMUX tmux -f /dev/null -L " + socket_ + " " + arguments + " 2>/dev/null");
}

std::string Tmux::Pane(bool colours) {
  // With -e the capture keeps the escape sequences for colours and attributes.
  return Output(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t t");
}

// The keys pass through the shell unquoted, so callers must quote what it would interpret.
void Tmux::Keys(const std::string& keys) { Run("send-keys -t t " + keys); }

bool Tmux::WaitUntil(const std::function<bool(const std::string&)>& ready, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // Tested before the deadline, so even a wait of 0 seconds looks at the pane once.
    if (ready(Pane())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string Tmux::WaitFor(const std::string& text, int row, int seconds) {
  std::string pane;
  bool found = WaitUntil(
      [&](const std::string& shown) {
        pane = shown;
        // Row 0 searches the whole pane.
        std::string where = row ? PaneLine(shown, row) : shown;
        return where.find(text) != std::string::npos;
      },
      seconds);
  // The failure is recorded without ending the test, and the last pane seen is returned.
  if (!found) ADD_FAILURE() << "no \"" << text << "\" in:\n" << pane;
  return pane;
}

bool Tmux::WaitForPane(const std::string& expected, int seconds) {
  // The match is exact, line ends included.
  return WaitUntil([&](const std::string& shown) { return shown == expected; }, seconds);
}
