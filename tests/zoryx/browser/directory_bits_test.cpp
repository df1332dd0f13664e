// Directories that carry more attribute bits than the directory bit alone (read-only,
// hidden, system, archive), on a host drive and on an image: each is listed and opened
// as a directory, and no command takes it for a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "image_tree.h"
#include "zoryx.h"

namespace {

// The name, size and attribute columns of list row `row`.
std::string NameAndSize(const ScreenDump& s, int row) { return s.Text(4, row, 20); }
std::string Letters(const ScreenDump& s, int row) { return s.Text(29, row, 4); }

TEST(DirectoryBits, HostDirectoriesOfEveryModeAndStoredBitOpenForEveryUser) {
  const OrdinaryUser user = FindOrdinaryUser();
  std::vector<const OrdinaryUser*> runners = {nullptr};  // the tests' own user (root in CI)
  if (user.found && user.switches) runners.push_back(&user);
  for (const OrdinaryUser* runner : runners) {
    const char* who = runner ? "the ordinary user" : "the tests' user";
    Zoryx z;
    // Archive stored with it, as Windows and Samba keep it (30h); mode 555 (10h: the
    // host takes read-only from a regular file's mode alone).
    MakeDirs(z / "archived");
    ASSERT_EQ(setxattr((z / "archived").c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0) << "user extended attributes";
    WriteFile(z / "locked/inside.txt", "x");
    ASSERT_EQ(chmod((z / "locked").c_str(), 0555), 0);
    WriteFile(z / "plain.txt", "x");
    RunResult r = z.Run("<Screen>D<Screen><Down><Enter><Screen>", {.user = runner});
    chmod((z / "locked").c_str(), 0755);  // so that the tree can be removed
    ASSERT_EQ(r.screens.size(), 4u) << who << "\n" << Pictures(r);
    const ScreenDump& list = r.screens[0];
    EXPECT_EQ(NameAndSize(list, 8), "ARCHIVED      <DIR> ") << who << "\n" << list.Picture();
    EXPECT_EQ(Letters(list, 8), "    ") << who;
    EXPECT_EQ(NameAndSize(list, 9), "LOCKED        <DIR> ") << who;
    EXPECT_EQ(Letters(list, 10), "A...") << who;
    // Delete with the bar on a directory has no file to ask about; Enter opens it.
    EXPECT_FALSE(Shows(r.screens[1], "Proceed with selection")) << who << "\n" << r.screens[1].Picture();
    EXPECT_TRUE(FileExists(z / "archived")) << who;
    const ScreenDump& inside = r.screens[2];
    EXPECT_EQ(inside.Text(35, 5, 26), "Dir Listed : C:\\LOCKED\\*.*") << who << "\n" << inside.Picture();
    EXPECT_EQ(inside.Text(4, 9, 12), "INSIDE   TXT") << who;
  }
  if (!user.found) GTEST_SKIP() << user.missing << " (run as the tests' user only)";
}

using ImageDirectoryBits = ImageTree;

TEST_F(ImageDirectoryBits, ReadOnlyHiddenSystemAndArchiveDirectoriesOpenAndStay) {
  // As mattrib sets them, and as Windows marks a customised folder read-only or system.
  const struct {
    const char* name;
    const char* attribute;
  } directories[] = {{"RODIR", "+r"}, {"HIDDIR", "+h"}, {"SYSDIR", "+s"}, {"ARCDIR", "+a"}};
  for (const auto& d : directories) {
    ASSERT_TRUE(Mtools(image, "mmd", std::string("::") + d.name).ok) << d.name;
    if (std::string(d.name) == "RODIR") { ASSERT_TRUE(PutImageFile(image, "::RODIR/IN.TXT", "inside\r\n")); }
    ASSERT_TRUE(Mtools(image, std::string("mattrib ") + d.attribute, std::string("::") + d.name).ok) << d.name;
  }
  const std::string before = Mdir();
  // All Files, listed again; Delete and Enter with the bar on RODIR.
  RunResult r = Run("F<F1><Esc><Esc>Pa<Enter><Enter><Screen>D<Screen><Enter><Screen>", "A:\\");
  ASSERT_GE(r.screens.size(), 3u) << Pictures(r);
  const ScreenDump& list = r.screens[0];
  for (int row = 8; row <= 11; ++row) {
    EXPECT_EQ(NameAndSize(list, row).substr(14), "<DIR> ") << row << "\n" << list.Picture();
    EXPECT_EQ(Letters(list, row), "    ") << row;
  }
  EXPECT_EQ(NameAndSize(list, 8), "RODIR         <DIR> ");
  EXPECT_FALSE(Shows(r.screens[1], "Proceed with selection")) << r.screens[1].Picture();
  const ScreenDump& inside = r.screens[2];
  EXPECT_EQ(inside.Text(35, 5, 25), "Dir Listed : A:\\RODIR\\*.*") << inside.Picture();
  EXPECT_EQ(inside.Text(4, 8, 8), "<PARENT>");
  EXPECT_EQ(inside.Text(4, 9, 12), "IN       TXT");
  EXPECT_EQ(Mdir(), before);
  ExpectClean("listing and opening");
}

}  // namespace
