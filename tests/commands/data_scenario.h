#pragma once
// Running the real ZORYX headless on a temporary tree for the data-command scenarios.

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <string>

#include "files.h"
#include "headless.h"

// A temporary tree whose directory "c" is drive C.
struct DriveTree {
  TempDir dir;
  std::string C() const { return dir / "c"; }
  std::string File(std::string_view name) const { return dir / ("c/" + std::string(name)); }
  DriveTree() { MakeDirs(C()); }
};

// Starts zoryx listing `listed` (a DOS directory such as C:\ or C:\SUB\), skips the
// start-up notice, types `keys`, and quits with Q Y. Extra environment is added to
// DOS_DRIVE_C.
RunResult RunZoryx(const DriveTree& tree, const std::string& keys, const std::string& listed = "C:\\",
                   std::map<std::string, std::string> env = {});

// True when any screen of the run (every dump, the final one included) shows `text`.
bool AnyScreenShows(const RunResult& run, const std::string& text);
// Every screen as text, for failure messages.
std::string AllScreens(const RunResult& run);

// Modification time of a host file (seconds), -1 when missing.
std::time_t StampOf(const std::string& path);
// Sets the modification time to a local time on an even second, as a DOS stamp holds it.
void SetStamp(const std::string& path, int year, int month, int day, int hour, int minute, int second);

// strace runs the program for the tests that read its system calls or make one fail.
constexpr const char* StraceBin = "/usr/bin/strace";
bool HaveStrace();

// RunZoryx under strace, with `inject` (strace -e inject=...) applied to the system calls
// on hostPath only, or on every call when hostPath is empty.
RunResult RunZoryxInjected(const DriveTree& tree, const std::string& keys, const std::string& hostPath,
                           const std::string& inject, std::map<std::string, std::string> env = {});

// `size` bytes of every value, in a pattern that shifts every 256 bytes and repeats only
// after 64 KiB, so that a block written to the wrong place or twice shows.
std::string Varied(std::size_t size);

// The ordinary user the permission cases run as: zuser (uid 1001) when the tests run as
// root, otherwise the tests' own user.
constexpr uid_t OrdinaryUid = 1001;
constexpr gid_t OrdinaryGid = 1001;
// RunZoryx with the umask `mask`, as the ordinary user: when the tests run as root the
// whole tree is given to zuser first and the program runs under setpriv. `reason` is
// set (and the result empty) when that is not possible.
RunResult RunZoryxAsUser(const DriveTree& tree, const std::string& keys, mode_t mask, std::string& reason,
                         std::map<std::string, std::string> env = {});
// RunZoryx with the umask `mask` (the tests' own user).
RunResult RunZoryxWithMask(const DriveTree& tree, const std::string& keys, mode_t mask,
                           std::map<std::string, std::string> env = {});

// Runs a shell command; true when it succeeded.
bool Shell(const std::string& command);
