#pragma once
// Bringing the platform up and down. A program calls Start first and leaves through
// Terminate (DOS 4Ch), which restores the terminal. With DOS_KEYS set the program
// runs headless: keys from the script, screen dumps to DOS_SCREEN (see README).

#include <string_view>

namespace host {

// The only arguments besides a program's own: --help prints helpText, --version
// versionText, to standard output, before the terminal is touched. Returns true when
// one of them was answered (the program then ends with 0).
bool AnswerInformationRequest(int argc, char** argv, const char* helpText, const char* versionText);

// Chooses the terminal or the headless twin and initialises video, keyboard and
// console (whole screen as window, attribute 07h, cursor at 1,1).
// Returns false, after saying why on standard error, when neither can start (no
// terminal and no DOS_KEYS, an unreadable or faulty key script, an unusable terminal).
bool Start();

// Restores the terminal (or writes the final screen dump) and ends the process. With
// exitCode 0 the terminal shows again what it showed before the program; otherwise the
// program's last screen stays on it as text.
[[noreturn]] void Terminate(int exitCode);

// True in a headless run.
bool Headless();

// Hands the terminal to a child program and takes it back: Suspend leaves full-screen
// mode with what the screen showed left for the child to write under; Resume takes
// the keyboard back in line mode: raw keys, and what the console writes appears as plain text below the
// child's output. EnterFullScreen ends line mode and repaints the buffer exactly; it
// does nothing when the screen is already full (ZORYX calls it at every RestoreScreen).
void SuspendForChild();
void ResumeAfterChild();
void EnterFullScreen();

}  // namespace host
