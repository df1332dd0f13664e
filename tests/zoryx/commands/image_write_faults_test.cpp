// Every command that changes an image, with an I/O error at each of its writes and
// each of its flushes in turn (strace injects EIO into the one call): each run leaves
// the file as it was or whole in its new state, a volume fsck.fat finds nothing wrong
// with but lost clusters, and a message that does not claim success.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "image_tree.h"
#include "images.h"
#include "zoryx.h"

namespace {

// What a run left of the file the command worked on: one of the states a case allows,
// or a description of what is wrong.
using Outcome = std::function<std::string(const std::string& image)>;

struct FaultCase {
  const char* what;
  std::function<void(const Zoryx& tree, const std::string& image)> prepare;  // the case's files
  std::string keys;
  std::string listed;
  Outcome outcome;
  std::string done;                  // the outcome of a run without a fault
  std::vector<std::string> allowed;  // the outcomes a failed run may leave
  // The file whose clusters the command writes over: a fault before the first write
  // into them (or at it) must leave it whole ("old").
  std::string overwritten = "";
};

// Whether directory `dir` of the image lists the 8.3 name (as mdir -a shows it, the
// name padded to 8 and the extension to 3).
bool Listed(const std::string& image, const std::string& dir, const std::string& name) {
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::string shown =
      "\n" + base + std::string(8 - base.size(), ' ') + " " + ext + std::string(3 - ext.size(), ' ') + " ";
  return ("\n" + Mtools(image, "mdir -a", dir).out).find(shown) != std::string::npos;
}

const std::string Fresh = Varied(200 * KiB);
const std::string Old = std::string(100 * KiB, 'o');
const std::string Keep = Varied(3000) + "keep";
const std::string Plain = "plain words of the file " + Varied(30000);
constexpr std::size_t LockedExtra = 10;  // the header Encrypt puts before the data

// A copy of a file onto the image: none, the old file, the new one, or {TEMP} holding
// the whole new one (Copy replaces through {TEMP}: between its delete of the old file
// and its rename, that is where the new file is).
std::string CopyOutcome(const std::string& image, const std::string& name, const std::string& old) {
  std::string now = ImageFile(image, "::" + name);
  bool there = Listed(image, "::", name);
  bool temp = Listed(image, "::", "{TEMP}");
  if (temp && ImageFile(image, "::{TEMP}") != Fresh) return "a {TEMP} that is not the whole copy";
  if (!there) return temp ? "whole {TEMP}" : "none";
  if (now == Fresh) return temp ? "new and {TEMP}" : "new";
  if (!old.empty() && now == old) return temp ? "old and {TEMP}" : "old";
  return "a target of " + std::to_string(now.size()) + " bytes that is neither";
}

// Encrypt or Decrypt of DATA.TXT: the old content or the new one, or {TEMP} holding the
// whole new content beside the old file or where it went (the command writes {TEMP},
// overwrites and deletes the file, then renames {TEMP}: a failure between keeps {TEMP}).
std::string RewriteOutcome(const std::string& image, bool locking) {
  std::string now = ImageFile(image, "::DATA.TXT");
  bool temp = Listed(image, "::", "{TEMP}");
  std::string tempBytes = temp ? ImageFile(image, "::{TEMP}") : "";
  auto isLocked = [](const std::string& b) {
    return b.size() == Plain.size() + LockedExtra && b.find("plain words") == std::string::npos;
  };
  auto isPlain = [](const std::string& b) { return b == Plain; };
  auto isNew = locking ? std::function<bool(const std::string&)>(isLocked) : isPlain;
  auto isOld = locking ? std::function<bool(const std::string&)>(isPlain) : isLocked;
  if (temp && !isNew(tempBytes)) return temp && isOld(now) ? "old and a part of {TEMP}" : "a {TEMP} that is not whole";
  if (isNew(now)) return temp ? "new and {TEMP}" : "new";
  if (isOld(now)) return temp ? "old and {TEMP}" : "old";
  return temp ? "whole {TEMP}" : "neither old nor new: " + std::to_string(now.size()) + " bytes";
}

// The copies onto the image: a new file, and two ways of replacing one.
std::vector<FaultCase> CopyCases() {
  std::vector<FaultCase> cases;
  cases.push_back({"Copy of a new file with a long name",
                   [](const Zoryx& tree, const std::string&) { WriteFile(tree.File("Big report.bin"), Fresh); },
                   "CA<Enter>Y",
                   "C:\\",
                   [](const std::string& image) {
                     if (!Listed(image, "::", "BIGREP~1.BIN")) return std::string("none");
                     return ImageFile(image, "::BIGREP~1.BIN") == Fresh ? std::string("new") : std::string("a part");
                   },
                   "new",
                   {"none", "new"}});
  cases.push_back({"Copy over a file that fits beside it",
                   [](const Zoryx& tree, const std::string& image) {
                     WriteFile(tree.File("big.bin"), Fresh);
                     ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", Old));
                   },
                   "CA<Enter>Y",
                   "C:\\",
                   [](const std::string& image) { return CopyOutcome(image, "BIG.BIN", Old); },
                   "new",
                   {"old", "new", "whole {TEMP}"}});
  // With a {TEMP} there already (which no copy touches), the copy replaces the file by
  // making it anew under its own name, its old entry and clusters kept until the new
  // one is settled.
  cases.push_back({"Copy over a file beside a {TEMP} already there",
                   [](const Zoryx& tree, const std::string& image) {
                     WriteFile(tree.File("big.bin"), Fresh);
                     ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", Old));
                     ASSERT_TRUE(PutImageFile(image, "::{TEMP}", Keep));
                   },
                   "CA<Enter>Y",
                   "C:\\",
                   [](const std::string& image) {
                     if (ImageFile(image, "::{TEMP}") != Keep) return std::string("{TEMP} touched");
                     std::string now = ImageFile(image, "::BIG.BIN");
                     if (now == Fresh) return std::string("new");
                     return now == Old ? std::string("old") : std::string("neither");
                   },
                   "new",
                   {"old", "new"}});
  cases.push_back({"Copy over a file that leaves no room beside it",
                   [](const Zoryx& tree, const std::string& image) {
                     WriteFile(tree.File("big.bin"), Varied(800 * KiB));
                     ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", std::string(900 * KiB, 'o')));
                   },
                   "CA<Enter>Y",
                   "C:\\",
                   [](const std::string& image) {
                     if (!Listed(image, "::", "BIG.BIN")) return std::string("none");
                     std::string now = ImageFile(image, "::BIG.BIN");
                     if (now == Varied(800 * KiB)) return std::string("new");
                     return now == std::string(900 * KiB, 'o') ? std::string("old") : std::string("a part");
                   },
                   "new",
                   {"old", "new", "none"},
                   "::BIG.BIN"});
  return cases;
}

// The commands that remove one file in place.
std::vector<FaultCase> RemovalCases() {
  std::vector<FaultCase> cases;
  cases.push_back({"Wipe",
                   [](const Zoryx&, const std::string& image) { ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", Old)); },
                   "WY",
                   "A:\\",
                   [](const std::string& image) {
                     return Listed(image, "::", "BIG.BIN") ? std::string("there") : std::string("gone");
                   },
                   "gone",
                   {"there", "gone"}});
  cases.push_back(
      {"Delete of a file with a long name",
       [](const Zoryx&, const std::string& image) { ASSERT_TRUE(PutImageFile(image, "::A long name.bin", Old)); },
       "DY",
       "A:\\",
       [](const std::string& image) {
         if (!Listed(image, "::", "ALONGN~1.BIN")) return std::string("gone");
         return ImageFile(image, "::A long name.bin") == Old ? std::string("there") : std::string("changed");
       },
       "gone",
       {"there", "gone"}});
  return cases;
}

// ReName, in place and into another directory.
std::vector<FaultCase> RenameCases() {
  std::vector<FaultCase> cases;
  auto renamed = [](const std::string& dir) {
    return [dir](const std::string& image) {
      bool before = Listed(image, "::", "OLD.BIN");
      bool after = Listed(image, dir, "NEW.BIN");
      if (before == after) return std::string(before ? "both names" : "no name");
      std::string bytes = ImageFile(image, before ? "::OLD.BIN" : dir + "/NEW.BIN");
      if (bytes != Old) return std::string("other bytes");
      return std::string(before ? "old" : "new");
    };
  };
  cases.push_back({"ReName in place",
                   [](const Zoryx&, const std::string& image) { ASSERT_TRUE(PutImageFile(image, "::OLD.BIN", Old)); },
                   "<Esc>NNEW.BIN<Enter>Y",
                   "A:\\",
                   renamed("::"),
                   "new",
                   {"old", "new"}});
  cases.push_back({"ReName into a directory",
                   [](const Zoryx&, const std::string& image) {
                     ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
                     ASSERT_TRUE(PutImageFile(image, "::OLD.BIN", Old));
                   },
                   "<Down><Esc>NSUB\\NEW.BIN<Enter>Y",
                   "A:\\",
                   renamed("::SUB"),
                   "new",
                   {"old", "new"}});
  return cases;
}

// The rewrites of a file through {TEMP}.
std::vector<FaultCase> RewriteCases() {
  std::vector<FaultCase> cases;
  cases.push_back(
      {"Encrypt",
       [](const Zoryx&, const std::string& image) { ASSERT_TRUE(PutImageFile(image, "::DATA.TXT", Plain)); },
       "<Esc>Epw<Enter>pw<Enter>Y",
       "A:\\",
       [](const std::string& image) { return RewriteOutcome(image, true); },
       "new",
       {"old", "new", "whole {TEMP}", "old and {TEMP}"}});
  cases.push_back({"Decrypt",
                   [](const Zoryx& tree, const std::string& image) {
                     ASSERT_TRUE(PutImageFile(image, "::DATA.TXT", Plain));
                     tree.Run("<Esc>Epw<Enter>pw<Enter>YQY", {.args = {"3A:\\"}, .env = {{"DOS_DRIVE_A", image}}});
                     ASSERT_EQ(RewriteOutcome(image, true), "new");
                   },
                   "<Esc>Dpw<Enter>Y",
                   "A:\\",
                   [](const std::string& image) { return RewriteOutcome(image, false); },
                   "new",
                   {"old", "new", "whole {TEMP}", "old and {TEMP}"}});
  return cases;
}

// A directory made or removed.
std::vector<FaultCase> DirectoryCases() {
  std::vector<FaultCase> cases;
  cases.push_back(
      {"MkDir",
       [](const Zoryx&, const std::string& image) { ASSERT_TRUE(PutImageFile(image, "::FILE.TXT", "listed")); },
       "<Esc>MA:\\NEWDIR<Enter>Y",
       "A:\\",
       [](const std::string& image) {
         if (!Listed(image, "::", "NEWDIR")) return std::string("none");
         return Mtools(image, "mdir -b", "::NEWDIR").ok ? std::string("made") : std::string("broken");
       },
       "made",
       {"none", "made"}});
  cases.push_back({"RmDir",
                   [](const Zoryx&, const std::string& image) { ASSERT_TRUE(Mtools(image, "mmd", "::EMPTY").ok); },
                   "<Esc>RA:\\EMPTY<Enter>Y",
                   "A:\\",
                   [](const std::string& image) {
                     return Listed(image, "::", "EMPTY") ? std::string("there") : std::string("gone");
                   },
                   "gone",
                   {"there", "gone"}});
  return cases;
}

std::vector<FaultCase> Cases() {
  std::vector<FaultCase> cases = CopyCases();
  for (auto more : {RemovalCases, RenameCases, RewriteCases, DirectoryCases}) {
    for (FaultCase& c : more()) cases.push_back(std::move(c));
  }
  return cases;
}

// A call the command makes on the image: its name and, for a write, the bytes it covers.
struct Call {
  std::string name;
  long long offset = -1, bytes = 0;
};

class ImageWriteFaults : public ImageTree {
 protected:
  // A fresh image holding KEEP.BIN, which no command may touch, then the case's own files.
  void Prepare(const FaultCase& c) {
    ASSERT_TRUE(MakeImage(image, 1440));
    ASSERT_TRUE(PutImageFile(image, "::KEEP.BIN", Keep));
    ASSERT_TRUE(Mtools(image, "mattrib", "+h ::KEEP.BIN").ok);  // out of the listing's way
    for (const std::string& name : HostNames(tree.C())) std::filesystem::remove_all(tree.File(name));
    c.prepare(tree, image);
  }
  RunResult Injected(const FaultCase& c, const std::string& inject) {
    return tree.RunInjected(c.keys + "<Screen> QY", image, inject,
                            {.args = {"3" + c.listed}, .env = {{"DOS_DRIVE_A", image}}});
  }
  // The calls the command makes on the image, in order.
  std::vector<Call> Calls(const FaultCase& c) {
    std::string log = tree.dir / "calls.log";
    RunResult run =
        tree.RunTraced(c.keys + "<Screen> QY", {"-o", log, "-P", image, "-e", "trace=pwrite64,fdatasync,fsync"},
                       {.args = {"3" + c.listed}, .env = {{"DOS_DRIVE_A", image}}});
    EXPECT_EQ(c.outcome(image), c.done) << Pictures(run);
    std::vector<Call> calls;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
      // "PID  pwrite64(3, "..."..., COUNT, OFFSET) = COUNT", "PID  fdatasync(3) = 0"
      std::size_t start = line.find_first_not_of("0123456789 ");
      if (start == std::string::npos) continue;
      std::string_view call = std::string_view(line).substr(start);
      for (const char* flush : {"fdatasync(", "fsync("}) {
        if (call.starts_with(flush)) calls.push_back({std::string(flush, std::strlen(flush) - 1)});
      }
      std::size_t end = call.rfind(") = ");
      if (!call.starts_with("pwrite64(") || end == std::string::npos) continue;
      std::size_t offsetAt = call.rfind(", ", end);
      std::size_t countAt = call.rfind(", ", offsetAt - 1);
      calls.push_back({"pwrite64", std::stoll(std::string(call.substr(offsetAt + 2, end - offsetAt - 2))),
                       std::stoll(std::string(call.substr(countAt + 2, offsetAt - countAt - 2)))});
    }
    return calls;
  }
};

// Where the first write into the clusters of `file` (on a 1.44 MB floppy: 512-byte
// clusters from sector 33) falls in `calls`; calls.size() when none does.
std::size_t FirstWriteInto(const std::string& image, const std::string& file, const std::vector<Call>& calls) {
  constexpr long long DataStart = 33LL * 512, ClusterBytes = 512;
  std::vector<unsigned> clusters = ClustersOf(image, file);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    for (unsigned cluster : clusters) {
      long long from = DataStart + (static_cast<long long>(cluster) - 2) * ClusterBytes;
      if (calls[i].offset >= 0 && calls[i].offset < from + ClusterBytes && from < calls[i].offset + calls[i].bytes)
        return i;
    }
  }
  return calls.size();
}

TEST_F(ImageWriteFaults, AnIoErrorAtAnyWriteOrFlushLosesNothingAndIsTold) {
  if (!HaveStrace()) GTEST_SKIP() << "strace missing";
  for (const FaultCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    Prepare(c);
    std::vector<Call> calls = Calls(c);
    std::size_t firstOverwrite = 0;
    if (!c.overwritten.empty()) {
      Prepare(c);
      firstOverwrite = FirstWriteInto(image, c.overwritten, calls);
      EXPECT_LT(firstOverwrite, calls.size());
    }
    std::map<std::string, int> seen, counted;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const std::string& call = calls[i].name;
      int n = ++counted[call];
      SCOPED_TRACE(call + " " + std::to_string(n) + ", call " + std::to_string(i + 1) + " of " +
                   std::to_string(calls.size()));
      Prepare(c);
      RunResult run = Injected(c, call + ":error=EIO:when=" + std::to_string(n));
      ASSERT_NE(run.exitCode, -1);
      std::string report;
      FsckClean(image, &report);
      EXPECT_TRUE(OnlyLostClustersOrFatCopiesApart(report)) << report << Pictures(run);
      EXPECT_EQ(ImageFile(image, "::KEEP.BIN"), Keep);
      std::string outcome = c.outcome(image);
      ++seen[outcome];
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), outcome), c.allowed.end()) << outcome << Pictures(run);
      if (!c.overwritten.empty() && i <= firstOverwrite) {
        EXPECT_EQ(outcome, "old") << "nothing of it was written over yet";
      }
      if (outcome != c.done) { EXPECT_TRUE(AnyScreenShows(run, "ERROR: ")) << outcome << Pictures(run); }
    }
    std::string summary;
    for (const auto& [outcome, times] : seen) summary += " " + outcome + ": " + std::to_string(times) + ";";
    std::printf("%s:%s\n", c.what, summary.c_str());
  }
}

}  // namespace
