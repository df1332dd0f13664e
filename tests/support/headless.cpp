/*
 * Runs a program as a child process with a key script and hands back its exit, its output and the
 * screens it dumped. RunHeadless puts the keys in a scratch directory, builds the environment and
 * arguments before the fork, and lets ExecChild redirect and replace the child. In the parent,
 * Collect drains the two pipes and Reap waits for the end; both work to one deadline and pass the
 * child's state along in an Ending. The dump file is parsed only after Reap, when the program
 * itself has ended.
 */
#include "headless.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

#include "files.h"
#include "platform/utf8.h"
#include "utf8.h"

extern char** environ;

namespace {

// Any other character counts as 0, so a damaged attribute line does not stop the parsing.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Splits the DOS_SCREEN file into its dumps and tone lines.
void ParseDumps(const std::string& text, RunResult& result) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (std::size_t i = 0; i < lines.size();) {
    if (lines[i].rfind("tone ", 0) == 0) {
      result.tones.push_back(lines[i].substr(5));
      ++i;
      continue;
    }
    // A dump takes 52 lines: 25 rows of text from i, one line that is not read here, 25 rows of
    // hex attributes from i + 26, and the cursor line at i + 51.
    if (i + 52 > lines.size()) break;  // a cut-off dump: the program died while writing
    ScreenDump dump;
    for (int r = 0; r < 25; ++r) {
      dump.rows[r] = DecodeUtf8(lines[i + r]);
      // Pads a short row and cuts a long one, so each row has exactly 80 code points.
      dump.rows[r].resize(80, U' ');
    }
    for (int r = 0; r < 25; ++r) {
      const std::string& hex = lines[i + 26 + r];
      for (int c = 0; c < 80; ++c) {
        std::size_t at = static_cast<std::size_t>(c) * 2;
        // Two hex digits make a cell: "1F" gives 1 * 16 + 15 = 31. Cells past the end of a short
        // line get 0.
        dump.attributes[r][c] =
            at + 1 < hex.size() ? static_cast<std::uint8_t>(HexDigit(hex[at]) * 16 + HexDigit(hex[at + 1])) : 0;
      }
    }
    char shown[16] = {};
    // A line that does not match leaves the cursor at its default 1, 1 and hidden.
    std::sscanf(lines[i + 51].c_str(), "cursor %d %d %15s", &dump.cursorColumn, &dump.cursorRow, shown);
    dump.cursorShown = std::strcmp(shown, "shown") == 0;
    result.screens.push_back(std::move(dump));
    i += 52;
  }
}

}  // namespace

std::string SanitizerReport(const std::string& stderrText) {
  for (const char* sign : {"runtime error", "Sanitizer"}) {
    if (stderrText.find(sign) != std::string::npos) return sign;
  }
  return "";
}

void ExpectNoSanitizerReport(const RunResult& result) {
  EXPECT_EQ(SanitizerReport(result.stderrText), "") << result.stderrText;
}

// Stops at the right edge: column 78 with length 5 gives the three cells 78 to 80. Column and row
// must be at least 1.
std::string ScreenDump::Text(int column, int row, int length) const {
  std::string out;
  const std::u32string& r = rows[row - 1];
  for (int c = column - 1; c < column - 1 + length && c < static_cast<int>(r.size()); ++c) {
    utf8::Append(out, r[static_cast<std::size_t>(c)]);
  }
  return out;
}

std::string ScreenDump::Picture() const {
  std::string out;
  for (int r = 1; r <= 25; ++r) {
    out += Row(r);
    out += '\n';
  }
  out += "cursor " + std::to_string(cursorColumn) + " " + std::to_string(cursorRow) +
         (cursorShown ? " shown\n" : " hidden\n");
  return out;
}

namespace {

using Clock = std::chrono::steady_clock;

// The program's environment: the test's own, with the options' additions and the
// files of the headless twin.
std::vector<std::string> EnvironmentFor(const RunOptions& options, const std::string& keysPath,
                                        const std::string& screenPath) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  // Later assignments win: the options replace inherited values, and the two paths below replace
  // both.
  for (const auto& [name, value] : options.env) env[name] = value;
  env["DOS_KEYS"] = keysPath;
  env["DOS_SCREEN"] = screenPath;
  std::vector<std::string> envStrings;
  envStrings.reserve(env.size());
  for (const auto& [name, value] : env) {
    std::string entry = name;
    entry += '=';
    entry += value;
    envStrings.push_back(std::move(entry));
  }
  return envStrings;
}

// What execve takes: the strings' characters, then a null pointer.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  // The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
  // until execve has run.
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: no input, the output into the pipes, in its own process group.
[[noreturn]] void ExecChild(const std::string& program, char** argv, char** envp, const RunOptions& options,
                            const int out[2], const int err[2]) {
  // The parent makes the same call after the fork; whichever runs first, the group exists before
  // Reap may have to kill it.
  setpgid(0, 0);
  int devnull = open("/dev/null", O_RDONLY);
  dup2(devnull, STDIN_FILENO);
  dup2(out[1], STDOUT_FILENO);
  dup2(err[1], STDERR_FILENO);
  // The copies made by dup2 are enough. A write end left open here would keep its pipe from
  // closing when the program closes its own output.
  for (int fd : {devnull, out[0], out[1], err[0], err[1]}) {
    if (fd > STDERR_FILENO) close(fd);
  }
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(127);
  execve(program.c_str(), argv, envp);
  // _exit skips the exit handlers and buffered output that the child inherited from the test
  // process.
  _exit(127);
}

// `status` is what waitpid stored and means something only once `exited` is set. A `timedOut` set
// by Collect makes Reap kill at once.
struct Ending {
  bool timedOut = false;
  bool exited = false;
  int status = 0;
};

// Reads the program's output and error until both pipes close or the deadline passes.
// Once the program has ended, what is still in the pipes is read for a moment more; a
// process it left behind holding them open must not hold the test up.
void Collect(pid_t pid, int outFd, int errFd, Clock::time_point deadline, RunResult& result, Ending& ending) {
  Clock::time_point drainUntil{};
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    auto now = Clock::now();
    if (!ending.exited && now >= deadline) {
      ending.timedOut = true;
      break;
    }
    if (ending.exited && now >= drainUntil) break;
    // Waits at most 20 ms, so the deadline and the child's end are noticed even when the pipes are
    // silent.
    int n = poll(fds, 2, 20);
    if (n > 0) {
      for (int k = 0; k < 2; ++k) {
        if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        ssize_t got = read(fds[k].fd, buf, sizeof buf);
        if (got <= 0) {
          close(fds[k].fd);
          // poll skips a negative descriptor, so the other pipe can go on alone.
          fds[k].fd = -1;
          --open;
        } else {
          (k == 0 ? result.stdoutText : result.stderrText).append(buf, static_cast<std::size_t>(got));
        }
      }
    }
    if (!ending.exited && waitpid(pid, &ending.status, WNOHANG) == pid) {
      ending.exited = true;
      drainUntil = Clock::now() + std::chrono::milliseconds(500);
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
}

// The pipes can close before the program ends (it closed them itself): waits for it
// within the same deadline, and kills its process group past it.
void Reap(pid_t pid, Clock::time_point deadline, Ending& ending) {
  while (!ending.exited) {
    if (waitpid(pid, &ending.status, WNOHANG) == pid) {
      ending.exited = true;
    } else if (ending.timedOut || Clock::now() >= deadline) {
      ending.timedOut = true;
      // The negative pid reaches the whole group, including processes the program started. The
      // wait after it may block, as SIGKILL cannot be caught.
      kill(-pid, SIGKILL);
      waitpid(pid, &ending.status, 0);
      ending.exited = true;
    } else {
      usleep(2000);
    }
  }
}

}  // namespace

RunResult RunHeadless(const std::string& program, const std::string& keys, const RunOptions& options) {
  RunResult result;
  TempDir scratch;
  std::string keysPath = scratch / "keys";
  std::string screenPath = scratch / "screen";
  WriteFile(keysPath, keys);

  std::vector<std::string> envStrings = EnvironmentFor(options, keysPath, screenPath);
  std::vector<char*> envp = NullTerminated(envStrings);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = NullTerminated(argStrings);

  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) ExecChild(program, argv.data(), envp.data(), options, out, err);
  setpgid(pid, pid);
  // With its own write ends open the parent would never see the end of either pipe.
  close(out[1]);
  close(err[1]);

  auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
  Ending ending;
  Collect(pid, out[0], err[0], deadline, result, ending);
  Reap(pid, deadline, ending);
  // After a timeout both fields keep their defaults, -1 and 0, so the kill from Reap is not taken
  // for the program's own end.
  if (!ending.timedOut && WIFEXITED(ending.status)) result.exitCode = WEXITSTATUS(ending.status);
  if (!ending.timedOut && WIFSIGNALED(ending.status)) result.signal = WTERMSIG(ending.status);
  ParseDumps(ReadFile(screenPath), result);
  ExpectNoSanitizerReport(result);
  return result;
}
