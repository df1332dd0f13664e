// The terminal backend. ncursesw does the output (it sends only what differs from the
// screen it last sent); input is read raw from stdin and decoded here, so that every
// control key reaches the program as a key and Esc is told apart from a sequence.

#include "platform/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/crash.h"
#include "platform/host.h"
#include "platform/terminal_keys.h"
#include "platform/video.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int EscapeWaitMs = 20;
constexpr int RefreshDuringWorkMs = 200;
constexpr char TooSmallNotice[] = "Please make the terminal at least 80 x 25.";

// What the signal handlers need to put the terminal back: plain data only.
struct termios savedTermios;
bool termiosSaved = false;
char restoreBytes[256];
std::size_t restoreLength = 0;
// Signals that the main loop acts on (a resize, a continue after a stop) write a
// byte here: w for SIGWINCH, c for SIGCONT.
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t restored = 1;
// The full screen is up (not line mode): only then do the restore strings belong on the
// terminal (leaving the alternate screen in line mode would move the cursor away).
volatile sig_atomic_t fullScreen = 0;

void RestoreFromSignal() {
  if (restored) return;
  restored = 1;
  if (fullScreen && restoreLength > 0) {
    ssize_t ignored = write(STDOUT_FILENO, restoreBytes, restoreLength);
    (void)ignored;
  }
  if (termiosSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTermios);
}

void Wake(char c) {
  int saved = errno;
  ssize_t ignored = write(wakePipe[1], &c, 1);
  (void)ignored;
  errno = saved;
}

void OnWinch(int) { Wake('w'); }
void OnCont(int) { Wake('c'); }

// A stop asked for from outside (kill -TSTP; the keyboard's Ctrl-Z is a key): the
// terminal is put back for whoever takes it, then the program stops. SIGCONT brings
// the program's modes and screen back (OnCont). While a child program has the terminal
// there is nothing to put back.
void OnTstp(int) {
  int saved = errno;
  sig_atomic_t wasRestored = restored;
  RestoreFromSignal();
  restored = wasRestored;
  struct sigaction stop{}, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // the stop happens here
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  errno = saved;
}

void AddRestoreString(const char* capability) {
  char* s = tigetstr(const_cast<char*>(capability));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  std::size_t n = std::strlen(s);
  if (restoreLength + n > sizeof restoreBytes) return;
  std::memcpy(restoreBytes + restoreLength, s, n);
  restoreLength += n;
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) == -1 && errno == EINTR) {
  }
}

// CGA colour number (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short kCgaToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(SCREEN* screen, bool utf8, int cursesFd, int typedAhead)
      : screen_(screen), utf8_(utf8), cursesFd_(cursesFd), typedAhead_(typedAhead) {
    SetUpColours();
    if (cursesFd_ >= 0) gatherFd_ = memfd_create("screen", MFD_CLOEXEC);
  }

  ~TerminalBackend() override {
    if (gatherFd_ >= 0) close(gatherFd_);
  }

  bool Colour() const override { return colourMode_ != ColourMode::None; }

  void Present() override {
    if (lineMode_) return;
    lastPresent_ = Clock::now();
    Gathering gathering(*this);
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    if (rows < video::Rows || columns < video::Columns) {
      if (!showingNotice_) {
        erase();
        mvaddnstr(0, 0, TooSmallNotice, columns);
        showingNotice_ = true;
        shownValid_ = false;
      }
      curs_set(0);
      cursorKnown_ = false;
      refresh();
      return;
    }
    if (showingNotice_) {
      erase();
      showingNotice_ = false;
    }
    const std::uint8_t* buffer = video::Buffer();
    for (int row = 1; row <= video::Rows; ++row) {
      for (int column = 1; column <= video::Columns; ++column) {
        int offset = video::CellOffset(column, row);
        if (shownValid_ && shown_[offset] == buffer[offset] &&
            shown_[offset + 1] == buffer[offset + 1]) {
          continue;
        }
        shown_[offset] = buffer[offset];
        shown_[offset + 1] = buffer[offset + 1];
        DrawCell(column, row, buffer[offset], buffer[offset + 1]);
      }
    }
    shownValid_ = true;
    bool hidden = video::CursorHidden();
    if (hidden != cursorHidden_ || !cursorKnown_) {
      curs_set(hidden ? 0 : 1);
      cursorHidden_ = hidden;
      cursorKnown_ = true;
    }
    // A hidden cursor is left where the update ends instead of being sent back to its
    // place after every update.
    leaveok(stdscr, hidden ? TRUE : FALSE);
    move(video::CursorRow() - 1, video::CursorColumn() - 1);
    refresh();
  }

  bool KeyWaiting() override {
    if (keys_.empty()) ReadInput(0);
    Busy();
    return !keys_.empty();
  }

  void Busy() override {
    if (!lineMode_ && !suspended_ && Clock::now() - lastPresent_ > std::chrono::milliseconds(RefreshDuringWorkMs)) {
      Present();
    }
  }

  keyboard::KeyPair ReadKey() override {
    // Keys that are typed already are handled before the screen is sent: a burst of
    // keys then costs one screen update, not one per key.
    if (keys_.empty()) ReadInput(0);
    if (keys_.empty()) Present();
    while (keys_.empty()) ReadInput(-1);
    keyboard::KeyPair key = keys_.front();
    keys_.pop_front();
    return key;
  }

  void Tone(int, int milliseconds) override {
    if (lineMode_) {
      ssize_t ignored = write(STDOUT_FILENO, "\a", 1);
      (void)ignored;
    } else {
      beep();
    }
    SleepMs(milliseconds);
  }

  void Sleep(int milliseconds) override { SleepMs(milliseconds); }

  void Finish() override {
    // What the program showed last stays on the terminal, as a DOS program's screen
    // stays after it ends (an error line, the prompts of a refused answer).
    if (!lineMode_ && !suspended_) Suspend();
    delscreen(screen_);
    screen_ = nullptr;
    restored = 1;
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTermios);
  }

  void Suspend() override {
    if (suspended_) return;
    if (!lineMode_) {
      Present();
      endwin();
    }
    suspended_ = true;
    lineMode_ = false;
    restored = 1;
    fullScreen = 0;
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTermios);
    // The screen the program showed, as plain text, for the child to write under.
    std::string text;
    if (char* clear = tigetstr(const_cast<char*>("clear")); clear && clear != reinterpret_cast<char*>(-1)) {
      text += clear;
    }
    const std::uint8_t* buffer = video::Buffer();
    int lastRow = video::CursorRow();
    for (int row = 1; row <= lastRow; ++row) {
      int end = row == lastRow ? video::CursorColumn() - 1 : video::Columns;
      int used = end;
      if (row != lastRow) {
        while (used > 0 && IsBlank(buffer[video::CellOffset(used, row)])) --used;
      }
      for (int column = 1; column <= used; ++column) AppendGlyph(text, buffer[video::CellOffset(column, row)]);
      if (row != lastRow) text += "\r\n";
    }
    WriteAll(text);
  }

  void Resume() override {
    if (!suspended_) return;
    suspended_ = false;
    lineMode_ = true;
    // Plain text again, whatever colours or character set the child left set.
    ResetRendition();
    // Raw keys, but output as a line terminal has it, below what the child wrote.
    lineTermios_ = savedTermios;
    lineTermios_.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    lineTermios_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    lineTermios_.c_cc[VMIN] = 1;
    lineTermios_.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &lineTermios_);
    restored = 0;
    keys_.clear();
    pending_.clear();
  }

  void EnterFullScreen() override {
    if (!lineMode_) return;
    lineMode_ = false;
    fullScreen = 1;
    reset_prog_mode();
    clearok(curscr, TRUE);
    shownValid_ = false;
    cursorKnown_ = false;
    Present();
  }

  bool LineMode() const override { return lineMode_; }

  void LineText(std::string_view bytes) override {
    std::string text;
    for (char ch : bytes) {
      auto c = static_cast<std::uint8_t>(ch);
      if (c == '\r' || c == '\n' || c == '\b') text += ch;
      else if (c != 0x07) AppendGlyph(text, c);
    }
    WriteAll(text);
  }

 private:
  enum class ColourMode { None, Eight, Sixteen };

  void SetUpColours() {
    // NO_COLOR asks for no colours at all: the screen is drawn as a monochrome adapter
    // shows it, in the terminal's own colours.
    if (std::getenv("NO_COLOR") != nullptr) return;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      // Every attribute gets a pair of its own, 07h included, so that the screen looks
      // the same whatever the terminal's own colours are.
      colourMode_ = ColourMode::Sixteen;
      // Pair 0 (the blank ncurses starts from) in the terminal's own colours: a terminal
      // without background colour erase can then be cleared by its clear string instead
      // of by a first pass of blanks, as every cell is drawn with its own pair anyway.
      use_default_colors();
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          short f = static_cast<short>(kCgaToCurses[fg & 7] + (fg & 8));
          init_pair(PairOf(fg, bg), f, kCgaToCurses[bg]);
        }
      }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      // 64 pairs: pair 0 (the terminal's own colours, declared light grey on black)
      // must serve 07h.
      colourMode_ = ColourMode::Eight;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          short pair = PairOf(fg, bg);
          if (pair != 0) init_pair(pair, kCgaToCurses[fg], kCgaToCurses[bg]);
        }
      }
    }
  }

  short PairOf(int fg, int bg) const {
    if (colourMode_ == ColourMode::Sixteen) return static_cast<short>(1 + fg + bg * 16);
    return static_cast<short>(((fg & 7) ^ 7) + bg * 8);
  }

  static bool IsBlank(std::uint8_t c) { return c == ' ' || c == 0 || c == 0xFF; }

  void AppendGlyph(std::string& out, std::uint8_t c) const {
    if (IsBlank(c)) {
      out += ' ';
    } else if (utf8_) {
      cp437::AppendUtf8(out, cp437::ToUnicode(c));
    } else {
      out += cp437::AsciiStandIn(c);
    }
  }

  void DrawCell(int column, int row, std::uint8_t c, std::uint8_t attribute) {
    wchar_t glyph[2] = {L' ', 0};
    if (!IsBlank(c)) glyph[0] = utf8_ ? static_cast<wchar_t>(cp437::ToUnicode(c))
                                      : static_cast<wchar_t>(cp437::AsciiStandIn(c));
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (attribute & 0x80) attrs |= A_BLINK;
    switch (colourMode_) {
      case ColourMode::Sixteen:
        pair = PairOf(fg, bg);
        break;
      case ColourMode::Eight:
        pair = PairOf(fg, bg);
        if (fg & 8) attrs |= A_BOLD;
        break;
      case ColourMode::None:
        // As a monochrome adapter shows it: a light background is reverse video,
        // foreground 1 underlined, bit 3 bright; 00h and 08h (on black) show nothing.
        if (bg != 0 && (fg & 7) == 0) attrs |= A_REVERSE;
        else if ((fg & 7) == 1) attrs |= A_UNDERLINE;
        if (fg & 8) attrs |= A_BOLD;
        if ((attribute & 0x77) == 0) glyph[0] = L' ';
        break;
    }
    cchar_t cell;
    setcchar(&cell, glyph, attrs, pair, nullptr);
    mvadd_wch(row - 1, column - 1, &cell);
  }

  // Reads what the terminal has sent, waiting up to timeoutMs (-1: until a key comes),
  // and decodes it. A lone Esc becomes a key once nothing follows it for a moment.
  void ReadInput(int timeoutMs) {
    for (;;) {
      bool escapePending = !pending_.empty();
      int wait = timeoutMs;
      if (escapePending) {
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pendingSince_);
        int left = EscapeWaitMs - static_cast<int>(waited.count());
        if (left <= 0) {
          Decode(true);
          if (!keys_.empty() || timeoutMs == 0) return;
          continue;
        }
        wait = timeoutMs < 0 ? left : std::min(left, timeoutMs);
      }
      struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
      int n = poll(fds, 2, wait);
      if (n < 0) {
        if (errno == EINTR) continue;
        host::Terminate(1);
      }
      if (fds[1].revents & POLLIN) {
        char drain[64];
        bool resized = false, continued = false;
        for (ssize_t got; (got = read(wakePipe[0], drain, sizeof drain)) > 0;) {
          for (ssize_t i = 0; i < got; ++i) (drain[i] == 'c' ? continued : resized) = true;
        }
        if (continued) Continued();
        else if (resized) Resize();
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char bytes[4096];
        ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
          if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
          host::Terminate(1);  // the terminal is gone
        }
        // Keys typed before the terminal was raw went through its line discipline,
        // which turned Enter into LF: they are Enter again here.
        for (ssize_t i = 0; i < got && typedAhead_ > 0; ++i, --typedAhead_) {
          if (bytes[i] == '\n') bytes[i] = '\r';
        }
        if (pending_.empty()) pendingSince_ = Clock::now();
        pending_.append(bytes, static_cast<std::size_t>(got));
        Decode(false);
        if (!pending_.empty()) pendingSince_ = Clock::now();
      }
      if (!keys_.empty() || timeoutMs == 0) return;
    }
  }

  // ncurses sends what it has at every cursor jump, so one screen update would leave as
  // dozens of small writes, each a wake-up of the terminal. While a Gathering lives, its
  // descriptor points at a memory file, and what gathered there goes out in one write.
  // The first update after endwin sets the terminal's modes through that descriptor, so
  // it goes straight to the terminal.
  class Gathering {
   public:
    explicit Gathering(TerminalBackend& backend) : backend_(backend) {
      active_ = backend_.gatherFd_ >= 0 && !isendwin() &&
                dup3(backend_.gatherFd_, backend_.cursesFd_, O_CLOEXEC) >= 0;
    }
    ~Gathering() {
      if (active_) backend_.SendGathered();
    }
    Gathering(const Gathering&) = delete;
    Gathering& operator=(const Gathering&) = delete;

   private:
    TerminalBackend& backend_;
    bool active_ = false;
  };

  void SendGathered() {
    dup3(STDOUT_FILENO, cursesFd_, O_CLOEXEC);
    off_t size = lseek(gatherFd_, 0, SEEK_CUR);
    if (size > 0) {
      gathered_.resize(static_cast<std::size_t>(size));
      ssize_t got = pread(gatherFd_, gathered_.data(), gathered_.size(), 0);
      gathered_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      WriteAll(gathered_);
    }
    lseek(gatherFd_, 0, SEEK_SET);
    if (ftruncate(gatherFd_, 0) != 0) {
      close(gatherFd_);  // cannot be emptied: updates go straight to the terminal again
      gatherFd_ = -1;
    }
  }

  void Decode(bool final) {
    std::vector<keyboard::KeyPair> decoded;
    std::size_t used = terminal::DecodeKeys(pending_, final, utf8_, decoded);
    pending_.erase(0, used);
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  }

  void Resize() {
    struct winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    if (lineMode_ || suspended_) return;
    clearok(curscr, TRUE);
    erase();
    shownValid_ = false;
    showingNotice_ = false;
    Present();
  }

  // The program was stopped from outside (kill -STOP, or a stop whose restore ncurses
  // did) and goes on: whoever had the terminal meanwhile may have changed its modes and
  // written over the screen, so both are put back. A child that runs keeps the terminal.
  void Continued() {
    if (suspended_) return;
    if (lineMode_) {
      tcsetattr(STDIN_FILENO, TCSADRAIN, &lineTermios_);
      return;
    }
    // Leaving curses mode and coming back sends the whole setup again: the program's
    // terminal modes and its screen (the alternate screen of xterm-like terminals).
    endwin();
    ResetRendition();
    cursorKnown_ = false;
    Resize();
  }

  // Plain colours and the terminal's own character set: a program that ended (or was
  // stopped) while it drew lines may leave the line-drawing set chosen, and every
  // letter written after it would show as a line. ncurses sets the set up only once,
  // when it starts, and draws its glyphs as UTF-8 through whatever set is chosen.
  static void ResetRendition() {
    for (const char* name : {"sgr0", "enacs", "rmacs"}) {
      char* text = tigetstr(const_cast<char*>(name));
      if (text != nullptr && text != reinterpret_cast<char*>(-1)) WriteAll(text);
    }
    // Shift in (SI) as well: a description whose rmacs only chooses the set of G0
    // (xterm's) leaves a terminal shifted to a line-drawing G1 where it was.
    WriteAll("\017");
  }

  static void WriteAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  SCREEN* screen_;
  bool utf8_;
  int cursesFd_;       // the terminal as ncurses writes to it
  int gatherFd_ = -1;  // a memory file that collects one screen update
  std::string gathered_;
  ColourMode colourMode_ = ColourMode::None;
  std::uint8_t shown_[video::BufferSize] = {};
  bool shownValid_ = false;
  bool showingNotice_ = false;
  bool cursorHidden_ = false;
  bool cursorKnown_ = false;
  bool lineMode_ = false;
  bool suspended_ = false;
  struct termios lineTermios_{};
  std::deque<keyboard::KeyPair> keys_;
  std::string pending_;
  int typedAhead_ = 0;  // bytes still to read that were typed before raw mode
  Clock::time_point pendingSince_{};
  Clock::time_point lastPresent_{};
};

void InstallSignalHandlers() {
  SetCrashAction(RestoreFromSignal);
  struct sigaction winch{};
  winch.sa_handler = OnWinch;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, nullptr);
  struct sigaction cont = winch;
  cont.sa_handler = OnCont;
  sigaction(SIGCONT, &cont, nullptr);
  // Installed before ncurses starts, so that it keeps this one instead of its own. A
  // stop that the program was started to ignore stays ignored.
  struct sigaction tstp{};
  sigaction(SIGTSTP, nullptr, &tstp);
  if (tstp.sa_handler != SIG_IGN) {
    tstp = winch;
    tstp.sa_handler = OnTstp;
    sigaction(SIGTSTP, &tstp, nullptr);
  }
}

}  // namespace

bool StartTerminal(std::string& error) {
  // Only the character set matters (glyphs as UTF-8, ncurses' wide characters); the
  // other categories would cost a file each and change nothing the programs show.
  std::setlocale(LC_CTYPE, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (tcgetattr(STDIN_FILENO, &savedTermios) == 0) termiosSaved = true;
  // Close-on-exec: a child program or printer command has no business with it.
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = "cannot make a pipe";
    return false;
  }
  // Our handlers first: ncurses then leaves SIGWINCH, SIGINT and SIGTERM to them.
  InstallSignalHandlers();
  // ncurses gets a descriptor of its own for the terminal, so that a screen update can be
  // collected and sent in one write (TerminalBackend::Refresh).
  static FILE* cursesOut = nullptr;
  int cursesFd = -1;
  if (cursesOut == nullptr) {
    cursesFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (cursesFd >= 0) cursesOut = fdopen(cursesFd, "w");
    if (cursesOut == nullptr && cursesFd >= 0) {
      close(cursesFd);
      cursesFd = -1;
    }
  } else {
    cursesFd = fileno(cursesOut);
  }
  SCREEN* screen = newterm(nullptr, cursesOut ? cursesOut : stdout, stdin);
  const char* term = std::getenv("TERM");
  if (screen == nullptr) {
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") + ")";
    return false;
  }
  set_term(screen);
  // A terminal that cannot place the cursor (TERM=dumb) cannot show a screen.
  char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen);
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTermios);
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") + "): it cannot move the cursor";
    return false;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  idlok(stdscr, TRUE);  // lets a window scroll go out as a terminal scroll
  typeahead(-1);
  int typedAhead = 0;
  if (termiosSaved && (savedTermios.c_iflag & ICRNL) && ioctl(STDIN_FILENO, FIONREAD, &typedAhead) != 0) typedAhead = 0;
  restoreLength = 0;
  AddRestoreString("sgr0");
  AddRestoreString("cnorm");
  AddRestoreString("rmcup");
  restored = 0;
  fullScreen = 1;
  Install(std::make_unique<TerminalBackend>(screen, utf8, cursesOut ? cursesFd : -1, typedAhead));
  return true;
}

}  // namespace platform
