#pragma once
// Inside the platform: every signal handler of the programs, in one place. A request to
// end (SIGTERM, SIGHUP, or a SIGINT sent by another program: the terminal's own Ctrl-C
// is a key) is only recorded, and the work at hand ends at its next block; every other
// signal whose default ends the program runs a last action first; the terminal's resize,
// continue and stop are told to its main loop through a pipe.

namespace platform::signals {

// What the handlers write into the wake pipe.
constexpr char ResizedByte = 'w';
constexpr char ContinuedByte = 'c';
constexpr char TerminationByte = 't';

// Records termination requests from now on (once; a request the program was started to
// ignore stays ignored). A second request while the first is still being acted on ends
// the program at once, after the last action.
void InstallTermination();
// The signal of the first termination request, 0 while there is none.
int TerminationSignal();
// The terminal went away without its hangup signal having been handled yet: the same
// request as SIGHUP, unless the program was started to ignore SIGHUP (false then).
bool RequestHangup();

// Runs `action` once when a signal arrives whose default ends the program (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT ...), then lets the signal go on to whatever
// handled it before (a sanitizer's report, or the default action). `action` must be
// async-signal-safe. nullptr removes it.
void SetLastAction(void (*action)());

// The read end of the wake pipe (non-blocking, close-on-exec), -1 when it cannot be made.
int WakeFd();

// The terminal's part, all async-signal-safe: `resized` looks at the new size, `stopping`
// hands the terminal back before a stop (Ctrl-Z, kill -TSTP). Installs the handlers of
// SIGWINCH, SIGCONT and SIGTSTP; false when stops were ignored at start, so that the
// program may not stop itself either.
struct TerminalHooks {
  void (*resized)();
  void (*stopping)();
};
bool InstallTerminal(TerminalHooks hooks);

// Ends the process by `sig` with its default action, as if no handler had been there.
[[noreturn]] void RaiseDefault(int sig);

}  // namespace platform::signals
