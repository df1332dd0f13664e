// Measuring helper for bench/run. Subcommands:
//
//   benchtool run [-e NAME=VALUE]... [-C DIR] [-i FILE] [-o FILE] -- PROGRAM ARGS...
//       Runs the program once and prints "wall_s cpu_s maxrss_kib exit_code": wall time
//       from fork to reap, user + system time and peak resident memory of that child
//       from its own accounting (wait4).
//
//   benchtool tmux SOCKET TARGET < ACTIONS
//       Drives a tmux session through one control-mode client, so that polling the
//       screen costs no process start. One action per line:
//         cmd TMUX-COMMAND       run a tmux command, wait for its answer
//         mark                   start the stop-watch
//         keys KEY...            send-keys to TARGET (the watch is not restarted)
//         wait FILE [MS]         poll the pane until its text equals FILE (25 lines,
//                                trailing blanks ignored); print the ms since mark,
//                                and when the pane sent output since mark, the ms
//                                to its first and to its last output
//         sleep MS
//         quiet MS               wait until the pane has sent nothing for MS; print the
//                                ms from mark to its last output
//         hwm                    print VmHWM (KiB) of the pane's process
//         capture FILE           write the pane's text to FILE (what a later wait
//                                compares with, for programs without a headless twin)
//       Every printed value is one line "NAME VALUE" (NAME is the action's name).
//
//   benchtool floor DUMPS [FIRST LAST]
//       DUMPS is a headless screen-dump file holding a sequence of screens. Prints the
//       total and the per-step number of bytes a terminal needs at least to go from each
//       screen to the next: rewriting only the changed cells (cursor address, colour,
//       glyphs), or first scrolling a band of rows by one line by the cheapest ECMA-48
//       sequence (a scroll region set, a line feed or reverse line feed at its margin,
//       the region reset; or a line deleted and one inserted) and then rewriting the
//       cells still changed, the row brought in whole; and the number of steps. FIRST
//       LAST limit it to those screens.
//
//   benchtool screen DUMPS [N]
//       Prints the glyph text of dump N (1-based, default 1): 25 lines.
//
//   benchtool printf DUMPS [N]
//       Prints a shell script that draws dump N with one printf and then sleeps: the
//       fastest way a program can put that screen on a terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int Usage() {
  std::fprintf(stderr, "usage: benchtool run|tmux|floor|screen|printf ... (see the source)\n");
  return 2;
}

// ---- run -------------------------------------------------------------------------

int Run(int argc, char** argv) {
  std::vector<std::string> env;
  std::string dir, in, out;
  int i = 0;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return Usage();
    if (a == "-e") env.push_back(argv[++i]);
    else if (a == "-C") dir = argv[++i];
    else if (a == "-i") in = argv[++i];
    else if (a == "-o") out = argv[++i];
    else return Usage();
  }
  if (i >= argc) return Usage();
  char** program = argv + i;

  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0) {
    for (auto& e : env) putenv(e.data());
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    int fdIn = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
    int fdOut = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fdIn < 0 || fdOut < 0) _exit(126);
    dup2(fdIn, 0);
    dup2(fdOut, 1);
    execvp(program[0], program);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("wait4");
    return 1;
  }
  auto wall = Seconds(Clock::now() - start);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss, code);
  return 0;
}

// ---- screen dumps ----------------------------------------------------------------

struct Dump {
  std::vector<std::string> cells[25];  // UTF-8 glyph of each cell
  unsigned char attr[25][80] = {};
};

std::vector<std::string> SplitGlyphs(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size();) {
    unsigned char c = line[i];
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(line.substr(i, n));
    i += n;
  }
  out.resize(80, " ");
  return out;
}

bool IsHexLine(const std::string& s) {
  return s.size() == 160 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit((unsigned char)c); });
}

std::vector<Dump> ReadDumps(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  std::vector<Dump> dumps;
  for (size_t i = 25; i + 25 < lines.size(); ++i) {
    if (lines[i] != "--" || !IsHexLine(lines[i + 1]) || !IsHexLine(lines[i + 25])) continue;
    Dump d;
    for (int r = 0; r < 25; ++r) {
      d.cells[r] = SplitGlyphs(lines[i - 25 + r]);
      for (int c = 0; c < 80; ++c)
        d.attr[r][c] = std::stoi(lines[i + 1 + r].substr(static_cast<std::size_t>(c) * 2, 2), nullptr, 16);
    }
    dumps.push_back(std::move(d));
    i += 25;
  }
  return dumps;
}

int Digits(int n) { return n >= 10 ? 2 : 1; }
int CursorAddressBytes(int row, int col) { return 4 + Digits(row) + Digits(col); }  // ESC [ r ; c H
constexpr int ColourBytes = 8;                                                      // ESC [ ff ; bb m

// Bytes to move from screen a to screen b rewriting only changed cells. Within a row,
// two changed runs are joined when rewriting the unchanged cells between them is
// cheaper than a new cursor address.
long CellBytes(const Dump& a, const Dump& b) {
  long total = 0;
  int colour = -1;
  for (int r = 0; r < 25; ++r) {
    std::vector<bool> changed(80);
    for (int c = 0; c < 80; ++c) changed[c] = a.cells[r][c] != b.cells[r][c] || a.attr[r][c] != b.attr[r][c];
    int c = 0;
    while (c < 80) {
      if (!changed[c]) {
        ++c;
        continue;
      }
      total += CursorAddressBytes(r + 1, c + 1);
      for (;;) {
        for (; c < 80 && changed[c]; ++c) {
          if (b.attr[r][c] != colour) {
            total += ColourBytes;
            colour = b.attr[r][c];
          }
          total += static_cast<long>(b.cells[r][c].size());
        }
        int next = c;
        while (next < 80 && !changed[next]) ++next;
        if (next >= 80) break;
        long gap = 0;
        int gapColour = colour;
        for (int k = c; k < next; ++k) {
          if (b.attr[r][k] != gapColour) {
            gap += ColourBytes;
            gapColour = b.attr[r][k];
          }
          gap += static_cast<long>(b.cells[r][k].size());
        }
        if (gap >= CursorAddressBytes(r + 1, next + 1)) break;
        total += gap;
        colour = gapColour;
        c = next;
      }
    }
  }
  return total;
}

// The cheapest ECMA-48 scroll of rows top..bottom (1-based) by one line: ESC [ t ; b r,
// the cursor to the margin, LF (or ESC M), ESC [ 1 ; 25 r; or ESC [ r ; 1 H ESC [ M at
// one end and the same with ESC [ L at the other.
long ScrollBytes(int top, int bottom) {
  long region = 4 + Digits(top) + Digits(bottom) + CursorAddressBytes(bottom, 1) + 1 + 7;
  long lines = CursorAddressBytes(top, 1) + 3 + CursorAddressBytes(bottom, 1) + 3;
  return std::min(region, lines);
}

long FloorBytes(const Dump& a, const Dump& b) {
  long best = CellBytes(a, b);
  Dump moved = a;
  auto restore = [&](int top, int bottom) {
    for (int r = top; r <= bottom; ++r) {
      moved.cells[r] = a.cells[r];
      std::memcpy(moved.attr[r], a.attr[r], 80);
    }
  };
  for (int top = 0; top < 25; ++top) {
    for (int bottom = top + 1; bottom < 25; ++bottom) {
      long scroll = ScrollBytes(top + 1, bottom + 1);
      if (scroll >= best) continue;
      for (int up = 0; up < 2; ++up) {
        for (int r = top; r <= bottom; ++r) {
          int from = up ? r + 1 : r - 1;
          bool brought = up ? r == bottom : r == top;
          if (brought) {
            moved.cells[r].assign(80, "");  // not known: every cell rewritten
          } else {
            moved.cells[r] = a.cells[from];
            std::memcpy(moved.attr[r], a.attr[from], 80);
          }
        }
        best = std::min(best, scroll + CellBytes(moved, b));
        restore(top, bottom);
      }
    }
  }
  return best;
}

int Floor(int argc, char** argv) {
  if (argc < 1) return Usage();
  auto dumps = ReadDumps(argv[0]);
  if (dumps.size() < 2) {
    std::fprintf(stderr, "floor: fewer than two screens in %s\n", argv[0]);
    return 1;
  }
  // Optional: only the steps from screen FIRST to screen LAST (1-based).
  size_t first = argc >= 3 ? std::strtoul(argv[1], nullptr, 10) : 1;
  size_t last = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : dumps.size();
  if (first < 1 || last > dumps.size() || first >= last) {
    std::fprintf(stderr, "floor: bad range\n");
    return 1;
  }
  long total = 0;
  for (size_t i = first; i < last; ++i) total += FloorBytes(dumps[i - 1], dumps[i]);
  size_t steps = last - first;
  std::printf("%ld %.2f %zu\n", total, static_cast<double>(total) / static_cast<double>(steps), steps);
  return 0;
}

const Dump* PickDump(const std::vector<Dump>& dumps, int argc, char** argv, const char* path) {
  size_t n = argc >= 2 ? std::strtoul(argv[1], nullptr, 10) : 1;
  if (n == 0) n = dumps.size();  // 0: the last
  if (n > dumps.size()) {
    std::fprintf(stderr, "no screen %zu in %s\n", n, path);
    return nullptr;
  }
  return &dumps[n - 1];
}

int Screen(int argc, char** argv) {
  if (argc < 1) return Usage();
  auto dumps = ReadDumps(argv[0]);
  const Dump* d = PickDump(dumps, argc, argv, argv[0]);
  if (!d) return 1;
  for (auto& row : d->cells) {
    std::string line;
    for (auto& g : row) line += g;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

// SGR for a text attribute, CGA colour order mapped to the terminal's.
std::string Sgr(unsigned char attr) {
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  int fgCode = (fg & 8 ? 90 : 30) + map[fg & 7];
  return "\033[0;" + std::to_string(fgCode) + ";" + std::to_string(40 + map[bg]) + "m";
}

int PrintfScript(int argc, char** argv) {
  if (argc < 1) return Usage();
  auto dumps = ReadDumps(argv[0]);
  const Dump* d = PickDump(dumps, argc, argv, argv[0]);
  if (!d) return 1;
  std::string bytes = "\033[?25l\033[H";
  int colour = -1;
  for (int r = 0; r < 25; ++r) {
    bytes += "\033[" + std::to_string(r + 1) + ";1H";
    int last = r == 24 ? 79 : 80;  // keep off the last cell: no scroll
    for (int c = 0; c < last; ++c) {
      if (d->attr[r][c] != colour) {
        bytes += Sgr(d->attr[r][c]);
        colour = d->attr[r][c];
      }
      bytes += d->cells[r][c];
    }
  }
  std::string quoted;
  for (unsigned char ch : bytes) {
    if (ch == 033) quoted += "\\033";
    else if (ch == '\\') quoted += "\\\\";
    else if (ch == '%') quoted += "%%";
    else if (ch == '\'') quoted += "\\047";
    else quoted += char(ch);
  }
  std::printf("printf '%s'\nexec sleep 100000\n", quoted.c_str());
  return 0;
}

// ---- tmux control mode -----------------------------------------------------------

class Control {
 public:
  bool Open(const std::string& socket, const std::string& target) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      execlp("tmux", "tmux", "-L", socket.c_str(), "-C", "attach-session", "-t", target.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    target_ = target;
    lastOutput_ = Clock::now();
    // The attach itself answers with one %begin/%end block.
    std::vector<std::string> ignored;
    return ReadReply(ignored);
  }

  ~Control() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) { waitpid(pid_, nullptr, 0); }
  }

  // Sends one command and collects the lines of its answer.
  bool Command(const std::string& command, std::vector<std::string>& reply) {
    std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != (ssize_t)line.size()) return false;
    return ReadReply(reply);
  }

  const std::string& Target() const { return target_; }
  Clock::time_point LastOutput() const { return lastOutput_; }
  // First output since the last ResetOutput, if any.
  bool SawOutput() const { return sawOutput_; }
  Clock::time_point FirstOutput() const { return firstOutput_; }
  void ResetOutput() { sawOutput_ = false; }

  // Reads what arrives within `ms` (notifications only), keeping note of output.
  void Drain(int ms) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      std::string l;
      while (HaveLine() && NextLine(l)) {}
      if (!FillBuffer()) return;
      while (HaveLine() && NextLine(l)) {}
    }
  }

 private:
  bool FillBuffer() {
    char chunk[65536];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, n);
    return true;
  }
  bool HaveLine() const { return buffer_.find('\n') != std::string::npos; }
  // Next line; notes %output notifications.
  bool NextLine(std::string& line) {
    size_t nl;
    while ((nl = buffer_.find('\n')) == std::string::npos)
      if (!FillBuffer()) return false;
    line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("%output ", 0) == 0 || line.rfind("%extended-output ", 0) == 0) {
      lastOutput_ = Clock::now();
      if (!sawOutput_) firstOutput_ = lastOutput_;
      sawOutput_ = true;
    }
    return true;
  }
  bool ReadReply(std::vector<std::string>& reply) {
    reply.clear();
    std::string line;
    bool inside = false;
    while (NextLine(line)) {
      if (!inside) {
        if (line.rfind("%begin ", 0) == 0) inside = true;
        else if (line.rfind("%exit", 0) == 0) return false;
        continue;
      }
      if (line.rfind("%end ", 0) == 0) return true;
      if (line.rfind("%error ", 0) == 0) return false;
      reply.push_back(line);
    }
    return false;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_, target_;
  Clock::time_point lastOutput_, firstOutput_;
  bool sawOutput_ = false;
};

std::string RightTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // The glyph of FFh is a no-break space: a terminal may show it as one.
  while (s.size() >= 2 && s.compare(s.size() - 2, 2, "\xC2\xA0") == 0) {
    s.erase(s.size() - 2);
    while (!s.empty() && s.back() == ' ') s.pop_back();
  }
  return s;
}

std::vector<std::string> ReadScreenFile(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l) && lines.size() < 25;) lines.push_back(RightTrim(l));
  lines.resize(25);
  return lines;
}

bool SameScreen(std::vector<std::string> pane, const std::vector<std::string>& expected) {
  pane.resize(25);
  for (int r = 0; r < 25; ++r)
    if (RightTrim(pane[r]) != expected[r]) return false;
  return true;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// wait FILE [MS]: polls the pane until it equals FILE.
void Wait(Control& tmux, const std::string& rest, Clock::time_point mark) {
  std::istringstream args(rest);
  std::string file;
  double timeout = 5000;
  args >> file >> timeout;
  auto expected = ReadScreenFile(file);
  std::vector<std::string> reply;
  bool matched = false;
  while (Ms(Clock::now() - mark) < timeout) {
    if (!tmux.Command("capture-pane -p -t " + tmux.Target(), reply)) break;
    if (SameScreen(reply, expected)) {
      matched = true;
      break;
    }
  }
  if (!matched) {
    std::printf("wait timeout\n");
    std::fprintf(stderr, "tmux: screen never became %s; it showed:\n", file.c_str());
    for (auto& l : reply) std::fprintf(stderr, "|%s\n", l.c_str());
    return;
  }
  auto now = Clock::now();
  if (tmux.SawOutput())
    std::printf("wait %.3f first-output %.3f last-output %.3f\n", Ms(now - mark), Ms(tmux.FirstOutput() - mark),
                Ms(tmux.LastOutput() - mark));
  else std::printf("wait %.3f\n", Ms(now - mark));
}

void Quiet(Control& tmux, const std::string& rest, Clock::time_point mark) {
  double ms = std::stod(rest);
  for (;;) {
    tmux.Drain(static_cast<int>(ms));
    if (Ms(Clock::now() - tmux.LastOutput()) >= ms) break;
  }
  std::printf("quiet %.3f\n", Ms(tmux.LastOutput() - mark));
}

void Capture(Control& tmux, const std::string& file) {
  std::vector<std::string> reply;
  tmux.Command("capture-pane -p -t " + tmux.Target(), reply);
  std::ofstream out(file);
  for (auto& l : reply) out << l << "\n";
  std::printf("capture %zu\n", reply.size());
}

void PeakMemory(Control& tmux) {
  std::vector<std::string> reply;
  tmux.Command("display-message -p -t " + tmux.Target() + " '#{pane_pid}'", reply);
  long kib = -1;
  if (!reply.empty()) {
    std::ifstream status("/proc/" + reply[0] + "/status");
    for (std::string l; std::getline(status, l);)
      if (l.rfind("VmHWM:", 0) == 0) kib = std::stol(l.substr(6));
  }
  std::printf("hwm %ld\n", kib);
}

// One action line; false for an action that does not exist.
bool Act(Control& tmux, const std::string& action, const std::string& rest, Clock::time_point& mark) {
  std::vector<std::string> reply;
  if (action == "cmd") {
    if (!tmux.Command(rest, reply)) std::fprintf(stderr, "tmux: '%s' failed\n", rest.c_str());
  } else if (action == "mark") {
    mark = Clock::now();
    tmux.ResetOutput();
  } else if (action == "keys") {
    tmux.Command("send-keys -t " + tmux.Target() + " " + rest, reply);
  } else if (action == "sleep") {
    auto until = Clock::now() + std::chrono::microseconds(static_cast<long>(std::stod(rest) * 1000));
    while (Clock::now() < until) tmux.Drain(std::max(1, static_cast<int>(Ms(until - Clock::now()))));
  } else if (action == "wait") {
    Wait(tmux, rest, mark);
  } else if (action == "quiet") {
    Quiet(tmux, rest, mark);
  } else if (action == "capture") {
    Capture(tmux, rest);
  } else if (action == "hwm") {
    PeakMemory(tmux);
  } else {
    return false;
  }
  return true;
}

int Tmux(int argc, char** argv) {
  if (argc < 2) return Usage();
  Control tmux;
  if (!tmux.Open(argv[0], argv[1])) {
    std::fprintf(stderr, "tmux: cannot attach to %s\n", argv[1]);
    return 1;
  }
  auto mark = Clock::now();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string action;
    words >> action;
    std::string rest;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (action.empty() || action[0] == '#') continue;
    if (!Act(tmux, action, rest, mark)) {
      std::fprintf(stderr, "tmux: unknown action %s\n", action.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string sub = argv[1];
  if (sub == "run") return Run(argc - 2, argv + 2);
  if (sub == "tmux") return Tmux(argc - 2, argv + 2);
  if (sub == "floor") return Floor(argc - 2, argv + 2);
  if (sub == "screen") return Screen(argc - 2, argv + 2);
  if (sub == "printf") return PrintfScript(argc - 2, argv + 2);
  return Usage();
}
