// A failing host disk: strace makes the n-th write or flush fail with EIO or ENOSPC, for
// every n the command reaches, in Copy (new, over a file, in place), Encrypt, Decrypt,
// Wipe and Print to a file. The failure is told, nothing passes for done, and the old
// file or the whole new one is kept.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "zoryx.h"
#include "zoryx/commands/locking_cipher.h"

namespace {

std::string LockedForm(const std::string& plain, std::string_view password) {
  KeyBytes keys = DeriveKeyBytes(password);
  std::string locked(LockSignature);
  locked += static_cast<char>(keys.KeyByte1);
  locked += static_cast<char>(keys.KeyByte2);
  for (char c : plain) locked += static_cast<char>(c ^ keys.KeyByte1 ^ keys.KeyByte2);
  return locked;
}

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
    for (const char* fault : {"write:error=EIO", "write:error=ENOSPC", "fsync:error=EIO"}) {
      bool hit = true;
      int hits = 0;
      for (int n = 1; hit && n < 30; ++n) {
        SCOPED_TRACE(std::string(c.what) + " " + fault + " " + std::to_string(n));
        Tree t;
        const std::string content = c.command == Command::Decrypt ? LockedForm(plain, "pw") : plain;
        Prepare(t, c, content, old);
        // The printer's file and {TEMP} have names; the copy's new file has none until it
        // is whole: its writes are the only ones of the run.
        const std::string path = c.command == Command::Print ? t.zoryx.dir / "lpt1"
                                 : c.command == Command::Encrypt || c.command == Command::Decrypt
                                     ? t.zoryx.File("{temp}")
                                     : "";
        RunResult run = t.zoryx.RunInjected(c.keys, path, std::string(fault) + ":when=" + std::to_string(n),
                                            {.env = {{"DOS_DRIVE_D", t.zoryx.dir / "d"}}});
        Shell("chattr -i '" + (t.zoryx.dir / "d") + "' 2>/dev/null; chmod u+w '" + (t.zoryx.dir / "d") + "'");
        hit = AnyScreenShows(run, "ERROR") || AnyScreenShows(run, "Please check the printer");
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
          case Command::Print:
            EXPECT_TRUE(t.zoryx.Printed() == printed) << "the line is sent again, once";
            break;
        }
      }
      EXPECT_FALSE(hit) << c.what << " " << fault << ": the faults never ran out";
      // Every command writes; the ones that flush are the ones that replace or destroy.
      const bool flushes = c.command != Command::CopyNew && c.command != Command::CopyInPlace && c.command != Command::Print;
      if (std::string(fault).rfind("write", 0) == 0 || flushes) {
        EXPECT_GT(hits, 0) << c.what << " " << fault << ": no fault fell inside the command";
      }
    }
  }
}
