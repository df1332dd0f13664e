#include "platform/backend/crash.h"

#include <signal.h>

namespace platform {

namespace {

// Every signal whose default action ends the program, so that none of them leaves the
// terminal raw (SIGKILL and SIGSTOP cannot be caught; SIGPROF and SIGVTALRM belong to
// profilers).
constexpr int kSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS,  SIGTERM,
                            SIGHUP,  SIGQUIT, SIGINT,  SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGPWR};

void (*volatile crashAction)() = nullptr;
struct sigaction previous[NSIG];
bool installed = false;

void OnSignal(int sig, siginfo_t* info, void*) {
  if (void (*action)() = crashAction) {
    crashAction = nullptr;
    action();
  }
  sigaction(sig, &previous[sig], nullptr);
  bool fault = info != nullptr && info->si_code > 0 &&
               (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
  // A fault comes again when the instruction is retried, now to the previous handler;
  // any other signal is sent again and arrives there when this handler returns.
  if (!fault) raise(sig);
}

}  // namespace

void SetCrashAction(void (*action)()) {
  crashAction = action;
  if (installed || action == nullptr) return;
  installed = true;
  struct sigaction handler{};
  handler.sa_sigaction = OnSignal;
  handler.sa_flags = SA_SIGINFO;
  sigemptyset(&handler.sa_mask);
  for (int sig : kSignals) {
    sigaction(sig, nullptr, &previous[sig]);
    // A signal the program was started to ignore stays ignored.
    if (previous[sig].sa_handler == SIG_IGN && !(previous[sig].sa_flags & SA_SIGINFO)) continue;
    sigaction(sig, &handler, nullptr);
  }
}

}  // namespace platform
