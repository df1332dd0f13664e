// Drives: the mapping, the default drive and its current directory taken from the
// host working directory, per-drive current directories, drives that are not there.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "dos_fixture.h"

namespace {

class Drives : public DosTree {
 protected:
  std::string saved;
  void SetUp() override {
    char* c = getcwd(nullptr, 0);
    saved = c;
    free(c);
    DosTree::SetUp();
  }
  void TearDown() override {
    if (chdir(saved.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved;
    DosTree::TearDown();
  }
  std::string Current(int drive) {
    std::string path;
    EXPECT_EQ(dos::GetCurrentDirectory(drive, path), dos::Success);
    return path;
  }
  void StartIn(const std::string& hostDir, const std::vector<std::pair<char, std::string>>& drives) {
    ASSERT_EQ(chdir(hostDir.c_str()), 0);
    MapDrives(drives);
  }
};

TEST_F(Drives, TheDefaultDriveHoldsTheWorkingDirectory) {
  MakeDirs(tree / "Work Area/src");
  MakeDirs(tree / "other");
  // The deepest mapping wins; its current directory is the rest of the path.
  StartIn(tree / "Work Area/src", {{'C', tree.Path()}, {'D', tree / "Work Area"}});
  EXPECT_EQ(dos::DefaultDrive(), 3);
  EXPECT_EQ(Current(0), "SRC");
  EXPECT_EQ(Current(3), "");  // every other drive at its root
  // Among equal mappings the first letter.
  StartIn(tree / "Work Area/src", {{'E', tree.Path()}, {'C', tree.Path()}});
  EXPECT_EQ(dos::DefaultDrive(), 2);
  EXPECT_EQ(Current(0), "WORKAR~1\\SRC");
  // No drive holds it: the first mapped drive, at its root.
  StartIn("/", {{'F', tree / "other"}, {'G', tree.Path()}});
  EXPECT_EQ(dos::DefaultDrive(), 5);
  EXPECT_EQ(Current(0), "");
  // Nothing mapped: C is the host root and the working directory is its current one.
  StartIn(tree / "Work Area", {});
  EXPECT_EQ(dos::DefaultDrive(), 2);
  std::string current = Current(0);
  ASSERT_GT(current.size(), 9u);
  EXPECT_EQ(current.substr(current.size() - 9), "\\WORKAR~1");
}

TEST_F(Drives, EveryDriveKeepsItsOwnCurrentDirectory) {
  TempDir other;
  MakeDirs(tree / "one/two");
  MakeDirs(other / "far");
  WriteFile(other / "far/f.txt", "far");
  MapDrives({{'C', tree.Path()}, {'D', other.Path()}});
  ASSERT_EQ(dos::ChangeDirectory("ONE\\TWO"), dos::Success);
  ASSERT_EQ(dos::ChangeDirectory("D:FAR"), dos::Success);  // changes D, not the default drive
  EXPECT_EQ(dos::DefaultDrive(), 2);
  EXPECT_EQ(Current(0), "ONE\\TWO");
  EXPECT_EQ(Current(4), "FAR");
  EXPECT_EQ(ReadAll("D:F.TXT"), "far");  // a drive without path is at its current directory
  EXPECT_EQ(dos::SelectDisk(3), 26);
  EXPECT_EQ(dos::DefaultDrive(), 3);
  EXPECT_EQ(Current(0), "FAR");
  EXPECT_EQ(ReadAll("F.TXT"), "far");
  EXPECT_EQ(dos::SelectDisk(10), 26);  // K is not mapped: nothing changes
  EXPECT_EQ(dos::DefaultDrive(), 3);
  ASSERT_EQ(dos::ChangeDirectory("C:\\"), dos::Success);
  EXPECT_EQ(Current(3), "");
  ASSERT_EQ(dos::ChangeDirectory("C:.."), dos::Success);
  EXPECT_EQ(Current(3), "");  // .. at the root stays at the root
}

TEST_F(Drives, ADriveWhoseDirectoryIsGoneIsNotReady) {
  MapDrives({{'C', tree.Path()}, {'X', tree / "unplugged"}});
  int h;
  EXPECT_EQ(dos::Open("X:\\FILE.TXT", dos::ReadAccess, h), dos::DriveNotReady);
  dos::SearchRecord r;
  EXPECT_EQ(dos::FindFirst("X:\\*.*", 0x3F, r), dos::DriveNotReady);
}

TEST_F(Drives, AReadOnlyFileSystemIsWriteProtection) {
  std::string mountPoint = tree / "ro";
  MakeDirs(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "needs root to mount a tmpfs";
  int h;
  EXPECT_EQ(dos::Create("C:\\RO\\NEW.TXT", dos::Archive, h), dos::WriteProtected);
  EXPECT_EQ(dos::MakeDirectory("C:\\RO\\SUB"), dos::WriteProtected);
  umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST_F(Drives, ADirectoryWithoutWritePermissionTakesNoNewEntry) {
  if (RunningAsRoot()) GTEST_SKIP() << "root passes permission checks (the read-only mount covers root)";
  std::string locked = tree / "ro";
  MakeDirs(locked);
  chmod(locked.c_str(), 0555);
  int h;
  EXPECT_EQ(dos::Create("C:\\RO\\NEW.TXT", dos::Archive, h), dos::AccessDenied);
  EXPECT_EQ(dos::MakeDirectory("C:\\RO\\SUB"), dos::AccessDenied);
  EXPECT_FALSE(FileExists(locked + "/new.txt"));
}

}  // namespace
