// The real program carrying names between host directories and an image exactly:
// letter case by the case flags of an entry or a long name, twins that differ in case
// only, short names of code page 437 letters coming home in UTF-8. mtools (in code
// page 437, as DOS wrote the names), fsck.fat, 7-Zip and sleuthkit are the judges.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "image_tree.h"
#include "images.h"
#include "zoryx.h"

namespace {

class ImageNameCase : public ImageTree {
 protected:
  void SetUp() override {
    ImageTree::SetUp();
    WriteFile(mtoolsrc, "default_codepage=437\n");
  }
  // An mtools command in code page 437 and UTF-8.
  Captured Mtools437(const std::string& command, const std::string& args) {
    return Capture("LC_ALL=C.UTF-8 MTOOLSRC=" + ShellQuote(mtoolsrc) + " MTOOLS_SKIP_CHECK=1 " + command + " " +
                   MtoolsImage(image) + " " + args + " 2>/dev/null");
  }
  // The names of a directory as mtools gives them (long name, else the 8.3 name in its
  // case), sorted.
  std::vector<std::string> ImageNames(const std::string& dir = "::") {
    std::vector<std::string> names;
    std::istringstream lines(Mtools437("mdir -b", dir).out);
    for (std::string line; std::getline(lines, line);) {
      if (line.back() == '/') line.pop_back();  // a directory
      names.push_back(line.substr(line.rfind('/') + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The same through a reader that is no mtools: 7-Zip's, and sleuthkit's.
  std::vector<std::string> SevenZipNames() {
    std::vector<std::string> names;
    std::istringstream lines(Capture("LC_ALL=C.UTF-8 7zz l -slt " + ShellQuote(image) + " 2>/dev/null").out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Path = ", 0) == 0 && line != "Path = " + image) names.push_back(line.substr(7));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> SleuthkitNames() {
    std::vector<std::string> names;
    std::istringstream lines(Capture("fls " + ShellQuote(image) + " 2>/dev/null").out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("r/r ", 0) == 0) names.push_back(line.substr(line.find('\t') + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // 7-Zip and sleuthkit, where installed, list the files of the root under these names.
  void ExpectReadersSee(const std::vector<std::string>& names) {
    if (Capture("command -v 7zz >/dev/null").ok) { EXPECT_EQ(SevenZipNames(), names); }
    if (Capture("command -v fls >/dev/null").ok) { EXPECT_EQ(SleuthkitNames(), names); }
  }
  // Keys that mark the first `count` files of a listing and copy them to `target`,
  // each one confirmed.
  static std::string CopyAll(int count, bool parentRow, const std::string& target) {
    std::string keys = parentRow ? "<Down>" : "";
    for (int i = 0; i < count; ++i) keys += "<Enter><Down>";
    keys += "C" + target + "<Enter>";
    for (int i = 0; i < count; ++i) keys += "Y";
    return keys;
  }
  std::string mtoolsrc = tree.dir / "mtoolsrc";
};

TEST_F(ImageNameCase, HostImageHostGivesBackEveryNameInItsLetterCase) {
  const std::vector<std::string> names = {"IMG_1054.JPG", "Makefile", "PLAIN.TXT", "README.md", "lower.txt"};
  MakeDirs(tree.File("SRC"));
  MakeDirs(tree.File("BACK"));
  for (const std::string& name : names) WriteFile(tree.File("SRC/" + name), "the bytes of " + name + Varied(700));
  RunResult onto = Run(CopyAll(5, true, "A"), "C:\\SRC\\");
  ExpectClean(Pictures(onto));
  EXPECT_EQ(ImageNames(), names) << Mdir() << Pictures(onto);
  // As Windows and mtools keep them: the case flags where each part is of one case, a
  // long name (mdir's last column) only for a part of mixed case.
  struct Shown {
    const char* entry;
    const char* longName;
  };
  const std::string mdir = Mdir();
  for (const Shown& shown : {Shown{"IMG_1054 JPG", ""}, Shown{"MAKEFILE", "Makefile"}, Shown{"PLAIN    TXT", ""},
                             Shown{"README   md", ""}, Shown{"lower    txt", ""}}) {
    std::size_t at = mdir.find(std::string("\n") + shown.entry + " ");
    ASSERT_NE(at, std::string::npos) << shown.entry << "\n" << mdir;
    std::string line = mdir.substr(at + 1, mdir.find('\n', at + 1) - at - 1);
    line.erase(line.find_last_not_of(' ') + 1);
    std::string last = line.substr(line.rfind(' ') + 1);
    // Without a long name the line ends with the time (H:MM or HH:MM).
    if (*shown.longName) {
      EXPECT_EQ(last, shown.longName) << line;
    } else {
      const std::size_t colon = last.find(':');
      const bool isTime = colon >= 1 && colon <= 2 && last.size() == colon + 3 &&
                          last.find_first_not_of("0123456789:") == std::string::npos;
      EXPECT_TRUE(isTime) << line;
    }
  }
  ExpectReadersSee(names);

  RunResult home = Run(CopyAll(5, false, "C\\BACK\\"), "A:\\");
  EXPECT_EQ(HostNames(tree.File("BACK")), names) << Pictures(home);
  for (const std::string& name : names) {
    EXPECT_TRUE(ReadFile(tree.File("BACK/" + name)) == "the bytes of " + name + Varied(700)) << name;
  }
}

// DOS and mtools write CAFÉ.TXT with É as 90h and a first letter E5h (σ) as 05h; a
// camera writes IMG_1054.JPG. Each comes home under its own name in UTF-8.
TEST_F(ImageNameCase, NationalShortNamesComeHomeInUtf8) {
  for (const std::string name : {"CAF\u00C9.TXT", "IMG_1054.JPG", "SIGMA.TXT"}) {
    WriteFile(tree.dir / name, "bytes of " + name);
    ASSERT_TRUE(Mtools437("mcopy", ShellQuote(tree.dir / name) + " ::").ok) << name;
  }
  std::string all = ReadFile(image);
  std::size_t sigma = all.find("SIGMA   TXT");
  ASSERT_NE(sigma, std::string::npos);
  PatchFile(image, sigma, "\x05");
  ASSERT_NE(ReadFile(image).find("CAF\x90    TXT"), std::string::npos) << "as DOS writes it";
  ASSERT_EQ(ImageNames(), (std::vector<std::string>{"CAF\u00C9.TXT", "IMG_1054.JPG", "\u03C3IGMA.TXT"}));
  ExpectClean();
  MakeDirs(tree.File("BACK"));
  RunResult home = Run(CopyAll(3, false, "C\\BACK\\"), "A:\\");

  // In lower case by the case flags, as mtools writes caf\u00E9.txt.
  ASSERT_TRUE(Mtools437("mmd", "::LOW").ok);
  WriteFile(tree.dir / "caf\u00E9.txt", "the lower one");
  ASSERT_TRUE(Mtools437("mcopy", ShellQuote(tree.dir / "caf\u00E9.txt") + " ::LOW/").ok);
  ASSERT_NE(ReadFile(image).find(std::string("CAF\x90    TXT\x20\x18", 13)), std::string::npos) << "flags 18h";
  RunResult lower = Run(CopyAll(1, true, "C\\BACK\\"), "A:\\LOW\\");
  EXPECT_EQ(HostNames(tree.File("BACK")),
            (std::vector<std::string>{"CAF\u00C9.TXT", "IMG_1054.JPG", "caf\u00E9.txt", "\u03C3IGMA.TXT"}))
      << Pictures(home) << Pictures(lower);
  EXPECT_EQ(ReadFile(tree.File("BACK/CAF\u00C9.TXT")), "bytes of CAF\u00C9.TXT");
  EXPECT_EQ(ReadFile(tree.File("BACK/IMG_1054.JPG")), "bytes of IMG_1054.JPG");
  EXPECT_EQ(ReadFile(tree.File("BACK/\u03C3IGMA.TXT")), "bytes of SIGMA.TXT");
  EXPECT_EQ(ReadFile(tree.File("BACK/caf\u00E9.txt")), "the lower one");

  // Changed at home and copied back, it replaces its own entry: no second CAFÉ.TXT.
  // A new one goes as DOS and mtools write it, without a long name.
  MakeDirs(tree.File("AGAIN"));
  WriteFile(tree.File("AGAIN/CAF\u00C9.TXT"), "changed at home");
  WriteFile(tree.File("AGAIN/\u00C4RGER.TXT"), "new from home");
  RunResult again = Run(CopyAll(2, true, "A"), "C:\\AGAIN\\");
  ExpectClean(Pictures(again));
  EXPECT_EQ(ImageNames(),
            (std::vector<std::string>{"CAF\u00C9.TXT", "IMG_1054.JPG", "LOW", "\u00C4RGER.TXT", "\u03C3IGMA.TXT"}))
      << Mdir() << Pictures(again);
  EXPECT_EQ(Mtools437("mtype", "'::CAF\u00C9.TXT'").out, "changed at home");
  EXPECT_EQ(Mtools437("mtype", "'::\u00C4RGER.TXT'").out, "new from home");
  all = ReadFile(image);
  EXPECT_NE(all.find("CAF\x90    TXT"), std::string::npos);
  EXPECT_NE(all.find("\x8ERGER   TXT"), std::string::npos);
  EXPECT_EQ(Mdir().find('~'), std::string::npos) << "no alias, no long name\n" << Mdir();
}

// A copy within the image keeps the code page bytes of its short name.
TEST_F(ImageNameCase, ACopyWithinTheImageKeepsANationalShortName) {
  ASSERT_TRUE(Mtools437("mmd", "::A").ok);
  for (const std::string name : {"CAF\u00C9.TXT", "SIGMA.TXT"}) {
    WriteFile(tree.dir / name, "bytes of " + name);
    ASSERT_TRUE(Mtools437("mcopy", ShellQuote(tree.dir / name) + " ::").ok) << name;
  }
  std::string all = ReadFile(image);
  PatchFile(image, all.find("SIGMA   TXT"), "\x05");
  RunResult within = Run(CopyAll(2, true, "A\\A\\"), "A:\\");
  ExpectClean(Pictures(within));
  EXPECT_EQ(ImageNames("::A"), (std::vector<std::string>{"CAF\u00C9.TXT", "\u03C3IGMA.TXT"})) << Pictures(within);
  EXPECT_EQ(Mtools437("mtype", "'::A/\u03C3IGMA.TXT'").out, "bytes of SIGMA.TXT");
  const std::string sub = Mdir("::A");
  EXPECT_EQ(sub.find('~'), std::string::npos) << sub;
  all = ReadFile(image);
  EXPECT_NE(all.find("CAF\x90    TXT"), all.rfind("CAF\x90    TXT"));
  EXPECT_NE(all.find("\x05IGMA   TXT"), all.rfind("\x05IGMA   TXT"));
}

// FAT is blind to letter case: a long name that another entry of the directory has in
// another case would make Linux and FatFs open the other file. Such a copy keeps its
// 8.3 name only, and both files come home whole.
TEST_F(ImageNameCase, TwinsThatDifferInCaseOnlyKeepTheirOwnFiles) {
  struct Case {
    std::string upper, lower, lowerOnImage;
  };
  const Case cases[] = {
      {"README.TXT", "readme.txt", "README~1.TXT"},
      {"MAKEFILE", "Makefile", "MAKEFI~1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    ASSERT_TRUE(MakeImage(image, 1440));
    std::filesystem::remove_all(tree.File("SRC"));
    std::filesystem::remove_all(tree.File("BACK"));
    MakeDirs(tree.File("SRC"));
    MakeDirs(tree.File("BACK"));
    WriteFile(tree.File("SRC/" + c.upper), "the upper-case one");
    WriteFile(tree.File("SRC/" + c.lower), "the lower-case one");
    RunResult onto = Run(CopyAll(2, true, "A"), "C:\\SRC\\");
    ExpectClean(Pictures(onto));
    const std::vector<std::string> onImage = {c.upper, c.lowerOnImage};
    EXPECT_EQ(ImageNames(), onImage) << Mdir() << Pictures(onto);
    ExpectReadersSee(onImage);
    EXPECT_EQ(Mtools437("mtype", "::" + c.lowerOnImage).out, "the lower-case one");

    RunResult home = Run(CopyAll(2, false, "C\\BACK\\"), "A:\\");
    EXPECT_EQ(HostNames(tree.File("BACK")), onImage) << Pictures(home);
    EXPECT_EQ(ReadFile(tree.File("BACK/" + c.upper)), "the upper-case one");
    EXPECT_EQ(ReadFile(tree.File("BACK/" + c.lowerOnImage)), "the lower-case one");
  }
}

// A rewrite through a temporary file (Encrypt, Decrypt, a Copy over the file) keeps the
// letter case as it keeps a long name.
TEST_F(ImageNameCase, RewritesKeepTheLetterCase) {
  MakeDirs(tree.File("SRC"));
  MakeDirs(tree.File("BACK"));
  WriteFile(tree.File("SRC/lower.txt"), "first " + Varied(3000));
  RunResult onto = Run(CopyAll(1, true, "A"), "C:\\SRC\\");
  ASSERT_EQ(ImageNames(), std::vector<std::string>{"lower.txt"}) << Pictures(onto);
  RunResult locked = Run("<Esc>Epw<Enter>pw<Enter>Y<Screen>", "A:\\");
  RunResult unlocked = Run("<Esc>Dpw<Enter>Y<Screen>", "A:\\");
  ExpectClean(Pictures(locked) + Pictures(unlocked));
  EXPECT_EQ(ImageNames(), std::vector<std::string>{"lower.txt"}) << Mdir() << Pictures(unlocked);
  WriteFile(tree.File("SRC/lower.txt"), "second " + Varied(3000));
  RunResult over = Run(CopyAll(1, true, "A"), "C:\\SRC\\");
  ExpectClean(Pictures(over));
  EXPECT_EQ(ImageNames(), std::vector<std::string>{"lower.txt"}) << Mdir() << Pictures(over);
  RunResult home = Run(CopyAll(1, false, "C\\BACK\\"), "A:\\");
  EXPECT_EQ(HostNames(tree.File("BACK")), std::vector<std::string>{"lower.txt"}) << Pictures(home);
  EXPECT_TRUE(ReadFile(tree.File("BACK/lower.txt")) == "second " + Varied(3000));
}

}  // namespace
