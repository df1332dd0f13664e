#pragma once
// A real terminal for tests: a tmux server of its own (a private socket, so tests never
// touch the user's tmux or each other) with one pane "t" running a command, read back
// with capture-pane.

#include <functional>
#include <string>

#include "files.h"
#include "utf8.h"

// The standard output of a shell command.
std::string CommandOutput(const std::string& command);
// Line `row` (1-based) of a captured pane; empty past the end.
std::string PaneLine(const std::string& pane, int row);
// Whether tmux is installed (tests skip without it).
bool HaveTmux();
// Polls until the file has content (what a shell in the pane wrote, such as its exit
// code) and returns it; empty after `seconds`.
std::string WaitForFile(const std::string& path, int seconds = 10);

class Tmux {
 public:
  // `name` tells the socket apart in a listing; the process id and a counter make it unique.
  explicit Tmux(const std::string& name);
  ~Tmux();  // kills the server and whatever still runs in it
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts session "t" with a pane of width x height running `command` (through sh).
  bool Start(const std::string& command, int width = 80, int height = 25);
  // A tmux command on this server: its exit status, output dropped.
  int Run(const std::string& arguments);
  // A tmux command on this server: its output.
  std::string Output(const std::string& arguments);
  // The pane's text; with colours, the SGR sequences of capture-pane -e too.
  std::string Pane(bool colours = false);
  void Keys(const std::string& keys);
  // Polls the pane until line `row` (0: any line) shows `text`; returns the pane. After
  // `seconds` the test fails with the pane shown.
  std::string WaitFor(const std::string& text, int row = 0, int seconds = 10);
  // Polls until the pane is exactly `expected`; false after `seconds`.
  bool WaitForPane(const std::string& expected, int seconds = 10);
  // Polls until `ready` holds for the pane; false after `seconds`.
  bool WaitUntil(const std::function<bool(const std::string& pane)>& ready, int seconds = 10);

 private:
  std::string socket_;
};
