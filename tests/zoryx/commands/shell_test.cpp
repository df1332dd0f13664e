// DosShell and EXecute in the real program: children are small host scripts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "zoryx.h"

namespace {

// Puts the sh line in front of the body and sets the execute bits, since the host can start the
// file directly only with both.
void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// The screen after the notice key, with the main menu: what every rescan shows again.
const ScreenDump& FirstList(const RunResult& r) { return r.screens.front(); }

}  // namespace

TEST(Shell, RunsComspecAndBringsTheScreenBack) {
  Zoryx s;
  WriteFile(s / "file.txt", "x");
  std::string shell = s.dir / "shell.sh";
  // The script writes down its argument count, so the marker shows both that the interpreter ran
  // and that it was handed nothing.
  WriteScript(shell, "echo \"ran with $# arguments\" > '" + (s.dir / "marker") + "'\n");
  s.env["COMSPEC"] = shell;
  RunResult r = s.Run("<Screen><Esc>S<Screen>");
  // The run gives one dump more than the keys ask for: two <Screen> keys, three screens. Index 0
  // is the list before the shell, index 1 the list after it.
  ASSERT_EQ(r.screens.size(), 3u) << Pictures(r);
  EXPECT_EQ(ReadFile(s.dir / "marker"), "ran with 0 arguments\n");
  EXPECT_TRUE(SameScreen(r.screens[1], FirstList(r))) << "the list comes back as it was\n"
                                                      << r.screens[1].Picture() << "\nfirst:\n"
                                                      << FirstList(r).Picture();
  EXPECT_FALSE(r.screens[1].cursorShown);
}

TEST(Shell, MissingInterpreterIsTriedAgainUntilEsc) {
  struct Case {
    const char* comspec;
    const char* named;
    const char* drive;
  };
  // The drive in the request follows the path that was tried: C from the COMSPEC given, A from the
  // fallback used when COMSPEC is empty.
  const Case cases[] = {
      {"C:\\NOPE.COM", "Cannot find C:\\NOPE.COM", "drive C"},
      {"", "Cannot find A:\\COMMAND.COM", "drive A"},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / "file.txt", "x");
    s.env["COMSPEC"] = c.comspec;
    // The blank answers the first message and brings a second attempt, so screens 0 and 1 must
    // both show the error. Esc then leaves, and screen 2 must be free of it.
    RunResult r = s.Run("<Esc>S<Screen> <Screen><Esc><Screen>");
    ASSERT_EQ(r.screens.size(), 4u) << Pictures(r);
    for (int i : {0, 1}) {
      const ScreenDump& shown = r.screens[i];
      EXPECT_EQ(shown.Row(1).substr(0, 31), "Type EXIT to leave DOS Shell...") << shown.Picture();
      EXPECT_TRUE(Shows(shown, c.named)) << shown.Picture();
      EXPECT_TRUE(Shows(shown, std::string("Please insert disk with command interpreter in ") + c.drive))
          << shown.Picture();
      EXPECT_TRUE(Shows(shown, "Press any key to continue...")) << shown.Picture();
    }
    EXPECT_FALSE(Shows(r.screens[2], "Cannot find")) << "Esc gives up\n" << r.screens[2].Picture();
  }
}

TEST(Shell, AComspecTooLongForAPathIsNeverStartedCutShort) {
  Zoryx s;
  WriteFile(s / "file.txt", "x");
  // Its first 200 characters name another program.
  const std::string cut = s.dir.Path() + "/" + std::string(199 - s.dir.Path().size(), 'x');
  // The directory, a slash and the filler must make exactly 200 characters: a directory of 20
  // gives 20 + 1 + 179. That needs a directory path of at most 199. COMSPEC itself is then 203
  // long.
  ASSERT_EQ(cut.size(), 200u);
  WriteScript(cut, "echo cut > '" + (s.dir / "marker") + "'\n");
  // Both scripts write the same marker with different words, so a start of either one fails the
  // test and the message tells which it was.
  WriteScript(cut + ".sh", "echo whole > '" + (s.dir / "marker") + "'\n");
  s.env["COMSPEC"] = cut + ".sh";
  RunResult r = s.Run("<Esc>S<Screen><Esc>");
  EXPECT_FALSE(FileExists(s.dir / "marker")) << ReadFile(s.dir / "marker");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(Shows(r.screens[0], "Cannot find A:\\COMMAND.COM")) << r.screens[0].Picture();
}

TEST(Execute, ParametersReachTheProgramExactly) {
  struct Case {
    const char* typed;
    const char* received;
  };
  // Blanks split the parameters and runs of them count once, while $, ;, > and quotes must arrive
  // as plain text, untouched by a shell.
  const Case cases[] = {
      {"Hello World mIxEd", "Hello\nWorld\nmIxEd\n"},
      {"", ""},
      {"  two  blanks  ", "two\nblanks\n"},
      {"$HOME;echo>x 'q'", "$HOME;echo>x\n'q'\n"},
  };
  for (const char* name : {"run.com", "run.exe"}) {
    for (const auto& c : cases) {
      Zoryx s;
      // The quoted "$@" gives each argument its own line, which makes the splitting visible.
      // Without arguments the loop does nothing, but the redirection still creates an empty file.
      WriteScript(s / name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (s.dir / "args") + "'\n");
      RunResult r = s.Run(std::string("<Screen>X") + c.typed + "<Enter>Y<Screen> <Screen>");
      EXPECT_EQ(ReadFile(s.dir / "args"), c.received) << name << " '" << c.typed << "'\n" << Pictures(r);
      ASSERT_GE(r.screens.size(), 3u);
      EXPECT_TRUE(Shows(r.screens[1], "Press any key to continue...")) << r.screens[1].Picture();
      EXPECT_TRUE(SameScreen(r.screens[2], FirstList(r))) << r.screens[2].Picture();
    }
  }
}

TEST(Execute, TypedLettersReachTheProgramInUtf8UnderAUtf8Locale) {
  Zoryx s;
  // Set before Run, because the program gets its environment at the start. In UTF-8 é (U+00E9) is
  // the two bytes C3 A9, ü is C3 BC and ½ is C2 BD.
  s.env["LC_ALL"] = "C.UTF-8";
  WriteScript(s / "run.com", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (s.dir / "args") + "'\n");
  RunResult r = s.Run("X café ü ½<Enter>Y<Screen> ");
  EXPECT_EQ(ReadFile(s.dir / "args"), "caf\xC3\xA9\n\xC3\xBC\n\xC2\xBD\n") << Pictures(r);
}

TEST(Execute, RefusedAndFailingPrograms) {
  struct Case {
    const char* name;
    std::string content;
    bool executable;
    const char* message;
  };
  // "run.co" and "run" guard against matching only part of an extension. "junk.exe" passes the
  // name check and fails only when it is started.
  const Case cases[] = {
      {"notes.txt", "x", false, "This is not an executable file."},
      {"run.bat", "x", false, "This is not an executable file."},
      {"run", "x", false, "This is not an executable file."},
      {"run.co", "x", false, "This is not an executable file."},
      {"junk.exe", "not a program at all\n", true, "ERROR: Invalid format"},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / c.name, c.content);
    // With the execute bit set, the start fails over the content and not over permissions.
    if (c.executable) chmod((s / c.name).c_str(), 0755);
    // Confirmation only for executable names; a stray Y at the message is a key too.
    RunResult r = s.Run(std::string("X<Enter>") + (c.executable ? "Y <Screen>" : "<Screen>") + "<Esc><Screen>");
    ASSERT_GE(r.screens.size(), 2u) << c.name;
    int row = RowOf(r.screens[0], c.message);
    EXPECT_NE(row, 0) << c.name << "\n" << r.screens[0].Picture();
    if (c.executable) {
      // After a failed start the error stands in rows 12-21 on blue.
      EXPECT_GE(row, 12);
      // In a text-mode attribute the high digit is the background and the low one the foreground:
      // 17h is light grey on blue.
      EXPECT_EQ(r.screens[0].Attr(20, row), 0x17) << c.name;
    }
    EXPECT_FALSE(Shows(r.screens[1], c.message)) << c.name << ": Esc ends the command";
  }
}

TEST(Execute, EscAfterARunGoesOnWithTheNextMarkedProgram) {
  Zoryx s;
  for (const char* name : {"a.com", "b.com"}) {
    // Appending keeps a line for each run, so the file shows the order and would also show a
    // program run twice.
    WriteScript(s / name, std::string("echo ") + name + " >> '" + (s.dir / "ran") + "'\n");
  }
  // Both files are marked first. Esc answers the wait after a.com, and the following Enter and Y
  // belong to b.com, which asks for its own parameters and confirmation.
  RunResult r = s.Run("<Enter><Down><Enter>X<Enter>Y<Esc><Enter>Y ");
  EXPECT_EQ(ReadFile(s.dir / "ran"), "a.com\nb.com\n") << Pictures(r);
}
