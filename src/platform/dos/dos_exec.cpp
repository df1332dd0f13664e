// Load and Execute: a program named by a DOS or host path runs with the command tail
// split at blanks into its arguments (no shell in between), in the host directory of
// the default drive's current directory, with the terminal handed over meanwhile.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/backend/spawn.h"
#include "platform/dos.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"
#include "platform/host.h"
#include "platform/waiting.h"

extern char** environ;

namespace dos {
namespace {

constexpr std::size_t TailLimit = 126;  // what a DOS command tail holds

// The arguments of a command tail: its words between blanks and tabs.
std::vector<std::string> SplitTail(std::string_view tail) { return internal::SplitWords(tail.substr(0, TailLimit), " \t"); }

int CodeOfSpawn(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return FileNotFound;
    case ENOMEM: case EAGAIN: case E2BIG: return NotEnoughMemory;
    default: return InvalidFormat;
  }
}

// Host path of the program, or a DOS code.
int ProgramPath(std::string_view program, std::string& path) {
  if (!program.empty() && program.front() == '/') {
    path = std::string(program);
    return Success;
  }
  int drive = DriveIndexOf(program);
  return internal::KindOf(drive).ProgramPath(drive, program, path);
}

}  // namespace

int internal::HostDrive::ProgramPath(int drive, std::string_view program, std::string& path) {
  Resolved r;
  int code = Resolve(drive, program, false, r);
  if (code == PathNotFound) return FileNotFound;
  if (code) return code;
  if (!r.hasName || !r.exists) return FileNotFound;
  path = r.HostPath();
  return Success;
}

std::string internal::HostDrive::ChildDirectory(int drive) {
  const Drive& d = DriveAt(drive);
  return JoinHost(d.root, d.current);
}

namespace {

// The child's start: in the current directory of the default drive (when the host has
// it), with no terminal input in a headless run.
void PrepareChild(posix_spawn_file_actions_t& actions) {
  int drive = internal::DefaultIndex();
  std::string directory = drive >= 0 ? internal::KindOf(drive).ChildDirectory(drive) : std::string();
  if (!directory.empty()) {
    struct stat ds {};
    if (stat(directory.c_str(), &ds) == 0 && S_ISDIR(ds.st_mode)) {
      posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    }
  }
  if (host::Headless()) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
}

// Runs the child with the terminal handed over and waits for it; its exit code, or 128
// and the signal that ended it. Returns Success or the code of a failed start.
int RunChild(const std::string& path, const posix_spawn_file_actions_t& actions, const posix_spawnattr_t& attributes,
             std::vector<char*>& argv, int& exitCode) {
  // While the child runs, Ctrl-C at the terminal is the child's business.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  host::SuspendForChild();
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  int result = Success;
  if (rc != 0) {
    result = CodeOfSpawn(rc);
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
      exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      exitCode = 128 + WTERMSIG(status);
    }
  }
  host::ResumeAfterChild();

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

}  // namespace

int Execute(std::string_view program, std::string_view commandTail, int& exitCode) {
  exitCode = 0;
  platform::Waiting();
  std::string path;
  if (int code = ProgramPath(program, path)) return code;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileNotFound : internal::CodeFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return InvalidFormat;  // a directory, FIFO or device is nothing to run

  std::string value;
  GetEnvironment("COMSPEC", value);  // the child's environment has COMSPEC too
  std::vector<std::string> words = SplitTail(commandTail);
  std::vector<char*> argv;
  argv.push_back(path.data());
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  PrepareChild(actions);
  posix_spawnattr_t attributes;
  platform::InitChildAttributes(attributes, false);
  int result = RunChild(path, actions, attributes, argv, exitCode);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return result;
}

}  // namespace dos
