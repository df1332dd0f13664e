#include "platform/backend/terminal/terminfo.h"

#include <term.h>

#include <cstdint>

namespace platform::terminfo {

namespace {

// Padding asks a slow terminal to wait; nothing today needs it, and the delay form
// "$<n>" would otherwise reach the terminal as text.
std::string WithoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// tigetstr gives (char*)-1 for a name that is no string capability.
bool Present(const char* s) { return s != nullptr && reinterpret_cast<std::intptr_t>(s) != -1; }

}  // namespace

bool Load(const char* term, int fd, std::string& error) {
  int status = 0;
  if (setupterm(term, fd, &status) != 0) {
    error = "no description of it was found";
    if (status == 1) error = "it is a hardcopy terminal";
    return false;
  }
  return true;
}

void Unload() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

std::string String(const char* name) {
  if (cur_term == nullptr) return {};
  char* s = tigetstr(name);
  return Present(s) ? WithoutPadding(s) : std::string();
}

int Number(const char* name) {
  if (cur_term == nullptr) return -1;
  int n = tigetnum(name);
  return n < 0 ? -1 : n;
}

bool Flag(const char* name) { return cur_term != nullptr && tigetflag(name) > 0; }

std::string Format(const std::string& capability, int first, int second) {
  if (capability.empty()) return {};
  char* s = tiparm(capability.c_str(), first, second);
  return Present(s) ? WithoutPadding(s) : std::string();
}

}  // namespace platform::terminfo
