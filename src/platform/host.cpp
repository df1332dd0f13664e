// Bringing the platform up and down: the choice between the terminal and the headless
// twin, and the way out that always restores the terminal.

#include "platform/host.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/terminal.h"

namespace platform {

namespace {

std::unique_ptr<Backend> current;
bool headless = false;

void FinishAtExit() { Uninstall(); }

}  // namespace

void Install(std::unique_ptr<Backend> backend) {
  Uninstall();
  current = std::move(backend);
  video::Reset(current->Colour());
  console::Reset();
}

Backend& Current() {
  if (!current) {
    std::fputs("platform used before host::Start\n", stderr);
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

bool AnswerInformationRequest(int argc, char** argv, const char* helpText, const char* versionText) {
  for (int i = 1; i < argc; ++i) {
    const char* text = std::strcmp(argv[i], "--help") == 0      ? helpText
                       : std::strcmp(argv[i], "--version") == 0 ? versionText
                                                                 : nullptr;
    if (text) {
      std::fputs(text, stdout);
      return true;
    }
  }
  return false;
}

bool Start() {
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(platform::FinishAtExit);
    atExitRegistered = true;
  }
  std::string error;
  if (const char* keys = std::getenv("DOS_KEYS")) {
    std::ifstream file(keys, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "DOS_KEYS: cannot read %s\n", keys);
      return false;
    }
    std::stringstream script;
    script << file.rdbuf();
    const char* screen = std::getenv("DOS_SCREEN");
    if (!platform::StartHeadless(script.str(), screen ? screen : "", error)) {
      std::fprintf(stderr, "DOS_KEYS %s: %s\n", keys, error.c_str());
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
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

void Terminate(int exitCode) {
  // A program that ends on an error leaves its last screen on the terminal as text, so
  // that the message stays readable; otherwise the terminal is given back as it was.
  if (exitCode != 0) SuspendForChild();
  platform::Uninstall();
  std::fflush(stdout);
  std::exit(exitCode);
}

bool Headless() { return platform::headless; }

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
