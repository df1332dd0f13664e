// Power loss on an image drive. A kill tests only the order in which the program wrote;
// a power loss may also drop any write that was not yet flushed, and tear a write of
// several sectors. Each command that changes an image runs once with its writes and
// flushes recorded, and every state a power loss could leave (see power_loss.h) is
// judged: fsck.fat -n finds at most what README's "What a crash can leave" allows, and
// mtools reads every file as it was or as the whole new one, the other files untouched.
//
// The bounded run of the suite takes a sample of the states; ZORYX_POWER_LOSS=all takes
// every one (see README).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "images.h"
#include "locked_form.h"
#include "power_loss.h"
#include "zoryx.h"

namespace {

struct Kind {
  const char* name;
  long long kilobytes;
  const char* options;
};
// Clusters of one sector: on FAT32 the root's clusters hold 16 entries each, as the
// FAT12/16 root's sectors do, so that one layout puts a long name across either.
const Kind Kinds[] = {{"FAT12", 1440, "-F 12"}, {"FAT16", 8192, "-F 16 -s 1"}, {"FAT32", 40960, "-F 32 -s 1"}};

// The files on the image as mtools copies them home: host name (the long name, else the
// 8.3 name in its case; "SUB/NAME" below the root) to bytes.
using Files = std::map<std::string, std::string>;

// PAD.BIN, which only fills the volume, is left on it.
Files ImageFiles(const std::string& image, const std::string& scratch) {
  std::filesystem::remove_all(scratch);
  MakeDirs(scratch);
  Files files;
  std::istringstream listed(Capture("LC_ALL=C.UTF-8 mdir -b -a " + MtoolsImage(image) + " :: 2>&1").out);
  std::string sources;
  for (std::string line; std::getline(listed, line);) {
    if (line.rfind("::/", 0) != 0 || line == "::/PAD.BIN") continue;
    if (line.back() == '/') line.pop_back();
    sources += " " + ShellQuote(line);
  }
  if (!sources.empty() &&
      !Capture("LC_ALL=C.UTF-8 mcopy -s -n -m " + MtoolsImage(image) + sources + " " + ShellQuote(scratch) + "/ 2>&1")
           .ok) {
    files["<mcopy failed>"] = "";
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(scratch)) {
    const std::string name = std::filesystem::relative(e.path(), scratch).string();
    if (e.is_regular_file()) files[name] = ReadFile(e.path().string());
    if (e.is_directory()) files[name + "/"] = "";
  }
  return files;
}

// What fsck.fat -n reports, by kind: "lost clusters" (and a wrong free count), "FAT
// copies apart", "orphaned long name", "shared clusters", "chain longer than its file",
// and every other line as itself.
std::set<std::string> Findings(const std::string& report) {
  std::set<std::string> found;
  std::istringstream lines(report);
  static const std::pair<const char*, const char*> known[] = {
      {"Reclaimed ", "lost clusters"},
      {"Free cluster summary wrong", "lost clusters"},
      {"FATs differ but appear to be intact", "FAT copies apart"},
      {"Orphaned long file name part", "orphaned long name"},
      {"share clusters", "shared clusters"},
  };
  static const char* const continued[] = {"  Auto-correcting.",     "  Using first FAT.",   "  Auto-deleting.",
                                          "  Truncating second to", "  Truncating file to", "  and"};
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.find(" files, ") != std::string::npos ||
        line == "Leaving filesystem unchanged." || line.rfind('/', 0) == 0) {
      continue;
    }
    bool placed = false;
    for (const auto& [text, kind] : known) {
      if (line.find(text) != std::string::npos) found.insert(kind), placed = true;
    }
    for (const char* c : continued) placed = placed || line.rfind(c, 0) == 0;
    unsigned long size = 0, chain = 0;
    if (std::sscanf(line.c_str(), "  File size is %lu bytes, cluster chain length is %lu bytes.", &size, &chain) == 2) {
      found.insert(chain > size ? std::string("chain longer than its file") : line);
      placed = true;
    }
    if (!placed) found.insert(line);
  }
  // fsck.fat cuts the second of two files that share clusters to nothing, then finds
  // its size wrong: one finding.
  if (found.count("shared clusters")) {
    std::erase_if(found,
                  [](const std::string& f) { return f.find("cluster chain length is 0 bytes") != std::string::npos; });
  }
  return found;
}

constexpr std::size_t KiB = 1024;
const std::string Old = std::string(30 * KiB, 'o') + "old";
const std::string Fresh = Varied(60 * KiB);

// Where a file is: "old" or "new" under a name, or none.
std::string Which(const Files& files, const std::string& name, const std::string& old, const std::string& fresh) {
  auto it = files.find(name);
  if (it == files.end()) return "";
  if (it->second == fresh) return "new";
  if (!old.empty() && it->second == old) return "old";
  return "neither (" + std::to_string(it->second.size()) + " bytes)";
}

struct PowerLossCase {
  const char* what;
  // Hidden short-named files put in the root first (a directory SUB among them where
  // the case needs one): the slots the case's own entries take, so that a long name
  // lies across a sector of the fixed root, or across two clusters of a FAT32 root.
  int fillers;
  std::function<void(const Zoryx& tree, const std::string& image)> prepare;
  std::string keys;
  std::string listed;
  std::function<std::string(const Files&)> outcome;
  std::string done;
  std::vector<std::string> allowed;
  // What fsck.fat may find besides lost clusters and the two FAT copies apart.
  std::set<std::string> findings = {};
  // With `count` entries before the case's own: a long name the command removes or writes
  // lies across two sectors, so that its first piece may be left orphaned.
  std::function<bool(int count)> orphansWith = nullptr;
};

// Slots [first, first + n) lie in two sectors (or FAT32 root clusters) of 16 entries.
bool Split(int first, int n) { return first / 16 != (first + n - 1) / 16; }
// The long name of the case's file: its two entries right after the fillers.
bool LongNameSplit(int count) { return Split(count, 2); }

const std::string LongCopyName = "The yearly report of our club.bin";  // three long-name entries
const std::string MinutesName = "Minutes of the meeting.txt";          // two
const std::string LetterName = "A letter to move.txt";
const std::string SecretName = "Secret plans for May.txt";

// The file under `name`, "none" when there is none.
std::string Copied(const Files& f, const std::string& name, const std::string& old) {
  std::string at = Which(f, name, old, Fresh);
  return at.empty() ? std::string("none") : at;
}

// Fills the image but for half of `bytes` and a little more, which the root may take as
// it grows for PAD.BIN (hidden, and never copied home).
void FillAllButHalfOf(const std::string& image, std::size_t bytes) {
  const long long free = MdirFreeBytes(image);
  ASSERT_GE(free, 0);
  long long room = free - static_cast<long long>(bytes) / 2 - 4096;
  ASSERT_TRUE(PutImageFile(image, "::PAD.BIN", std::string(static_cast<std::size_t>(room), 'p')));
  ASSERT_TRUE(Mtools(image, "mattrib", "+h ::PAD.BIN").ok);
}

// Copies onto the image to a new name.
std::vector<PowerLossCase> NewCopyCases() {
  std::vector<PowerLossCase> cases;
  cases.push_back({"CopyToANewName",
                   3,
                   [](const Zoryx& tree, const std::string&) { WriteFile(tree.File("REPORT.BIN"), Fresh); },
                   "CA<Enter>Y",
                   "C:\\",
                   [](const Files& f) { return Copied(f, "REPORT.BIN", ""); },
                   "new",
                   {"none", "new"}});
  cases.push_back({"CopyToANewNameWithALongName",
                   14,
                   [](const Zoryx& tree, const std::string&) { WriteFile(tree.File(LongCopyName), Fresh); },
                   "CA<Enter>Y",
                   "C:\\",
                   [](const Files& f) {
                     if (std::string at = Which(f, LongCopyName, "", Fresh); !at.empty()) return at;
                     std::string alias = Copied(f, "THEYEA~1.BIN", "");
                     return alias == "none" ? alias : alias + ", 8.3 name only";
                   },
                   "new",
                   {"none", "new", "new, 8.3 name only"}});
  return cases;
}

// Copies onto the image over a file, beside it or (no room for both) in its room.
std::vector<PowerLossCase> ReplacingCopyCases() {
  std::vector<PowerLossCase> cases;
  cases.push_back({"CopyOverAFileWithALongName",
                   15,
                   [](const Zoryx& tree, const std::string& image) {
                     WriteFile(tree.File(MinutesName), Fresh);
                     ASSERT_TRUE(PutImageFile(image, "::" + MinutesName, Old));
                   },
                   "CA<Enter>Y",
                   "C:\\",
                   [](const Files& f) { return Copied(f, MinutesName, Old); },
                   "new",
                   {"old", "new"}});
  cases.push_back({"CopyOverAFileInItsOwnRoom",
                   3,
                   [](const Zoryx& tree, const std::string& image) {
                     WriteFile(tree.File("BIG.BIN"), Fresh);
                     ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", Old));
                     FillAllButHalfOf(image, Fresh.size());
                   },
                   "CA<Enter>Y",
                   "C:\\",
                   [](const Files& f) { return Copied(f, "BIG.BIN", Old); },
                   "new",
                   {"old", "new", "none"}});
  return cases;
}

// A file found under its long name or its alias, in the root or in SUB.
std::string Placed(const Files& f, const std::string& longName, const std::string& alias, const std::string& dir,
                   const std::string& content) {
  const std::string prefix = dir.empty() ? "" : dir + "/";
  for (const auto& [name, suffix] : {std::pair{longName, ""}, std::pair{alias, " (8.3 name only)"}}) {
    auto it = f.find(prefix + name);
    if (it != f.end()) return it->second == content ? std::string(suffix) : " (other bytes)";
  }
  return "-";
}

void PutLetter(const Zoryx&, const std::string& image) { ASSERT_TRUE(PutImageFile(image, "::" + LetterName, Old)); }

std::string MoveOutcome(const Files& f) {
  std::string before = Placed(f, LetterName, "ALETTE~1.TXT", "", Old);
  std::string after = Placed(f, LetterName, "ALETTE~1.TXT", "SUB", Old);
  if (before == "-" && after == "-") return "no name";
  if (before == "-") return "moved" + after;
  return after == "-" ? "old" + before : "both names" + after;
}

std::string RenameOutcome(const Files& f) {
  std::string before = Placed(f, LetterName, "ALETTE~1.TXT", "", Old);
  auto after = f.find("LETTER.TXT");
  if (after == f.end()) return before == "-" ? "no name" : "old" + before;
  return before == "-" && after->second == Old ? "renamed" : "both";
}

// Stopped part-way, a wipe leaves the file partly overwritten with spaces.
std::string WipeOutcome(const Files& f) {
  std::string suffix;
  auto it = f.find(LetterName);
  if (it == f.end()) it = f.find("ALETTE~1.TXT"), suffix = " (8.3 name only)";
  if (it == f.end()) return "gone";
  const std::string& bytes = it->second;
  if (bytes.size() != Old.size()) return "other bytes";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != ' ' && bytes[i] != Old[i]) return "other bytes";
  }
  return "there" + suffix;
}

// ReName and a move: an entry that changes its name or its directory.
std::vector<PowerLossCase> RenameCases() {
  std::vector<PowerLossCase> cases;
  cases.push_back({"MoveIntoADirectory",
                   14,
                   PutLetter,
                   "<Esc>NSUB\\ALETTE~1.TXT<Enter>Y",
                   "A:\\",
                   MoveOutcome,
                   "moved",
                   {"old", "moved", "moved (8.3 name only)", "both names", "both names (8.3 name only)"},
                   {"shared clusters"},
                   LongNameSplit});
  cases.push_back({"RenameDropsTheLongName",
                   14,
                   PutLetter,
                   "<Esc>NLETTER.TXT<Enter>Y",
                   "A:\\",
                   RenameOutcome,
                   "renamed",
                   {"old", "old (8.3 name only)", "renamed"},
                   {},
                   LongNameSplit});
  return cases;
}

// Delete, Wipe, MkDir and RmDir: an entry that goes or comes.
std::vector<PowerLossCase> EntryCases() {
  std::vector<PowerLossCase> cases;
  cases.push_back({"DeleteOfALongName",
                   15,
                   PutLetter,
                   "DY",
                   "A:\\",
                   [](const Files& f) {
                     std::string before = Placed(f, LetterName, "ALETTE~1.TXT", "", Old);
                     return before == "-" ? std::string("gone") : "there" + before;
                   },
                   "gone",
                   {"there", "there (8.3 name only)", "gone"},
                   {},
                   LongNameSplit});
  cases.push_back({"WipeOfALongName",
                   15,
                   PutLetter,
                   "WY",
                   "A:\\",
                   WipeOutcome,
                   "gone",
                   {"there", "there (8.3 name only)", "gone"},
                   {},
                   LongNameSplit});
  // A file in the listing, whose slot is the last of the root's first sector or cluster.
  cases.push_back(
      {"MkDir",
       15,
       [](const Zoryx&, const std::string& image) { ASSERT_TRUE(PutImageFile(image, "::FILE.TXT", "listed")); },
       "<Esc>MA:\\NEWDIR<Enter>Y",
       "A:\\",
       [](const Files& f) { return f.count("NEWDIR/") ? std::string("made") : std::string("none"); },
       "made",
       {"none", "made"}});
  cases.push_back({"RmDir",
                   15,
                   [](const Zoryx&, const std::string& image) { ASSERT_TRUE(Mtools(image, "mmd", "::EMPTY").ok); },
                   "<Esc>RA:\\EMPTY<Enter>Y",
                   "A:\\",
                   [](const Files& f) { return f.count("EMPTY/") ? std::string("there") : std::string("gone"); },
                   "gone",
                   {"there", "gone"}});
  return cases;
}

// Encrypt and Decrypt of a file with a long name: the name holds the old content or the
// whole new one, or the name is gone and {TEMP} holds the whole new content; never zeros.
std::string RewriteOutcome(const Files& f, const std::string& before, const std::string& after) {
  std::string named = Placed(f, SecretName, "SECRET~1.TXT", "", after);
  std::string old = Placed(f, SecretName, "SECRET~1.TXT", "", before);
  auto temp = f.find("{TEMP}");
  std::string tempIs = temp == f.end() ? "" : temp->second == after ? " and {TEMP}" : " and a part of {TEMP}";
  if (named != "-" && named != " (other bytes)") return "new" + named + tempIs;
  if (old != "-" && old != " (other bytes)") return "old" + old + tempIs;
  if (old == " (other bytes)") return "neither old nor new under the name" + tempIs;
  return "no name" + tempIs;
}

// The file's own long name goes, and {TEMP} (the entry after it) takes it back into the
// two slots before it.
bool TakenBackSplit(int count) { return LongNameSplit(count) || Split(count + 1, 2); }

std::vector<PowerLossCase> RewriteCases() {
  const std::string plain = Varied(40 * KiB);
  const std::string locked = LockedForm(plain, "pw");
  const std::vector<std::string> allowed = {"old",
                                            "old and a part of {TEMP}",
                                            "old and {TEMP}",
                                            "old (8.3 name only) and {TEMP}",
                                            "no name and {TEMP}",
                                            "new (8.3 name only)",
                                            "new"};
  std::vector<PowerLossCase> cases;
  cases.push_back(
      {"EncryptOfALongName",
       14,
       [plain](const Zoryx&, const std::string& image) { ASSERT_TRUE(PutImageFile(image, "::" + SecretName, plain)); },
       "<Esc>Epw<Enter>pw<Enter>Y",
       "A:\\",
       [plain, locked](const Files& f) { return RewriteOutcome(f, plain, locked); },
       "new",
       allowed,
       {},
       TakenBackSplit});
  cases.push_back({"DecryptOfALongName",
                   15,
                   [locked](const Zoryx&, const std::string& image) {
                     ASSERT_TRUE(PutImageFile(image, "::" + SecretName, locked));
                   },
                   "<Esc>Dpw<Enter>Y",
                   "A:\\",
                   [plain, locked](const Files& f) { return RewriteOutcome(f, locked, plain); },
                   "new",
                   allowed,
                   {},
                   TakenBackSplit});
  return cases;
}

std::vector<PowerLossCase> Cases() {
  std::vector<PowerLossCase> all;
  for (auto part : {NewCopyCases, ReplacingCopyCases, RenameCases, EntryCases, RewriteCases}) {
    for (auto& c : part()) all.push_back(std::move(c));
  }
  return all;
}

bool LongRun() {
  const char* run = std::getenv("ZORYX_POWER_LOSS");
  return run && std::string(run) == "all";
}

// The long run cuts torn writes of the directory and the FAT at every sector of runs
// of up to 16 sectors, the bounded one up to 8; data writes at three places.
CrashBudget Budget() {
  CrashBudget b;
  if (LongRun()) b.everyCutUpTo = 16;
  return b;
}

class ImagePowerLoss : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  Zoryx tree;
  std::string image = tree.dir / "disk.img";
  std::string base = tree.dir / "base.img";
  std::string scratch = tree.dir / "home";
  std::string mended = tree.dir / "mended.img";

  const PowerLossCase& Case() const {
    static const std::vector<PowerLossCase> cases = Cases();
    return cases[static_cast<std::size_t>(std::get<0>(GetParam()))];
  }
  const Kind& FatKind() const { return Kinds[std::get<1>(GetParam())]; }

  // The image with its hidden fillers (and SUB) and the case's own files.
  void Prepare(int count) {
    ASSERT_TRUE(MakeImage(image, FatKind().kilobytes, FatKind().options));
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.BIN", i);
      if (i == 0) {
        ASSERT_TRUE(Mtools(image, "mmd", "::SUB").ok);
        ASSERT_TRUE(Mtools(image, "mattrib", "+h ::SUB").ok);
        continue;
      }
      ASSERT_TRUE(PutImageFile(image, std::string("::") + name, std::string("filler ") + name));
      ASSERT_TRUE(Mtools(image, "mattrib", std::string("+h ::") + name).ok);
    }
    if (Case().prepare) Case().prepare(tree, image);
    fillers = ImageFiles(image, scratch);
    for (const auto& [name, bytes] : ImageFiles(image, scratch)) {
      if ((name.rfind('F', 0) != 0 || name.find(".BIN") == std::string::npos) && name != "SUB/") fillers.erase(name);
    }
    std::filesystem::copy_file(image, base, std::filesystem::copy_options::overwrite_existing);
  }

  // What is wrong with the image as it is, "" when nothing is.
  std::string Judge(std::string& outcome) {
    std::string report;
    FsckClean(image, &report);
    std::string wrong;
    bool mend = false;
    for (const std::string& found : Findings(report)) {
      if (found == "lost clusters" || found == "FAT copies apart") continue;
      if (Case().findings.count(found) ||
          (found == "orphaned long name" && Case().orphansWith && Case().orphansWith(count))) {
        mend = true;
        continue;
      }
      wrong += "fsck.fat: " + found + "\n";
    }
    // What README says fsck.fat -a mends by itself, it does.
    if (mend && wrong.empty()) {
      std::filesystem::copy_file(image, mended, std::filesystem::copy_options::overwrite_existing);
      Capture(FsckFat() + " -a " + ShellQuote(mended) + " >/dev/null 2>&1");
      std::string after;
      if (!FsckClean(mended, &after)) wrong += "fsck.fat -a did not mend it:\n" + after;
    }
    Files files = ImageFiles(image, scratch);
    for (const auto& [name, bytes] : fillers) {
      auto it = files.find(name);
      if (it == files.end() || it->second != bytes) wrong += name + " is not as it was\n";
    }
    outcome = Case().outcome(files);
    const auto& allowed = Case().allowed;
    if (std::find(allowed.begin(), allowed.end(), outcome) == allowed.end()) wrong += "the file: " + outcome + "\n";
    if (!wrong.empty()) wrong += report;
    return wrong;
  }

  // One layout: the case's command run once with its writes recorded, then every state
  // a power loss could leave judged.
  void Layout(int entriesBefore) {
    count = entriesBefore;
    const PowerLossCase& c = Case();
    Prepare(count);
    if (HasFatalFailure()) return;
    const std::string logPath = tree.dir / "writes.log";
    std::map<std::string, std::string> env = RecorderEnvironment(image, logPath);
    env["DOS_DRIVE_A"] = image;
    RunResult run = tree.Run(c.keys + "QY", {.args = {"3" + c.listed}, .env = env});
    std::string outcome;
    std::string atEnd = Judge(outcome);
    EXPECT_EQ(outcome, c.done) << Pictures(run);
    EXPECT_EQ(atEnd, "") << Pictures(run);
    WriteLog log;
    ASSERT_TRUE(ReadWriteLog(logPath, log));
    ASSERT_GT(log.Writes(), 0u);
    CrashImage states(base, image, log);
    std::set<std::size_t> seen;
    std::map<std::string, int> outcomes;
    int wrong = 0, judged = 0;
    const std::vector<CrashState> all = CrashStates(log, Budget());
    for (const CrashState& s : all) {
      std::size_t fingerprint = 0;
      ASSERT_TRUE(states.Put(s, fingerprint));
      if (!seen.insert(fingerprint).second) continue;
      ++judged;
      std::string problem = Judge(outcome);
      ++outcomes[outcome];
      if (!problem.empty() && ++wrong <= 5) ADD_FAILURE() << s.Describe(log) << "\n" << problem;
    }
    EXPECT_EQ(wrong, 0) << "states with a fault, of " << judged;
    std::string summary;
    for (const auto& [o, n] : outcomes) summary += " " + o + ": " + std::to_string(n) + ";";
    std::printf("%s on %s, %d entries before: %zu writes, %zu flushes, %zu states, %d images judged:%s\n", c.what,
                FatKind().name, count, log.Writes(), log.flushes, all.size(), judged, summary.c_str());
    std::fflush(stdout);
  }

  Files fillers;
  int count = 0;  // entries before the case's own
};

TEST_P(ImagePowerLoss, EveryStateKeepsEachFileOldOrWholeNew) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  // The long run puts the case's entries at every place in a sector.
  for (int shift = 0; shift < (LongRun() ? 16 : 1); ++shift) {
    SCOPED_TRACE("with " + std::to_string(Case().fillers + shift) + " entries before the case's own");
    Layout(Case().fillers + shift);
    if (HasFatalFailure()) return;
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  static const std::vector<PowerLossCase> cases = Cases();
  return std::string(cases[static_cast<std::size_t>(std::get<0>(info.param))].what) + "_" +
         Kinds[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(EveryCommandAndFatType, ImagePowerLoss,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(Cases().size())),
                                            ::testing::Range(0, 3)),
                         CaseName);

}  // namespace
