// A failing host disk: strace makes one write or flush of the command's own files fail
// with EIO or ENOSPC, each of them in turn, in Copy (new, over a file, in place), Encrypt, Decrypt,
// Wipe and Print to a file. The failure is told, nothing passes for done, and the old
// file or the whole new one is kept.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "locked_form.h"
#include "zoryx.h"

namespace {

enum class Command { CopyNew, CopyOver, CopyInPlace, Encrypt, Decrypt, Wipe, Print };

struct Case {
  const char* what;
  Command command;
  std::string keys;
};

// The keys of a print of the file under the bar, with no top margin, and a key at the
// printer's message to send the line again.
const std::string PrintKeys = "F<F5><F5><F5><F5><F5><F5><Esc>P66<Enter> Y<Screen> QY";

bool StartsWith(const std::string& whole, const std::string& part) { return whole.compare(0, part.size(), part) == 0; }

struct Tree {
  Zoryx zoryx;
  std::string source = zoryx.File("a.bin");
  std::string target = zoryx.dir / "d/a.bin";
};

void Prepare(const Tree& t, const Case& c, const std::string& content, const std::string& old) {
  MakeDirs(t.zoryx.dir / "d");
  WriteFile(t.source, content);
  WriteFile(t.zoryx.File("keep.txt"), "keep");
  if (c.command == Command::CopyOver || c.command == Command::CopyInPlace) WriteFile(t.target, old);
  // A directory that takes no new entry: the copy is written over its target in place.
  if (c.command == Command::CopyInPlace) {
    ASSERT_TRUE(Shell((RunningAsRoot() ? "chattr +i '" : "chmod a-w '") + (t.zoryx.dir / "d") + "'"));
  }
}

// The ordinals, among all calls of `call` in a run, of those on a file whose path holds
// `where` (strace -y names each descriptor's file): every write or flush of the command's
// own files, whatever else the process writes (a sanitizer's runtime does too).
std::vector<int> CallsOn(const Tree& t, const Case& c, const std::string& call, const std::string& where) {
  const std::string log = t.zoryx.dir / "calls";
  t.zoryx.RunTraced(c.keys, {"-y", "-e", "trace=" + call, "-o", log}, {.env = {{"DOS_DRIVE_D", t.zoryx.dir / "d"}}});
  std::vector<int> ordinals;
  int n = 0;
  std::istringstream lines(ReadFile(log));
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = line.find(" " + call + "(");
    if (at == std::string::npos) continue;
    ++n;
    std::size_t end = line.find('>', at);
    if (line.substr(at, end - at).find(where) != std::string::npos) ordinals.push_back(n);
  }
  return ordinals;
}

}  // namespace

TEST(DiskFaultScenario, EveryFailedWriteAndFlushIsToldAndKeepsTheOldOrTheWholeNew) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  const std::string plain = Varied(60000);
  const std::string old = "old target\r\n";
  const Case cases[] = {
      {"Copy to a new name", Command::CopyNew, "CD<Enter>Y<Screen> QY"},
      {"Copy over a file", Command::CopyOver, "CD<Enter>Y<Screen> QY"},
      {"Copy over a file in place", Command::CopyInPlace, "CD<Enter>Y<Screen> QY"},
      {"Encrypt", Command::Encrypt, "<Esc>Epw<Enter>pw<Enter>Y<Screen> QY"},
      {"Decrypt", Command::Decrypt, "<Esc>Dpw<Enter>Y<Screen> QY"},
      {"Wipe", Command::Wipe, "WY<Screen> QY"},
      {"Print to a file", Command::Print, PrintKeys},
  };
  // What a print without a fault gives, byte for byte.
  std::string printed;
  {
    Tree t;
    Prepare(t, cases[6], plain, old);
    t.zoryx.Run(PrintKeys);
    printed = t.zoryx.Printed();
    ASSERT_FALSE(printed.empty());
  }
  for (const Case& c : cases) {
    for (const auto& [call, error] : {std::pair{"write", "EIO"}, {"write", "ENOSPC"}, {"fsync", "EIO"}}) {
      const std::string fault = std::string(call) + ":error=" + error;
      const std::string where = c.command == Command::Print                                      ? "/lpt1"
                                : c.command == Command::Encrypt || c.command == Command::Decrypt ? "{temp}"
                                : c.command == Command::Wipe                                     ? "/c/a.bin"
                                                                                                 : "/d/";
      std::vector<int> ordinals;
      {
        Tree probe;
        Prepare(probe, c, c.command == Command::Decrypt ? LockedForm(plain, "pw") : plain, old);
        ordinals = CallsOn(probe, c, call, where);
        Shell("chattr -i '" + (probe.zoryx.dir / "d") + "' 2>/dev/null; chmod u+w '" + (probe.zoryx.dir / "d") + "'");
      }
      int hits = 0;
      for (int n : ordinals) {
        SCOPED_TRACE(std::string(c.what) + " " + fault + " at call " + std::to_string(n));
        Tree t;
        const std::string content = c.command == Command::Decrypt ? LockedForm(plain, "pw") : plain;
        Prepare(t, c, content, old);
        RunResult run = t.zoryx.RunInjected(c.keys, "", fault + ":when=" + std::to_string(n),
                                            {.env = {{"DOS_DRIVE_D", t.zoryx.dir / "d"}}});
        Shell("chattr -i '" + (t.zoryx.dir / "d") + "' 2>/dev/null; chmod u+w '" + (t.zoryx.dir / "d") + "'");
        const bool hit = AnyScreenShows(run, "ERROR") || AnyScreenShows(run, "Please check the printer");
        EXPECT_TRUE(hit) << "a failed write or flush is told" << Pictures(run);
        hits += hit;
        EXPECT_EQ(ReadFile(t.zoryx.File("keep.txt")), "keep");
        switch (c.command) {
          case Command::CopyNew:
          case Command::CopyOver:
          case Command::CopyInPlace: {
            EXPECT_TRUE(ReadFile(t.source) == plain);
            const std::string target = ReadFile(t.target);
            if (!hit) {
              EXPECT_TRUE(target == plain) << Pictures(run);
            } else if (c.command == Command::CopyOver) {
              EXPECT_EQ(target, old);
            } else {
              // The blocks written so far, as the message says.
              EXPECT_TRUE(target.size() < plain.size() && StartsWith(plain, target)) << target.size();
            }
            break;
          }
          case Command::Encrypt:
          case Command::Decrypt: {
            const std::string result = c.command == Command::Encrypt ? LockedForm(plain, "pw") : plain;
            EXPECT_TRUE(ReadFile(t.source) == (hit ? content : result)) << Pictures(run);
            EXPECT_FALSE(FileExists(t.zoryx.File("{temp}")));
            break;
          }
          case Command::Wipe:
            EXPECT_EQ(FileExists(t.source), false) << "wiped, or deleted all the same after a failed write";
            break;
          case Command::Print: EXPECT_TRUE(t.zoryx.Printed() == printed) << "the line is sent again, once"; break;
        }
      }
      // Every command writes; the ones that flush are the ones that replace or destroy.
      const bool flushes =
          c.command != Command::CopyNew && c.command != Command::CopyInPlace && c.command != Command::Print;
      if (std::string(call) == "write" || flushes) {
        EXPECT_GT(hits, 0) << c.what << " " << fault << ": no fault fell inside the command";
      }
    }
  }
}
