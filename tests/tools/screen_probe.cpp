// Draws a known screen and echoes every key pair it reads, for the platform's tests
// (headless and under tmux). Usage: screen_probe [LOGFILE [PIDFILE]]; each pair is
// appended to LOGFILE as "CC SS", the process id written to PIDFILE. Keys: q ends,
// s sounds 440 Hz for 100 ms, b writes a BEL, w shows whether another key is waiting,
// c hides the cursor, x runs a child program (echo) the way a DOS shell command does,
// with "Press any key" after it, g the same with a child that also leaves the terminal's
// line-drawing character set chosen, d waits 300 ms, and m moves a highlight bar between
// rows 12 and 13 (attribute bytes only, as a file list does), l does long work (1.5 s
// of directory searches, no key read) between "Working" and "Done", L the same for 5 s;
// ! aborts.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

void Put(int column, int row, std::uint8_t c, std::uint8_t attribute) {
  std::uint8_t* cell = video::Buffer() + video::CellOffset(column, row);
  cell[0] = c;
  cell[1] = attribute;
}

// Rows 1-4: every byte 00h-FFh in 07h. Row 6: a double box. Rows 8-9: 'A' in every
// foreground on black and every background, then the blink bit.
void DrawPattern() {
  for (int b = 0; b < 256; ++b) Put(b % 80 + 1, b / 80 + 1, static_cast<std::uint8_t>(b), 0x07);
  const std::uint8_t box[] = {0xC9, 0xCD, 0xCB, 0xCD, 0xBB, 0xBA, 0xB0, 0xB1, 0xB2, 0xDB, 0xC8, 0xBC};
  for (int i = 0; i < 12; ++i) Put(1 + i, 6, box[i], 0x1E);
  for (int fg = 0; fg < 16; ++fg) Put(1 + fg, 8, 'A', static_cast<std::uint8_t>(fg));
  for (int bg = 0; bg < 8; ++bg) Put(1 + bg, 9, 'B', static_cast<std::uint8_t>(bg << 4 | 0x0F));
  Put(10, 9, 'K', 0x8E);
  console::Window(1, 20, 80, 24);
}

void MoveBar() {
  static int barRow = 13;
  for (int row = 12; row <= 13; ++row) {
    for (int column = 3; column <= 78; ++column) {
      std::uint8_t* cell = video::Buffer() + video::CellOffset(column, row);
      if (cell[0] == ' ') cell[0] = static_cast<std::uint8_t>("FILE0001TXT   1234 01-02-93 "[(column - 3) % 28]);
      cell[1] = row == barRow ? 0x1F : 0x70;
    }
  }
  barRow = barRow == 12 ? 13 : 12;
}

// What a DOS shell command does: a line of its own, the child writing below it, a
// prompt below the child's output, a key, and the full screen back.
void RunChild(const char* child) {
  console::Window(1, 1, 80, 25);
  console::ClrScr();
  console::WriteLn("Before the child.");
  host::SuspendForChild();
  int status = std::system(child);
  (void)status;
  host::ResumeAfterChild();
  console::Write("Press any key to continue...");
  keyboard::ReadKeyPair();
  host::EnterFullScreen();
  DrawPattern();
}

// Work that neither reads a key nor waits, only calls DOS.
void LongWork(int milliseconds) {
  console::Write("Working ");
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    dos::SearchRecord record;
    for (int code = dos::FindFirst("\\*.*", 0x37, record); code == dos::Success; code = dos::FindNext(record)) {}
  }
  console::Write("Done ");
}

}  // namespace

int main(int argc, char** argv) {
  if (!host::Start()) {
    std::fputs("screen_probe: no terminal and no DOS_KEYS\n", stderr);
    return 2;
  }
  std::FILE* log = argc > 1 ? std::fopen(argv[1], "a") : nullptr;
  if (argc > 2) {
    if (std::FILE* pid = std::fopen(argv[2], "w")) {
      std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
      std::fclose(pid);
    }
  }
  DrawPattern();
  for (;;) {
    keyboard::KeyPair key = keyboard::ReadKeyPair();
    if (log) {
      std::fprintf(log, "%02X %02X\n", key.character, key.scanCode);
      std::fflush(log);
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X ", key.character, key.scanCode);
    console::Write(text);
    switch (key.character) {
      case 'q': host::Terminate(0);
      case 's': console::Sound(440, 100); break;
      case 'b': console::Write('\a'); break;
      case 'w': console::Write(keyboard::KeyWaiting() ? "W1 " : "W0 "); break;
      case 'c': video::SetCursorShape(0x20, 0); break;
      case 'd': console::Delay(300); break;
      case 'm': MoveBar(); break;
      case '!': std::abort();
      // The child leaves red set, as a careless program may.
      case 'x': RunChild("printf 'child-output\\033[31m\\n'"); break;
      // This one also leaves the line-drawing set in G0 and G1, shifted to G1.
      case 'g': RunChild("printf 'child-output\\033(0\\033)0\\016\\033[31m\\n'"); break;
      case 'l': LongWork(1500); break;
      case 'L': LongWork(5000); break;
      default: break;
    }
  }
}
