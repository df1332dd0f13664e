// The data commands in a real terminal (tmux): a marked file that disappears while
// the program waits at the command's dialog, and a viewed file full of control bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tmux.h"
#include "zoryx.h"

namespace {

// One zoryx in an 80x25 tmux window on a private server.
class TmuxZoryx {
 public:
  explicit TmuxZoryx(const Zoryx& tree) : tmux_("data") {
    std::string command = "cd " + ShellQuote(tree.C()) +
                          " && env LANG=C.UTF-8 LC_ALL=C.UTF-8 DOS_DRIVE_C=" + ShellQuote(tree.C()) + " " +
                          ShellQuote(ZORYX_BIN) + " " + ShellQuote("3C:\\");
    ok_ = tmux_.Start(command);
  }
  bool Ok() const { return ok_; }

  std::string Capture() { return tmux_.Pane(); }

  bool WaitFor(const std::string& text, int seconds = 10) {
    return tmux_.WaitUntil([&](const std::string& pane) { return pane.find(text) != std::string::npos; }, seconds);
  }

  // Keys one at a time, each given time to arrive alone (an Esc followed at once by a
  // letter would read as an Alt key). Names as tmux knows them: Enter, Escape, Down.
  void Keys(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
      bool named = key == "Enter" || key == "Escape" || key == "Down";
      tmux_.Keys((named ? "" : "-l ") + ShellQuote(key));
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }

 private:
  Tmux tmux_;
  bool ok_ = false;
};

}  // namespace

TEST(DeletedFileScenario, EveryCommandReportsTheMissingFileAndChangesNothingElse) {
  struct Case {
    const char* what;
    std::vector<std::string> toDialog;  // after marking a.txt
    std::string waitFor;                // the dialog the file is deleted at
    std::vector<std::string> answer;
  };
  const Case cases[] = {
      {"encrypt", {"Escape", "E"}, "Enter your password", {"pw", "Enter", "pw", "Enter", "Y"}},
      {"decrypt", {"Escape", "D"}, "Enter your password", {"pw", "Enter", "Y"}},
      {"copy", {"C", "C", "sub", "Enter"}, "Proceed with selection", {"Y"}},
      {"delete", {"D"}, "Proceed with selection", {"Y"}},
      {"wipe", {"W"}, "Proceed with selection", {"Y"}},
      {"rename", {"Escape", "N"}, "Enter new name", {"new.txt", "Enter", "Y"}},
      {"view", {"V"}, "Proceed with selection", {"Y"}},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.C() + "/sub");
    WriteFile(tree.File("a.txt"), "will vanish");
    WriteFile(tree.File("b.txt"), "stays");
    TmuxZoryx zoryx(tree);
    if (!zoryx.Ok()) GTEST_SKIP() << "tmux could not start";
    ASSERT_TRUE(zoryx.WaitFor("ZORYX")) << zoryx.Capture();
    zoryx.Keys({" "});
    ASSERT_TRUE(zoryx.WaitFor("TXT")) << c.what << "\n" << zoryx.Capture();
    zoryx.Keys({"Enter"});
    zoryx.Keys(c.toDialog);
    ASSERT_TRUE(zoryx.WaitFor(c.waitFor)) << c.what << "\n" << zoryx.Capture();
    std::remove(tree.File("a.txt").c_str());
    zoryx.Keys(c.answer);
    EXPECT_TRUE(zoryx.WaitFor("ERROR: File not found")) << c.what << "\n" << zoryx.Capture();
    EXPECT_EQ(ReadFile(tree.File("b.txt")), "stays") << c.what;
    EXPECT_FALSE(FileExists(tree.File("{temp}"))) << c.what;
    EXPECT_FALSE(FileExists(tree.File("sub/a.txt"))) << c.what;
    EXPECT_FALSE(FileExists(tree.File("new.txt"))) << c.what;
  }
}

TEST(ViewerTerminal, ControlBytesOfAFileReachTheTerminalAsGlyphsOnly) {
  // An escape sequence in a viewed file must show as its glyphs (1Bh is an arrow), not
  // clear the terminal, colour it or retitle it.
  Zoryx tree;
  WriteFile(tree.File("a.txt"),
            "before\x1b[2J\x1b]2;pwned\x07"
            "after\x1b[31mRED\r\n");
  TmuxZoryx zoryx(tree);
  if (!zoryx.Ok()) GTEST_SKIP() << "tmux could not start";
  ASSERT_TRUE(zoryx.WaitFor("ZORYX")) << zoryx.Capture();
  zoryx.Keys({" "});
  ASSERT_TRUE(zoryx.WaitFor("TXT")) << zoryx.Capture();
  zoryx.Keys({"V", "Y"});
  ASSERT_TRUE(zoryx.WaitFor("End of File")) << zoryx.Capture();
  std::string screen = zoryx.Capture();
  EXPECT_NE(screen.find("before\u2190[2J\u2190]2;pwned after\u2190[31mRED"), std::string::npos) << screen;
}
