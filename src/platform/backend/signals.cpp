#include "platform/backend/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::signals {

namespace {

// Every other signal whose default action ends the program, so that none of them leaves
// the terminal raw (SIGKILL and SIGSTOP cannot be caught; SIGPROF and SIGVTALRM belong
// to profilers).
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS,
                                SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGPWR};
constexpr int TerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

void (*volatile lastAction)() = nullptr;
struct sigaction previous[NSIG];
bool fatalInstalled = false;
bool terminationInstalled = false;
volatile sig_atomic_t termination = 0;
int wakePipe[2] = {-1, -1};
TerminalHooks terminal{};

void RunLastAction() {
  if (void (*action)() = lastAction) {
    lastAction = nullptr;
    action();
  }
}

// Gives `sig` its default action again; the one it had goes to `old`.
void DefaultAction(int sig, struct sigaction* old = nullptr) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, old);
}

void Wake(char c) {
  if (wakePipe[1] < 0) return;
  int saved = errno;
  ssize_t ignored = write(wakePipe[1], &c, 1);
  (void)ignored;
  errno = saved;
}

bool MakeWakePipe() { return wakePipe[0] >= 0 || pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) == 0; }

void OnFatal(int sig, siginfo_t* info, void*) {
  RunLastAction();
  sigaction(sig, &previous[sig], nullptr);
  bool fault =
      info != nullptr && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
  // A fault comes again when the instruction is retried, now to the previous handler;
  // any other signal is sent again and arrives there when this handler returns.
  if (!fault) raise(sig);
}

void OnTermination(int sig) {
  if (termination != 0) {
    // Asked again: the user will not wait for the work to reach its next block.
    RunLastAction();
    DefaultAction(sig);
    raise(sig);  // arrives when this handler returns
    return;
  }
  termination = sig;
  Wake(TerminationByte);
}

void OnWinch(int) {
  if (terminal.resized) terminal.resized();
  Wake(ResizedByte);
}

void OnCont(int) { Wake(ContinuedByte); }

// A stop: the terminal is put back for whoever takes it, then the program stops.
// Afterwards the main loop takes the terminal again, also where the stop did not happen
// (the kernel drops it where no shell with job control could continue the program: an
// orphaned process group).
void OnTstp(int) {
  int saved = errno;
  if (terminal.stopping) terminal.stopping();
  struct sigaction ours {};
  DefaultAction(SIGTSTP, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // the stop happens here
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  Wake(ContinuedByte);
  errno = saved;
}

// Installs `handler` for `sig` unless the program was started to ignore it. False when
// it was ignored.
bool InstallUnlessIgnored(int sig, const struct sigaction& handler, struct sigaction* old = nullptr) {
  struct sigaction was {};
  sigaction(sig, nullptr, &was);
  if (old) *old = was;
  if (was.sa_handler == SIG_IGN && !(was.sa_flags & SA_SIGINFO)) return false;
  sigaction(sig, &handler, nullptr);
  return true;
}

}  // namespace

void InstallTermination() {
  if (terminationInstalled) return;
  terminationInstalled = true;
  static_cast<void>(MakeWakePipe());  // without it the flag alone tells the work
  struct sigaction handler {};
  handler.sa_handler = OnTermination;
  handler.sa_flags = SA_RESTART;
  sigemptyset(&handler.sa_mask);
  for (int sig : TerminationSignals) sigaddset(&handler.sa_mask, sig);
  for (int sig : TerminationSignals) static_cast<void>(InstallUnlessIgnored(sig, handler));
}

int TerminationSignal() { return termination; }

bool RequestHangup() {
  if (termination != 0) return true;
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  if (now.sa_handler != OnTermination) return false;
  termination = SIGHUP;
  return true;
}

void SetLastAction(void (*action)()) {
  lastAction = action;
  if (fatalInstalled || action == nullptr) return;
  fatalInstalled = true;
  struct sigaction handler {};
  handler.sa_sigaction = OnFatal;
  handler.sa_flags = SA_SIGINFO;
  sigemptyset(&handler.sa_mask);
  for (int sig : FatalSignals) static_cast<void>(InstallUnlessIgnored(sig, handler, &previous[sig]));
}

int WakeFd() { return MakeWakePipe() ? wakePipe[0] : -1; }

bool InstallTerminal(TerminalHooks hooks) {
  terminal = hooks;
  static_cast<void>(MakeWakePipe());
  struct sigaction handler {};
  handler.sa_flags = SA_RESTART;
  sigemptyset(&handler.sa_mask);
  handler.sa_handler = OnWinch;
  sigaction(SIGWINCH, &handler, nullptr);
  handler.sa_handler = OnCont;
  sigaction(SIGCONT, &handler, nullptr);
  handler.sa_handler = OnTstp;
  return InstallUnlessIgnored(SIGTSTP, handler);
}

void RaiseDefault(int sig) {
  DefaultAction(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  // A signal whose default does not end the process (none of the termination ones).
  std::_Exit(128 + sig);
}

}  // namespace platform::signals
