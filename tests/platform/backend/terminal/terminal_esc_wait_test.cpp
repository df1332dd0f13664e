// The Esc wait: a lone Esc that came on its own is the Esc key after a short wait, while a
// sequence under way waits long enough for its rest, so that no key sequence a slow line
// or a split ssh packet delivers in pieces is ever taken apart. The last tests run the
// real terminal backend (screen_probe) on a pseudo terminal and write its input in
// pieces with real gaps between them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "platform/backend/terminal/terminal_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(TerminalEscWait, ALoneEscOnItsOwnWaitsShortlyAndASequenceUnderWayLong) {
  struct Case {
    std::vector<const char*> pieces;
    int waitMs;
  };
  const Case cases[] = {
      {{"\x1b"}, terminal::DefaultLoneEscWaitMs},
      {{"\x1b[A", "\x1b"}, terminal::DefaultLoneEscWaitMs},  // a key, then Esc on its own
      {{"\x1b", "\x1b"}, terminal::DefaultLoneEscWaitMs},    // Esc twice, one read each
      {{"\x1b["}, terminal::DefaultSequenceWaitMs},
      {{"\x1b", "["}, terminal::DefaultSequenceWaitMs},  // the rest began to come
      {{"\x1b[1;5"}, terminal::DefaultSequenceWaitMs},
      {{"\x1bO"}, terminal::DefaultSequenceWaitMs},  // SS3 begun (or Alt-O)
      {{"a\x1b"}, terminal::DefaultSequenceWaitMs},  // an Esc at the end of a burst
      {{"\x1b\x1b"}, terminal::DefaultSequenceWaitMs},
      {{"\xe2\x96"}, terminal::DefaultSequenceWaitMs},  // part of a UTF-8 character
  };
  for (const Case& c : cases) {
    terminal::KeyDecoder decoder(true);
    std::vector<keyboard::KeyPair> keys;
    for (const char* piece : c.pieces) decoder.Feed(piece, keys);
    ASSERT_TRUE(decoder.Waiting()) << c.pieces.back();
    EXPECT_EQ(decoder.WaitMs(terminal::EscWait{}), c.waitMs) << c.pieces.size() << " " << c.pieces.back();
  }
}

TEST(TerminalEscWait, EscDelaySetsTheLoneEscWaitAndASequenceNeverWaitsLess) {
  struct Case {
    const char* escdelay;
    int loneMs;
    int sequenceMs;
  };
  const Case cases[] = {
      {nullptr, terminal::DefaultLoneEscWaitMs, terminal::DefaultSequenceWaitMs},
      {"", terminal::DefaultLoneEscWaitMs, terminal::DefaultSequenceWaitMs},
      {"soon", terminal::DefaultLoneEscWaitMs, terminal::DefaultSequenceWaitMs},
      {"-5", terminal::DefaultLoneEscWaitMs, terminal::DefaultSequenceWaitMs},
      {"0", 0, terminal::DefaultSequenceWaitMs},
      {"20", 20, terminal::DefaultSequenceWaitMs},
      {"5000", 5000, 5000},
      {"99999999999999999999", terminal::MaxEscWaitMs, terminal::MaxEscWaitMs},
  };
  for (const Case& c : cases) {
    terminal::EscWait wait = terminal::EscWaitFromDelay(c.escdelay);
    EXPECT_EQ(wait.loneEscMs, c.loneMs) << (c.escdelay ? c.escdelay : "unset");
    EXPECT_EQ(wait.sequenceMs, c.sequenceMs) << (c.escdelay ? c.escdelay : "unset");
  }
}

// screen_probe on a pseudo terminal of 80x25; the test is the terminal, writing keys to
// the master side. What the probe draws is read and dropped all along, so that it never
// blocks on output.
class PtyProbe {
 public:
  explicit PtyProbe(const TempDir& dir) : log_(dir / "log") {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    std::string slave = ptsname(master_);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int fd = open(slave.c_str(), O_RDWR);
      if (fd < 0) _exit(126);
      ioctl(fd, TIOCSWINSZ, &size);
      ioctl(fd, TIOCSCTTY, 0);
      for (int target = 0; target < 3; ++target) dup2(fd, target);
      setenv("TERM", "xterm", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("ESCDELAY");
      std::string probe = TEST_TOOLS_DIR "/screen_probe";
      std::string pid = dir / "pid";
      execl(probe.c_str(), probe.c_str(), log_.c_str(), pid.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    drain_ = std::thread([this] {
      char buffer[4096];
      while (!stop_ && read(master_, buffer, sizeof buffer) > 0) {}
    });
    pidFile_ = dir / "pid";
  }

  ~PtyProbe() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    if (master_ >= 0) close(master_);  // ends the drain's read
    if (drain_.joinable()) drain_.join();
  }

  // True once the probe runs with the terminal raw (it writes its pid just before).
  bool Ready() const {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (!ReadFile(pidFile_).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Write(std::string_view bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // The key pairs logged, once the last one is `last` (or what is there after 10 s).
  std::string Log(const std::string& last) const {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string text;
    while (Clock::now() < deadline) {
      text = ReadFile(log_);
      if (text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

 private:
  std::string log_, pidFile_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::thread drain_;
  std::atomic<bool> stop_{false};
};

struct Piece {
  const char* bytes;
  int gapMsAfter;
};

// Writes the pieces with their gaps; false when a gap came out longer than `longestGapMs`
// (a loaded machine slept too long).
bool WritePieces(const PtyProbe& probe, const std::vector<Piece>& pieces, int longestGapMs) {
  bool asked = true;
  for (const Piece& piece : pieces) {
    probe.Write(piece.bytes);
    if (piece.gapMsAfter == 0) continue;
    auto before = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(piece.gapMsAfter));
    asked = asked && Clock::now() - before < std::chrono::milliseconds(longestGapMs);
  }
  return asked;
}

// Sequences arriving in pieces: byte by byte as a 9600-baud line sends them, split after
// the Esc by a slow line, split inside by ssh packets tens of milliseconds apart; each
// still makes its one key. A lone Esc followed much later by "[B" stays three keys: the
// Esc key is not held back for the long wait. A loaded machine can hold the writer, or the
// pseudo terminal's delivery, past a gap of a few milliseconds; so a case fails when none
// of five attempts gives its keys, which a wait that is wrong never does.
TEST(TerminalEscWait, ASequenceInPiecesStillMakesItsOneKey) {
  if (access("/dev/ptmx", R_OK | W_OK) != 0) GTEST_SKIP() << "no pseudo terminals here";
  struct Case {
    std::vector<Piece> pieces;
    int longestGapMs;
    const char* log;
  };
  const Case cases[] = {
      {{{"\x1b", 1}, {"[", 1}, {"1", 1}, {";", 1}, {"5", 1}, {"A", 0}}, terminal::DefaultLoneEscWaitMs - 1, "00 8D\n"},
      {{{"\x1b", 2}, {"[B", 0}}, terminal::DefaultLoneEscWaitMs - 1, "00 50\n"},
      {{{"\x1b[", 40}, {"B", 0}}, terminal::DefaultSequenceWaitMs - 20, "00 50\n"},
      {{{"\x1b[1;", 40}, {"5", 40}, {"A", 0}}, terminal::DefaultSequenceWaitMs - 20, "00 8D\n"},
      {{{"\x1bO", 40}, {"P", 0}}, terminal::DefaultSequenceWaitMs - 20, "00 3B\n"},
      {{{"\xe2\x96", 40}, {"\x91", 0}}, terminal::DefaultSequenceWaitMs - 20, "B0 00\n"},
      {{{"\x1b", 60}, {"[B", 0}}, 10000, "1B 01\n5B 1A\n42 30\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    const std::string expected = std::string(c.log) + "7A 2C\n";
    std::string log;
    for (int attempt = 0; attempt < 5; ++attempt) {
      TempDir dir;
      PtyProbe probe(dir);
      ASSERT_TRUE(probe.Ready());
      bool asked = WritePieces(probe, c.pieces, c.longestGapMs);
      probe.Write("z");  // a last key, so that the log is complete once it shows
      log = probe.Log("7A 2C\n");
      if (asked && log == expected) break;
    }
    EXPECT_EQ(log, expected);
  }
}

}  // namespace
