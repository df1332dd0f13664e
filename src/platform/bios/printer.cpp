// LPT1 over a host file, a device or the standard input of a command (DOS_LPT1).
// Every write reaches the target at once or fails within a few seconds: the target
// is written without blocking and waited for with a deadline, and SIGPIPE is ignored
// so that a command that has ended is a fault rather than the end of the program.

#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/backend/spawn.h"
#include "platform/bios/printer_internal.h"
#include "platform/busy.h"
#include "platform/dos/host/host_drive.h"
#include "platform/waiting.h"

extern char** environ;

namespace printer {
namespace {

int target = -1;
pid_t command = -1;
int timeoutMs = 5000;
// The default file while nothing has been printed: it is made by the first byte, so
// that a run that prints nothing leaves no empty file in the home directory.
std::string unmadeDefault;

long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string DefaultTarget() {
  const char* home = std::getenv("HOME");
  std::string dir = home && *home ? home : "";
  if (dir.empty()) {
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) dir = pw->pw_dir;
  }
  if (dir.empty()) dir = ".";
  return dos::internal::HostChild(dir, DefaultFileName);
}

int StartCommand(const std::string& line) {
  platform::Waiting();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return dos::DriveNotReady;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  // The command's own output would land in the middle of the full screen.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  // Its own process group: keys typed at the terminal are not signals for it.
  platform::InitChildAttributes(attributes, true);
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  std::string text = line;
  char* argv[] = {shell, dashC, text.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipeFds[0]);
  if (rc != 0) {
    close(pipeFds[1]);
    return dos::DriveNotReady;
  }
  command = pid;
  target = pipeFds[1];
  fcntl(target, F_SETFL, fcntl(target, F_GETFL) | O_NONBLOCK);
  return dos::Success;
}

// Opens a file or device target for appending (made when `create`): Success with `fd`, or a
// DOS code.
int OpenFileTarget(const std::string& where, bool create, int& fd) {
  // Non-blocking, so that neither the open nor a write can wait on a device that
  // does not take data.
  const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
  fd = open(where.c_str(), flags, 0666);
  if (fd >= 0) return dos::Success;
  return errno == EACCES || errno == EPERM || errno == EISDIR ? dos::AccessDenied
         : errno == ENOENT                                    ? dos::PathNotFound
                                                              : dos::DriveNotReady;
}

// The default file, made now that there is a byte for it; false when it cannot be.
bool MakeDefaultTarget() {
  int fd = -1;
  if (OpenFileTarget(unmadeDefault, true, fd) != dos::Success) return false;
  target = fd;
  unmadeDefault.clear();
  return true;
}

int CodeOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::OutOfPaper;
    case EIO:
    case EPIPE: return dos::WriteFault;
    default: return dos::DriveNotReady;
  }
}

}  // namespace

int Open() {
  Close();
  // At the end of the run a command gets the end of its input and a moment to finish
  // what it was sent, as after Close.
  static bool closeAtExit = false;
  if (!closeAtExit) closeAtExit = std::atexit(Close) == 0;
  signal(SIGPIPE, SIG_IGN);
  const char* configured = std::getenv("DOS_LPT1");
  const bool named = configured && *configured;
  std::string where = named ? configured : DefaultTarget();
  if (where[0] == '|') return StartCommand(where.substr(1));
  int fd = -1;
  int code = OpenFileTarget(where, named, fd);
  if (code == dos::PathNotFound && !named) {
    unmadeDefault = where;
    return dos::Success;
  }
  if (code == dos::Success) target = fd;
  return code;
}

int Write(std::string_view bytes) {
  platform::Busy();
  if (target < 0 && !unmadeDefault.empty()) {
    if (bytes.empty()) return dos::Success;  // nothing printed yet, so no file made for it
    if (!MakeDefaultTarget()) return dos::DriveNotReady;
  }
  if (target < 0) return dos::DriveNotReady;
  long long deadline = NowMs() + timeoutMs;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(target, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return CodeOf(errno);
    long long left = deadline - NowMs();
    if (left <= 0) return dos::DriveNotReady;
    pollfd p{target, POLLOUT, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready == 0) return dos::DriveNotReady;
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLOUT)) return dos::WriteFault;
  }
  return dos::Success;
}

void Close() {
  if (target >= 0) close(target);
  target = -1;
  unmadeDefault.clear();
  if (command > 0) {
    // Give the command a moment to finish with what it was sent; one that goes on
    // longer is left to run on its own.
    long long deadline = NowMs() + timeoutMs;
    while (waitpid(command, nullptr, WNOHANG) == 0 && NowMs() < deadline) {
      timespec pause{0, 10L * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    command = -1;
  }
}

bool IsTarget(std::string_view dosName) {
  struct stat printed {};
  // The default file not made yet is known by its name: what another program made
  // there since is what the first byte printed would go to.
  const bool known =
      target >= 0 ? fstat(target, &printed) == 0 : !unmadeDefault.empty() && stat(unmadeDefault.c_str(), &printed) == 0;
  if (!known) return false;
  dos::internal::Resolved r;
  if (dos::internal::Resolve(dosName, false, r) != dos::Success || !r.hasName || !r.exists) return false;
  struct stat file {};
  if (stat(r.HostPath().c_str(), &file) != 0) return false;
  return file.st_dev == printed.st_dev && file.st_ino == printed.st_ino;
}

void SetTimeout(int milliseconds) { timeoutMs = milliseconds; }

}  // namespace printer
