// The environment block (the host environment, COMSPEC added when missing) and
// Ctrl-Break checking.

#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace dos {
namespace {
bool breakCheck = true;

void EnsureComspec() {
  // A COMSPEC that is set, even to nothing, is kept as it is.
  if (std::getenv("COMSPEC")) return;
  const char* shell = std::getenv("SHELL");
  setenv("COMSPEC", shell && *shell ? shell : "/bin/sh", 0);
}
}  // namespace

bool GetEnvironment(std::string_view name, std::string& value) {
  EnsureComspec();
  value.clear();
  std::string key(name);
  if (key.empty() || key.find('=') != std::string::npos) return false;
  const char* v = std::getenv(key.c_str());
  if (!v) return false;
  value = v;
  return true;
}

// Ctrl-Break is an ordinary key to the keyboard layer whichever way this is set;
// the setting is kept only so that it reads back as set.
void SetBreakCheck(bool on) { breakCheck = on; }

}  // namespace dos
