// The terminal backend in a real terminal: the probe program runs in a tmux pane of
// 80x25 (on a private tmux server), and the pane's content shows what it sent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "tmux.h"

namespace {

const std::string Probe = TEST_TOOLS_DIR "/screen_probe";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A cell of a pane captured with its colours: the glyph and the SGR colour numbers
// (30-37 / 90-97 foreground, 40-47 background; 0 when the terminal's default).
struct Cell {
  char32_t glyph = U' ';
  int fg = 0, bg = 0;
  bool blink = false;
};

std::vector<std::vector<Cell>> ParseColours(const std::string& capture) {
  std::vector<std::vector<Cell>> rows;
  int fg = 0, bg = 0;
  bool blink = false;
  for (const std::string& line : Lines(capture)) {
    std::vector<Cell> row;
    std::u32string text = DecodeUtf8(line);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < text.size() && text[end] != 'm') ++end;
        std::string params;
        for (std::size_t k = i + 2; k < end; ++k) params += static_cast<char>(text[k]);
        std::istringstream ps(params);
        std::vector<int> numbers;
        for (std::string p; std::getline(ps, p, ';');) numbers.push_back(p.empty() ? 0 : std::stoi(p));
        if (numbers.empty()) numbers.push_back(0);
        for (int n : numbers) {
          if (n == 0) fg = bg = 0, blink = false;
          else if (n == 5) blink = true;
          else if (n == 25) blink = false;
          else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) fg = n;
          else if (n == 39) fg = 0;
          else if (n >= 40 && n <= 47) bg = n;
          else if (n == 49) bg = 0;
        }
        i = end;
        continue;
      }
      row.push_back(Cell{text[i], fg, bg, blink});
    }
    rows.push_back(row);
  }
  return rows;
}

// The probe's pane (80x25 on a tmux server of its own) read as rows of code points.
class TmuxPane {
 public:
  explicit TmuxPane(const std::string& command, int width = 80, int height = 25) : tmux_("probe") {
    tmux_.Start(command, width, height);
  }
  int Run(const std::string& arguments) { return tmux_.Run(arguments); }

  std::string Capture(bool colours = false) { return tmux_.Pane(colours); }
  std::vector<std::u32string> Screen() {
    std::vector<std::u32string> rows;
    for (const std::string& line : Lines(Capture())) rows.push_back(DecodeUtf8(line));
    rows.resize(25);
    return rows;
  }
  void Keys(const std::string& keys) { tmux_.Keys(keys); }
  // The pane's terminal device (/dev/pts/N).
  std::string Tty() {
    std::string tty = tmux_.Output("display-message -p -t t '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }
  void Resize(int width, int height) {
    tmux_.Run("resize-window -t t -x " + std::to_string(width) + " -y " + std::to_string(height));
  }
  bool WaitFor(const std::function<bool(const std::vector<std::u32string>&)>& ready, int seconds = 20) {
    return tmux_.WaitUntil(
        [&](const std::string& pane) {
          std::vector<std::u32string> rows;
          for (const std::string& line : Lines(pane)) rows.push_back(DecodeUtf8(line));
          rows.resize(25);
          return ready(rows);
        },
        seconds);
  }
  bool WaitForText(int row, const std::u32string& text, int seconds = 20) {
    return tmux_.WaitUntil(
        [&](const std::string& pane) { return DecodeUtf8(PaneLine(pane, row)).find(text) != std::u32string::npos; },
        seconds);
  }

 private:
  Tmux tmux_;
};

bool WaitForLines(const std::string& path, std::size_t count, int seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Lines(ReadFile(path)).size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The probe started in `run` (its key log and pid there), then `after` in the pane.
std::string ProbeIn(const TempDir& run, const std::string& after) {
  return "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 " + Probe + " " + ShellQuote(run / "log") + " " +
         ShellQuote(run / "pid") + "; " + after;
}

class TerminalTest : public ::testing::Test {
 protected:
  // The probe in a pane; after it ends the pane keeps the terminal's settings in a file.
  std::string ProbeCommand(const std::string& environment = "TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8") {
    return "env " + environment + " " + Probe + " " + ShellQuote(dir_ / "log") + " " + ShellQuote(dir_ / "pid") +
           "; echo $? > " + ShellQuote(dir_ / "status") + "; stty -a > " + ShellQuote(dir_ / "stty") + "; sleep 60";
  }
  bool ShowsPattern(TmuxPane& pane) const { return pane.WaitForText(6, U"╔═╦═╗"); }

  TempDir dir_;
};

TEST_F(TerminalTest, CellsShowAsCodePageGlyphs) {
  TmuxPane pane(ProbeCommand());
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  std::ifstream table(SOURCE_DIR "/tests/platform/backend/cp437.tsv");
  std::string line;
  std::getline(table, line);
  std::u32string glyphs;
  while (std::getline(table, line))
    glyphs += DecodeUtf8(line.substr(line.find('\t', 3) + 1, line.rfind('\t') - line.find('\t', 3) - 1));
  ASSERT_EQ(glyphs.size(), 256u);
  glyphs[0] = U' ';
  glyphs[255] = U' ';
  auto screen = pane.Screen();
  for (int b = 0; b < 256; ++b) {
    std::u32string row = screen[static_cast<std::size_t>(b / 80)];
    row.resize(80, U' ');
    EXPECT_EQ(row[static_cast<std::size_t>(b % 80)], glyphs[static_cast<std::size_t>(b)]) << "byte " << b;
  }
  // 1Bh is the arrow, not an escape that would have moved everything after it.
  EXPECT_EQ(screen[0].substr(27, 1), U"←");
  EXPECT_EQ(screen[0].substr(1, 1), U"☺");
  EXPECT_EQ(screen[5].substr(0, 12), U"╔═╦═╗║░▒▓█╚╝");
}

TEST_F(TerminalTest, AttributesShowAsTheSixteenColours) {
  TmuxPane pane(ProbeCommand());
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  auto rows = ParseColours(pane.Capture(true));
  ASSERT_GE(rows.size(), 9u);
  // CGA order: black, blue, green, cyan, red, magenta, brown, light grey, then bright.
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int fg = 0; fg < 16; ++fg) {
    const Cell& cell = rows[7][static_cast<std::size_t>(fg)];
    EXPECT_EQ(cell.glyph, U'A');
    EXPECT_EQ(cell.fg, (fg < 8 ? 30 : 90) + ansi[fg & 7]) << "foreground " << fg;
    EXPECT_EQ(cell.bg, 40) << "foreground " << fg;
  }
  for (int bg = 0; bg < 8; ++bg) {
    const Cell& cell = rows[8][static_cast<std::size_t>(bg)];
    EXPECT_EQ(cell.fg, 97) << "background " << bg;
    EXPECT_EQ(cell.bg, 40 + ansi[bg]) << "background " << bg;
  }
  EXPECT_EQ(rows[5][0].fg, 93);  // the box in 1Eh: yellow on blue
  EXPECT_EQ(rows[5][0].bg, 44);
  EXPECT_TRUE(rows[8][9].blink);  // 8Eh
  EXPECT_FALSE(rows[8][0].blink);
}

TEST_F(TerminalTest, KeysArriveAsBiosPairsAndControlKeysAreNotSignals) {
  TmuxPane pane(ProbeCommand());
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  pane.Keys("Down F1 F5 Home End PgDn Escape C-s C-d C-c Enter BSpace Tab a Z M-n Up Left Right PgUp IC DC F10");
  ASSERT_TRUE(WaitForLines(dir_ / "log", 23)) << ReadFile(dir_ / "log");
  EXPECT_EQ(ReadFile(dir_ / "log"),
            "00 50\n00 3B\n00 3F\n00 47\n00 4F\n00 51\n1B 01\n13 1F\n04 20\n03 2E\n0D 1C\n08 0E\n"
            "09 0F\n61 1E\n5A 2C\n00 31\n00 48\n00 4B\n00 4D\n00 49\n00 52\n00 53\n00 44\n");
}

// ESCDELAY (milliseconds) sets how long an Esc waits for the rest of a sequence: with
// a long wait, Esc and "[B" typed apart still make Down; by default they are three keys.
TEST_F(TerminalTest, EscDelayTellsHowLongAnEscWaits) {
  struct Case {
    const char* environment;
    const char* log;
  };
  const Case cases[] = {
      {"ESCDELAY=5000", "00 50\n"},
      {"ESCDELAY=", "1B 01\n5B 1A\n42 30\n"},
      {"ESCDELAY=soon", "1B 01\n5B 1A\n42 30\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    TempDir run;
    TmuxPane pane("env " + std::string(c.environment) + " " + ProbeIn(run, "sleep 60"));
    ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
    pane.Keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pane.Keys("-l '[B'");
    std::size_t lines = std::count(c.log, c.log + std::strlen(c.log), '\n');
    ASSERT_TRUE(WaitForLines(run / "log", lines)) << ReadFile(run / "log");
    EXPECT_EQ(ReadFile(run / "log"), c.log);
  }
}

TEST_F(TerminalTest, EveryKeyOfALongBurstArrives) {
  TmuxPane pane(ProbeCommand());
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  pane.Keys("-N 500 Down");
  pane.Keys("Escape");
  ASSERT_TRUE(WaitForLines(dir_ / "log", 501)) << Lines(ReadFile(dir_ / "log")).size();
  auto lines = Lines(ReadFile(dir_ / "log"));
  for (std::size_t i = 0; i < 500; ++i) ASSERT_EQ(lines[i], "00 50") << i;
  EXPECT_EQ(lines[500], "1B 01");
}

TEST_F(TerminalTest, TerminalIsRestoredOnExitAndAfterACrashOrASignal) {
  // 0: the program's own way out (q).
  for (int signal : {0, SIGSEGV, SIGTERM, SIGHUP, SIGUSR1}) {
    std::string how = signal ? std::string("after signal ") + strsignal(signal) : "after exit";
    TempDir run;
    std::string command = ProbeIn(
        run, "echo $? > " + ShellQuote(run / "status") + "; stty -a > " + ShellQuote(run / "stty") + "; sleep 60");
    TmuxPane pane(command);
    ASSERT_TRUE(pane.WaitForText(6, U"╔═╦═╗")) << pane.Capture();
    if (signal) {
      pid_t pid = std::stoi(ReadFile(run / "pid"));
      kill(pid, signal);
    } else {
      pane.Keys("q");
    }
    ASSERT_TRUE(WaitForLines(run / "stty", 3)) << how;
    std::string stty = ReadFile(run / "stty");
    std::istringstream words(stty);
    std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    for (const char* flag : {"icanon", "echo", "isig", "ixon", "icrnl"}) {
      EXPECT_TRUE(flags.count(flag)) << flag << " " << how << "\n" << stty;
    }
    // After a signal the program's screen is gone (the terminal's own screen is back);
    // its own way out leaves its last screen as text, which the exit tests of the
    // programs check.
    if (signal) { EXPECT_EQ(pane.Capture().find("╔"), std::string::npos) << how << "\n" << pane.Capture(); }
    // Ended by the signal, as its parent must see it (a termination request too, after
    // the terminal was given back). Under the address sanitizer a crash is its report
    // and exit code 1 instead.
    int expected = signal ? 128 + signal : 0;
#ifdef __SANITIZE_ADDRESS__
    if (signal == SIGSEGV) expected = 1;
#endif
    EXPECT_EQ(std::stoi(ReadFile(run / "status")), expected) << how;
  }
}

// Ctrl-Z, or a stop from outside, with the program started by a shell that has job
// control. Ctrl-Z and SIGTSTP: the program hands the terminal back before it stops.
// SIGSTOP: it cannot; the shell puts the terminal in line mode itself. Either way the
// shell has the terminal and writes on it, and after fg the program takes back raw
// keys and repaints.
TEST_F(TerminalTest, CtrlZOrAStopHandsTheTerminalToTheShellAndFgTakesItBack) {
  for (int stop : {0, SIGTSTP, SIGSTOP}) {
    std::string how = stop ? strsignal(stop) : "Ctrl-Z";
    SCOPED_TRACE(how);
    TempDir run;
    TmuxPane pane("env -i PATH=/usr/bin:/bin HOME=" + ShellQuote(run.Path()) + " TERM=tmux-256color " +
                  "PS1='$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(pane.WaitForText(1, U"$")) << pane.Capture();
    pane.Keys(ShellQuote(ProbeIn(run, "true")) + " Enter");
    ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
    pid_t pid = std::stoi(ReadFile(run / "pid"));
    std::string tty = pane.Tty();
    if (stop) ASSERT_EQ(kill(pid, stop), 0);
    else pane.Keys("C-z");
    ASSERT_TRUE(pane.WaitFor([](const auto& s) {
      for (const auto& row : s) {
        if (row.find(U"Stopped") != std::u32string::npos) return true;
      }
      return false;
    })) << pane.Capture();
    if (stop != SIGSTOP) {
      // The shell's own screen, with the command line that started the program.
      EXPECT_EQ(pane.Capture().find("╔"), std::string::npos) << pane.Capture();
      EXPECT_NE(pane.Capture().find("screen_probe"), std::string::npos) << pane.Capture();
    }
    pane.Keys("'clear; echo shell was here' Enter");
    ASSERT_TRUE(pane.WaitForText(1, U"shell was here")) << pane.Capture();
    pane.Keys("fg Enter");
    ASSERT_TRUE(pane.WaitForText(1, U"☺☻♥")) << pane.Capture();
    EXPECT_TRUE(ShowsPattern(pane)) << pane.Capture();
    pane.Keys("Down C-c");
    ASSERT_TRUE(WaitForLines(run / "log", 2)) << ReadFile(run / "log");
    EXPECT_EQ(ReadFile(run / "log"), "00 50\n03 2E\n");
    EXPECT_EQ(pane.Screen()[0].find(U"shell was here"), std::u32string::npos);
    pane.Keys("q");
  }
}

// Started where a stop cannot happen (no shell with job control above it: the kernel
// drops the stop), Ctrl-Z or SIGTSTP must not leave the program running on a terminal
// it handed back: the screen and the raw keys come back at once. SIGSTOP, which always
// stops, is continued from outside.
TEST_F(TerminalTest, WhereNoStopCanHappenTheProgramKeepsTheTerminal) {
  for (int stop : {0, SIGTSTP, SIGSTOP}) {
    std::string how = stop ? strsignal(stop) : "Ctrl-Z";
    SCOPED_TRACE(how);
    TempDir run;
    TmuxPane pane(ProbeIn(run, "sleep 60"));
    ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
    pid_t pid = std::stoi(ReadFile(run / "pid"));
    if (stop) ASSERT_EQ(kill(pid, stop), 0);
    else pane.Keys("C-z");
    if (stop == SIGSTOP) {
      std::string tty = pane.Tty();
      std::string shell = "stty sane < " + tty;
      shell += " && printf '\\033[H\\033[2Jshell was here' > " + tty;
      ASSERT_EQ(std::system(shell.c_str()), 0);
      ASSERT_TRUE(pane.WaitForText(1, U"shell was here")) << pane.Capture();
      ASSERT_EQ(kill(pid, SIGCONT), 0);
    }
    ASSERT_TRUE(pane.WaitForText(1, U"☺☻♥")) << pane.Capture();
    EXPECT_TRUE(ShowsPattern(pane)) << pane.Capture();
    pane.Keys("Down C-c");
    ASSERT_TRUE(WaitForLines(run / "log", 2)) << ReadFile(run / "log");
    EXPECT_EQ(ReadFile(run / "log"), "00 50\n03 2E\n");
  }
}

TEST_F(TerminalTest, SmallTerminalShowsANoticeUntilResized) {
  TmuxPane pane(ProbeCommand());
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  pane.Resize(60, 20);
  ASSERT_TRUE(pane.WaitForText(1, U"at least 80 x 25")) << pane.Capture();
  pane.Resize(100, 30);
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  // A larger terminal shows the screen in its top-left corner.
  auto screen = pane.Screen();
  EXPECT_EQ(screen[0].substr(1, 1), U"☺");
}

// Started in a terminal smaller than 80x25, the program asks it once to become large
// enough (xterm's window operation, keeping a dimension that is large enough), and
// keys typed while the screen cannot be seen never reach it, not even once the
// terminal has grown.
TEST_F(TerminalTest, InATooSmallTerminalKeysAreDroppedAndALargerSizeIsAskedFor) {
  struct Case {
    int width, height;
    const char* request;
  };
  for (const Case& c : {Case{80, 24, "\x1b[8;25;80t"}, Case{100, 20, "\x1b[8;25;100t"}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TempDir run;
    // The program starts once the pane's output is piped to a file.
    TmuxPane pane("read go; " + ProbeIn(run, "sleep 60"), c.width, c.height);
    ASSERT_EQ(pane.Run("pipe-pane -o -t t " + ShellQuote("cat > " + ShellQuote(run / "output"))), 0);
    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitForText(1, U"at least 80 x 25")) << pane.Capture();
    EXPECT_TRUE(pane.WaitForText(2, U"It is " + std::u32string(DecodeUtf8(std::to_string(c.width) + " x " +
                                                                          std::to_string(c.height) + " now."))))
        << pane.Capture();
    pane.Keys("a");
    pane.Keys("Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pane.Resize(80, 25);
    ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
    pane.Keys("Up");
    ASSERT_TRUE(WaitForLines(run / "log", 1)) << ReadFile(run / "log");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFile(run / "log"), "00 48\n");
    std::string output = ReadFile(run / "output");
    std::size_t first = output.find(c.request);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(output.find(c.request, first + 1), std::string::npos);
  }
}

// A locale that is not UTF-8: the lines and shades come from the terminal's
// line-drawing set (tmux shows its letters in a plain capture, and marks the set with
// SO/SI in a capture with attributes), and only a description without one gets the
// ASCII stand-ins. Every byte sent is printable ASCII either way.
TEST_F(TerminalTest, WithoutUtf8TheLinesComeFromTheLineDrawingSetOrAsciiStandIns) {
  WriteFile(dir_ / "noacs.src", "tmux-noacs|tmux without line drawing,\n\tacsc@, smacs@, rmacs@, use=tmux-256color,\n");
  std::string terminfo = dir_ / "terminfo";
  if (std::system(
          ("tic -x -o " + ShellQuote(terminfo) + " " + ShellQuote(dir_ / "noacs.src") + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no tic";
  }
  struct Case {
    std::string term;
    const char32_t* row6;
    bool lineDrawing;
  };
  const Case cases[] = {
      {"TERM=tmux-256color", U"lqwqkxaaa0mj", true},
      {"TERMINFO=" + ShellQuote(terminfo) + " TERM=tmux-noacs", U"+-+-+|####++", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TmuxPane pane(ProbeCommand(c.term + " LANG=C LC_ALL=C"));
    ASSERT_TRUE(pane.WaitForText(6, c.row6)) << pane.Capture();
    std::string capture = pane.Capture(true);
    EXPECT_EQ(PaneLine(capture, 6).find('\016') != std::string::npos, c.lineDrawing) << capture;
    // Letters stay letters: the set is left before them.
    EXPECT_EQ(PaneLine(pane.Capture(), 8).substr(0, 16), "AAAAAAAAAAAAAAAA");
    for (const std::string& line : Lines(pane.Capture())) {
      for (char ch : line) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << line;
    }
  }
}

TEST_F(TerminalTest, ATerminalThatCannotPlaceTheCursorIsRefused) {
  TmuxPane pane("env TERM=dumb " + Probe + "; echo status=$?; sleep 60");
  ASSERT_TRUE(pane.WaitFor([](const auto& s) {
    for (const auto& row : s) {
      if (row.find(U"status=") != std::u32string::npos) return true;
    }
    return false;
  })) << pane.Capture();
  std::string shown = pane.Capture();
  EXPECT_NE(shown.find("cannot use the terminal (TERM=dumb)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("status=2"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("☺"), std::string::npos) << shown;
}

TEST_F(TerminalTest, EightColourTerminalShowsBrightAsBold) {
  TmuxPane pane(ProbeCommand("TERM=screen LANG=C.UTF-8 LC_ALL=C.UTF-8"));
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  std::string capture = pane.Capture(true);
  auto rows = ParseColours(capture);
  ASSERT_GE(rows.size(), 9u);
  EXPECT_EQ(rows[7][1].fg, 34);  // blue
  EXPECT_EQ(rows[8][1].bg, 44);
  EXPECT_NE(capture.find("\x1b[1m"), std::string::npos);
}

TEST_F(TerminalTest, LongWorkWithoutKeysStillShowsTheScreen) {
  TmuxPane pane(ProbeCommand());
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  pane.Keys("l");
  // "Working" shows while the work goes on, well before "Done".
  ASSERT_TRUE(pane.WaitForText(20, U"Working", 5)) << pane.Capture();
  EXPECT_EQ(pane.Screen()[19].find(U"Done"), std::u32string::npos) << pane.Capture();
  EXPECT_TRUE(pane.WaitForText(20, U"Done", 5)) << pane.Capture();
}

// A resize, or a stop and continue from outside, while long work goes on: the screen
// follows at once, not only when the work is done and the next key is read.
TEST_F(TerminalTest, DuringLongWorkTheScreenFollowsAResizeOrAContinue) {
  for (int stop : {0, SIGTSTP}) {
    std::string how = stop ? "stop and continue" : "resize";
    TempDir run;
    std::string command = ProbeIn(run, "sleep 60");
    TmuxPane pane(command);
    ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
    pid_t pid = std::stoi(ReadFile(run / "pid"));
    pane.Keys("L");  // 5 s of work
    ASSERT_TRUE(pane.WaitForText(20, U"Working", 3)) << how << "\n" << pane.Capture();
    if (stop) {
      ASSERT_EQ(kill(pid, SIGTSTP), 0);
      ASSERT_TRUE(pane.WaitFor([](const auto& s) { return s[5].find(U'╔') == std::u32string::npos; }, 2))
          << how << "\n"
          << pane.Capture();
      ASSERT_EQ(kill(pid, SIGCONT), 0);
    } else {
      pane.Resize(60, 20);
      EXPECT_TRUE(pane.WaitForText(1, U"at least 80 x 25", 2)) << how << "\n" << pane.Capture();
      pane.Resize(80, 25);
    }
    EXPECT_TRUE(pane.WaitFor([](const auto& s) { return s[5].find(U"╔═╦═╗") == 0; }, 2)) << how << "\n"
                                                                                         << pane.Capture();
    EXPECT_EQ(pane.Screen()[19].find(U"Done"), std::u32string::npos) << how << "\n" << pane.Capture();
  }
}

TEST_F(TerminalTest, NoColorDrawsAsAMonochromeAdapterDoes) {
  TmuxPane pane(ProbeCommand("TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 NO_COLOR=1"));
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  std::string capture = pane.Capture(true);
  auto rows = ParseColours(capture);
  ASSERT_GE(rows.size(), 9u);
  for (std::size_t row : {5u, 7u, 8u}) {
    for (const Cell& cell : rows[row]) {
      EXPECT_EQ(cell.fg, 0) << "row " << row + 1 << "\n" << capture;
      EXPECT_EQ(cell.bg, 0) << "row " << row + 1 << "\n" << capture;
    }
  }
  EXPECT_NE(capture.find("\x1b[4m"), std::string::npos) << capture;  // foreground 1 underlined
  EXPECT_NE(capture.find("\x1b[1m"), std::string::npos) << capture;  // bright as bold
}

TEST_F(TerminalTest, ChildProgramWritesBelowTheScreenAndTheFullScreenComesBack) {
  TmuxPane pane(ProbeCommand());
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  pane.Keys("x");
  ASSERT_TRUE(pane.WaitForText(3, U"Press any key to continue...")) << pane.Capture();
  auto screen = pane.Screen();
  EXPECT_EQ(screen[0], U"Before the child.");
  EXPECT_EQ(screen[1], U"child-output");
  // Written in plain colours, not in the red the child left set.
  auto rows = ParseColours(pane.Capture(true));
  ASSERT_GE(rows.size(), 3u);
  for (const Cell& cell : rows[2]) EXPECT_EQ(cell.fg, 0) << pane.Capture(true);
  pane.Keys("a");
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  EXPECT_EQ(pane.Screen()[0].substr(1, 1), U"☺");
  pane.Keys("q");
  ASSERT_TRUE(WaitForLines(dir_ / "status", 1));
  EXPECT_EQ(ReadFile(dir_ / "status"), "0\n");
}

// A description without a clear string: the screen, and the text the child writes
// under, still start at the top (addressed home and cleared to the end), not where the
// cursor was before the program.
TEST_F(TerminalTest, WithoutAClearStringTheScreenAndTheChildStartAtTheTop) {
  WriteFile(dir_ / "noclear.src", "xterm-noclear|xterm without clear,\n\tclear@, use=xterm-256color,\n");
  std::string terminfo = dir_ / "terminfo";
  if (std::system(
          ("tic -x -o " + ShellQuote(terminfo) + " " + ShellQuote(dir_ / "noclear.src") + " 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "no tic";
  }
  TmuxPane pane("printf 'one\\ntwo\\nthree\\nfour\\n'; " +
                ProbeCommand("TERMINFO=" + ShellQuote(terminfo) + " TERM=xterm-noclear LANG=C.UTF-8 LC_ALL=C.UTF-8"));
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  EXPECT_EQ(pane.Screen()[0].substr(1, 3), U"☺☻♥");
  pane.Keys("x");
  ASSERT_TRUE(pane.WaitForText(3, U"Press any key to continue...")) << pane.Capture();
  auto screen = pane.Screen();
  EXPECT_EQ(screen[0], U"Before the child.") << pane.Capture();
  EXPECT_EQ(screen[1], U"child-output") << pane.Capture();
  EXPECT_EQ(screen[4], U"") << pane.Capture();
  pane.Keys("a");
  ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
  EXPECT_EQ(pane.Screen()[0].substr(1, 3), U"☺☻♥");
}

// A child that leaves the line-drawing set chosen (as a program killed while it drew a
// box may) must not turn the letters of the prompt and of the screen into lines.
TEST_F(TerminalTest, ChildThatLeavesTheLineDrawingSetChosenDoesNotGarbleTheText) {
  // tmux's own description resets the sets with enacs; xterm's has neither enacs nor a
  // shift in its sgr0; the Linux console's only shifts in and leaves G0 as it is; ansi's
  // chooses the primary font instead.
  for (const char* term : {"tmux-256color", "xterm-256color", "linux", "ansi"}) {
    SCOPED_TRACE(term);
    TmuxPane pane(ProbeCommand(std::string("TERM=") + term + " LANG=C.UTF-8 LC_ALL=C.UTF-8"));
    ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
    pane.Keys("g");
    ASSERT_TRUE(pane.WaitForText(3, U"Press any key to continue...")) << pane.Capture();
    // tmux marks a cell drawn from the line-drawing set with SO/SI in its capture.
    auto shifted = [](const std::string& capture) { return capture.find_first_of("\016\017") != std::string::npos; };
    std::string prompt = pane.Capture(true);
    EXPECT_FALSE(shifted(PaneLine(prompt, 3))) << prompt;
    pane.Keys("a");
    ASSERT_TRUE(ShowsPattern(pane)) << pane.Capture();
    std::string screen = pane.Capture(true);
    EXPECT_FALSE(shifted(screen)) << screen;
    pane.Keys("q");
    ASSERT_TRUE(WaitForLines(dir_ / "status", 1));
    std::remove((dir_ / "status").c_str());
  }
}

}  // namespace
