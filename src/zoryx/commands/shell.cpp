// DosShell runs the command interpreter named by COMSPEC; EXecute runs the current or
// each marked .COM / .EXE file with the parameters typed for it. Both give the child
// the whole screen and bring the file manager's screen back exactly afterwards.

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/data_dialog.h"
#include "zoryx/screen/screen.h"

namespace {

constexpr char DefaultInterpreter[] = "A:\\COMMAND.COM";

// The child's screen: all of it, light grey on black, cursor shown.
void ChildScreen() {
  SaveScreen(ScreenSlot::Replaced);
  SetCursorShape(CursorShape::Shown);
  ActivateWindow(WholeScreen);
  console::TextColor(7);
  console::TextBackground(0);
}

// A .COM or .EXE name: the (at most three) characters after its first dot.
bool Executable(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = name.substr(dot + 1, 3);
  return ext == "COM" || ext == "EXE";
}

enum class Outcome { Next, Stop };

Outcome ExecuteOne(const std::string& fullName, std::string_view name) {
  ActivateDialogWindow();
  console::ClrScr();
  console::WriteLn();
  console::WriteLn("File to Execute = " + fullName);
  console::WriteLn();
  console::Write("Parameters (Press ENTER if none) = ");
  PathText parameters = console::ReadLine();
  console::WriteLn();

  if (!Executable(name)) {
    console::WriteLn("This is not an executable file.");
    return WaitForKey() == key::Esc ? Outcome::Stop : Outcome::Next;
  }

  char answer = AskProceed();
  if (answer == key::Esc) return Outcome::Stop;
  if (answer == 'N') return Outcome::Next;

  ChildScreen();
  console::ClrScr();
  int exitCode = 0;
  // The command tail of DOS holds at most 126 characters.
  int result = dos::Execute(fullName, parameters.View().substr(0, 126), exitCode);
  console::WriteLn();
  console::WriteLn("Press any key to continue...");
  WaitForKey();
  SetCursorShape(CursorShape::Hidden);
  RestoreScreen(ScreenSlot::Replaced);
  console::TextBackground(1);

  if (result == dos::Success) return Outcome::Next;
  console::Window(20, 12, 78, 21);
  console::ClrScr();
  console::WriteLn();
  console::WriteLn(DosErrorMessage(result).View());
  return WaitForKey() == key::Esc ? Outcome::Stop : Outcome::Next;
}

}  // namespace

void ShellCommand() {
  CommandFrame frame("DOS Shell Service ");

  std::string value;
  PathText interpreter;
  // One too long for a path is as good as none: cut short, it would start another program.
  if (dos::GetEnvironment("COMSPEC", value) && !interpreter.AssignWhole(value)) interpreter.Clear();

  ChildScreen();
  for (;;) {
    console::ClrScr();
    console::WriteLn("Type EXIT to leave DOS Shell...");
    int exitCode = 0;
    if (dos::Execute(interpreter.View(), "", exitCode) == dos::Success) break;
    if (interpreter.Empty()) interpreter = DefaultInterpreter;
    console::WriteLn();
    console::WriteLn("Cannot find " + interpreter);
    console::WriteLn(std::string("Please insert disk with command interpreter in drive ") + interpreter[0]);
    console::WriteLn("Press any key to continue...");
    if (WaitForKey() == key::Esc) break;
  }

  SetCursorShape(CursorShape::Hidden);
  RestoreScreen(ScreenSlot::Replaced);
}

void ExecuteCommand(const PathText& pathSpec, Selection& selection, const NameText& name) {
  CommandFrame frame("File Execute Service ");
  SelectOnly(selection, name);
  PathText directory = dos::DirectoryPart(pathSpec);
  ForEachMarkedFile(selection, directory, "File to Execute = ", [](const PathText& fullName, const NameText& name) {
    return ExecuteOne(fullName.Str(), name.View()) != Outcome::Stop;
  });
}
