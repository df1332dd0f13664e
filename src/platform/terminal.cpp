// The terminal backend. The screen goes out as the cells that changed since the last
// update (terminal_output), in one write, through the strings of the terminal's terminfo
// description; input is read raw from stdin and decoded here, so that every control key
// reaches the program as a key and Esc is told apart from a sequence.

#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/crash.h"
#include "platform/host.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_output.h"
#include "platform/terminfo.h"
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

void AddRestoreString(const std::string& text) {
  if (restoreLength + text.size() > sizeof restoreBytes) return;
  std::memcpy(restoreBytes + restoreLength, text.data(), text.size());
  restoreLength += text.size();
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) == -1 && errno == EINTR) {
  }
}

// Raw keys (every control key is a key, Enter is CR), output as the terminal has it.
struct termios RawModes(const struct termios& saved) {
  struct termios modes = saved;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

void WriteAll(std::string_view text) {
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

class TerminalBackend final : public Backend {
 public:
  // `leave`: what hands the terminal back (plain rendition, cursor shown, the
  // terminal's own screen).
  TerminalBackend(terminal::Capabilities caps, terminal::ColourMode mode, bool utf8, int typedAhead,
                  std::string leave)
      : writer_(caps, mode, utf8),
        colour_(mode != terminal::ColourMode::None),
        utf8_(utf8),
        typedAhead_(typedAhead),
        enterFullScreen_(platform::terminfo::String("smcup")),
        leaveFullScreen_(std::move(leave)),
        bell_(platform::terminfo::String("bel")),
        clear_(caps.ClearString()) {
    if (bell_.empty()) bell_ = "\a";
    rawModes_ = RawModes(savedTermios);
    TakeTerminal();
  }

  ~TerminalBackend() override { platform::terminfo::Unload(); }

  bool Colour() const override { return colour_; }

  void Present() override {
    if (lineMode_) return;
    lastPresent_ = Clock::now();
    out_.clear();
    if (rows_ < video::Rows || columns_ < video::Columns) {
      if (!showingNotice_) writer_.DrawNotice(TooSmallNotice, out_);
      showingNotice_ = true;
    } else {
      showingNotice_ = false;
      writer_.Draw(video::Buffer(), video::CursorHidden(), video::CursorRow(), video::CursorColumn(), out_);
    }
    // One write per update: the terminal wakes once, and a screen never shows half drawn.
    WriteAll(out_);
  }

  bool KeyWaiting() override {
    if (keys_.empty()) ReadInput(0);
    Busy();
    return !keys_.empty();
  }

  void Busy() override {
    if (!lineMode_ && !suspended_ && Clock::now() - lastPresent_ > std::chrono::milliseconds(RefreshDuringWorkMs)) {
      // A resize or a continue while the work goes on: the screen follows it now, not
      // when the next key is read.
      TakeSignals();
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
    WriteAll(lineMode_ ? std::string("\a") : bell_);
    SleepMs(milliseconds);
  }

  void Sleep(int milliseconds) override { SleepMs(milliseconds); }

  void Finish() override {
    // What the program showed last stays on the terminal, as a DOS program's screen
    // stays after it ends (an error line, the prompts of a refused answer).
    if (!lineMode_ && !suspended_) Suspend();
    restored = 1;
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTermios);
  }

  void Suspend() override {
    if (suspended_) return;
    if (!lineMode_) {
      Present();
      WriteAll(leaveFullScreen_);
    }
    suspended_ = true;
    lineMode_ = false;
    restored = 1;
    fullScreen = 0;
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTermios);
    // The screen the program showed, as plain text, for the child to write under.
    std::string text = clear_;
    const std::uint8_t* buffer = video::Buffer();
    int lastRow = video::CursorRow();
    for (int row = 1; row <= lastRow; ++row) {
      int end = row == lastRow ? video::CursorColumn() - 1 : video::Columns;
      int used = end;
      if (row != lastRow) {
        while (used > 0 && terminal::IsBlank(buffer[video::CellOffset(used, row)])) --used;
      }
      for (int column = 1; column <= used; ++column) terminal::AppendGlyph(text, buffer[video::CellOffset(column, row)], utf8_);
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
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &rawModes_);
    restored = 0;
    keys_.clear();
    pending_.clear();
  }

  void EnterFullScreen() override {
    if (!lineMode_) return;
    lineMode_ = false;
    TakeTerminal();
    Present();
  }

  bool LineMode() const override { return lineMode_; }

  void LineText(std::string_view bytes) override {
    std::string text;
    for (char ch : bytes) {
      auto c = static_cast<std::uint8_t>(ch);
      if (c == '\r' || c == '\n' || c == '\b') text += ch;
      else if (c != 0x07) terminal::AppendGlyph(text, c, utf8_);
    }
    WriteAll(text);
  }

 private:
  // The program's modes and the full screen (the alternate screen of xterm-like
  // terminals), drawn afresh at the next update.
  void TakeTerminal() {
    if (termiosSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &rawModes_);
    WriteAll(enterFullScreen_);
    restored = 0;
    fullScreen = 1;
    ReadSize();
    writer_.Forget();
    showingNotice_ = false;
  }

  void ReadSize() {
    struct winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows_ = size.ws_row;
      columns_ = size.ws_col;
    } else {
      rows_ = std::max(platform::terminfo::Number("lines"), 0);
      columns_ = std::max(platform::terminfo::Number("cols"), 0);
    }
    writer_.SetSize(rows_, columns_);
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
      if (fds[1].revents & POLLIN) TakeSignals();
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

  // Acts on what the signal handlers reported (the pipe does not block).
  void TakeSignals() {
    char drain[64];
    bool resized = false, continued = false;
    for (ssize_t got; (got = read(wakePipe[0], drain, sizeof drain)) > 0;) {
      for (ssize_t i = 0; i < got; ++i) (drain[i] == 'c' ? continued : resized) = true;
    }
    if (continued) Continued();
    else if (resized) Resize();
  }

  void Decode(bool final) {
    std::vector<keyboard::KeyPair> decoded;
    std::size_t used = terminal::DecodeKeys(pending_, final, utf8_, decoded);
    pending_.erase(0, used);
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  }

  void Resize() {
    ReadSize();
    if (lineMode_ || suspended_) return;
    writer_.Forget();
    showingNotice_ = false;
    Present();
  }

  // The program was stopped from outside (kill -STOP, or a stop whose restore was
  // done) and goes on: whoever had the terminal meanwhile may have changed its modes
  // and written over the screen, so both are put back. A child that runs keeps the
  // terminal.
  void Continued() {
    if (suspended_) return;
    if (lineMode_) {
      if (termiosSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &rawModes_);
      return;
    }
    ResetRendition();
    TakeTerminal();
    Present();
  }

  // Plain colours and the terminal's own character set: a program that ended (or was
  // stopped) while it drew lines may leave the line-drawing set chosen, and every
  // letter written after it would show as a line. The glyphs are sent as UTF-8
  // through whatever set is chosen.
  void ResetRendition() {
    std::string text;
    for (const char* name : {"sgr0", "enacs", "rmacs"}) text += platform::terminfo::String(name);
    // Shift in (SI) as well: a description whose rmacs only chooses the set of G0
    // (xterm's) leaves a terminal shifted to a line-drawing G1 where it was. And ASCII
    // as G0: one whose rmacs only shifts in (the Linux console's) or chooses a font
    // (ansi's) leaves a line-drawing G0 where it was.
    text += "\017\033(B";
    WriteAll(text);
    writer_.ForgetRendition();
  }

  terminal::ScreenWriter writer_;
  bool colour_;
  bool utf8_;
  int typedAhead_ = 0;  // bytes still to read that were typed before raw mode
  std::string enterFullScreen_, leaveFullScreen_, bell_, clear_;
  struct termios rawModes_{};
  std::string out_;
  int rows_ = 0, columns_ = 0;
  bool showingNotice_ = false;
  bool lineMode_ = false;
  bool suspended_ = false;
  std::deque<keyboard::KeyPair> keys_;
  std::string pending_;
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
  // A stop that the program was started to ignore stays ignored.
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
  // Only the character set matters (glyphs as UTF-8); the other categories would cost
  // a file each and change nothing the programs show.
  std::setlocale(LC_CTYPE, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  std::string why;
  if (!terminfo::Load(nullptr, STDOUT_FILENO, why)) {
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") + "): " + why;
    return false;
  }
  terminal::Capabilities caps = terminal::Capabilities::FromTerminfo();
  // A terminal that cannot place the cursor (TERM=dumb) cannot show a screen.
  if (caps.cursorAddress.empty()) {
    terminfo::Unload();
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") + "): it cannot move the cursor";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &savedTermios) == 0) termiosSaved = true;
  // Close-on-exec: a child program or printer command has no business with it.
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    terminfo::Unload();
    error = "cannot make a pipe";
    return false;
  }
  InstallSignalHandlers();
  int typedAhead = 0;
  if (termiosSaved && (savedTermios.c_iflag & ICRNL) && ioctl(STDIN_FILENO, FIONREAD, &typedAhead) != 0) typedAhead = 0;
  std::string leave = caps.reset + caps.showCursor + terminfo::String("rmcup");
  restoreLength = 0;
  AddRestoreString(leave);
  terminal::ColourMode mode = terminal::ChooseColourMode(caps, std::getenv("NO_COLOR") != nullptr);
  Install(std::make_unique<TerminalBackend>(std::move(caps), mode, utf8, typedAhead, std::move(leave)));
  return true;
}

}  // namespace platform
