// The Path command (P in the other menu) and the no-file notice that leads to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoryx.h"

namespace {

class PathCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(z / "TOP.TXT", "x");
    WriteFile(z / "WORK/A.TXT", "x");
    WriteFile(other / "WORK/DATA/X.TXT", "x");
    WriteFile(other / "WORK/DATA/Y.DOC", "x");
    // Serves a second directory as drive D, so a change of drive can be told from a change of
    // path.
    z.env["DOS_DRIVE_D"] = other.Path();
  }
  // Reads the 30 cells after "Dir Listed :" and drops the padding, so expected paths can be
  // written without trailing spaces. A longer path would come back cut.
  std::string Listed(const ScreenDump& s) const {
    std::string text = s.Text(48, 5, 30);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  Zoryx z;
  TempDir other;
};

TEST_F(PathCommandTest, DialogFormsTheDriveDirectoryAndPattern) {
  // Esc switches to the other menu and P opens the dialog. The drive takes a single letter without
  // Enter, while the path and the pattern end with Enter.
  RunResult result = z.Run("<Esc>P<Screen><Esc><Left>d<Screen>work\\data<Enter><Screen>*.txt<Enter><Screen>");
  // Four dumps requested by <Screen> and the one taken at the end of the run.
  ASSERT_EQ(result.screens.size(), 5u);
  const ScreenDump& dialog = result.screens[0];
  SCOPED_TRACE(dialog.Picture());
  EXPECT_EQ(dialog.Text(22, 23, 35), "Change Drive/Path/FileSpec Service ");
  // The dialog's title replaces the menu on row 23, so no menu text may remain to its left.
  EXPECT_EQ(dialog.Text(4, 23, 18), std::string(18, ' '));
  EXPECT_EQ(dialog.Attr(4, 24), 0x17);
  EXPECT_EQ(dialog.Text(20, 12, 32), "Enter new drive ('A'...'Z')   = ");
  // The list area is cleared behind the prompts.
  EXPECT_EQ(dialog.Text(3, 8, 76), std::string(76, ' '));
  // Esc and an extended key are ignored; the letter is echoed upper-cased.
  EXPECT_EQ(result.screens[1].Text(20, 12, 33), "Enter new drive ('A'...'Z')   = D");
  EXPECT_EQ(result.screens[1].Text(20, 14, 32), "Enter new path (def. is '\\')  = ");
  EXPECT_EQ(result.screens[2].Text(20, 16, 32), "Enter filespec (def. is '*.*')= ");
  const ScreenDump& listed = result.screens[3];
  // Lower-case input is listed in upper case, and the missing backslashes before WORK and before
  // the pattern are supplied. Y.DOC does not match, which leaves one file.
  EXPECT_EQ(Listed(listed), "D:\\WORK\\DATA\\*.TXT") << listed.Picture();
  EXPECT_EQ(listed.Text(3, 6, 17), "Files Found :   1");
  EXPECT_EQ(listed.Text(4, 8, 12), "X        TXT");
  EXPECT_EQ(listed.Text(7, 23, 4), "Copy");  // a rescan comes back with the main menu
}

TEST_F(PathCommandTest, EnterGivesTheCurrentDirectory) {
  // The listed directory is WORK while the current directory is still the root, so the two can be
  // told apart. Enter at the drive prompt must pick the root, where TOP.TXT is.
  z.args = {"3C:\\WORK"};
  RunResult result = z.Run("<Esc>P<Enter><Screen>");
  const ScreenDump& s = result.screens.at(0);
  EXPECT_EQ(Listed(s), "C:\\*.*") << s.Picture();
  EXPECT_EQ(s.Text(4, 8, 12), "TOP      TXT");
}

TEST_F(PathCommandTest, PathCompletionForms) {
  // The first letter of the keys is the drive, followed by the path and the pattern. A path gets a
  // leading backslash if it lacks one, a trailing one is not doubled, and an empty pattern becomes
  // *.*.
  const struct {
    const char* keys;
    const char* listed;
  } cases[] = {
      {"c\\<Enter><Enter>", "C:\\*.*"},
      {"cWORK\\<Enter><Enter>", "C:\\WORK\\*.*"},
      {"cwork<Enter>*.txt<Enter>", "C:\\WORK\\*.TXT"},
      {"c\\work<Enter><Enter>", "C:\\WORK\\*.*"},
      {"d\\WORK\\DATA\\<Enter>*.DOC<Enter>", "D:\\WORK\\DATA\\*.DOC"},
  };
  for (const auto& c : cases) {
    RunResult result = z.Run(std::string("<Esc>P") + c.keys + "<Screen>");
    ASSERT_FALSE(result.screens.empty()) << c.keys;
    EXPECT_EQ(Listed(result.screens.at(0)), c.listed) << c.keys << "\n" << result.screens.at(0).Picture();
  }
}

TEST_F(PathCommandTest, EmptyAnswersShowTheirDefaults) {
  RunResult result = z.Run("<Esc>Pc<Enter><Screen><Enter><Screen>");
  ASSERT_EQ(result.screens.size(), 3u);
  // The default backslash is echoed after the prompt as if it had been typed.
  EXPECT_EQ(result.screens[0].Text(20, 14, 33), "Enter new path (def. is '\\')  = \\") << result.screens[0].Picture();
  EXPECT_EQ(Listed(result.screens[1]), "C:\\*.*");
}

TEST_F(PathCommandTest, NothingFoundShowsTheNoticeAndAsksAgain) {
  z.args = {"3C:\\NOWHERE"};
  // The x dismisses the notice and is not taken as the drive letter, since the prompt dumped next
  // is still empty.
  RunResult result = z.Run("<Screen>x<Screen>c\\WORK\\<Enter><Enter><Screen>");
  ASSERT_EQ(result.screens.size(), 4u);
  const ScreenDump& notice = result.screens[0];
  SCOPED_TRACE(notice.Picture());
  EXPECT_EQ(notice.Text(3, 9, 16), " File not found ");
  EXPECT_EQ(notice.Text(22, 12, 28), "Press any key to continue...");
  EXPECT_EQ(notice.Text(3, 6, 17), "Files Found :   0");
  EXPECT_EQ(notice.Text(35, 4, 16), "Current Dir: C:\\");
  // The label and the free space are still read for a scan that found nothing.
  EXPECT_EQ(notice.Text(3, 4, 24), "Volume Label: <No Label>");
  // The free space depends on the machine running the test, so only its form is checked: a first
  // digit from 1 to 9 and the unit.
  std::string freeText = notice.Text(48, 6, 30);
  EXPECT_TRUE(freeText[0] >= '1' && freeText[0] <= '9') << freeText;
  EXPECT_NE(freeText.find(" bytes"), std::string::npos) << freeText;
  // No menu is shown while the notice waits for a key.
  EXPECT_EQ(notice.Text(7, 23, 20), std::string(20, ' '));
  EXPECT_EQ(result.screens[1].Text(20, 12, 32), "Enter new drive ('A'...'Z')   = ");
  EXPECT_EQ(Listed(result.screens[2]), "C:\\WORK\\*.*");
  EXPECT_EQ(result.screens[2].Text(4, 8, 12), "<PARENT>    ");
}

// A drive where nothing can be found: the notice leads to Path, and Enter there lists
// the same nothing again. Esc asks the exit question; N goes back to the prompt, Y ends
// the program as Quit does.
void ExpectAWayOutOf(const std::string& drive) {
  Zoryx z;
  z.env["DOS_DRIVE_C"] = drive;
  // The first space dismisses the notice, Enter at the drive prompt scans the same directory
  // again, and the second space dismisses the second notice. From then on Esc, n, Up and Esc y are
  // tried at the prompt.
  RunResult result = z.Run(" <Enter> <Screen><Esc><Screen>n<Screen><Up><Screen><Esc>y", {.args = {"3C:\\"}});
  ASSERT_EQ(result.screens.size(), 5u) << result.stderrText;
  const ScreenDump& prompt = result.screens[0];
  EXPECT_EQ(prompt.Text(20, 12, 32), "Enter new drive ('A'...'Z')   = ") << prompt.Picture();
  const ScreenDump& question = result.screens[1];
  EXPECT_EQ(question.Text(19, 11, 40), "Do you really want to exit ZORYX ? (Y/N)") << question.Picture();
  EXPECT_EQ(question.Text(35, 5, 19), "Dir Listed : C:\\*.*") << "over the browser's screen";
  // Dump 2 follows the N and dump 3 the ignored Up; both must show the prompt unchanged.
  for (int i : {2, 3}) {
    EXPECT_EQ(result.screens[i].Text(20, 12, 32), "Enter new drive ('A'...'Z')   = ") << result.screens[i].Picture();
    EXPECT_EQ(result.screens[i].Text(22, 23, 35), "Change Drive/Path/FileSpec Service ");
  }
  EXPECT_EQ(result.exitCode, 0);
  const ScreenDump& last = result.Final();
  // Leaving this way clears all 25 rows and shows the cursor again, with exit code 0.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(last.Row(row), std::string(80, ' ')) << "row " << row;
  EXPECT_TRUE(last.cursorShown);
}

TEST(EmptyDrive, EscAfterTheNoticeOffersTheWayOutOfAnEmptyOrMissingDirectory) {
  TempDir outside;
  // Only "empty" is created. "missing" names a directory that does not exist, and both must offer
  // the same way out.
  MakeDirs(outside / "empty");
  for (const char* name : {"empty", "missing"}) {
    SCOPED_TRACE(name);
    ExpectAWayOutOf(outside / name);
  }
}

TEST(EmptyDrive, EscAfterTheNoticeOffersTheWayOutOfAFreshFloppySizedFileSystem) {
  SmallDisk floppy(1440);
  if (!floppy.Ok()) GTEST_SKIP() << "mounting a floppy-sized file system needs root";
  ExpectAWayOutOf(floppy.Path());
}

TEST_F(PathCommandTest, EscAtThePromptOfThePathKeyStaysIgnored) {
  // Esc does not open the exit question here, so the y that follows is read as a drive letter and
  // echoed as Y.
  RunResult result = z.Run("<Esc>P<Esc>y<Screen>");
  ASSERT_EQ(result.screens.size(), 2u) << result.stderrText;
  EXPECT_EQ(result.screens[0].Text(20, 12, 33), "Enter new drive ('A'...'Z')   = Y") << result.screens[0].Picture();
  EXPECT_EQ(result.exitCode, 3);  // still in the dialog when the keys ran out
}

TEST_F(PathCommandTest, ADriveInsideThePathFindsNothing) {
  // The typed path is appended to the chosen drive as it stands, so the second "C:" becomes part
  // of a directory name that matches nothing.
  RunResult result = z.Run("<Esc>PcC:\\WORK<Enter><Enter><Screen>");
  const ScreenDump& s = result.screens.at(0);
  EXPECT_EQ(Listed(s), "C:\\C:\\WORK\\*.*") << s.Picture();
  EXPECT_EQ(s.Text(3, 9, 15), " File not found");
}

}  // namespace
