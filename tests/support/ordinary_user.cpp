/*
 * Picks the account the permission tests work as, and runs a function or a whole program under it.
 * FindOrdinaryUser decides once, and the `switches` flag it sets steers the rest: when false,
 * nothing is handed over and the work runs directly. When true, RunAs drops its ids in a forked
 * child, while RunHeadlessAs wraps the program in a shell that ends in setpriv.
 */
#include "ordinary_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "files.h"

namespace {
constexpr const char* UserName = "zuser";
}

OrdinaryUser FindOrdinaryUser() {
  OrdinaryUser user;
  if (geteuid() != 0) {
    user.found = true;
    user.uid = geteuid();
    user.gid = getegid();
    return user;
  }
  passwd* pw = getpwnam(UserName);
  if (!pw) {
    user.missing = std::string("running as root and there is no user ") + UserName;
    return user;
  }
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    user.missing = "running as root and setpriv is not there";
    return user;
  }
  user.found = true;
  user.uid = pw->pw_uid;
  user.gid = pw->pw_gid;
  user.switches = true;
  return user;
}

void HandOver(const OrdinaryUser& user, const std::string& path) {
  if (!user.switches) return;
  std::string command =
      "chown -R " + std::to_string(user.uid) + ":" + std::to_string(user.gid) + " " + ShellQuote(path);
  if (std::system(command.c_str()) != 0) std::abort();
}

int RunAs(const OrdinaryUser& user, const std::function<int()>& work) {
  if (!user.switches) return work();
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Groups and gid change before the uid, because after setuid the child may no longer change
    // them. If a step fails the child exits 255 instead of doing the work as root.
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(255);
    // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
    // inherited. Only the low 8 bits survive: -1 arrives as 255.
    _exit(work() & 0xFF);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

RunResult RunHeadlessAs(const OrdinaryUser& user, const std::string& program, const std::string& keys,
                        const RunOptions& options) {
  if (!user.switches) return RunHeadless(program, keys, options);
  // The key script and the dump live in a private directory of the test run: the
  // wrapper gives it to the user before it drops to him.
  std::string ids = std::to_string(user.uid) + ":" + std::to_string(user.gid);
  std::string script = "chown -R " + ids + " \"${DOS_KEYS%/*}\" && exec setpriv --reuid=" + std::to_string(user.uid) +
                       " --regid=" + std::to_string(user.gid) + " --clear-groups -- \"$@\"";
  RunOptions wrapped = options;
  // The "sh" fills $0, so "$@" starts with the program.
  wrapped.args = {"-c", script, "sh", program};
  wrapped.args.insert(wrapped.args.end(), options.args.begin(), options.args.end());
  return RunHeadless("/bin/sh", keys, wrapped);
}
