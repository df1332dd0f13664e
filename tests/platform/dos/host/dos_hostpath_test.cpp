#include <gtest/gtest.h>

#include "dos_fixture.h"

// A host path is named through the deepest drive that holds it, with the DOS name of
// every component below the drive's root, aliases included.
TEST_F(DosTree, HostPathsAreNamedThroughTheDeepestDrive) {
  WriteFile(tree / "work/Long Folder Name/help.hlp", "x");
  WriteFile(tree / "data/.local/readme", "y");
  MapDrives({{'C', tree.Path()}, {'D', tree / "data"}});
  struct Case {
    std::string host;
    int code;
    std::string dos;
  };
  const Case cases[] = {
      {tree.Path(), dos::Success, "C:\\"},
      {tree / "work", dos::Success, "C:\\WORK"},
      {tree / "work/Long Folder Name/help.hlp", dos::Success, "C:\\WORK\\LONGFO~1\\HELP.HLP"},
      {tree / "work/../work/./Long Folder Name", dos::Success, "C:\\WORK\\LONGFO~1"},
      {tree / "data/.local/readme", dos::Success, "D:\\LOCAL~1\\README"},
      {tree / "missing", dos::PathNotFound, ""},
      {"/", dos::PathNotFound, ""},
  };
  for (const auto& c : cases) {
    std::string dosPath;
    EXPECT_EQ(dos::DosPathOfHost(c.host, dosPath), c.code) << c.host;
    if (c.code == dos::Success) { EXPECT_EQ(dosPath, c.dos) << c.host; }
  }
}
