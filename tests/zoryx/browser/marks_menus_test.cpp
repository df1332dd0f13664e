// Marks and their count, the menus and their hot cells, the sort dialog, the exit question.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zoryx.h"

namespace {

TEST(Marks, EnterMarksUnmarksAndCounts) {
  Zoryx z;
  for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) WriteFile(z / name, "x");
  RunResult result = z.Run("<Down><Enter><Screen><Down><Screen><Up><Enter><Screen><Down><Screen>");
  // Four screens are asked for in the keys; the fifth is the one a run adds at its end.
  ASSERT_EQ(result.screens.size(), 5u);
  const ScreenDump& marked = result.screens[0];
  EXPECT_EQ(marked.Text(17, 5, 3), "  1") << marked.Picture();
  EXPECT_EQ(marked.Attr(17, 5), 0x1E);
  // The bar's colour hides the mark's while the bar is on the row, so the mark has to be checked
  // one step later.
  EXPECT_EQ(marked.Attr(3, 9), 0x4E);  // the new colour shows once the bar leaves
  const ScreenDump& left = result.screens[1];
  // A mark colours the same 50 cells as the bar, and column 53 stays plain.
  for (int column = 3; column <= 52; ++column) EXPECT_EQ(left.Attr(column, 9), 0x14) << column;
  EXPECT_EQ(left.Attr(53, 9), 0x17);
  const ScreenDump& unmarked = result.screens[2];
  EXPECT_EQ(unmarked.Text(17, 5, 3), "  0");
  EXPECT_EQ(result.screens[3].Attr(3, 9), 0x17);
}

TEST(Marks, AtMostFiftyAndNoDirectoryIsMarked) {
  Zoryx z;
  for (int i = 1; i <= 52; ++i) {
    char name[16];
    // Two digits with a leading zero keep the list in number order, so that the nth Enter falls on
    // the nth file.
    std::snprintf(name, sizeof name, "F%02d", i);
    WriteFile(z / name, "x");
  }
  std::string keys;
  // Tries to mark 51 files. The last Down leaves the bar on F52 in the bottom list row, screen row
  // 21, which puts F51 on row 20 and F50, the last one marked, on row 19.
  for (int i = 1; i <= 51; ++i) keys += "<Enter><Down>";
  RunResult result = z.Run(keys + "<Screen>");
  const ScreenDump& s = result.screens.at(0);
  EXPECT_EQ(s.Text(17, 5, 3), " 50") << s.Picture();
  // F51 is on row 14 after scrolling; it stayed plain.
  EXPECT_EQ(s.Text(4, 20, 3), "F51");
  EXPECT_EQ(s.Attr(3, 20), 0x17);
  EXPECT_EQ(s.Attr(3, 19), 0x14);
}

TEST(Marks, EnterOnADirectoryOpensItAndDropsTheMarks) {
  Zoryx z;
  WriteFile(z / "A.TXT", "x");
  WriteFile(z / "SUB/INSIDE.TXT", "x");
  // The first Enter marks A.TXT and the second opens SUB. The count must fall back to 0, since the
  // marked name belongs to the listing just left.
  RunResult result = z.Run("<Enter><Down><Enter><Screen>");
  const ScreenDump& s = result.screens.at(0);
  EXPECT_EQ(s.Text(35, 5, 23), "Dir Listed : C:\\SUB\\*.*") << s.Picture();
  EXPECT_EQ(s.Text(17, 5, 3), "  0");
  EXPECT_EQ(s.Text(4, 8, 8), "<PARENT>");
  EXPECT_EQ(s.Text(4, 9, 12), "INSIDE   TXT");
}

// One menu, the keys that lead to it from the first screen, and its two lines. Hot cells are pairs
// of first and last position, both included and counted from 1 within the line's text: in the
// first menu the F of ConFig is {33, 33} and the word <Enter> is {27, 33}.
struct HotCells {
  int menu;  // 1-4
  std::string keys;
  std::string line1, line2;
  int column1, column2;  // window columns of the lines (screen column = window + 3)
  std::vector<std::pair<int, int>> hot1, hot2;
};

TEST(Menus, LinesAndHotCells) {
  const HotCells cases[] = {
      {1,
       "",
       "Copy   View   Print   Sort   ConFig   PrintList   Quit   Alt-Display",
       "Delete   EXecute   Wipe   <Enter> Select/Un-Select   <Esc> OtherMenu",
       4,
       4,
       {{1, 1}, {8, 8}, {15, 15}, {23, 23}, {33, 33}, {44, 44}, {51, 51}, {58, 58}},
       {{1, 1}, {11, 11}, {20, 20}, {27, 33}, {54, 58}}},
      {2,
       "<Esc>",
       "Attrib   Quit   Decrypt   Encrypt   ChDir   MkDir   RmDir   DosShell",
       "Path   Help   ReName   <Enter> Select/Un-Select   <Esc> PreviousMenu",
       4,
       4,
       {{1, 1}, {10, 10}, {17, 17}, {27, 27}, {37, 37}, {45, 45}, {53, 53}, {64, 64}},
       {{1, 1}, {8, 8}, {17, 17}, {24, 30}, {51, 55}}},
      {3,
       "S",
       "Choose the sorting method.",
       "Name   Extension   Size   Date   <Esc> Cancel Sort Display",
       25,
       9,
       {},
       {{1, 1}, {8, 8}, {20, 20}, {27, 27}, {34, 38}}},
      {4,
       "SN",
       "Choose the sorting method.",
       "Ascending   Descending   <Esc> Cancel Sort Display",
       25,
       13,
       {},
       {{1, 1}, {13, 13}, {26, 30}}},
  };
  Zoryx z;
  WriteFile(z / "A.TXT", "x");
  for (const HotCells& c : cases) {
    // A run starts the browser afresh, so a case's keys hold the whole way to its menu: SN is Sort
    // and then Name.
    RunResult result = z.Run(c.keys + "<Screen>");
    const ScreenDump& s = result.screens.at(0);
    SCOPED_TRACE("menu " + std::to_string(c.menu) + "\n" + s.Picture());
    const std::string* lines[2] = {&c.line1, &c.line2};
    const int columns[2] = {c.column1, c.column2};
    const std::vector<std::pair<int, int>>* hots[2] = {&c.hot1, &c.hot2};
    for (int k = 0; k < 2; ++k) {
      int row = 23 + k;
      // The first menu's window column 4 becomes screen column 7, where Copy begins.
      int start = columns[k] + 3;
      EXPECT_EQ(s.Text(start, row, static_cast<int>(lines[k]->size())), *lines[k]);
      // One element more than the text has characters, because positions count from 1 and index 0
      // stays unused.
      std::vector<bool> hot(lines[k]->size() + 1, false);
      for (auto [first, last] : *hots[k])
        for (int p = first; p <= last; ++p) hot[p] = true;
      // Checks the plain cells as well as the hot ones, so a colour that spills over to a
      // neighbour fails too.
      for (int p = 1; p <= static_cast<int>(lines[k]->size()); ++p)
        EXPECT_EQ(s.Attr(start + p - 1, row), hot[p] ? 0x4F : 0x17) << "row " << row << " position " << p;
    }
    // The two ends of the menu window lie outside the texts and must keep the plain colour.
    EXPECT_EQ(s.Attr(4, 23), 0x17);
    EXPECT_EQ(s.Attr(77, 24), 0x17);
  }
}

TEST(Menus, KeysOfTheOtherMenuDoNothing) {
  Zoryx z;
  WriteFile(z / "A.TXT", "x");
  WriteFile(z / "B.TXT", "x");
  // A mark and a bar on the second row make a stray move or redraw visible. E, H, M, N and R
  // belong to the second menu and are pressed in the first; V, L, W and X belong to the first and
  // are pressed in the second. The last Esc returns to the first menu, so that the screens can be
  // compared whole.
  RunResult result = z.Run("<Down><Enter><Screen>EHMNR<Ctrl-Break><Ctrl-C><PgUp><Screen><Esc>VLWX<Esc><Screen>");
  ASSERT_EQ(result.screens.size(), 4u);
  EXPECT_TRUE(SameScreen(result.screens[0], result.screens[1])) << result.screens[1].Picture();
  EXPECT_TRUE(SameScreen(result.screens[0], result.screens[2])) << result.screens[2].Picture();
}

TEST(SortDialog, OrdersRedrawsAndCancels) {
  Zoryx z;
  // The files lie below the root so that <PARENT> takes part in the sort.
  for (const char* name : {"AB.TXT", "A.C", "1FILE", "Z.C", "A.COM"}) WriteFile(z / ("WORK/" + std::string(name)), "x");
  z.args = {"3C:\\WORK"};
  // The mark made first gives the sort something to clear. Then come name ascending, extension
  // descending, and a cancel at the first and at the second question.
  RunResult result = z.Run("<Down><Enter><Screen>SNA<Screen>SED<Screen>S<Esc><Screen>SE<Esc><Screen>");
  ASSERT_EQ(result.screens.size(), 6u);
  auto names = [](const ScreenDump& s, int count) {
    std::vector<std::string> list;
    for (int row = 1; row <= count; ++row) list.push_back(s.Text(4, 7 + row, 12));
    return list;
  };
  // Plain character order decides: the digit 1 comes before the bracket of <PARENT>, and the
  // bracket before the letters.
  const std::vector<std::string> byName = {"1FILE       ", "<PARENT>    ", "A        C  ",
                                           "A        COM", "AB       TXT", "Z        C  "};
  EXPECT_EQ(names(result.screens[1], 6), byName) << result.screens[1].Picture();
  // The sort cleared the mark and put the bar on the first entry; the main menu is back.
  EXPECT_EQ(result.screens[1].Text(17, 5, 3), "  0");
  EXPECT_EQ(result.screens[1].Attr(3, 8), 0x4E);
  EXPECT_EQ(result.screens[1].Text(7, 23, 4), "Copy");
  // The whole extension does not come first here: Z.C stands ahead of A.COM. Among the three
  // entries whose extension begins with C the names run downwards, and for the equal name A the
  // extension COM precedes C. The two entries without an extension end the list, also with names
  // downwards.
  const std::vector<std::string> byExtensionDown = {"AB       TXT", "Z        C  ", "A        COM",
                                                    "A        C  ", "<PARENT>    ", "1FILE       "};
  EXPECT_EQ(names(result.screens[2], 6), byExtensionDown) << result.screens[2].Picture();
  // Esc at either question cancels: same list, main menu.
  EXPECT_TRUE(SameScreen(result.screens[2], result.screens[3])) << result.screens[3].Picture();
  EXPECT_TRUE(SameScreen(result.screens[2], result.screens[4])) << result.screens[4].Picture();
}

TEST(ExitQuestion, AnyKeyButYRestoresTheScreenExactly) {
  Zoryx z;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) WriteFile(z / name, "x");
  // Sets up a mark, a moved bar and the second menu, so there is a state to restore. The Down key
  // arrives as a zero and then 80, the code of the letter P; if that half were left over after the
  // question closed, it would start Path in this menu.
  RunResult result = z.Run("<Down><Enter><Down><Esc><Screen>Q<Screen>N<Screen>Q<Down><Screen>q<Screen>");
  ASSERT_EQ(result.screens.size(), 6u);
  const ScreenDump& question = result.screens[1];
  EXPECT_EQ(question.Text(19, 11, 41), "Do you really want to exit ZORYX ? (Y/N) ") << question.Picture();
  // The question clears the list behind it, so the rows must be put back when it is declined.
  EXPECT_EQ(question.Text(3, 8, 40), std::string(40, ' '));
  EXPECT_TRUE(SameScreen(result.screens[0], result.screens[2])) << result.screens[2].Picture();
  // An extended key is one press: its second half does not act as a command letter.
  EXPECT_TRUE(SameScreen(result.screens[0], result.screens[3])) << result.screens[3].Picture();
  // The small q opens the question just as the capital does.
  EXPECT_EQ(result.screens[4].Text(19, 11, 41), "Do you really want to exit ZORYX ? (Y/N) ");
}

TEST(ExitQuestion, YEndsWithCodeZeroOnAPlainScreen) {
  Zoryx z;
  WriteFile(z / "A.TXT", "x");
  // The answer is accepted in small letters too.
  RunResult result = z.Run("Qy");
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  const ScreenDump& s = result.Final();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.Row(row), std::string(80, ' ')) << row;
    // One cell in each of the 25 rows stands for the row's colour; the text is compared over the
    // full 80 columns.
    EXPECT_EQ(s.Attr(40, row), 0x07);
  }
  // Browsing hides the cursor, so it has to be switched on again before the program ends.
  EXPECT_TRUE(s.cursorShown);
}

}  // namespace

namespace {

TEST(Dispatch, CommandsWorkOnTheMarksInOrderOrOnTheNameUnderTheBar) {
  // Three files put C on the third row and A on the first. Marking them in that order, against the
  // list's own order, shows which of the two orders Delete follows.
  Zoryx z;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) WriteFile(z / name, "x");
  // Marked C then A: Delete asks for C first, then A; the rescan lists what is left.
  RunResult deleted = z.Run("<Down><Down><Enter><Up><Up><Enter>D<Screen>y<Screen>y<Screen>");
  ASSERT_EQ(deleted.screens.size(), 4u);
  // Row 11 carries the name being asked about. The first y moves on to A.TXT, and the rescan shows
  // after the second.
  EXPECT_NE(deleted.screens[0].Row(11).find("C.TXT"), std::string::npos) << deleted.screens[0].Picture();
  EXPECT_NE(deleted.screens[1].Row(11).find("A.TXT"), std::string::npos) << deleted.screens[1].Picture();
  // The files are looked at after the run has ended, when both questions have been answered.
  EXPECT_FALSE(FileExists(z / "A.TXT"));
  EXPECT_TRUE(FileExists(z / "B.TXT"));
  EXPECT_FALSE(FileExists(z / "C.TXT"));
  const ScreenDump& after = deleted.screens[2];
  EXPECT_EQ(after.Text(3, 6, 17), "Files Found :   1") << after.Picture();
  EXPECT_EQ(after.Text(4, 8, 12), "B        TXT");
  EXPECT_EQ(after.Text(7, 23, 4), "Copy");

  // Nothing marked: View gets the name under the bar; afterwards the same list is
  // redrawn with the bar on the first entry and the marks gone.
  WriteFile(z / "A.TXT", "x");
  // With A and C back beside B, two Downs reach C on the third row again.
  WriteFile(z / "C.TXT", "x");
  RunResult viewed = z.Run("<Down><Down>V<Screen><Esc><Screen>");
  ASSERT_EQ(viewed.screens.size(), 3u);
  // With no marks, the name has to come from the row under the bar.
  EXPECT_NE(viewed.screens[0].Row(11).find("C.TXT"), std::string::npos) << viewed.screens[0].Picture();
  const ScreenDump& back = viewed.screens[1];
  EXPECT_EQ(back.Attr(3, 8), 0x4E) << back.Picture();
  // C.TXT is still on row 10 but plain, so the bar has really left it for the first row.
  EXPECT_EQ(back.Attr(3, 10), 0x17);
  EXPECT_EQ(back.Text(4, 10, 12), "C        TXT");
}

}  // namespace
