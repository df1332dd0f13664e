// The exit question, asked by Quit in the browser and by Path after the no-file notice.
#include "platform/console.h"
#include "platform/host.h"
#include "zoryx/commands/commands.h"
#include "zoryx/screen/screen.h"

void ConfirmExit() {
  SaveScreen(ScreenSlot::Command);
  ActivateCommandWindow();
  console::ClrScr();
  console::GotoXY(17, 4);
  console::Write("Do you really want to exit ZORYX ? (Y/N) ");
  char key = ReadAnswerKey();
  if (key == 'Y') {
    ActivateWindow(WholeScreen);
    console::SetTextAttr(0x07);
    console::ClrScr();
    SetCursorShape(CursorShape::Shown);
    host::Terminate(0);
  }
  RestoreScreen(ScreenSlot::Command);
}
