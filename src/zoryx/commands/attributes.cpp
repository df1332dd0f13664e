// Attrib: four ON/OFF fields (Archive, Hidden, ReadOnly, System) edited with a small
// bar for each file in turn, then written at once through Set File Attributes. Every
// file starts from the same defaults, Archive ON and the others OFF.

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/data_dialog.h"
#include "zoryx/screen/screen.h"

namespace {

struct Field {
  const char* label;
  bool defaultOn;
  std::uint8_t bit;
};
constexpr Field Fields[4] = {
    {"Archive  = ", true, dos::Archive},
    {"Hidden   = ", false, dos::Hidden},
    {"ReadOnly = ", false, dos::ReadOnly},
    {"System   = ", false, dos::System},
};
constexpr int ConfirmRow = 9;  // dialog row of the confirmation
constexpr int ErrorRow = 11;

// The field of line 1-4 sits on dialog row 3 + line, screen row 12 + line.
void PaintField(int line, AttributePair colour) { PaintBar(12 + line, 31, 33, PickAttribute(colour)); }

enum class Answer { Set, Skip, Stop };

// One file's dialog: edits the fields and asks for confirmation.
Answer EditFields(bool on[4]) {
  int line = 1;
  PaintField(line, HotAttr);
  for (;;) {
    keyboard::KeyPair key = console::ReadKey();
    PaintField(line, PlainAttr);
    if (key.IsExtended()) {
      if (key.scanCode == scancode::Down) ++line;
      if (key.scanCode == scancode::Up && line > 1) --line;
    } else if (key.character == key::Esc) {
      return Answer::Stop;
    } else if (key.character == key::Enter) {
      console::GotoXY(12, 3 + line);
      console::ClrEol();
      on[line - 1] = !on[line - 1];
      console::Write(on[line - 1] ? "ON" : "OFF");
    }
    if (line <= 4) {
      PaintField(line, HotAttr);
      continue;
    }
    console::GotoXY(1, ConfirmRow);
    console::Write("Proceed with selection ? (Y/N) ");
    for (;;) {
      keyboard::KeyPair typed = console::ReadKey();
      char answer = typed.IsExtended() ? '\0' : dos::UpperCaseChar(static_cast<char>(typed.character));
      if (answer == key::Esc) return Answer::Stop;
      if (answer == 'N') return Answer::Skip;
      if (answer == 'Y') {
        console::WriteLn("Y");
        return Answer::Set;
      }
      if (typed.IsExtended() && typed.scanCode == scancode::Up) {
        console::GotoXY(1, ConfirmRow);
        console::ClrEol();
        line = 4;
        PaintField(line, HotAttr);
        break;
      }
    }
  }
}

}  // namespace

void AttributeCommand(const PathText& pathSpec, Selection& selection, const NameText& name) {
  CommandFrame frame("File Attribute Service ");
  SelectOnly(selection, name);
  PathText directory = dos::DirectoryPart(pathSpec);

  ForEachMarkedFile(selection, directory, "Filename = ", [](const PathText& fullName, const NameText&) {
    ActivateDialogWindow();
    console::ClrScr();
    console::Write("Filename = " + fullName);
    bool on[4];
    for (int f = 0; f < 4; ++f) {
      on[f] = Fields[f].defaultOn;
      console::GotoXY(1, 4 + f);
      console::Write(Fields[f].label);
      console::Write(on[f] ? "ON" : "OFF");
    }
    Answer answer = EditFields(on);
    if (answer == Answer::Stop) return false;
    if (answer == Answer::Skip) return true;

    std::uint16_t attribute = 0;
    for (int f = 0; f < 4; ++f) {
      if (on[f]) attribute |= Fields[f].bit;
    }
    int code = dos::SetAttributes(fullName, attribute);
    if (code != dos::Success) {
      console::GotoXY(1, ErrorRow);
      console::Write(DosErrorMessage(code).View());
      if (WaitForKey() == key::Esc) return false;
    }
    return true;
  });
}
