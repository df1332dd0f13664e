// Load and Execute: a program named by a DOS or host path runs with the command tail
// split at blanks into its arguments (no shell in between), each in the character set
// of the locale it starts in, in the host directory of the default drive's current
// directory, with the terminal handed over meanwhile.

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/backend/cp437.h"
#include "platform/backend/spawn.h"
#include "platform/dos.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"
#include "platform/host.h"
#include "platform/utf8.h"
#include "platform/waiting.h"

extern char** environ;

namespace dos {
namespace {

constexpr std::size_t TailLimit = 126;  // what a DOS command tail holds

// The arguments of a command tail: its words between blanks and tabs.
std::vector<std::string> SplitTail(std::string_view tail) {
  return internal::SplitWords(tail.substr(0, TailLimit), " \t");
}

// The character set of the locale the child starts in: it inherits our environment, so
// LC_ALL, LC_CTYPE and LANG say it; one the host lacks leaves the child in the C locale.
// Asked through setlocale and put back at once (newlocale loses memory under LOCPATH).
std::string ChildCharset() {
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string ours = current ? current : "C";
  std::string charset = setlocale(LC_CTYPE, "") ? nl_langinfo(CODESET) : "ANSI_X3.4-1968";
  static_cast<void>(setlocale(LC_CTYPE, ours.c_str()));  // the name it gave back is one it takes
  return charset;
}

bool PlainAscii(std::string_view charset) {
  return charset == "ANSI_X3.4-1968" || charset == "ASCII" || charset == "US-ASCII";
}

// A character of 80h and up in a character set iconv knows; '?' where it has none.
std::string ThroughIconv(char32_t codePoint, iconv_t converter) {
  std::string in;
  utf8::Append(in, codePoint);
  char out[16];
  char* from = in.data();
  std::size_t fromLeft = in.size();
  char* to = out;
  std::size_t toLeft = sizeof out;
  if (iconv(converter, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || fromLeft != 0) {
    static_cast<void>(iconv(converter, nullptr, nullptr, nullptr, nullptr));  // back to the initial state
    return "?";
  }
  return std::string(out, sizeof out - toLeft);
}

// A word typed in code page 437 as the child reads it: in UTF-8, or the locale's own
// character set. The C locale holds ASCII only; there (and in a character set iconv
// lacks) a character goes as its Latin-1 byte, the byte a terminal in such a locale
// sends for it, as the key decoder reads it.
std::string InCharset(const std::string& word, const std::string& charset) {
  bool ascii = true;
  for (char c : word) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return word;
  const bool utf8 = charset == "UTF-8";
  // iconv_open's own answer for "no converter": a pointer made of -1, as its page says.
  const iconv_t none = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  iconv_t converter = utf8 || PlainAscii(charset) ? none : iconv_open(charset.c_str(), "UTF-8");
  std::string out;
  for (char c : word) {
    auto byte = static_cast<std::uint8_t>(c);
    char32_t codePoint = cp437::ToUnicode(byte);
    if (byte < 0x80) {
      out += c;  // ASCII is the same in every character set
    } else if (utf8) {
      utf8::Append(out, codePoint);
    } else if (converter != none) {
      out += ThroughIconv(codePoint, converter);
    } else {
      out += codePoint < 0x100 ? static_cast<char>(codePoint) : '?';
    }
  }
  if (converter != none) iconv_close(converter);
  return out;
}

int CodeOfSpawn(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return FileNotFound;
    case ENOMEM:
    case EAGAIN:
    case E2BIG: return NotEnoughMemory;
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
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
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
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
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
  if (int code = ProgramPath(program, path); code != Success) return code;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FileNotFound : internal::CodeFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return InvalidFormat;  // a directory, FIFO or device is nothing to run

  std::string value;
  GetEnvironment("COMSPEC", value);  // the child's environment has COMSPEC too
  std::vector<std::string> words = SplitTail(commandTail);
  const std::string charset = ChildCharset();
  for (std::string& w : words) w = InCharset(w, charset);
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
