// The terminal backend. The screen goes out as the cells that changed since the last
// update (terminal_output), in one write, through the strings of the terminal's terminfo
// description; input is read raw from stdin and decoded here, so that every control key
// reaches the program as a key and Esc is told apart from a sequence.

#include "platform/backend/terminal/terminal.h"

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

#include "platform/backend/backend.h"
#include "platform/backend/signals.h"
#include "platform/backend/terminal/terminal_keys.h"
#include "platform/backend/terminal/terminal_output.h"
#include "platform/backend/terminal/terminfo.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RefreshDuringWorkMs = 200;
constexpr keyboard::KeyPair CtrlZ{key::CtrlZ, 0x2C};
constexpr char CtrlC = 0x03;

// What the signal handlers need to put the terminal back: plain data only.
struct termios savedTermios;
bool termiosSaved = false;
char restoreBytes[256];
std::size_t restoreLength = 0;
// Set by a resize to less than 80x25: the screen could not be seen for a while, even
// if the terminal is large again by the time the main loop looks.
volatile sig_atomic_t wasTooSmall = 0;
// The program may stop itself (Ctrl-Z): it was not started with stops ignored.
bool stopsAllowed = false;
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

bool TooSmall(int rows, int columns) { return rows < video::Rows || columns < video::Columns; }

// A resize: whether the screen could not be seen for a while, even if the terminal is
// large again by the time the main loop looks.
void NoteSize() {
  int saved = errno;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && TooSmall(size.ws_row, size.ws_col)) {
    wasTooSmall = 1;
  }
  errno = saved;
}

// Before a stop: the terminal back as it was, for whoever takes it; afterwards the
// program's modes and screen come back. While a child program has the terminal there
// is nothing to put back.
void PutBackForStop() {
  sig_atomic_t wasRestored = restored;
  RestoreFromSignal();
  restored = wasRestored;
}

void AddRestoreString(const std::string& text) {
  if (restoreLength + text.size() > sizeof restoreBytes) return;
  std::copy_n(text.data(), text.size(), restoreBytes + restoreLength);
  restoreLength += text.size();
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec t {
    ms / 1000, static_cast<long>(ms % 1000) * 1000000L
  };
  while (nanosleep(&t, &t) == -1 && errno == EINTR) {}
}

// A description whose strings are ECMA-48 ones (xterm and its kin) also takes xterm's
// window operations.
bool SpeaksEcma48(const terminal::Capabilities& caps) { return caps.cursorAddress.rfind("\033[", 0) == 0; }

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
  TerminalBackend(const terminal::Capabilities& caps, terminal::ColourMode mode, bool utf8, int typedAhead,
                  std::string leave)
      : writer_(caps, mode, utf8),
        colour_(mode != terminal::ColourMode::None),
        utf8_(utf8),
        typedAhead_(typedAhead),
        escWait_(terminal::EscWaitFromDelay(std::getenv("ESCDELAY"))),
        decoder_(utf8),
        // Without UTF-8 the line-drawing set may be used: made available first.
        enterFullScreen_(platform::terminfo::String("smcup") + (utf8 ? "" : caps.acsEnable)),
        leaveFullScreen_(std::move(leave)),
        bell_(platform::terminfo::String("bel")),
        clear_(caps.ClearString()) {
    if (bell_.empty()) bell_ = "\a";
    rawModes_ = RawModes(savedTermios);
    TakeTerminal();
    // Started in a terminal too small for the screen: it is asked once to become large
    // enough (xterm's window operation; a terminal that ignores it loses nothing).
    if (TooSmall(rows_, columns_) && SpeaksEcma48(caps)) {
      WriteAll("\033[8;" + std::to_string(std::max(rows_, video::Rows)) + ";" +
               std::to_string(std::max(columns_, video::Columns)) + "t");
    }
  }

  ~TerminalBackend() override { platform::terminfo::Unload(); }

  bool Colour() const override { return colour_; }

  void Present() override {
    if (lineMode_) return;
    lastPresent_ = Clock::now();
    out_.clear();
    if (Unseen()) {
      if (!showingNotice_) writer_.DrawNotice(TooSmallNotice(), out_);
      showingNotice_ = true;
    } else {
      showingNotice_ = false;
      writer_.Draw(video::Buffer(), video::CursorHidden(), video::CursorRow(), video::CursorColumn(), out_);
    }
    // One write per update: the terminal wakes once, and a screen never shows half drawn.
    WriteAll(out_);
  }

  void Scrolled(int top, int bottom, int lines, std::uint8_t fillAttribute) override {
    writer_.NoteScroll(top, bottom, lines, fillAttribute);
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
    for (;;) {
      // Waiting for a key, the program has nothing half-done: it ends as Quit does.
      if (signals::TerminationSignal() != 0) host::EndForTermination();
      if (!keys_.empty()) break;
      ReadInput(-1);
    }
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
    // The terminal as it was before the program: its own screen back (a program that
    // ends on an error was suspended before, and its last screen stays as text).
    if (!lineMode_ && !suspended_) WriteAll(leaveFullScreen_);
    restored = 1;
    fullScreen = 0;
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
      for (int column = 1; column <= used; ++column)
        terminal::AppendGlyph(text, buffer[video::CellOffset(column, row)], utf8_);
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
    decoder_.Clear();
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
  // The full screen cannot be shown: the terminal is smaller than 80x25. No key
  // reaches the program meanwhile.
  bool Unseen() const { return !lineMode_ && !suspended_ && TooSmall(rows_, columns_); }

  std::string TooSmallNotice() const {
    return "Please make the terminal at least 80 x 25.\nIt is " + std::to_string(columns_) + " x " +
           std::to_string(rows_) +
           " now. Enlarge its window (drag a corner, or maximize it) or choose a smaller font.\n"
           "Keys typed until then are ignored. Ctrl-C ends the program.";
  }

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
    struct winsize size {};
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
      int wait = timeoutMs;
      if (decoder_.Waiting()) {
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pendingSince_);
        int left = decoder_.WaitMs(escWait_) - static_cast<int>(waited.count());
        // Bytes that came while the program was busy are read first: they came in time.
        if (left <= 0 && !InputArrived()) {
          std::vector<keyboard::KeyPair> decoded;
          decoder_.Flush(decoded);
          TakeKeys(decoded);
          if (!keys_.empty() || timeoutMs == 0) return;
          continue;
        }
        left = std::max(left, 0);
        wait = timeoutMs < 0 ? left : std::min(left, timeoutMs);
      }
      struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
      int n = poll(fds, 2, wait);
      if (n < 0) {
        if (errno == EINTR) continue;
        host::Terminate(1);
      }
      if (fds[1].revents & POLLIN) TakeSignals();
      // A key wait ends for a termination request; other reads are the work's own.
      if (timeoutMs < 0 && signals::TerminationSignal() != 0) return;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char bytes[4096];
        ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
          if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
          // The terminal is gone: as its hangup, the work stops at its next block and a
          // key wait ends the program by SIGHUP (its signal may come a moment later).
          if (signals::RequestHangup()) return;
          host::Terminate(1);
        }
        // Keys typed before the terminal was raw went through its line discipline,
        // which turned Enter into LF: they are Enter again here.
        for (ssize_t i = 0; i < got && typedAhead_ > 0; ++i, --typedAhead_) {
          if (bytes[i] == '\n') bytes[i] = '\r';
        }
        std::vector<keyboard::KeyPair> decoded;
        decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), decoded);
        // The Esc wait runs from the last byte of an unfinished sequence.
        if (decoder_.Waiting()) pendingSince_ = Clock::now();
        TakeKeys(decoded);
      }
      if (!keys_.empty() || timeoutMs == 0) return;
    }
  }

  static bool InputArrived() {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
  }

  // Queues the decoded keys for the program, but none that was typed while the screen
  // could not be seen. Ctrl-Z stops the program; keys typed after it in the same
  // burst were meant for whatever has the terminal next, and are dropped. At the
  // too-small notice, Ctrl-C ends the program as its own quit would: a terminal that
  // cannot grow leaves no other way out.
  void TakeKeys(const std::vector<keyboard::KeyPair>& decoded) {
    for (const keyboard::KeyPair& key : decoded) {
      if (key.character == CtrlZ.character && key.scanCode == CtrlZ.scanCode) {
        StopByKey();
        return;
      }
      if (key.character == CtrlC && Unseen()) host::Terminate(0);
      if (!Unseen()) keys_.push_back(key);
    }
  }

  // Ctrl-Z: stopped as the terminal's own Ctrl-Z would stop the program (its whole
  // process group). The SIGTSTP handler hands the terminal back and, once the program
  // goes on, has it taken again. A program started with stops ignored stays.
  void StopByKey() {
    if (!stopsAllowed || suspended_) return;
    kill(0, SIGTSTP);
    TakeSignals();
  }

  // Acts on what the signal handlers reported (the pipe does not block).
  void TakeSignals() {
    char drain[64];
    bool resized = false, continued = false;
    // A termination request's byte only wakes the key wait: the request itself is kept
    // by the signals unit.
    for (ssize_t got; (got = read(signals::WakeFd(), drain, sizeof drain)) > 0;) {
      for (ssize_t i = 0; i < got; ++i) {
        if (drain[i] == signals::ContinuedByte) continued = true;
        if (drain[i] == signals::ResizedByte) resized = true;
      }
    }
    if (continued) Continued();
    else if (resized) Resize();
  }

  void Resize() {
    bool wasUnseen = TakeWasUnseen();
    ReadSize();
    if (lineMode_ || suspended_) return;
    // The screen could not be seen (or just went): whatever was typed meanwhile, read
    // or not, is dropped before the screen shows again.
    if (wasUnseen || Unseen()) DropTypedKeys();
    writer_.Forget();
    showingNotice_ = false;
    Present();
  }

  // The screen could not be seen since the last look: the notice is up, or a resize
  // went below 80x25 meanwhile. The resize's mark is taken with it.
  bool TakeWasUnseen() {
    bool wasUnseen = showingNotice_ || wasTooSmall;
    wasTooSmall = 0;
    return wasUnseen;
  }

  void DropTypedKeys() {
    tcflush(STDIN_FILENO, TCIFLUSH);
    decoder_.Clear();
    keys_.clear();
  }

  // The program was stopped (Ctrl-Z, kill -STOP or -TSTP) and goes on: whoever had the
  // terminal meanwhile may have changed its modes and written over the screen, so
  // both are put back. A child that runs keeps the terminal.
  void Continued() {
    if (suspended_) return;
    if (lineMode_) {
      if (termiosSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &rawModes_);
      restored = 0;
      return;
    }
    bool wasUnseen = TakeWasUnseen();
    ResetRendition();
    TakeTerminal();
    if (wasUnseen || Unseen()) DropTypedKeys();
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
  terminal::EscWait escWait_;
  terminal::KeyDecoder decoder_;
  std::string enterFullScreen_, leaveFullScreen_, bell_, clear_;
  struct termios rawModes_ {};
  std::string out_;
  int rows_ = 0, columns_ = 0;
  bool showingNotice_ = false;
  bool lineMode_ = false;
  bool suspended_ = false;
  std::deque<keyboard::KeyPair> keys_;
  Clock::time_point pendingSince_{};
  Clock::time_point lastPresent_{};
};

void InstallSignalHandlers() {
  signals::SetLastAction(RestoreFromSignal);
  stopsAllowed = signals::InstallTerminal({NoteSize, PutBackForStop});
}

}  // namespace

bool StartTerminal(std::string& error) {
  // Only the character set matters (glyphs as UTF-8); the other categories would cost
  // a file each and change nothing the programs show.
  std::setlocale(LC_CTYPE, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  auto unusable = [&error](const std::string& why) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") + "): " + why;
    return false;
  };
  std::string why;
  if (!terminfo::Load(nullptr, STDOUT_FILENO, why)) return unusable(why);
  terminal::Capabilities caps = terminal::Capabilities::FromTerminfo();
  // A terminal that cannot place the cursor (TERM=dumb) cannot show a screen.
  if (caps.cursorAddress.empty()) {
    terminfo::Unload();
    return unusable("it cannot move the cursor");
  }
  if (tcgetattr(STDIN_FILENO, &savedTermios) == 0) termiosSaved = true;
  if (signals::WakeFd() < 0) {
    terminfo::Unload();
    error = "cannot make a pipe";
    return false;
  }
  InstallSignalHandlers();
  int typedAhead = 0;
  if (termiosSaved && (savedTermios.c_iflag & ICRNL) && ioctl(STDIN_FILENO, FIONREAD, &typedAhead) != 0) typedAhead = 0;
  // Without an alternate screen the terminal's own cannot come back: it is cleared,
  // so that the shell does not write into the program's last screen.
  std::string rmcup = terminfo::String("rmcup");
  std::string leave =
      caps.reset + (utf8 ? "" : caps.acsOff) + caps.showCursor + (rmcup.empty() ? caps.ClearString() : rmcup);
  // A scroll of the list sets a scroll region and resets it in the same write; should the
  // program end in between, the whole screen is the region again (ANSI terminals reset
  // it with an empty set-margins sequence).
  if (terminfo::String("csr").rfind("\033[", 0) == 0) leave = "\033[r" + leave;
  restoreLength = 0;
  AddRestoreString(leave);
  terminal::ColourMode mode = terminal::ChooseColourMode(caps, video::NoColourWanted());
  Install(std::make_unique<TerminalBackend>(caps, mode, utf8, typedAhead, std::move(leave)));
  return true;
}

}  // namespace platform
