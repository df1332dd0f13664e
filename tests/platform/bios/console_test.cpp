/*
 * Drives the console calls with scripted keys and checks the text, attributes and cursor they
 * leave on the screen. Start takes the keys for a test, the console calls write or read, and
 * Chars, Row and Attr look at the screen afterwards. Window, cursor and attribute are state shared
 * between the calls, so the tables that set them call Start again for each case. Console
 * coordinates count from 1 inside the current window, while the screen helpers and
 * video::CursorColumn count from 1 on the whole screen. Many tests first fill the screen with
 * dots, so that a blank shows a cell that was cleared and a dot one that was left alone.
 */
#include "platform/console.h"

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "screen_fixture.h"

namespace {

using ConsoleTest = ScreenTest;

// n must not be negative: the cast would turn -1 into a huge length and the string constructor
// would throw.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

TEST_F(ConsoleTest, WritingWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;  // the window's three rows afterwards (columns 3-8)
    int x, y;                       // cursor afterwards, in the window
  };
  // In the last case 18 characters fill all three rows. The wrap after the final c scrolls at
  // once, so the a's are lost and the cursor waits at column 1 of a blank third row. In "abc\b\bX"
  // the cursor goes from column 4 back to 2 and X replaces b; c stays, because BS moves without
  // erasing.
  const Case cases[] = {
      {"abc", {"abc...", "......", "......"}, 4, 1},
      {"abcdef", {"abcdef", "......", "......"}, 1, 2},  // a full row moves to the next
      {"abcdefgh", {"abcdef", "gh....", "......"}, 3, 2},
      {"ab\r\ncd", {"ab....", "cd....", "......"}, 3, 2},
      {"ab\ncd", {"ab....", "..cd..", "......"}, 5, 2},  // LF keeps the column
      {"abc\b\bX", {"aXc...", "......", "......"}, 3, 1},
      {"\b\bab", {"ab....", "......", "......"}, 3, 1},  // BS stops at the edge
      {"1\r\n2\r\n3\r\n4", {"2.....", "3.....", "4     "}, 2, 3},
      {"aaaaaabbbbbbcccccc", {"bbbbbb", "cccccc", "      "}, 1, 3},
  };
  for (const Case& c : cases) {
    Start("");
    Fill('.');
    console::Window(3, 5, 8, 7);
    console::SetTextAttr(0x1E);
    console::Write(c.text);
    // Window column 1 is screen column 3 and window row 1 is screen row 5, so row r of the table
    // is read at 5 + r.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Chars(3, 5 + r, 6), c.rows[r]) << c.text << " row " << r + 1;
    EXPECT_EQ(console::WhereX(), c.x) << c.text;
    EXPECT_EQ(console::WhereY(), c.y) << c.text;
    // Nothing outside the window changes, however far it scrolled.
    EXPECT_EQ(Row(4), Repeat('.', 80)) << c.text;
    EXPECT_EQ(Row(8), Repeat('.', 80)) << c.text;
    // Columns 1-2 and 9-80 are the 74 cells of screen row 5 beside the window.
    EXPECT_EQ(Chars(1, 5, 2) + Chars(9, 5, 72), Repeat('.', 74)) << c.text;
  }
}

TEST_F(ConsoleTest, ScrolledInRowIsBlankInTheCurrentAttribute) {
  Fill('.');
  console::Window(3, 5, 8, 6);
  console::SetTextAttr(0x4F);
  // The window has two rows. The first line end only moves down to row 6; the second finds no row
  // left and scrolls, which lifts y to row 5 and leaves row 6 blank.
  console::Write("x\r\ny\r\n");
  EXPECT_EQ(Chars(3, 5, 6), "y.....");
  EXPECT_EQ(Chars(3, 6, 6), "      ");
  for (int c = 3; c <= 8; ++c) EXPECT_EQ(Attr(c, 6), 0x4F);
  EXPECT_EQ(Attr(2, 6), 0x07);
}

TEST_F(ConsoleTest, ClearToEndOfLineUsesTheCurrentColoursUpToTheWindowEdge) {
  Fill('.');
  console::Window(20, 10, 40, 12);
  console::TextColor(14);
  console::TextBackground(1);
  console::GotoXY(5, 2);
  console::ClrEol();
  // Window column 5 is screen column 24, so columns 24-40 are cleared, 17 cells. The 24 characters
  // read from column 19 on also take in five dots before them and two beyond the window edge.
  EXPECT_EQ(Chars(19, 11, 24), "....." + Repeat(' ', 17) + "..");
  EXPECT_EQ(Attr(23, 11), 0x07);
  // Background 1 in the high half and colour 14 in the low half give 0x1E.
  for (int c = 24; c <= 40; ++c) EXPECT_EQ(Attr(c, 11), 0x1E) << c;
  EXPECT_EQ(Attr(41, 11), 0x07);
  EXPECT_EQ(console::WhereX(), 5);  // the cursor stays
}

TEST_F(ConsoleTest, ClrScrClearsOnlyTheWindowAndHomesTheCursor) {
  Fill('.');
  console::Window(3, 8, 78, 21);
  console::SetTextAttr(0x17);
  // Moves the cursor away from the corner first, so that the homing by ClrScr can be seen.
  console::GotoXY(10, 10);
  console::ClrScr();
  EXPECT_EQ(Row(7), Repeat('.', 80));
  // The window's columns 3-78 are 76 cells, with two dots left on either side.
  EXPECT_EQ(Row(8), ".." + Repeat(' ', 76) + "..");
  EXPECT_EQ(Row(21), ".." + Repeat(' ', 76) + "..");
  EXPECT_EQ(Row(22), Repeat('.', 80));
  EXPECT_EQ(Attr(3, 21), 0x17);
  EXPECT_EQ(video::CursorColumn(), 3);
  EXPECT_EQ(video::CursorRow(), 8);
}

TEST_F(ConsoleTest, InsertAndDeleteLineMoveOnlyTheWindowRowsFromTheCursorDown) {
  struct Case {
    bool insert;
    std::vector<std::string> rows;  // window columns 3-5 of screen rows 5-8 afterwards
  };
  const Case cases[] = {
      {true, {"AAA", "   ", "BBB", "CCC"}},   // the last row (DDD) is lost
      {false, {"AAA", "CCC", "DDD", "   "}},  // BBB goes, a blank row enters at the bottom
  };
  for (const Case& c : cases) {
    Start("");
    Fill('.');
    const char* lines[] = {"AAA", "BBB", "CCC", "DDD"};
    for (int r = 0; r < 4; ++r) {
      // Writes the characters straight into the buffer, so the setup needs neither the window nor
      // the cursor and leaves the attributes as they were.
      for (int k = 0; k < 3; ++k)
        video::Buffer()[video::CellOffset(3 + k, 5 + r)] = static_cast<std::uint8_t>(lines[r][k]);
    }
    console::Window(3, 5, 5, 8);
    console::SetTextAttr(0x70);
    // Window row 2 is screen row 6, the one holding BBB. The cursor stands in column 2 to show
    // that the whole row moves, not just the part right of it.
    console::GotoXY(2, 2);
    if (c.insert) console::InsLine();
    else console::DelLine();
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(Chars(3, 5 + r, 3), c.rows[r]) << (c.insert ? "insert" : "delete") << " row " << r;
    // An inserted line opens at the cursor's row, 6; a deletion makes room at the window's bottom,
    // 8. Either blank row takes the current attribute.
    int blankRow = c.insert ? 6 : 8;
    EXPECT_EQ(Attr(3, blankRow), 0x70);
    // Columns beside the window and rows below it stay.
    for (int r = 4; r <= 9; ++r) {
      EXPECT_EQ(Chars(1, r, 2), "..") << r;
      EXPECT_EQ(Chars(6, r, 75), Repeat('.', 75)) << r;
    }
    EXPECT_EQ(Row(9), Repeat('.', 80));
  }
}

TEST_F(ConsoleTest, GotoAndWindowOutsideTheScreenAreIgnored) {
  console::Window(10, 5, 20, 8);
  console::GotoXY(3, 2);
  // The window is 11 columns wide and 4 rows high. A request with one bad coordinate is dropped
  // whole, not clamped: row 1 is valid here, yet the cursor stays in row 2.
  console::GotoXY(12, 1);  // beyond the window's width
  console::GotoXY(1, 5);   // below it
  console::GotoXY(0, 1);
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(console::WhereY(), 2);
  console::Window(30, 5, 20, 8);  // left beyond right
  console::Window(1, 1, 81, 25);
  console::Window(0, 1, 80, 25);
  EXPECT_EQ(console::WindowLeft(), 10);
  EXPECT_EQ(console::WindowBottom(), 8);
  // Window column 3 is screen column 10 + 3 - 1 = 12. A refused Window call leaves the cursor in
  // place as well as the window.
  EXPECT_EQ(video::CursorColumn(), 12);
}

TEST_F(ConsoleTest, ColoursMakeTheAttribute) {
  console::SetTextAttr(0x07);
  console::TextBackground(1);
  console::TextColor(14);
  EXPECT_EQ(console::TextAttr(), 0x1E);
  // The value 20 is colour 4 plus the blink bit, which becomes bit 7 of the attribute: background
  // 0x10, colour 0x04 and blink 0x80 make 0x94.
  console::TextColor(16 + 4);  // blink
  EXPECT_EQ(console::TextAttr(), 0x94);
  // Only the low three bits count, so 15 gives background 7. Colour and blink are kept: 0x70 +
  // 0x04 + 0x80 = 0xF4.
  console::TextBackground(7 + 8);  // only 0-7 are backgrounds
  EXPECT_EQ(console::TextAttr(), 0xF4);
  // A colour below 16 switches blink off again.
  console::TextColor(7);
  EXPECT_EQ(console::TextAttr(), 0x77);
}

TEST_F(ConsoleTest, NumbersAreRightAligned) {
  struct Case {
    long value;
    int width;
    const char* shown;
  };
  // The width is a minimum and the sign counts towards it. A number that is too long is shown in
  // full, never cut.
  const Case cases[] = {{42, 5, "   42"}, {-7, 3, " -7"}, {123456, 3, "123456"}, {0, 0, "0"}};
  for (const Case& c : cases) {
    Start("");
    console::WriteNumber(c.value, c.width);
    EXPECT_EQ(Chars(1, 1, static_cast<int>(std::string(c.shown).size())), c.shown);
    EXPECT_EQ(console::WhereX(), static_cast<int>(std::string(c.shown).size()) + 1);
  }
}

// Types `script`, reads lines until it is used up, and gives the last line read.
struct LineCase {
  const char* script;    // keys for one ReadLine after a first line "HELLO"
  const char* expected;  // what the second ReadLine returns
};

TEST_F(ConsoleTest, LineEditingKeysWithRecallOfThePreviousLine) {
  // Recall copies from the previous line at the position reached so far: Ctrl-D one character,
  // Ctrl-F the rest. In "<Ctrl-D>A<Ctrl-D>" H is recalled, A takes the place of E, and the next
  // recall gives the third letter, L: "HAL".
  const LineCase cases[] = {
      {"abc<Enter>", "abc"},
      {"abc<Bksp>d<Enter>", "abd"},
      {"abc<Ctrl-S><Ctrl-S>x<Enter>", "ax"},
      {"<Bksp>a<Enter>", "a"},
      {"abc<Esc>xy<Enter>", "xy"},
      {"abc<Ctrl-A>z<Enter>", "z"},
      {"<Ctrl-D><Ctrl-D><Enter>", "HE"},
      {"<Ctrl-F><Enter>", "HELLO"},
      {"J<Ctrl-F><Enter>", "JELLO"},  // recall goes on from the typed length
      {"<Ctrl-D>A<Ctrl-D><Enter>", "HAL"},
      {"HELLO WORLD<Ctrl-F><Ctrl-D><Enter>", "HELLO WORLD"},  // nothing left to recall
      {"a<Left><Up><F1><Del>b<Enter>", "ab"},                 // extended keys mean nothing here
      {"a<Tab><Ctrl-B>b<Enter>", "ab"},                       // nor do other control keys
      {"<Enter>", ""},
  };
  for (const LineCase& c : cases) {
    Start(std::string("HELLO<Enter>") + c.script);
    EXPECT_EQ(console::ReadLine(), "HELLO");
    EXPECT_EQ(console::ReadLine(), c.expected) << c.script;
  }
}

TEST_F(ConsoleTest, EchoShowsTheLineAsEditedAndEndsWithALineEnd) {
  Start("abcd<Bksp><Bksp>X<Enter>");
  console::Window(10, 3, 40, 6);
  console::GotoXY(5, 2);
  console::SetTextAttr(0x1F);
  EXPECT_EQ(console::ReadLine(), "abX");
  // Window column 5, row 2 is screen column 14, row 4. X stands where c was, and the cell of d is
  // blank again.
  EXPECT_EQ(Chars(14, 4, 6), "abX   ");
  EXPECT_EQ(Attr(16, 4), 0x1F);
  // The line end goes to the window's first column, not back to column 5 where the input began.
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 3);
}

TEST_F(ConsoleTest, DeletingAcrossAWrappedEchoBlanksTheRightCells) {
  Start("abcdefgh<Bksp><Bksp><Bksp>X<Enter>");
  Fill('.');
  console::Window(3, 5, 8, 7);  // six columns: "abcdef" fills row 1, "gh" wraps
  // The third Bksp has to step from the start of row 2 back to column 6 of row 1 to remove f,
  // though a BS given to Write stops at the edge. X then fills row 1 again and wraps, so the line
  // end leads to row 3.
  EXPECT_EQ(console::ReadLine(), "abcdeX");
  EXPECT_EQ(Chars(3, 5, 6), "abcdeX");
  EXPECT_EQ(Chars(3, 6, 6), "  ....");  // g and h blanked, the rest never written
  EXPECT_EQ(console::WhereY(), 3);
}

TEST_F(ConsoleTest, LineHoldsAtMost126Characters) {
  // Of the 130 x's the last four are dropped; Bksp leaves 125 and y makes 126. In the second line
  // recall starts at position 101 and adds the remaining 25 x's and the y, again 126.
  std::string script = Repeat('x', 130) + "<Bksp>y<Enter>" + Repeat('a', 100) + "<Ctrl-F><Enter>";
  Start(script);
  std::string first = console::ReadLine().Str();
  EXPECT_EQ(first, Repeat('x', 125) + "y");
  std::string second = console::ReadLine().Str();
  EXPECT_EQ(second, Repeat('a', 100) + Repeat('x', 25) + "y");
  EXPECT_EQ(second.size(), 126u);
}

TEST_F(ConsoleTest, HiddenLineShowsNothingAndIsNotRecalled) {
  Start("first<Enter>secret<Enter><Ctrl-F><Enter>");
  Fill('.');
  EXPECT_EQ(console::ReadLine(), "first");
  int x = console::WhereX(), y = console::WhereY();
  // No window is set, so the window row from WhereY is also the screen row that Row expects.
  std::string before = Row(y);
  EXPECT_EQ(console::ReadLine(console::Echo::Hidden), "secret");
  EXPECT_EQ(Row(y), before);
  EXPECT_EQ(console::WhereX(), x);
  EXPECT_EQ(console::WhereY(), y);
  // Ctrl-F brings back "first": the hidden line did not replace the line kept for recall.
  EXPECT_EQ(console::ReadLine(), "first");
}

TEST_F(ConsoleTest, WholeNumberFromALine) {
  struct Case {
    const char* typed;
    bool ok;
    long value;
  };
  // Blanks around the number are accepted, blanks inside it are not. The limits are those of 32
  // bits, even where long is wider.
  const Case cases[] = {
      {"42", true, 42},
      {"  66", true, 66},
      {"-5", true, -5},
      {"+7", true, 7},
      {"007", true, 7},
      {"", false, 0},
      {"  ", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"1 2", false, 0},
      {"12 ", true, 12},
      {"1.5", false, 0},
      {" 9  ", true, 9},
      {"- 5", false, 0},
      {"2147483647", true, 2147483647L},
      {"-2147483648", true, -2147483648L},
      {"2147483648", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    Start(std::string(c.typed) + "<Enter>");
    // Starts at -1 so that the expected 0 after a failure proves that ReadNumber stored it.
    long value = -1;
    EXPECT_EQ(console::ReadNumber(value), c.ok) << "'" << c.typed << "'";
    EXPECT_EQ(value, c.value) << "'" << c.typed << "'";
  }
}

TEST_F(ConsoleTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
  Start("a<Down><F5>");
  EXPECT_FALSE(console::KeyPressed());  // keys come only when the program waits
  EXPECT_EQ(console::ReadCharacter(), 'a');
  EXPECT_EQ(console::ReadCharacter(), 0);
  EXPECT_TRUE(console::KeyPressed());  // the second half waits already
  EXPECT_EQ(console::ReadCharacter(), 0x50);
  EXPECT_FALSE(console::KeyPressed());
  EXPECT_EQ(console::ReadCharacter(), 0);
  EXPECT_EQ(console::ReadCharacter(), 0x3F);
}

TEST_F(ConsoleTest, AWholeKeyIsReadAtOnceAndTakesTheHalfACharacterReadLeft) {
  Start("a<Down><F5><Up>");
  keyboard::KeyPair a = console::ReadKey();
  EXPECT_EQ(a.character, 'a');
  EXPECT_FALSE(a.IsExtended());
  keyboard::KeyPair down = console::ReadKey();
  EXPECT_TRUE(down.IsExtended());
  EXPECT_EQ(down.scanCode, 0x50);
  EXPECT_EQ(down.Code(), 0x50);
  EXPECT_EQ(console::ReadCharacter(), 0);  // the first half of F5
  // ReadCharacter has already taken the 0 of F5. ReadKey completes that key from the waiting scan
  // code instead of starting a new one, so Up still comes out whole afterwards.
  keyboard::KeyPair rest = console::ReadKey();
  EXPECT_TRUE(rest.IsExtended());
  EXPECT_EQ(rest.scanCode, 0x3F);
  EXPECT_EQ(console::ReadKey().scanCode, 0x48);
}

TEST_F(ConsoleTest, KeysTypedAheadAreWaiting) {
  Start("p<Ahead><Esc><Ahead>x<Screen>y");
  EXPECT_EQ(console::ReadCharacter(), 'p');
  EXPECT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadCharacter(), 0x1B);
  EXPECT_TRUE(console::KeyPressed());
  EXPECT_EQ(console::ReadCharacter(), 'x');
  // The y has no <Ahead> before it, so it arrives only when the next read waits for it.
  EXPECT_FALSE(console::KeyPressed());
  EXPECT_EQ(console::ReadCharacter(), 'y');
}

}  // namespace
