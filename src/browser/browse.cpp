/*
 * Lists a directory and turns keys into bar moves, marks, menu switches and commands. Browse runs
 * the loop and passes plain keys to HandleKey, whose helpers answer through RedrawFlag and
 * RescanFlag. A redraw drops the marks and starts again at the first page; a rescan ends Browse,
 * so its caller goes on from there. CurrentName carries the entry under the bar to the commands
 * and stays empty while marks exist.
 */
#include "browser/browse.h"

#include <string_view>

#include "browser/display.h"
#include "browser/scan.h"
#include "browser/sort.h"
#include "browser/state.h"
#include "commands/commands.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace {


// Both ends are 1-based positions in the line's text and belong to the range: {27, 33} covers the
// seven characters of <Enter>.
struct HotRange {
  int first, last;
};
struct MenuLine {
  std::string_view text;
  int column;
  HotRange hot[8];
  int hotCount;
};
struct Menu {
  MenuLine line1, line2;
};

// A letter lit here needs its case in that menu's key handler. It need not be the first of its
// word: ConFig starts at position 30, so its F is {33, 33} and C stays free for Copy.
const Menu Menus[4] = {
    {{"Copy   View   Print   Sort   ConFig   PrintList   Quit   Alt-Display", 4,
      {{1, 1}, {8, 8}, {15, 15}, {23, 23}, {33, 33}, {44, 44}, {51, 51}, {58, 58}}, 8},
     {"Delete   EXecute   Wipe   <Enter> Select/Un-Select   <Esc> OtherMenu", 4,
      {{1, 1}, {11, 11}, {20, 20}, {27, 33}, {54, 58}}, 5}},
    {{"Attrib   Quit   Decrypt   Encrypt   ChDir   MkDir   RmDir   DosShell", 4,
      {{1, 1}, {10, 10}, {17, 17}, {27, 27}, {37, 37}, {45, 45}, {53, 53}, {64, 64}}, 8},
     {"Path   Help   ReName   <Enter> Select/Un-Select   <Esc> PreviousMenu", 4,
      {{1, 1}, {8, 8}, {17, 17}, {24, 30}, {51, 55}}, 5}},
    {{"Choose the sorting method.", 25, {}, 0},
     {"Name   Extension   Size   Date   <Esc> Cancel Sort Display", 9,
      {{1, 1}, {8, 8}, {20, 20}, {27, 27}, {34, 38}}, 5}},
    {{"Choose the sorting method.", 25, {}, 0},
     {"Ascending   Descending   <Esc> Cancel Sort Display", 13, {{1, 1}, {13, 13}, {26, 30}}, 3}},
};

// Browser state within one call of Browse.
BarPosition Bar;
int PageCount = 0;
bool MainMenuShown = true;
bool RedrawFlag = false;
bool RescanFlag = false;

bool IsMarked(int index) {
  for (int i = 1; i <= SelectedCount; ++i)
    if (SelectionList[i].Index == index) return true;
  return false;
}

void PaintBarRow(std::uint8_t attribute) {
  int first = 0;
  int last = 0;
  GetBarColumns(Bar.RightColumn, first, last);
  PaintBar(ListTop + Bar.BarRow, first, last, attribute);
}

void EmptySelectionList() {
  for (int i = 1; i <= MaxMarks; ++i) {
    SelectionList[i].Name.Clear();
    SelectionList[i].Index = 0;
  }
  SelectedCount = 0;
}

// An entry already marked loses its mark; otherwise a directory is opened or a file marked. Once
// MaxMarks is reached, Enter on an unmarked entry does neither.
void MarkOrOpen() {
  for (int i = 1; i <= SelectedCount; ++i) {
    if (SelectionList[i].Index != Bar.CurrentIndex) continue;
    // Closes the gap so the marks stay in slots 1 to SelectedCount: removing slot 1 of 3 moves 2
    // and 3 down, then the old slot 3 is cleared.
    for (int k = i; k < SelectedCount; ++k) SelectionList[k] = SelectionList[k + 1];
    SelectionList[SelectedCount].Name.Clear();
    SelectionList[SelectedCount].Index = 0;
    --SelectedCount;
    ShowMarkCount(SelectedCount);
    return;
  }
  if (SelectedCount < MaxMarks) {
    NameText name;
    int isDirectory = 0;
    ReadNameAtBar(ListTop + Bar.BarRow, Bar.RightColumn, name, isDirectory);
    if (isDirectory == 1) {
      // Nothing is opened here: the name and flag wait for the caller, and RescanFlag makes Browse
      // return to it.
      DirectoryToEnter = name;
      EnterDirectoryFlag = true;
      RedrawFlag = true;
      RescanFlag = true;
    } else {
      ++SelectedCount;
      SelectionList[SelectedCount].Name = name;
      SelectionList[SelectedCount].Index = static_cast<std::int16_t>(Bar.CurrentIndex);
    }
  }
  ShowMarkCount(SelectedCount);
}

// Reads keys until one of `accepted` or Esc; extended keys never count as letters.
char ReadChoice(std::string_view accepted) {
  for (;;) {
    char key = UpperCaseChar(ReadPlainKey());
    if (key == key::Esc || (key != 0 && accepted.find(key) != std::string_view::npos)) return key;
  }
}

// Esc at either question leaves the order as it was. Menu 1 is the right one to end on because S
// leads here only from the main menu.
void SortDialog() {
  DrawMenuBar(3);
  char key = ReadChoice("NESD");
  if (key != key::Esc) {
    DrawMenuBar(4);
    char direction = ReadChoice("AD");
    if (direction != key::Esc) {
      console::ClrScr();
      console::GotoXY(24, 7);
      console::Write("Please wait.     Sorting...");
      video::Refresh();
      SortEntryList(key, direction);
      // RescanFlag stays down, so Browse shows the sorted list instead of returning.
      RedrawFlag = true;
    }
  }
  DrawMenuBar(1);
}

// Commands that may change the directory ask for a rescan, the others at most for a redraw. L sets
// neither flag, so Browse keeps the marks.
void MainMenuKey(char key) {
  switch (key) {
    case 'A': Settings.OneColumn = !Settings.OneColumn; RedrawFlag = true; break;
    case 'C': CopyCommand(CurrentName); RedrawFlag = RescanFlag = true; break;
    case 'D': DeleteRenameWipeCommand('D', CurrentName); RedrawFlag = RescanFlag = true; break;
    case 'F': ConfigCommand(RedrawFlag); break;
    case 'L': PrintCommand('L', NameText()); break;
    case 'P': PrintCommand('P', CurrentName); RedrawFlag = true; break;
    case 'Q': ConfirmExit(); break;
    case 'S': SortDialog(); break;
    case 'V': ViewCommand(CurrentName); RedrawFlag = true; break;
    case 'W': DeleteRenameWipeCommand('W', CurrentName); RedrawFlag = RescanFlag = true; break;
    case 'X': ExecuteCommand(CurrentName); RedrawFlag = RescanFlag = true; break;
    default: break;
  }
}

// Some letters differ from MainMenuKey: D decrypts here instead of deleting, so the menu on screen
// must match MainMenuShown.
void OtherMenuKey(char key) {
  switch (key) {
    case 'A': AttributeCommand(CurrentName); RedrawFlag = RescanFlag = true; break;
    case 'C': DirectoryCommand('C'); RedrawFlag = RescanFlag = true; break;
    case 'D': FileLockCommand(CurrentName, 'D'); RedrawFlag = RescanFlag = true; break;
    case 'E': FileLockCommand(CurrentName, 'E'); RedrawFlag = RescanFlag = true; break;
    case 'H': HelpCommand(); break;
    case 'M': DirectoryCommand('M'); RedrawFlag = RescanFlag = true; break;
    case 'N': DeleteRenameWipeCommand('N', CurrentName); RedrawFlag = RescanFlag = true; break;
    case 'P': PathCommand(PathStart::Key); RedrawFlag = RescanFlag = true; break;
    case 'Q': ConfirmExit(); break;
    case 'R': DirectoryCommand('R'); RedrawFlag = RescanFlag = true; break;
    case 'S': ShellCommand(); RedrawFlag = RescanFlag = true; break;
    default: break;
  }
}

void HandleKey(char key) {
  if (key == key::Enter) {
    MarkOrOpen();
  } else if (key == key::Esc) {
    MainMenuShown = !MainMenuShown;
    DrawMenuBar(MainMenuShown ? 1 : 2);
  } else if (MainMenuShown) {
    MainMenuKey(key);
  } else {
    OtherMenuKey(key);
  }
}

void Redisplay() {
  Bar = BarPosition();
  SelectedCount = 0;
  RescanFlag = false;
  ShowMarkCount(0);
  DrawListHeader();
  DrawFirstPage();
  // Entries on the first page: 9 entries give 9, 30 give 14.
  PageCount = EntryCount < ListRows ? EntryCount : ListRows;
}

void NoFileNotice() {
  console::WriteLn();
  console::WriteLn(" File not found");
  console::GotoXY(20, 5);
  console::WriteLn("Press any key to continue...");
  ReadPlainKey();
  PathCommand(PathStart::NoFileNotice);
  EnterDirectoryFlag = false;
}

}  // namespace

void DrawMenuBar(int menu) {
  if (menu < 1 || menu > 4) return;
  const Menu& shown = Menus[menu - 1];
  ActivateWindow(MenuBarWindow);
  console::TextColor(7);
  console::TextBackground(MonochromeMode ? 0 : 1);
  console::ClrScr();
  std::uint8_t hot = PickAttribute(HotAttr);
  // Hot characters are recoloured in the screen buffer after Write, which would otherwise put the
  // window's colours over them. The F of ConFig lies at column 4 + 2 + 33 = 39.
  std::uint8_t* cells = video::Buffer();
  const MenuLine* lines[2] = {&shown.line1, &shown.line2};
  for (int k = 0; k < 2; ++k) {
    const MenuLine& line = *lines[k];
    console::GotoXY(line.column, k + 1);
    console::Write(line.text);
    for (int h = 0; h < line.hotCount; ++h)
      for (int position = line.hot[h].first; position <= line.hot[h].last; ++position)
        cells[video::CellOffset(line.column + 2 + position, 23 + k) + 1] = hot;
  }
  ActivateCommandWindow();
}

void Browse() {
  ScanDirectory();
  DrawStatusPanel();
  if (Settings.SortEntries) SortEntryList('E', 'A');
  if (EntryCount == 0) {
    NoFileNotice();
    return;
  }
  DrawMenuBar(1);
  MainMenuShown = true;
  Redisplay();
  for (;;) {
    char key = console::ReadKey();
    RedrawFlag = false;
    CurrentName.Clear();
    // Takes the bar off while Bar still names the old row; a marked entry gets its marked colour
    // back.
    PaintBarRow(PickAttribute(IsMarked(Bar.CurrentIndex) ? MarkedAttr : PlainAttr));
    // An extended key arrives as 0 with its scan code right behind it.
    if (key == 0 && console::KeyPressed()) {
      auto code = static_cast<std::uint8_t>(console::ReadKey());
      switch (MoveBar(Bar, code, EntryCount, PageCount, Settings.OneColumn)) {
        case ListScroll::Forward: ScrollListForward(Bar.CurrentIndex); break;
        case ListScroll::Back: ScrollListBack(Bar.CurrentIndex); break;
        case ListScroll::None: break;
      }
    } else {
      key = UpperCaseChar(key);
      // The entry under the bar counts only while nothing is marked; with marks, or on a
      // directory, the command gets an empty name.
      if (key != key::Enter && key != key::Esc && SelectedCount < 1) {
        int isDirectory = 0;
        ReadNameAtBar(ListTop + Bar.BarRow, Bar.RightColumn, CurrentName, isDirectory);
        if (isDirectory == 1) CurrentName.Clear();
      }
      HandleKey(key);
    }
    PaintBarRow(PickAttribute(BarAttr));
    if (RedrawFlag) {
      // Marks hold list positions, which a new order or scan makes meaningless.
      EmptySelectionList();
      if (RescanFlag) return;
      Redisplay();
    }
  }
}
