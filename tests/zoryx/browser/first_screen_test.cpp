// The browser's first screen: frame, status panel, heading, entries, menu bar.
#include <gtest/gtest.h>

#include <string>

#include "zoryx.h"

namespace {

// Gives a test its own drive C: with three files and a directory, so the root lists four entries.
// Arguments and environment set on z stay in force for later runs within the same test.
class FirstScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stamp is year, month, day, hour and minute, and comes back in the list as 5/03/89 and
    // 9:05.
    MakeFile(z / "README", 1234, "198903050905");
    MakeFile(z / "A.C", 0, "200512311259");
    MakeFile(z / "FOO.TXT", 7, "201507042301");
    // Taking the write permission away is what puts the R into FOO.TXT's attribute column.
    std::string readOnly = "chmod a-w '" + (z / "FOO.TXT") + "'";
    ASSERT_EQ(std::system(readOnly.c_str()), 0);
    MakeDirs(z / "WORK");
    // The time is set after the directory is made, since making it stamps it with the present. A
    // file added to WORK later renews the time, so a test that does so cannot rely on this date.
    std::string touch = "touch -m -t 200001011200 '" + (z / "WORK") + "'";
    ASSERT_EQ(std::system(touch.c_str()), 0);
  }
  Zoryx z;
};

TEST_F(FirstScreen, FramePanelHeadingAndEntries) {
  RunResult result = z.Run("<Screen>");
  // The keys run out with the browser still open, which ends in code 3; leaving through the exit
  // question gives 0.
  ASSERT_EQ(result.exitCode, 3) << result.stderrText;
  const ScreenDump& s = result.screens.at(0);
  SCOPED_TRACE(s.Picture());

  // Frame and title.
  std::string line60;
  // The line character takes several bytes in UTF-8, so the string is built by appending and not
  // with a repeat count. Sixty of them and two corners fill the 62 columns read below.
  for (int i = 0; i < 60; ++i) line60 += "═";
  EXPECT_EQ(s.Text(10, 1, 62), "╔" + line60 + "╗");
  EXPECT_EQ(s.Text(3, 2, 8), "╔══════╣");
  EXPECT_EQ(s.Text(71, 2, 8), "╠══════╗");
  EXPECT_EQ(s.Text(1, 3, 3), "╔═╝");
  EXPECT_EQ(s.Text(78, 3, 3), "╚═╗");
  EXPECT_EQ(s.Text(1, 22, 3), "╚═╦");
  EXPECT_EQ(s.Text(78, 22, 3), "╦═╝");
  EXPECT_EQ(s.Text(1, 12, 1), "║");
  EXPECT_EQ(s.Text(80, 12, 1), "║");
  EXPECT_EQ(s.Text(3, 24, 1), "║");
  EXPECT_EQ(s.Text(3, 25, 1), "╚");
  EXPECT_EQ(s.Text(78, 25, 1), "╝");
  EXPECT_EQ(s.Text(79, 25, 2), "  ");
  EXPECT_EQ(s.Text(11, 2, 60), "   >> ZORYX 1.2 File Manager - by the ZORYX developers <<   ");
  EXPECT_EQ(s.Attr(11, 2), 0x4F);
  EXPECT_EQ(s.Attr(70, 2), 0x4F);
  EXPECT_EQ(s.Attr(1, 1), 0x1E);
  EXPECT_EQ(s.Attr(10, 1), 0x1E);

  // Status panel.
  EXPECT_EQ(s.Text(3, 4, 32), "Volume Label: <No Label>        ");
  EXPECT_EQ(s.Text(35, 4, 16), "Current Dir: C:\\");
  EXPECT_EQ(s.Text(3, 5, 17), "Files Select:   0");
  EXPECT_EQ(s.Text(35, 5, 19), "Dir Listed : C:\\*.*");
  EXPECT_EQ(s.Text(3, 6, 17), "Files Found :   4");
  EXPECT_EQ(s.Text(35, 6, 13), "Disk Free  : ");
  // The amount depends on the host's disk, so just its form is checked: it starts at once with a
  // digit other than zero and is followed by the unit.
  std::string freeText = s.Text(48, 6, 30);
  EXPECT_NE(freeText.find(" bytes"), std::string::npos);
  EXPECT_TRUE(freeText[0] >= '1' && freeText[0] <= '9') << freeText;
  EXPECT_EQ(s.Attr(3, 4), 0x1E);
  EXPECT_EQ(s.Attr(17, 5), 0x1E);

  // Heading.
  EXPECT_EQ(s.Text(3, 7, 50), " Name     Ext      Size   Attr     Date      Time ");
  EXPECT_EQ(s.Attr(3, 7), 0x4B);
  EXPECT_EQ(s.Attr(78, 7), 0x4B);

  // Entries in directory order, every field as formatted.
  EXPECT_EQ(s.Text(3, 8, 50), " A        C           0   A...   31/12/05   12:59 ");
  EXPECT_EQ(s.Text(3, 9, 50), " FOO      TXT         7   A.R.    4/07/15   23:01 ");
  EXPECT_EQ(s.Text(3, 10, 50), " README            1234   A...    5/03/89    9:05 ");
  EXPECT_EQ(s.Text(3, 11, 50), " WORK          <DIR>              1/01/00   12:00 ");
  EXPECT_EQ(s.Text(3, 12, 50), std::string(50, ' '));

  // The bar on the first row, plain rows under it.
  EXPECT_EQ(s.Attr(3, 8), 0x4E);
  EXPECT_EQ(s.Attr(52, 8), 0x4E);
  EXPECT_EQ(s.Attr(53, 8), 0x17);
  EXPECT_EQ(s.Attr(3, 9), 0x17);
  EXPECT_EQ(s.Attr(40, 21), 0x17);

  // Main menu.
  EXPECT_EQ(s.Text(4, 23, 74), "   Copy   View   Print   Sort   ConFig   PrintList   Quit   Alt-Display   ");
  EXPECT_FALSE(s.cursorShown);
}

TEST_F(FirstScreen, ParentOnlyBelowTheRoot) {
  // With this one file the count is 2, because the parent entry is counted too.
  MakeFile(z / "WORK/NOTE.TXT", 3);
  z.args = {"3C:\\WORK"};
  RunResult result = z.Run("<Screen>");
  const ScreenDump& s = result.screens.at(0);
  SCOPED_TRACE(s.Picture());
  EXPECT_EQ(s.Text(3, 8, 25), " <PARENT>      <DIR>     ");
  EXPECT_EQ(ListName(s, 2), "NOTE     TXT");
  EXPECT_EQ(s.Text(3, 6, 17), "Files Found :   2");
  EXPECT_EQ(s.Text(35, 5, 24), "Dir Listed : C:\\WORK\\*.*");

  // Opening the parent lists the root, which has no parent entry and no "." entry.
  result = z.Run("<Enter><Screen>");
  const ScreenDump& root = result.screens.at(0);
  EXPECT_EQ(root.Text(35, 5, 19), "Dir Listed : C:\\*.*");
  // Goes through the 14 list rows, screen rows 8 to 21. Eight columns hold just the base name, so
  // the <DIR> in WORK's size column does not disturb the search for a bracket.
  for (int row = 1; row <= 14; ++row) {
    EXPECT_EQ(root.Text(4, 7 + row, 8).find('<'), std::string::npos) << root.Picture();
    EXPECT_NE(root.Text(4, 7 + row, 1), ".") << root.Picture();
  }
}

TEST_F(FirstScreen, VolumeLabelFromTheScanAndFromTheRoot) {
  z.env["DOS_LABEL_C"] = "MYDISK";
  RunResult atRoot = z.Run("<Screen>");
  EXPECT_EQ(atRoot.screens.at(0).Text(3, 4, 25), "Volume Label: MYDISK     ") << atRoot.screens.at(0).Picture();
  // The label is found among the root's entries but must not raise the count of four.
  EXPECT_EQ(atRoot.screens.at(0).Text(3, 6, 17), "Files Found :   4");

  // A directory below the root holds no label of its own, so this run shows it is fetched from the
  // root.
  z.args = {"3C:\\WORK"};
  RunResult below = z.Run("<Screen>");
  EXPECT_EQ(below.screens.at(0).Text(3, 4, 25), "Volume Label: MYDISK     ") << below.screens.at(0).Picture();

  z.args = {"3C:\\*.TXT"};
  // A different label keeps the result of the earlier runs from passing here; at eleven characters
  // it needs no padding.
  z.env["DOS_LABEL_C"] = "MYLONGLABEL";
  RunResult pattern = z.Run("<Screen>");
  // "3C:\*.TXT" lists C:\*.TXT\*.*, which matches nothing: the notice follows.
  EXPECT_EQ(pattern.screens.at(0).Text(3, 4, 25), "Volume Label: MYLONGLABEL") << pattern.screens.at(0).Picture();
}

TEST_F(FirstScreen, HiddenFilesOnlyWithAllFiles) {
  // A name with a leading dot counts as hidden, so the count stays at the four entries of SetUp.
  MakeFile(z / ".secret", 5);
  RunResult result = z.Run("<Screen>");
  EXPECT_EQ(result.screens.at(0).Text(3, 6, 17), "Files Found :   4") << result.screens.at(0).Picture();
}

}  // namespace
