#include "zoryx/browser/browse.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "zoryx/browser/display.h"
#include "zoryx/browser/scan.h"
#include "zoryx/browser/sort.h"
#include "zoryx/browser/state.h"
#include "zoryx/commands/commands.h"
#include "zoryx/screen/screen.h"

namespace {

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

const Menu Menus[4] = {
    {{"Copy   View   Print   Sort   ConFig   PrintList   Quit   Alt-Display",
      4,
      {{1, 1}, {8, 8}, {15, 15}, {23, 23}, {33, 33}, {44, 44}, {51, 51}, {58, 58}},
      8},
     {"Delete   EXecute   Wipe   <Enter> Select/Un-Select   <Esc> OtherMenu",
      4,
      {{1, 1}, {11, 11}, {20, 20}, {27, 33}, {54, 58}},
      5}},
    {{"Attrib   Quit   Decrypt   Encrypt   ChDir   MkDir   RmDir   DosShell",
      4,
      {{1, 1}, {10, 10}, {17, 17}, {27, 27}, {37, 37}, {45, 45}, {53, 53}, {64, 64}},
      8},
     {"Path   Help   ReName   <Enter> Select/Un-Select   <Esc> PreviousMenu",
      4,
      {{1, 1}, {8, 8}, {17, 17}, {24, 30}, {51, 55}},
      5}},
    {{"Choose the sorting method.", 25, {}, 0},
     {"Name   Extension   Size   Date   <Esc> Cancel Sort Display",
      9,
      {{1, 1}, {8, 8}, {20, 20}, {27, 27}, {34, 38}},
      5}},
    {{"Choose the sorting method.", 25, {}, 0},
     {"Ascending   Descending   <Esc> Cancel Sort Display", 13, {{1, 1}, {13, 13}, {26, 30}}, 3}},
};

// The browser's state within one call of Browse.
struct BrowseState {
  BarPosition Bar;
  bool MainMenuShown = true;
  bool RedrawFlag = false;
  bool RescanFlag = false;
  std::optional<NameText> Opened;  // the directory opened with Enter
};

bool IsMarked(int index) {
  for (int i = 1; i <= Marked.Count; ++i)
    if (Marked.Items[i].Index == index) return true;
  return false;
}

void PaintBarRow(const BarPosition& bar, std::uint8_t attribute) {
  int first = 0;
  int last = 0;
  GetBarColumns(bar.RightColumn, first, last);
  PaintBar(ListTop + bar.BarRow, first, last, attribute);
}

void ClearMarks() {
  for (int i = 1; i <= MaxMarks; ++i) {
    Marked.Items[i].Name.Clear();
    Marked.Items[i].Index = 0;
  }
  Marked.Count = 0;
}

void MarkOrOpen(BrowseState& state) {
  for (int i = 1; i <= Marked.Count; ++i) {
    if (Marked.Items[i].Index != state.Bar.CurrentIndex) continue;
    for (int k = i; k < Marked.Count; ++k) Marked.Items[k] = Marked.Items[k + 1];
    Marked.Items[Marked.Count].Name.Clear();
    Marked.Items[Marked.Count].Index = 0;
    --Marked.Count;
    ShowMarkCount(Marked.Count);
    return;
  }
  if (Marked.Count < MaxMarks) {
    NameText name;
    bool isDirectory = false;
    NameOfEntry(EntryList[state.Bar.CurrentIndex], name, isDirectory);
    if (isDirectory) {
      state.Opened = name;
      state.RedrawFlag = true;
      state.RescanFlag = true;
    } else {
      ++Marked.Count;
      Marked.Items[Marked.Count].Name = name;
      Marked.Items[Marked.Count].Index = static_cast<std::int16_t>(state.Bar.CurrentIndex);
    }
  }
  ShowMarkCount(Marked.Count);
}

// Reads keys until one of `accepted` or Esc; extended keys never count as letters.
char ReadChoice(std::string_view accepted) {
  for (;;) {
    char key = ReadAnswerKey();
    if (key == key::Esc || (key != 0 && accepted.find(key) != std::string_view::npos)) return key;
  }
}

// True when the list was sorted (and must be drawn again).
bool SortDialog() {
  bool sorted = false;
  DrawMenuBar(MenuBar::SortKey);
  char key = ReadChoice("NESD");
  if (key != key::Esc) {
    DrawMenuBar(MenuBar::SortDirection);
    char direction = ReadChoice("AD");
    if (direction != key::Esc) {
      console::ClrScr();
      console::GotoXY(24, 7);
      console::Write("Please wait.     Sorting...");
      video::Refresh();
      SortEntryList(static_cast<SortKey>(key), static_cast<SortDirection>(direction));
      sorted = true;
    }
  }
  DrawMenuBar(MenuBar::Main);
  return sorted;
}

// The commands of the main menu; `name` is the file under the bar when none is marked.
void MainMenuKey(BrowseState& state, char key, const NameText& name) {
  bool& redraw = state.RedrawFlag;
  bool& rescan = state.RescanFlag;
  switch (key) {
    case 'A':
      Settings.OneColumn = !Settings.OneColumn;
      redraw = true;
      break;
    case 'C':
      CopyCommand(CurrentPathSpec, Marked, Transfer, name);
      redraw = rescan = true;
      break;
    case 'D':
      DeleteRenameWipeCommand(FileOperation::Delete, CurrentPathSpec, Marked, Transfer, name);
      redraw = rescan = true;
      break;
    case 'F': ConfigCommand(Settings, redraw); break;
    case 'L':
      PrintListCommand(ListingView{EntryList, EntryCount, VolumeLabel.View(), DiskFreeBytes, CurrentPathSpec.View()},
                       Settings);
      break;
    case 'P':
      PrintCommand(CurrentPathSpec, Marked, Settings, name);
      redraw = true;
      break;
    case 'Q': ConfirmExit(); break;
    case 'S': redraw = SortDialog(); break;
    case 'V':
      ViewCommand(CurrentPathSpec, Marked, Transfer, name);
      redraw = true;
      break;
    case 'W':
      DeleteRenameWipeCommand(FileOperation::Wipe, CurrentPathSpec, Marked, Transfer, name);
      redraw = rescan = true;
      break;
    case 'X':
      ExecuteCommand(CurrentPathSpec, Marked, name);
      redraw = rescan = true;
      break;
    default: break;
  }
}

void OtherMenuKey(BrowseState& state, char key, const NameText& name) {
  bool& redraw = state.RedrawFlag;
  bool& rescan = state.RescanFlag;
  switch (key) {
    case 'A':
      AttributeCommand(CurrentPathSpec, Marked, name);
      redraw = rescan = true;
      break;
    case 'C':
      DirectoryCommand(DirectoryOperation::Change, CurrentDirectory, CurrentPathSpec);
      redraw = rescan = true;
      break;
    case 'D':
      FileLockCommand(LockOperation::Decrypt, CurrentPathSpec, Marked, Transfer, name);
      redraw = rescan = true;
      break;
    case 'E':
      FileLockCommand(LockOperation::Encrypt, CurrentPathSpec, Marked, Transfer, name);
      redraw = rescan = true;
      break;
    case 'H': HelpCommand(HelpDirectory); break;
    case 'M':
      DirectoryCommand(DirectoryOperation::Make, CurrentDirectory, CurrentPathSpec);
      redraw = rescan = true;
      break;
    case 'N':
      DeleteRenameWipeCommand(FileOperation::Rename, CurrentPathSpec, Marked, Transfer, name);
      redraw = rescan = true;
      break;
    case 'P':
      PathCommand(PathStart::Key, CurrentDirectory, CurrentPathSpec);
      redraw = rescan = true;
      break;
    case 'Q': ConfirmExit(); break;
    case 'R':
      DirectoryCommand(DirectoryOperation::Remove, CurrentDirectory, CurrentPathSpec);
      redraw = rescan = true;
      break;
    case 'S':
      ShellCommand();
      redraw = rescan = true;
      break;
    default: break;
  }
}

void HandleKey(BrowseState& state, char key, const NameText& name) {
  if (key == key::Enter) {
    MarkOrOpen(state);
  } else if (key == key::Esc) {
    state.MainMenuShown = !state.MainMenuShown;
    DrawMenuBar(state.MainMenuShown ? MenuBar::Main : MenuBar::Other);
  } else if (state.MainMenuShown) {
    MainMenuKey(state, key, name);
  } else {
    OtherMenuKey(state, key, name);
  }
}

void Redisplay(BrowseState& state) {
  state.Bar = BarPosition();
  Marked.Count = 0;
  state.RescanFlag = false;
  ShowMarkCount(0);
  DrawListHeader();
  DrawFirstPage();
}

void NoFileNotice() {
  console::WriteLn();
  console::WriteLn(" File not found");
  console::GotoXY(20, 5);
  console::WriteLn("Press any key to continue...");
  ReadAnswerKey();
  PathCommand(PathStart::NoFileNotice, CurrentDirectory, CurrentPathSpec);
}

}  // namespace

void DrawMenuBar(MenuBar menu) {
  const Menu& shown = Menus[static_cast<int>(menu) - 1];
  ActivateWindow(MenuBarWindow);
  console::TextColor(7);
  console::TextBackground(MonochromeMode ? 0 : 1);
  console::ClrScr();
  std::uint8_t hot = PickAttribute(HotAttr);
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

std::optional<NameText> Browse() {
  ScanDirectory();
  DrawStatusPanel();
  if (Settings.SortEntries) SortEntryList(SortKey::Extension, SortDirection::Ascending);
  if (EntryCount == 0) {
    NoFileNotice();
    return std::nullopt;
  }
  DrawMenuBar(MenuBar::Main);
  BrowseState state;
  Redisplay(state);
  for (;;) {
    keyboard::KeyPair typed = console::ReadKey();
    state.RedrawFlag = false;
    NameText nameAtBar;  // the file under the bar, for a command while none is marked
    PaintBarRow(state.Bar, PickAttribute(IsMarked(state.Bar.CurrentIndex) ? MarkedAttr : PlainAttr));
    if (typed.IsExtended()) {
      switch (MoveBar(state.Bar, typed.scanCode, EntryCount, std::min<int>(EntryCount, ListRows), Settings.OneColumn)) {
        case ListScroll::Forward: ScrollListForward(state.Bar.CurrentIndex); break;
        case ListScroll::Back: ScrollListBack(state.Bar.CurrentIndex); break;
        case ListScroll::None: break;
      }
    } else {
      char key = dos::UpperCaseChar(static_cast<char>(typed.character));
      if (key != key::Enter && key != key::Esc && Marked.Count < 1) {
        bool isDirectory = false;
        NameOfEntry(EntryList[state.Bar.CurrentIndex], nameAtBar, isDirectory);
        if (isDirectory) nameAtBar.Clear();
      }
      HandleKey(state, key, nameAtBar);
    }
    PaintBarRow(state.Bar, PickAttribute(BarAttr));
    if (state.RedrawFlag) {
      ClearMarks();
      if (state.RescanFlag) return state.Opened;
      Redisplay(state);
    }
  }
}
