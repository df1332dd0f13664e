// Esc at any question or message ends the whole command: with two files marked, the
// second one is never offered and both stay as they are.

#include <gtest/gtest.h>

#include <string>

#include "zoryx.h"

// Marks two files, starts a command on them and presses Esc at one of its prompts, which has to
// drop the second file along with the first. The proof is twofold: the prompt naming B.TXT is on
// no screen of the run, and the files on the host are unchanged.
TEST(EscScenario, EndsTheCommandAtEveryKindOfPrompt) {
  struct Case {
    const char* what;
    std::string keys;  // after marking a.txt and b.txt
    std::string secondOffer;
  };
  // The tree provokes the errors: \missing is never made, and renaming a.txt to b.txt meets a file
  // that is already there.
  const Case cases[] = {
      {"copy: Esc at the drive", "C<Esc>", "File to copy = C:\\B.TXT"},
      {"copy: Esc at the question", "CC\\sub<Enter><Esc>", "File to copy = C:\\B.TXT"},
      {"copy: Esc after a refusal", "CC<Enter>Ya.txt<Enter><Esc>", "File to copy = C:\\B.TXT"},
      {"copy: Esc after a DOS error", "CC\\missing<Enter>Y<Esc>", "File to copy = C:\\B.TXT"},
      {"delete: Esc at the question", "D<Esc>", "File to Delete = C:\\B.TXT"},
      {"wipe: Esc at the question", "W<Esc>", "File to Wipe = C:\\B.TXT"},
      {"rename: Esc at the question", "<Esc>Nnew.txt<Enter><Esc>", "File to Rename = C:\\B.TXT"},
      {"rename: Esc after a DOS error", "<Esc>Nb.txt<Enter>Y<Esc>", "File to Rename = C:\\B.TXT"},
      {"view: Esc at the question", "V<Esc>", "File to View = C:\\B.TXT"},
  };
  for (const auto& c : cases) {
    Zoryx tree;
    MakeDirs(tree.C() + "/sub");
    // The two contents differ, so one file copied or renamed over the other would show.
    WriteFile(tree.File("a.txt"), "first");
    WriteFile(tree.File("b.txt"), "second");
    RunResult run = tree.Run("<Enter><Down><Enter>" + c.keys + "<Screen>QY");
    EXPECT_FALSE(AnyScreenShows(run, c.secondOffer)) << c.what << Pictures(run);
    EXPECT_EQ(ReadFile(tree.File("a.txt")), "first") << c.what;
    EXPECT_EQ(ReadFile(tree.File("b.txt")), "second") << c.what;
    // A copy to \sub would leave both originals intact, so the target directory is checked as
    // well.
    EXPECT_FALSE(FileExists(tree.File("sub/a.txt"))) << c.what;
    EXPECT_FALSE(FileExists(tree.File("sub/b.txt"))) << c.what;
  }
}
