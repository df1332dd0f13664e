#pragma once
// Running the real ZORYX headless on a temporary drive C, and looking for texts on the
// screens of a run.

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "headless.h"
#include "ordinary_user.h"

// How one ZORYX run starts, beyond its fixture's own arguments and environment.
struct ZoryxStart {
  std::vector<std::string> args{};           // instead of the fixture's, when not empty
  std::map<std::string, std::string> env{};  // over the fixture's
  bool dismissNotice = true;                 // a first key dismisses the start-up notice
  int umask = -1;                            // the run's umask; -1: the tests' own
  const OrdinaryUser* user = nullptr;        // run as him, the whole tree handed to him first
  int timeoutSeconds = 60;
};

// A temporary tree whose directory "c" is drive C (and the working directory, so its
// root is the DOS current directory); the printer writes to "lpt1" beside it, and
// whatever a test wants kept off the drive goes there too.
struct Zoryx {
  TempDir dir;
  std::map<std::string, std::string> env;  // DOS_DRIVE_C and DOS_LPT1 to begin with
  std::vector<std::string> args;
  std::string workingDirectory;  // empty: the root of drive C

  Zoryx();
  std::string C() const { return dir / "c"; }
  // Host path of a name on drive C ("SUB/A.TXT").
  std::string File(std::string_view name) const { return dir / ("c/" + std::string(name)); }
  std::string operator/(std::string_view name) const { return File(name); }
  std::string Printed() const { return ReadFile(dir / "lpt1"); }

  // Runs ZORYX with the keys; the run fails the test when it was killed or timed out.
  RunResult Run(const std::string& keys, const ZoryxStart& start = {}) const;
  // Run under strace with the options `traced` (such as {"-e", "trace=openat", "-o",
  // log}), following every child. LeakSanitizer cannot work under strace: a sanitizer
  // build's leak check is off for the run, its other checks stay.
  RunResult RunTraced(const std::string& keys, const std::vector<std::string>& traced,
                      const ZoryxStart& start = {}) const;
  // Run under strace, with `inject` (strace -e inject=...) on the system calls that use
  // the host file `hostPath` only, or on every call when hostPath is empty: a real fault
  // at a chosen call.
  RunResult RunInjected(const std::string& keys, const std::string& hostPath, const std::string& inject,
                        const ZoryxStart& start = {}) const;

 private:
  RunOptions Options(const ZoryxStart& start) const;
  RunResult RunWithUmask(const std::string& program, const std::string& keys, const RunOptions& options,
                         const ZoryxStart& start) const;
};

// strace runs the program for the tests that read its system calls or make one fail.
constexpr const char* StraceBin = "/usr/bin/strace";
bool HaveStrace();

// True when some row of the screen holds the text.
bool Shows(const ScreenDump& screen, std::string_view text);
// The row (1-25) that holds the text, 0 when none does.
int RowOf(const ScreenDump& screen, std::string_view text);
// True when any screen of the run (every dump, the final one included) shows the text.
bool AnyScreenShows(const RunResult& run, std::string_view text);
// True when both screens hold the same glyphs in the same colours.
bool SameScreen(const ScreenDump& a, const ScreenDump& b);
// The screens of a run, as text, for failure messages.
std::string Pictures(const RunResult& run);
// The file name part of a one-column list row (screen columns 4-15), blanks kept.
std::string ListName(const ScreenDump& screen, int listRow, int column = 4);
