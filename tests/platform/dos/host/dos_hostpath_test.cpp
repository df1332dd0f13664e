#include <gtest/gtest.h>

#include "dos_fixture.h"

// A host path is named through the deepest drive that holds it, with the DOS name of
// every component below the drive's root, aliases included.
TEST_F(DosTree, HostPathsAreNamedThroughTheDeepestDrive) {
  WriteFile(tree / "work/Long Folder Name/help.hlp", "x");
  WriteFile(tree / "data/.local/readme", "y");
  MapDrives({{'C', tree.Path()}, {'D', tree / "data"}});
  struct Case { std::string host; int code; std::string dos; };
  const Case cases[] = {
      {tree.Path(), 0, "C:\\"},
      {tree / "work", 0, "C:\\WORK"},
      {tree / "work/Long Folder Name/help.hlp", 0, "C:\\WORK\\LONGFO~1\\HELP.HLP"},
      {tree / "work/../work/./Long Folder Name", 0, "C:\\WORK\\LONGFO~1"},
      {tree / "data/.local/readme", 0, "D:\\LOCAL~1\\README"},
      {tree / "missing", 3, ""},
      {"/", 3, ""},
  };
  for (const auto& c : cases) {
    std::string dosPath;
    EXPECT_EQ(dos::DosPathOfHost(c.host, dosPath), c.code) << c.host;
    if (c.code == 0) {
      EXPECT_EQ(dosPath, c.dos) << c.host;
    }
  }
}
