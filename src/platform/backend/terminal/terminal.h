#pragma once
// The user's terminal (described by terminfo) as the screen and the keyboard.

#include <string>

namespace platform {

// Takes over the terminal on stdin/stdout and installs it as the backend. False, with
// `error` set, when the terminal cannot be used.
bool StartTerminal(std::string& error);

}  // namespace platform
