#pragma once
// Bringing the platform up and down. A program calls Start first and leaves through
// Terminate (DOS 4Ch), which restores the terminal. With DOS_KEYS set the program
// runs headless: keys from the script, screen dumps to DOS_SCREEN (see README).

#include <string_view>

namespace host {

// Exit code of a command line with an option the program does not know.
constexpr int UsageExitCode = 2;

// The only options besides a program's own parameters: --help prints helpText,
// --version versionText, to standard output, before the terminal is touched. Any other
// argument that starts with '-' is refused with one line on standard error that names
// it and gives `usage`. The first option decides. Returns -1 when the program is to
// run, else the exit code it ends with (0 after an answer, UsageExitCode).
int AnswerOptions(int argc, char** argv, const char* helpText, const char* versionText, const char* usage);

// Chooses the terminal or the headless twin and initialises video, keyboard and
// console (whole screen as window, attribute 07h, cursor at 1,1).
// Returns false, after saying why on standard error, when neither can start (no
// terminal and no DOS_KEYS, an unreadable or faulty key script, an unusable terminal).
bool Start();

// A headless run whose screen dumps could not all be written ends with this code,
// whatever the program asked for (the failure was said on standard error).
constexpr int DumpsLostExitCode = 4;

// Restores the terminal (or writes the final screen dump) and ends the process. With
// exitCode 0 the terminal shows again what it showed before the program; otherwise the
// program's last screen stays on it as text. With a reason, that line goes to standard
// error once the terminal has been given back, so that it stays readable below it.
[[noreturn]] void Terminate(int exitCode, std::string_view reason = {});

// True in a headless run.
bool Headless();

// A request to end the program came from outside (SIGTERM, SIGHUP when the terminal
// went away, SIGINT sent by another program): the work at hand stops at its next block,
// gives up what it made that is not whole, and calls EndForTermination. A program that
// waits for a key ends there by itself.
bool TerminationRequested();
// Gives the terminal back as Quit leaves it (or writes the last screen dump) and ends
// the program by the signal of the request, so that its parent sees how it ended.
[[noreturn]] void EndForTermination();

// Hands the terminal to a child program and takes it back: Suspend leaves full-screen
// mode with what the screen showed left for the child to write under; Resume takes
// the keyboard back in line mode: raw keys, and what the console writes appears as plain text below the
// child's output. EnterFullScreen ends line mode and repaints the buffer exactly; it
// does nothing when the screen is already full (ZORYX calls it at every RestoreScreen).
void SuspendForChild();
void ResumeAfterChild();
void EnterFullScreen();

}  // namespace host
