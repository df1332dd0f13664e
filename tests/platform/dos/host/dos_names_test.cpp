// The 8.3 view of host names: short names, aliases, their stability, resolution of
// DOS paths, lower-case names for new entries and name tunnelling.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos/dos_fcb.h"

namespace {

using Names = DosTree;

// Host name -> the DOS name it must get, for one directory read as a whole (for the
// ASCII names, the short names mcopy gives the same names on a FAT image).
const std::vector<std::pair<std::string, std::string>> kNameTable = {
    {"   ", "_~1"},           // only blanks: nothing to shorten
    {"...", "_~2"},           // only dots
    {".bashrc", "BASHRC~1"},  // leading dot removed
    {"Long File Name.txt", "LONGFI~1.TXT"},
    {"Makefile", "MAKEFILE"},
    {"MiXed.C", "MIXED.C"},  // a short name in any case stays itself
    {"README", "README~1"},  // two names equal but for case: both aliased
    {"[x].y", "_X_~1.Y"},    // brackets
    {"a b", "AB~1"},         // a blank
    {"a.b.c.d", "ABC~1.D"},
    {"ab,cd.e", "AB_CD~1.E"},           // comma
    {"abcdefghi.txt", "ABCDEF~1.TXT"},  // name part too long
    {"caf\xC3\xA9.txt", "CAF_~1.TXT"},  // one _ per non-ASCII character
    {"file.html", "FILE~1.HTM"},        // extension too long
    {"long file name2.txt", "LONGFI~2.TXT"},
    {"name.tar.", "NAMETA~1"},  // the last dot ends the name: no extension
    {"readme", "README~2"},
    {"readme.txt", "README.TXT"},
    {"semi;colon.txt", "SEMI_C~1.TXT"},  // semicolon
    {"tab\there", "TAB_HE~1"},           // control character
    {"x+y=z.c", "X_Y_Z~1.C"},
};

TEST_F(Names, EveryHostNameGetsItsShortNameOrAnAlias) {
  for (const auto& [host, dos] : kNameTable) WriteFile(tree / host, "x");
  std::vector<std::string> expected;
  expected.reserve(std::size(kNameTable));
  for (const auto& entry : kNameTable) expected.push_back(entry.second);  // table is in host byte order
  EXPECT_EQ(List("C:\\*.*", 0x37), expected);
  // The next run over the same tree hands out the same names.
  dos::Restart();
  EXPECT_EQ(List("C:\\*.*", 0x37), expected);
  // Every alias opens its own file.
  for (const auto& [host, dos] : kNameTable) { WriteFile(tree / host, host); }
  for (const auto& [host, dos] : kNameTable) EXPECT_EQ(ReadAll("C:\\" + dos), host) << dos;
}

TEST_F(Names, NumbersPastNineShortenTheNamePart) {
  for (int i = 1; i <= 11; ++i)
    WriteFile(tree / ("verylongname" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt"), "");
  std::vector<std::string> names = List("C:\\*.*", 0);
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[0], "VERYLO~1.TXT");
  EXPECT_EQ(names[8], "VERYLO~9.TXT");
  EXPECT_EQ(names[9], "VERYL~10.TXT");
  EXPECT_EQ(names[10], "VERYL~11.TXT");
}

TEST_F(Names, AnAliasNeverTakesARealShortName) {
  WriteFile(tree / "Long File Name.txt", "long");
  WriteFile(tree / "longfi~1.txt", "short");
  EXPECT_EQ(ReadAll("C:\\LONGFI~1.TXT"), "short");
  EXPECT_EQ(ReadAll("C:\\LONGFI~2.TXT"), "long");
}

TEST_F(Names, AnAliasStaysWithItsFileWhateverHappensAround) {
  WriteFile(tree / "Long File Name A.txt", "A");
  WriteFile(tree / "Long File Name B.txt", "B");
  ASSERT_EQ(List("C:\\*.*", 0), (std::vector<std::string>{"LONGFI~1.TXT", "LONGFI~2.TXT"}));
  // The neighbour goes (through DOS and behind its back) and a new long name comes.
  ASSERT_EQ(dos::Delete("C:\\LONGFI~1.TXT"), dos::Success);
  WriteFile(tree / "Long File Name 0.txt", "0");
  EXPECT_EQ(List("C:\\*.*", 0), (std::vector<std::string>{"LONGFI~3.TXT", "LONGFI~2.TXT"}));
  EXPECT_EQ(ReadAll("C:\\LONGFI~2.TXT"), "B");
  EXPECT_EQ(ReadAll("C:\\LONGFI~3.TXT"), "0");
  // The old alias names nothing now.
  int h;
  EXPECT_EQ(dos::Open("C:\\LONGFI~1.TXT", dos::ReadAccess, h), dos::FileNotFound);
  unlink((tree / "Long File Name B.txt").c_str());
  WriteFile(tree / "Long File Name 1.txt", "1");
  EXPECT_EQ(List("C:\\*.*", 0), (std::vector<std::string>{"LONGFI~3.TXT", "LONGFI~4.TXT"}));
}

TEST_F(Names, DosPathsResolveInAnyCaseWithTrailingBlanks) {
  WriteFile(tree / "Projects Folder/Notes.txt", "notes");
  EXPECT_EQ(ReadAll("c:\\projec~1\\notes.txt"), "notes");
  EXPECT_EQ(ReadAll("C:/PROJEC~1/NOTES.TXT"), "notes");
  EXPECT_EQ(ReadAll("C:\\PROJEC~1\\NOTES   .TXT  "), "notes");
  EXPECT_EQ(ReadAll("C:\\PROJEC~1\\..\\..\\PROJEC~1\\.\\NOTES.TXT"), "notes");  // .. at the root stays there
  // DOS cuts a name part to 8 and an extension to 3.
  EXPECT_EQ(ReadAll("C:\\PROJEC~1\\NOTES.TXTX"), "notes");
}

TEST_F(Names, NewEntriesTakeTheDosNameInLowerCase) {
  ASSERT_EQ(WriteNew("C:\\NEWFILE.TXT", "n"), dos::Success);
  ASSERT_EQ(dos::MakeDirectory("C:\\SubDir"), dos::Success);
  ASSERT_EQ(dos::Rename("C:\\NEWFILE.TXT", "C:\\SUBDIR\\Moved.Doc"), dos::Success);
  EXPECT_TRUE(FileExists(tree / "subdir/moved.doc"));
  EXPECT_FALSE(FileExists(tree / "newfile.txt"));
}

TEST_F(Names, RewriteThroughATemporaryFileKeepsTheLongName) {
  WriteFile(tree / "Quarterly Report.txt", "old");
  ASSERT_EQ(List("C:\\*.*", 0), std::vector<std::string>{"QUARTE~1.TXT"});
  ASSERT_EQ(WriteNew("C:\\{TEMP}", "new"), dos::Success);
  ASSERT_EQ(dos::Delete("C:\\QUARTE~1.TXT"), dos::Success);
  ASSERT_EQ(dos::Rename("C:\\{TEMP}", "C:\\QUARTE~1.TXT"), dos::Success);
  EXPECT_EQ(ReadFile(tree / "Quarterly Report.txt"), "new");
  EXPECT_FALSE(FileExists(tree / "{temp}"));
  EXPECT_FALSE(FileExists(tree / "quarte~1.txt"));
  EXPECT_EQ(List("C:\\*.*", 0), std::vector<std::string>{"QUARTE~1.TXT"});
  // The same for a short name in mixed case, and for delete then create.
  WriteFile(tree / "Notes.Txt", "a");
  ASSERT_EQ(dos::Delete("C:\\NOTES.TXT"), dos::Success);
  ASSERT_EQ(WriteNew("C:\\NOTES.TXT", "b"), dos::Success);
  EXPECT_EQ(ReadFile(tree / "Notes.Txt"), "b");
}

TEST_F(Names, CreatingOverAHostNameOfAnotherEntryFailsWithoutDamage) {
  // readme.txt and README.TXT both exist: neither is called README.TXT in DOS, and
  // making README.TXT must not truncate the host file readme.txt.
  WriteFile(tree / "README.TXT", "upper");
  WriteFile(tree / "readme.txt", "lower");
  int h;
  EXPECT_EQ(dos::Create("C:\\README.TXT", dos::Archive, h), dos::AccessDenied);
  EXPECT_EQ(ReadFile(tree / "readme.txt"), "lower");
  EXPECT_EQ(ReadFile(tree / "README.TXT"), "upper");
}

TEST(AliasBasis, FollowsTheWindowsRules) {
  using dos::internal::MakeAlias;
  using dos::internal::MakeAliasBasis;
  EXPECT_EQ(MakeAlias(MakeAliasBasis("long file name.txt"), 1), "LONGFI~1.TXT");
  EXPECT_EQ(MakeAlias(MakeAliasBasis("x+y=z.c"), 1), "X_Y_Z~1.C");
  EXPECT_EQ(MakeAlias(MakeAliasBasis("a.b.c.d"), 1), "ABC~1.D");
  EXPECT_EQ(MakeAlias(MakeAliasBasis(".bashrc"), 1), "BASHRC~1");
  // A trailing dot is the last dot: nothing after it, so no extension (as mcopy does).
  EXPECT_EQ(MakeAlias(MakeAliasBasis("name.tar."), 2), "NAMETA~2");
  EXPECT_EQ(MakeAlias(MakeAliasBasis(". ."), 1), "_~1");
  EXPECT_EQ(MakeAlias(MakeAliasBasis("abcdefgh.txt"), 123456), "A~123456.TXT");
}

}  // namespace

namespace {

// The FCB form of a name: a leading blank is no name on any drive; the bytes 80h-FFh
// only where the name is a volume's own bytes, and the exact case only when asked.
TEST(PackedNames, LeadingBlanksCodePageBytesAndCase) {
  struct Case {
    const char* name;
    bool volumeBytes, keepCase;
    const char* packed;  // nullptr: refused
  };
  const Case cases[] = {
      {"  30", false, false, nullptr},
      {" X", true, false, nullptr},
      {"  B.TXT", true, true, nullptr},
      {"A B.TXT", false, false, "A B     TXT"},
      {"CAF\x90.TXT", false, false, nullptr},
      {"CAF\x90.TXT", true, false, "CAF\x90    TXT"},
      {"\xE5"
       "EE.TXT",
       true, false,
       "\xE5"
       "EE     TXT"},
      {"victim.bin", true, false, "VICTIM  BIN"},
      {"victim.bin", true, true, "victim  bin"},
  };
  for (const Case& c : cases) {
    char fcb[11];
    bool ok = dos::internal::PackName(c.name, false, fcb, c.volumeBytes, c.keepCase);
    EXPECT_EQ(ok, c.packed != nullptr) << c.name;
    if (ok && c.packed) { EXPECT_EQ(std::string(fcb, 11), c.packed) << c.name; }
  }
}

}  // namespace
TEST_F(Names, AHostNameIsFoundOrGivenANameOfItsOwnNeverAnothersAlias) {
  WriteFile(tree / "Quarterly Summary.txt", "summary");
  WriteFile(tree / "Quarterly Report 2026.txt", "report");
  std::string host;
  ASSERT_EQ(dos::GetHostName("C:\\QUARTE~2.TXT", host), dos::Success);
  EXPECT_EQ(host, "Quarterly Summary.txt");
  struct Case {
    const char* hostName;
    const char* dosName;
  };
  const Case cases[] = {
      {"Quarterly Report 2026.txt", "QUARTE~1.TXT"},  // there: its own alias
      {"Quarterly Zeta.txt", "QUARTE~3.TXT"},         // not there: a new alias, kept for it
      {"Quarterly Zeta.txt", "QUARTE~3.TXT"},
      {"new.txt", "NEW.TXT"},  // a short name is itself
  };
  for (const auto& c : cases) {
    std::string dosName;
    ASSERT_EQ(dos::DosNameForHostName("C:\\", c.hostName, dosName), dos::Success) << c.hostName;
    EXPECT_EQ(dosName, c.dosName) << c.hostName;
  }
  // A file made under the kept alias, as a copy of a file of that host name, takes it.
  TempDir other;
  WriteFile(other / "Quarterly Zeta.txt", "z");
  MapDrives({{'C', tree.Path()}, {'D', other.Path()}});
  int model = -1;
  int made = -1;
  std::string zeta;
  ASSERT_EQ(dos::DosNameForHostName("C:\\", "Quarterly Zeta.txt", zeta), dos::Success);
  EXPECT_EQ(zeta, "QUARTE~3.TXT");
  ASSERT_EQ(dos::Open("D:\\QUARTE~1.TXT", dos::ReadAccess, model), dos::Success);
  ASSERT_EQ(dos::CreateNewCopyOf("C:\\" + zeta, model, made), dos::Success);
  static_cast<void>(dos::Close(made));
  static_cast<void>(dos::Close(model));
  EXPECT_TRUE(FileExists(tree / "Quarterly Zeta.txt")) << zeta;
  ASSERT_EQ(dos::GetHostName("C:\\" + zeta, host), dos::Success);
  EXPECT_EQ(host, "Quarterly Zeta.txt");
}
