// The headless twin. Keys are typed one at a time, each when the program waits for
// a key, as a person who reads the screen first; keys marked <Ahead> are typed at
// once after the key before them, so that a look at the keyboard finds them.

#include "platform/backend/headless/headless.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/cp437.h"
#include "platform/backend/headless/keyscript.h"
#include "platform/backend/signals.h"
#include "platform/host.h"
#include "platform/video.h"

namespace platform {

namespace {

constexpr std::size_t MaxDumpSize = 25 * (80 * 3 + 1) + 3 + 25 * 161 + 40;

// Writes the dump into out (at least MaxDumpSize bytes) without allocating, so that a
// crash handler can use it too; returns its length.
std::size_t FormatDumpInto(char* out) {
  static const char hex[] = "0123456789ABCDEF";
  const std::uint8_t* buffer = video::Buffer();
  char* p = out;
  for (int row = 1; row <= video::Rows; ++row) {
    for (int column = 1; column <= video::Columns; ++column) {
      char32_t c = cp437::ToUnicode(buffer[video::CellOffset(column, row)]);
      if (c < 0x80) {
        *p++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    *p++ = '\n';
  }
  *p++ = '-';
  *p++ = '-';
  *p++ = '\n';
  for (int row = 1; row <= video::Rows; ++row) {
    for (int column = 1; column <= video::Columns; ++column) {
      std::uint8_t a = buffer[video::CellOffset(column, row) + 1];
      *p++ = hex[a >> 4];
      *p++ = hex[a & 0x0F];
    }
    *p++ = '\n';
  }
  auto number = [&p](int n) {
    if (n >= 10) *p++ = static_cast<char>('0' + n / 10);
    *p++ = static_cast<char>('0' + n % 10);
  };
  for (const char* s = "cursor "; *s; ++s) *p++ = *s;
  number(video::CursorColumn());
  *p++ = ' ';
  number(video::CursorRow());
  for (const char* s = video::CursorHidden() ? " hidden\n" : " shown\n"; *s; ++s) *p++ = *s;
  return static_cast<std::size_t>(p - out);
}

// The dump file of the running program, for the last dump when it dies of a signal.
int crashDumpFd = -1;

// Where the dumps go and whether one of them was lost.
std::string dumpFileName;
bool dumpsLost = false;

// A dump or a tone line did not reach the file: the first loss is said on standard
// error, and the run's exit code tells it at the end.
void ReportDumpLost() {
  if (!dumpsLost) {
    std::fprintf(stderr, "%s: DOS_SCREEN %s: cannot write the screen dump: %s\n", program_invocation_short_name,
                 dumpFileName.c_str(), std::strerror(errno));
  }
  dumpsLost = true;
}

// Flushes what was written to the dump file.
void CheckDumpWrite(std::FILE* dumps) {
  if (std::fflush(dumps) == 0 && !std::ferror(dumps)) return;
  ReportDumpLost();
  std::clearerr(dumps);
}

void DumpOnCrash() {
  static char dump[MaxDumpSize];
  if (crashDumpFd < 0) return;
  std::size_t length = FormatDumpInto(dump);
  ssize_t ignored = write(crashDumpFd, dump, length);
  (void)ignored;
}

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(std::vector<keyscript::Item> items, std::FILE* dumps) : items_(std::move(items)), dumps_(dumps) {
    TypeAhead();
  }

  bool Colour() const override { return true; }
  void Present() override {}

  bool KeyWaiting() override { return !typed_.empty(); }

  keyboard::KeyPair ReadKey() override {
    // The program waits for a key: a termination request ends it here as Quit would.
    if (signals::TerminationSignal() != 0) host::EndForTermination();
    if (typed_.empty()) {
      // The program waits: the next key of the script is pressed now, after any
      // dumps asked for before it.
      while (next_ < items_.size() && items_[next_].kind == keyscript::Item::Kind::Screen) {
        WriteDump();
        ++next_;
      }
      if (next_ >= items_.size()) host::Terminate(3);
      typed_.push_back({items_[next_++].key, 0});
    }
    Typed key = typed_.front();
    typed_.pop_front();
    for (int i = 0; i < key.dumpsBefore; ++i) WriteDump();
    TypeAhead();
    return key.key;
  }

  void Tone(int hertz, int milliseconds) override {
    if (!dumps_) return;
    std::fprintf(dumps_, "tone %d %d\n", hertz, milliseconds);
    CheckDumpWrite(dumps_);
  }

  void Sleep(int) override {}

  void Finish() override {
    WriteDump();
    crashDumpFd = -1;
    if (dumps_ && std::fclose(dumps_) != 0) ReportDumpLost();
    dumps_ = nullptr;
  }

 private:
  struct Typed {
    keyboard::KeyPair key;
    int dumpsBefore;  // <Screen>s between this key and the one before it
  };

  // Moves the <Ahead> keys that follow into the typed queue, with the dumps before them.
  void TypeAhead() {
    std::size_t i = next_;
    int dumps = 0;
    while (i < items_.size()) {
      if (items_[i].kind == keyscript::Item::Kind::Screen) {
        ++dumps;
      } else if (items_[i].ahead) {
        typed_.push_back({items_[i].key, dumps});
        dumps = 0;
        next_ = i + 1;
      } else {
        break;
      }
      ++i;
    }
  }

  void WriteDump() {
    if (!dumps_) return;
    std::string dump = FormatDump();
    std::fwrite(dump.data(), 1, dump.size(), dumps_);
    CheckDumpWrite(dumps_);
  }

  std::vector<keyscript::Item> items_;
  std::size_t next_ = 0;
  std::deque<Typed> typed_;
  std::FILE* dumps_;
};

}  // namespace

bool HeadlessDumpsLost() { return dumpsLost; }

std::string FormatDump() {
  std::string out(MaxDumpSize, '\0');
  out.resize(FormatDumpInto(out.data()));
  return out;
}

bool StartHeadless(std::string_view script, const std::string& dumpPath, std::string& error) {
  std::vector<keyscript::Item> items;
  if (!keyscript::Parse(script, items, error)) return false;
  std::FILE* dumps = nullptr;
  if (!dumpPath.empty()) {
    // "e": close-on-exec, so that no child program inherits the dump file.
    dumps = std::fopen(dumpPath.c_str(), "we");
    if (!dumps) {
      error = "cannot write " + dumpPath;
      return false;
    }
  }
  dumpFileName = dumpPath;
  dumpsLost = false;
  Install(std::make_unique<HeadlessBackend>(std::move(items), dumps));
  if (dumps) {
    crashDumpFd = fileno(dumps);
    signals::SetLastAction(DumpOnCrash);
  }
  return true;
}

}  // namespace platform
