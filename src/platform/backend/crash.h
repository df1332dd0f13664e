#pragma once
// A last action when the program dies of a signal (a crash, or being killed).

namespace platform {

// Runs `action` once when a fatal signal arrives (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTERM, SIGHUP, SIGQUIT, SIGINT), then lets the signal go on to whatever
// handled it before (a sanitizer's report, or the default action). `action` must be
// async-signal-safe. nullptr removes it.
void SetCrashAction(void (*action)());

}  // namespace platform
