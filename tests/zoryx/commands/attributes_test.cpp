// Attrib in the real program: the attribute byte each key sequence writes, read back
// from the host (the write bit and the stored DOS attributes).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>

#include "ordinary_user.h"
#include "zoryx.h"

namespace {

// The DOS attribute byte of a host file as the platform keeps it: read-only from the
// owner write bit, the rest from user.DOSATTRIB (archive when it is not there).
int DosAttributes(const std::string& path) {
  struct stat st {};
  // A path that can't be read gives -1, which equals no attribute byte, so a missing file fails
  // the comparison.
  if (stat(path.c_str(), &st) != 0) return -1;
  char text[32] = {};
  // getxattr adds no terminating NUL, so one byte of the zeroed buffer is held back for strtol.
  ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  int stored = n > 0 ? static_cast<int>(std::strtol(text, nullptr, 16)) : 0x20;
  // The write bit alone decides read-only, whatever the stored byte says. A 0444 file with nothing
  // stored reads as 0x21: 0x20 by default plus 0x01.
  stored &= ~0x01;
  if ((st.st_mode & S_IWUSR) == 0) stored |= 0x01;
  return stored;
}

// Four Downs go from Archive over Hidden, ReadOnly and System to the question, and Y answers it.
// Each "<Down>" is six characters, so the first 24 characters are the same keys without the
// answer.
const std::string ConfirmAtOnce = "<Down><Down><Down><Down>Y";

}  // namespace

// Every file starts as 0444, that is 0x21, while the dialog opens with only Archive ON. Confirming
// without a change therefore clears read-only. The expected bytes add up Archive 0x20, System
// 0x04, Hidden 0x02 and ReadOnly 0x01, so all four ON is 0x27.
TEST(Attributes, WhatEachDialogWrites) {
  struct Case {
    const char* what;
    std::string keys;
    int written;
  };
  const Case cases[] = {
      {"confirm at once: Archive only, read-only goes", ConfirmAtOnce, 0x20},
      {"all four OFF", "<Enter>" + ConfirmAtOnce, 0x00},
      {"all four ON",
       "<Down><Enter><Down><Enter><Down><Enter><Down>"
       "<Down>Y",
       0x27},
      {"Up on Archive stays on Archive", "<Up><Up><Enter>" + ConfirmAtOnce, 0x00},
      {"Enter twice toggles back", "<Down><Enter><Enter>" + ConfirmAtOnce, 0x20},
      {"Up at the confirmation returns to System", ConfirmAtOnce.substr(0, 24) + "<Up><Enter><Down>Y", 0x24},
      {"y in small letters confirms", "<Down><Down><Down><Down>xy", 0x20},
  };
  for (const auto& c : cases) {
    // A new tree for each case keeps the attributes one case stored out of the next.
    Zoryx s;
    WriteFile(s / "file.txt", "x");
    chmod((s / "file.txt").c_str(), 0444);
    RunResult r = s.Run("<Esc>A" + c.keys + "<Screen>");
    EXPECT_EQ(r.exitCode, 3) << c.what;
    EXPECT_EQ(DosAttributes(s / "file.txt"), c.written) << c.what << "\n" << Pictures(r);
  }
}

TEST(Attributes, FieldsBarAndConfirmationOnScreen) {
  Zoryx s;
  WriteFile(s / "file.txt", "x");
  RunResult r = s.Run("<Esc>A<Screen><Down><Enter><Screen><Down><Down><Down><Screen><Up><Screen><Esc>");
  ASSERT_GE(r.screens.size(), 4u);
  const ScreenDump& first = r.screens[0];
  EXPECT_EQ(first.Text(20, 10, 22), "Filename = C:\\FILE.TXT");
  EXPECT_EQ(first.Text(20, 13, 14), "Archive  = ON ");
  EXPECT_EQ(first.Text(20, 14, 14), "Hidden   = OFF");
  EXPECT_EQ(first.Text(20, 15, 14), "ReadOnly = OFF");
  EXPECT_EQ(first.Text(20, 16, 14), "System   = OFF");
  // The text starts in column 20 and "Archive  = " takes 11 characters, so the value fills columns
  // 31 to 33. The bar covers all three, including the blank after ON.
  for (int column = 31; column <= 33; ++column) EXPECT_EQ(first.Attr(column, 13), 0x4F) << "the bar on Archive";
  EXPECT_EQ(first.Attr(31, 14), 0x17);
  // Hidden switched ON, the bar on it.
  EXPECT_EQ(r.screens[1].Text(20, 14, 14), "Hidden   = ON ");
  EXPECT_EQ(r.screens[1].Attr(31, 14), 0x4F);
  EXPECT_EQ(r.screens[1].Attr(31, 13), 0x17);
  // Down on System asks; Up takes the question away again.
  EXPECT_EQ(r.screens[2].Text(20, 18, 31), "Proceed with selection ? (Y/N) ");
  EXPECT_FALSE(Shows(r.screens[3], "Proceed with selection")) << r.screens[3].Picture();
  EXPECT_EQ(r.screens[3].Attr(31, 16), 0x4F);
}

TEST(Attributes, NForTheSecondOfThreeMarkedFiles) {
  Zoryx s;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    WriteFile(s / name, "x");
    chmod((s / name).c_str(), 0444);
  }
  // The dialog comes up once for each marked file and starts again on Archive, so every answer
  // needs its own four Downs. N skips b.txt, which keeps 0x21, and c.txt is still asked about.
  RunResult r = s.Run("<Enter><Down><Enter><Down><Enter><Esc>A" + ConfirmAtOnce + "<Down><Down><Down><Down>N" +
                      ConfirmAtOnce + "<Screen>");
  EXPECT_EQ(DosAttributes(s / "a.txt"), 0x20) << Pictures(r);
  EXPECT_EQ(DosAttributes(s / "b.txt"), 0x21);
  EXPECT_EQ(DosAttributes(s / "c.txt"), 0x20);
}

TEST(Attributes, EscLeavesTheRestUntouched) {
  Zoryx s;
  for (const char* name : {"a.txt", "b.txt"}) {
    WriteFile(s / name, "x");
    chmod((s / name).c_str(), 0444);
  }
  // Hidden is switched ON for b.txt before Esc, so 0x21 there shows that a switched value is not
  // written without the confirmation. What a.txt was given before stays.
  RunResult r = s.Run("<Enter><Down><Enter><Esc>A" + ConfirmAtOnce + "<Down><Enter><Esc><Screen>");
  EXPECT_EQ(DosAttributes(s / "a.txt"), 0x20);
  EXPECT_EQ(DosAttributes(s / "b.txt"), 0x21) << Pictures(r);
}

TEST(Attributes, RefusedChangeShowsTheDosError) {
  Zoryx s;
  WriteFile(s / "a.txt", "x");
  WriteFile(s / "b.txt", "x");
  chmod((s / "b.txt").c_str(), 0444);
  // The immutable flag makes the host refuse the change: the error line, then a key
  // goes on with the next file.
  if (std::system(("chattr +i '" + (s / "a.txt") + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i needs root on a file system that has it";
  }
  // Enter first turns Archive OFF, so a.txt is asked to change from the 0x20 it reads as to 0x00.
  // The blank after the dump is the key that leaves the error line, and the remaining keys answer
  // for b.txt.
  RunResult r = s.Run("<Enter><Down><Enter><Esc>A<Enter>" + ConfirmAtOnce + "<Screen> " + ConfirmAtOnce);
  ASSERT_FALSE(r.screens.empty());
  EXPECT_EQ(r.screens[0].Text(20, 20, 25), "ERROR: File access denied");
  EXPECT_EQ(DosAttributes(s / "b.txt"), 0x20) << Pictures(r);
}

TEST(Attributes, FieldBarInMonochrome) {
  Zoryx s;
  WriteFile(s / "file.txt", "x");
  RunResult r = s.Run("<Esc>A<Down><Screen><Esc>", {.args = {"1M"}});
  ASSERT_GE(r.screens.size(), 1u);
  // Without colour the bar is reverse video, 0x70, against the normal 0x07.
  for (int column = 31; column <= 33; ++column) {
    EXPECT_EQ(r.screens[0].Attr(column, 14), 0x70) << "the bar on Hidden";
    EXPECT_EQ(r.screens[0].Attr(column, 13), 0x07) << "Archive without it";
  }
}

// Linux lets user.* attributes be set only by someone who may write the file, a check root passes
// anyway. On a 0444 file only a run as an ordinary user shows that the attributes can be stored,
// also when the file must end up read-only again.
TEST(Attributes, AnOrdinaryUserSetsThemOnHisOwnReadOnlyFile) {
  OrdinaryUser user = FindOrdinaryUser();
  if (!user.found) GTEST_SKIP() << user.missing;
  struct Case {
    const char* what;
    std::string keys;
    int written;
  };
  const Case cases[] = {
      {"Hidden and ReadOnly ON", "<Down><Enter><Down><Enter><Down><Down>Y", 0x23},
      {"all four ON",
       "<Down><Enter><Down><Enter><Down><Enter><Down>"
       "<Down>Y",
       0x27},
      {"Hidden ON, read-only goes", "<Down><Enter><Down><Down><Down>Y", 0x22},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / "file.txt", "x");
    chmod((s / "file.txt").c_str(), 0444);
    RunResult r = s.Run("<Esc>A" + c.keys + "<Screen>", {.user = &user});
    ASSERT_FALSE(r.screens.empty()) << c.what << "\n" << r.stderrText;
    EXPECT_FALSE(Shows(r.screens[0], "ERROR")) << c.what << "\n" << r.screens[0].Picture();
    EXPECT_EQ(DosAttributes(s / "file.txt"), c.written) << c.what;
    // Changing the attributes must leave the content alone.
    EXPECT_EQ(ReadFile(s / "file.txt"), "x") << c.what;
  }
}

TEST(Attributes, HiddenCannotBeTakenFromADotName) {
  // .profile, hidden by its name, listed once all files are (ConFig, then a new scan).
  Zoryx s;
  WriteFile(s / "sub/.profile", "x");
  MakeDirs(s / "sub");
  // The directory change makes the new scan that lists .profile, and Down leaves <PARENT> for it.
  // Confirming at once asks for Hidden OFF, which a name with a leading dot can't give.
  RunResult r = s.Run("F<F1><Esc><Esc>CSUB<Enter>Y<Down><Esc>A" + ConfirmAtOnce + "<Screen> <Screen>");
  ASSERT_GE(r.screens.size(), 2u);
  EXPECT_EQ(r.screens[0].Text(20, 10, 26), "Filename = C:\\SUB\\PROFIL~1") << r.screens[0].Picture();
  EXPECT_EQ(r.screens[0].Text(20, 20, 25), "ERROR: File access denied") << r.screens[0].Picture();
  char stored[32] = {};
  // A negative result means the attribute does not exist, so the refused change left no partly
  // stored byte behind.
  EXPECT_LT(getxattr((s / "sub/.profile").c_str(), "user.DOSATTRIB", stored, sizeof stored), 0)
      << "nothing stored: " << stored;
  int row = RowOf(r.screens[1], "PROFIL~1");
  ASSERT_NE(row, 0) << r.screens[1].Picture();
  // Once the error is left, the list still shows the file as Archive and Hidden.
  EXPECT_NE(r.screens[1].Row(row).find("AH.."), std::string::npos) << r.screens[1].Picture();
}
