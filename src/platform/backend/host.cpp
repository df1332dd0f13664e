// Bringing the platform up and down: the choice between the terminal and the headless
// twin, and the way out that always restores the terminal.

#include "platform/host.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"
#include "platform/backend/signals.h"
#include "platform/backend/terminal/terminal.h"
#include "platform/dos.h"

namespace platform {

namespace {

std::unique_ptr<Backend> current;
bool headless = false;

void FinishAtExit() { Uninstall(); }

// Why drives refused changes, once the terminal is back: the screen said only "Please
// check your disk / drive", as DOS did.
void SayWhyDrivesRefused() {
  for (const std::string& line : dos::DrivesThatRefused()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  }
}

}  // namespace

void Install(std::unique_ptr<Backend> backend) {
  Uninstall();
  current = std::move(backend);
  video::Reset(current->Colour());
  console::Reset();
}

Backend& Current() {
  if (!current) {
    std::fprintf(stderr, "%s: platform used before host::Start\n", program_invocation_short_name);
    std::abort();
  }
  return *current;
}

bool Installed() { return current != nullptr; }

void Busy() {
  if (current) current->Busy();
}

void Uninstall() {
  if (!current) return;
  std::unique_ptr<Backend> backend = std::move(current);
  backend->Finish();
}

}  // namespace platform

namespace host {

namespace {

// Far more than any script a test or a benchmark types; a larger one (or an endless
// pipe) is refused before it can take the memory.
constexpr std::size_t MaxKeyScriptBytes = 4 << 20;

// Reads the key script named by DOS_KEYS: a regular file or a pipe, at most
// MaxKeyScriptBytes. False, with `error` saying why, otherwise.
bool ReadKeyScript(const char* path, std::string& script, std::string& error) {
  int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot read it: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    close(fd);
    error = "not a regular file or a pipe";
    return false;
  }
  bool tooLong = S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > MaxKeyScriptBytes;
  char buffer[65536];
  while (!tooLong) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot read it: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    script.append(buffer, static_cast<std::size_t>(n));
    tooLong = script.size() > MaxKeyScriptBytes;
  }
  close(fd);
  if (tooLong) {
    error = "longer than " + std::to_string(MaxKeyScriptBytes) + " bytes";
    script.clear();
    return false;
  }
  return true;
}

}  // namespace

int AnswerOptions(int argc, char** argv, const char* helpText, const char* versionText, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') continue;  // a parameter of the program's own
    const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    const char* text = help ? helpText : std::strcmp(argv[i], "--version") == 0 ? versionText : nullptr;
    if (!text) {
      std::fprintf(stderr, "%s: unknown option '%s'; usage: %s\n", program_invocation_short_name, argv[i], usage);
      return UsageExitCode;
    }
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;  // an answer that could not be written is no answer
  }
  return -1;
}

bool Start() {
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(platform::FinishAtExit);
    atExitRegistered = true;
  }
  platform::signals::InstallTermination();
  std::string error;
  if (const char* keys = std::getenv("DOS_KEYS")) {
    std::string script;
    if (!ReadKeyScript(keys, script, error)) {
      std::fprintf(stderr, "%s: DOS_KEYS %s: %s\n", program_invocation_short_name, keys, error.c_str());
      return false;
    }
    const char* screen = std::getenv("DOS_SCREEN");
    if (!platform::StartHeadless(script, screen ? screen : "", error)) {
      std::fprintf(stderr, "%s: DOS_KEYS %s: %s\n", program_invocation_short_name, keys, error.c_str());
      return false;
    }
    // A child program must not replay the script or write into the dumps.
    unsetenv("DOS_KEYS");
    unsetenv("DOS_SCREEN");
    platform::headless = true;
    return true;
  }
  platform::headless = false;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal (or DOS_KEYS for a headless run)\n", program_invocation_short_name);
    return false;
  }
  if (!platform::StartTerminal(error)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
    return false;
  }
  return true;
}

void Terminate(int exitCode, std::string_view reason) {
  // A program that ends on an error leaves its last screen on the terminal as text, so
  // that the message stays readable; otherwise the terminal is given back as it was.
  if (exitCode != 0) SuspendForChild();
  platform::Uninstall();
  if (!reason.empty()) {
    std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(reason.size()), reason.data());
  }
  platform::SayWhyDrivesRefused();
  // A headless run whose dumps could not all be written must not pass for a good one.
  if (platform::HeadlessDumpsLost()) exitCode = DumpsLostExitCode;
  std::fflush(stdout);
  std::exit(exitCode);
}

bool Headless() { return platform::headless; }

bool TerminationRequested() { return platform::signals::TerminationSignal() != 0; }

void EndForTermination() {
  const int sig = platform::signals::TerminationSignal();
  platform::Uninstall();
  platform::SayWhyDrivesRefused();
  std::fflush(stdout);
  platform::signals::RaiseDefault(sig != 0 ? sig : SIGTERM);
}

void SuspendForChild() {
  if (platform::Installed()) platform::Current().Suspend();
}

void ResumeAfterChild() {
  if (platform::Installed()) platform::Current().Resume();
}

void EnterFullScreen() {
  if (platform::Installed()) platform::Current().EnterFullScreen();
}

}  // namespace host
