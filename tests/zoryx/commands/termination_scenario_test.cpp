// A request to end (SIGTERM, SIGHUP, SIGINT from another program) that arrives in the
// middle of Copy, Encrypt, Decrypt or Wipe, at moments drawn once from a seeded
// generator: strace delivers the signal at the n-th read, write or flush. The program
// ends by that signal, nothing half-done is left under a real name, and every old file
// is whole.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image_tree.h"
#include "images.h"
#include "locked_form.h"
#include "zoryx.h"

namespace {

// One moment: the signal, delivered at the n-th call of `call` (counted on the command's
// own file for reads, else on every call).
struct Moment {
  int signal;
  std::string call;
  int n;
  bool onSource;  // counted on the command's own file, else on every call
};

std::string SignalName(int sig) { return sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGINT"; }

// A fixed set of moments for one command: the same on every run of the suite.
std::vector<Moment> MomentsFor(unsigned seed, const std::vector<std::string>& calls, int count, int maxN) {
  std::mt19937 random(seed);
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  std::vector<Moment> moments;
  for (int i = 0; i < count; ++i) {
    const std::string& call = calls[random() % calls.size()];
    moments.push_back({signals[random() % 3], call, 1 + static_cast<int>(random() % maxN), call == "read"});
  }
  return moments;
}

std::string Injection(const Moment& m) {
  return m.call + ":signal=" + SignalName(m.signal) + ":when=" + std::to_string(m.n);
}

// The run ended by the request's own signal; a moment past the command's last call
// leaves a run that ended as Quit does.
void ExpectEndedBy(const RunResult& run, const Moment& m, bool& stopped) {
  stopped = run.signal != 0;
  if (stopped) {
    EXPECT_EQ(run.signal, m.signal) << Pictures(run);
  } else {
    EXPECT_EQ(run.exitCode, 0) << Pictures(run);
  }
  EXPECT_FALSE(run.screens.empty()) << "the last screen was written";
}

enum class Command { CopyNew, CopyOver, Encrypt, Decrypt, Wipe };

struct HostCase {
  const char* what;
  Command command;
  std::string keys;
  unsigned seed;
  std::vector<std::string> calls;  // where the moments fall
};

}  // namespace

TEST(TerminationScenario, OnAHostDriveNothingHalfDoneTakesARealName) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  const std::string plain = Varied(200 * KiB);
  const std::string old = "old target\r\n";
  const HostCase cases[] = {
      {"Copy to a new name", Command::CopyNew, "CD<Enter>YQY", 11, {"read", "write", "fsync"}},
      {"Copy over a file", Command::CopyOver, "CD<Enter>YQY", 12, {"read", "write", "fsync"}},
      {"Encrypt", Command::Encrypt, "<Esc>Epw<Enter>pw<Enter>YQY", 13, {"read", "write", "fsync"}},
      {"Decrypt", Command::Decrypt, "<Esc>Dpw<Enter>YQY", 14, {"read", "write", "fsync"}},
      {"Wipe", Command::Wipe, "WYQY", 15, {"write", "fsync"}},
  };
  for (const HostCase& c : cases) {
    int stoppedRuns = 0;
    for (const Moment& m : MomentsFor(c.seed, c.calls, 6, 12)) {
      SCOPED_TRACE(std::string(c.what) + " " + Injection(m));
      Zoryx tree;
      MakeDirs(tree.dir / "d");
      const std::string content = c.command == Command::Decrypt ? LockedForm(plain, "pw") : plain;
      WriteFile(tree.File("a.bin"), content);
      // Listed after it: the listing is never empty after a wipe.
      WriteFile(tree.File("keep.txt"), "keep");
      if (c.command == Command::CopyOver) WriteFile(tree.dir / "d/a.bin", old);
      RunResult run = tree.RunInjected(c.keys, m.onSource ? tree.File("a.bin") : "", Injection(m),
                                       {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
      bool stopped = false;
      ExpectEndedBy(run, m, stopped);
      stoppedRuns += stopped;
      const std::string now = ReadFile(tree.File("a.bin"));
      const std::vector<std::string> names = HostNames(tree.C());
      switch (c.command) {
        case Command::CopyNew:
        case Command::CopyOver: {
          EXPECT_TRUE(now == plain) << "the source is whole";
          const std::vector<std::string> targets = HostNames(tree.dir / "d");
          if (targets.empty()) {
            EXPECT_EQ(c.command, Command::CopyNew) << "the old target is gone";
          } else {
            ASSERT_EQ(targets, std::vector<std::string>{"a.bin"}) << "nothing else is left";
            const std::string target = ReadFile(tree.dir / "d/a.bin");
            EXPECT_TRUE(target == plain || (c.command == Command::CopyOver && target == old)) << target.size();
          }
          break;
        }
        case Command::Encrypt:
        case Command::Decrypt: {
          const std::string result = c.command == Command::Encrypt ? LockedForm(plain, "pw") : plain;
          EXPECT_TRUE(now == content || now == result) << now.size();
          EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "keep.txt"}))
              << "no {TEMP} left for the next run to refuse";
          break;
        }
        case Command::Wipe: {
          // Stopped part-way, the file stays, overwritten from its start.
          if (names.size() > 1) {
            ASSERT_EQ(now.size(), plain.size());
            std::size_t spaces = now.find_first_not_of(' ');
            if (spaces == std::string::npos) spaces = now.size();
            EXPECT_TRUE(now.compare(spaces, std::string::npos, plain, spaces, std::string::npos) == 0);
            EXPECT_TRUE(stopped);
          }
          break;
        }
      }
    }
    EXPECT_GT(stoppedRuns, 0) << c.what << ": no moment fell inside the command";
  }
}

namespace {

class ImageTermination : public ImageTree {};

// On an image the moments are its data writes and flushes. A copy comes from drive C.
TEST_F(ImageTermination, OnAnImageNothingHalfDoneTakesARealName) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  const std::string plain = Varied(100 * KiB);
  const std::string old = "the old target " + Varied(30 * KiB);
  struct Case {
    const char* what;
    Command command;
    std::string keys;
    const char* listed;
    unsigned seed;
  };
  const Case cases[] = {
      {"Copy to a new name", Command::CopyNew, "CA<Enter>YQY", "C:\\", 24},
      {"Copy over a file", Command::CopyOver, "CA<Enter>YQY", "C:\\", 25},
      {"Encrypt", Command::Encrypt, "<Esc>Epw<Enter>pw<Enter>YQY", "A:\\", 21},
      {"Decrypt", Command::Decrypt, "<Esc>Dpw<Enter>YQY", "A:\\", 22},
      {"Wipe", Command::Wipe, "WYQY", "A:\\", 23},
  };
  for (const Case& c : cases) {
    const bool copy = c.command == Command::CopyNew || c.command == Command::CopyOver;
    int stoppedRuns = 0;
    for (const Moment& m : MomentsFor(c.seed, {"pwrite64", "fsync", "fdatasync"}, 5, 10)) {
      SCOPED_TRACE(std::string(c.what) + " " + Injection(m));
      ASSERT_TRUE(MakeImage(image, 1440));
      for (const std::string& name : HostNames(tree.C())) std::filesystem::remove_all(tree.File(name));
      const std::string content = c.command == Command::Decrypt ? LockedForm(plain, "pw") : plain;
      if (copy) {
        WriteFile(tree.File("A.BIN"), plain);
        if (c.command == Command::CopyOver) { ASSERT_TRUE(PutImageFile(image, "::A.BIN", old)); }
      } else {
        ASSERT_TRUE(PutImageFile(image, "::A.BIN", content));
      }
      ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", "keep"));
      RunResult run = tree.RunInjected(c.keys, image, Injection(m),
                                       {.args = {std::string("3") + c.listed}, .env = {{"DOS_DRIVE_A", image}}});
      bool stopped = false;
      ExpectEndedBy(run, m, stopped);
      stoppedRuns += stopped;
      std::string report;
      if (copy) {
        FsckClean(image, &report);
        EXPECT_TRUE(OnlyLostClusters(report)) << report;
      } else {
        EXPECT_TRUE(FsckClean(image, &report)) << report;
      }
      EXPECT_EQ(ImageFile(image, "::KEEP.TXT"), "keep");
      const std::string now = ImageFile(image, "::A.BIN");
      const std::string listed = Mtools(image, "mdir -b", "::").out;
      if (c.command == Command::Wipe) {
        if (!now.empty()) {
          EXPECT_TRUE(stopped);
          EXPECT_EQ(now.size(), plain.size());
        }
        continue;
      }
      if (c.command == Command::CopyNew && now.empty()) {
        EXPECT_EQ(listed, "::/KEEP.TXT\n") << "no part of the copy under its name";
        continue;
      }
      const std::string before = copy ? old : content;
      const std::string result = c.command == Command::Encrypt ? LockedForm(plain, "pw") : plain;
      EXPECT_TRUE(now == result || (c.command != Command::CopyNew && now == before)) << now.size();
      EXPECT_TRUE(listed == "::/A.BIN\n::/KEEP.TXT\n" || listed == "::/KEEP.TXT\n::/A.BIN\n")
          << listed << "no {TEMP} left";
    }
    EXPECT_GT(stoppedRuns, 0) << c.what << ": no moment fell inside the command";
  }
}

}  // namespace

namespace {

struct KillCase {
  const char* what;
  Command command;
  std::string keys;
};

}  // namespace

// Killed (SIGKILL, no handler runs) at each write, flush and name change in turn, the
// name holds the old content, the whole new one, or, for a new copy and for a rewrite
// whose name was already taken away, nothing: then {TEMP} holds the whole result. Never
// a part, and never zeros.
TEST(TerminationScenario, AKillAtAnyMomentLeavesTheNameWholeOrEmpty) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  const std::string plain = Varied(100 * KiB);
  const std::string old = "old target\r\n";
  const KillCase cases[] = {
      {"Copy to a new name", Command::CopyNew, "CD<Enter>YQY"},
      {"Copy over a file", Command::CopyOver, "CD<Enter>YQY"},
      {"Encrypt", Command::Encrypt, "<Esc>Epw<Enter>pw<Enter>YQY"},
      {"Decrypt", Command::Decrypt, "<Esc>Dpw<Enter>YQY"},
  };
  for (const KillCase& c : cases) {
    const bool locking = c.command == Command::Encrypt || c.command == Command::Decrypt;
    const std::string content = c.command == Command::Decrypt ? LockedForm(plain, "pw") : plain;
    const std::string result = c.command == Command::Encrypt ? LockedForm(plain, "pw") : plain;
    int missing = 0;
    for (const char* call : {"write", "fsync", "linkat", "unlink", "rename"}) {
      bool killed = true;
      for (int n = 1; killed && n < 40; ++n) {
        SCOPED_TRACE(std::string(c.what) + " " + call + " " + std::to_string(n));
        Zoryx tree;
        MakeDirs(tree.dir / "d");
        WriteFile(tree.File("a.bin"), content);
        if (c.command == Command::CopyOver) WriteFile(tree.dir / "d/a.bin", old);
        RunResult run = tree.RunInjected(c.keys, "", std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n),
                                         {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}});
        killed = run.signal == SIGKILL;
        const std::string dir = locking ? tree.C() : tree.dir / "d";
        const std::string named = dir + "/a.bin";
        std::vector<std::string> names = HostNames(dir);
        if (!FileExists(named)) {
          ++missing;
          EXPECT_NE(c.command, Command::CopyOver) << "the old target is gone";
          if (locking) { EXPECT_TRUE(ReadFile(tree.File("{temp}")) == result) << "the result is in {TEMP}"; }
          continue;
        }
        const std::string now = ReadFile(named);
        const std::string before = locking ? content : old;
        EXPECT_TRUE(now == result || (c.command != Command::CopyNew && now == before)) << now.size();
        // Besides the name, only {TEMP} of a rewrite that a kill cut short (the original
        // whole), or the hidden name a whole replacement has for the moment before its
        // rename over the old file.
        names.erase(std::remove(names.begin(), names.end(), std::string("{temp}")), names.end());
        for (auto it = names.begin(); it != names.end();) {
          if (it->rfind(".zoryx-", 0) == 0) {
            EXPECT_TRUE(ReadFile(dir + "/" + *it) == result) << *it;
            it = names.erase(it);
          } else {
            ++it;
          }
        }
        EXPECT_EQ(names, std::vector<std::string>{"a.bin"});
        if (!killed) { EXPECT_TRUE(now == result); }
      }
    }
    if (c.command == Command::CopyNew || locking) {
      EXPECT_GT(missing, 0) << c.what << ": no kill fell before the name";
    }
  }
}

namespace {

class ImageKill : public ImageTree {};

// Killed at each write and flush of the image in turn, Encrypt and Decrypt of a file
// with a long name never leave zeros under its name: the name holds the old content or
// the whole new one, or the name is gone and {TEMP} holds the whole new content.
TEST_F(ImageKill, AKillAtAnyWriteLeavesTheNameWholeOrGoneWithTheResultInTemp) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  const std::string plain = Varied(40 * KiB);
  const std::string name = "::Secret plans for May.txt";
  for (const bool locking : {true, false}) {
    const std::string before = locking ? plain : LockedForm(plain, "pw");
    const std::string after = locking ? LockedForm(plain, "pw") : plain;
    const std::string keys = locking ? "<Esc>Epw<Enter>pw<Enter>YQY" : "<Esc>Dpw<Enter>YQY";
    int gone = 0;
    for (const char* call : {"pwrite64", "fdatasync"}) {
      bool killed = true;
      for (int n = 1; killed && n < 60; ++n) {
        SCOPED_TRACE(std::string(locking ? "Encrypt " : "Decrypt ") + call + " " + std::to_string(n));
        ASSERT_TRUE(MakeImage(image, 1440));
        ASSERT_TRUE(PutImageFile(image, name, before));
        RunResult run = tree.RunInjected(keys, image, std::string(call) + ":signal=SIGKILL:when=" + std::to_string(n),
                                         {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
        killed = run.signal == SIGKILL;
        std::string report;
        FsckClean(image, &report);
        EXPECT_TRUE(OnlyLostClustersOrFatCopiesApart(report)) << report;
        // Between the entry and its long name the file has its 8.3 name only.
        std::string now = ImageFile(image, name);
        if (now.empty()) now = ImageFile(image, "::SECRET~1.TXT");
        const std::string temp = ImageFile(image, "::{TEMP}");
        if (now.empty()) {
          ++gone;
          EXPECT_TRUE(temp == after) << "the result is in {TEMP}: " << temp.size() << " bytes";
          continue;
        }
        EXPECT_TRUE(now == before || now == after) << now.size() << " bytes under the name";
        if (now == after) { EXPECT_TRUE(temp.empty()) << "{TEMP} is gone once the result has the name"; }
        if (!killed) { EXPECT_TRUE(now == after); }
      }
    }
    EXPECT_GT(gone, 0) << "no kill fell between the name going and {TEMP} taking it";
  }
}

}  // namespace
