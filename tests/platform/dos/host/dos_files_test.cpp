// Files, directories and attributes over real host files: read-only as DOS enforces
// it (also for root), the DOS error codes, a full disk, stored attributes, stamps,
// free space.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

using Files = DosTree;

TEST_F(Files, ReadOnlyIsEnforcedEvenForRoot) {
  WriteFile(tree / "keep.txt", "precious");
  chmod((tree / "keep.txt").c_str(), 0444);
  std::uint16_t attribute = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\KEEP.TXT", attribute), 0);
  EXPECT_EQ(attribute, dos::ReadOnly | dos::Archive);
  int h;
  EXPECT_EQ(dos::Open("C:\\KEEP.TXT", dos::WriteAccess, h), 5);
  EXPECT_EQ(dos::Open("C:\\KEEP.TXT", dos::ReadWriteAccess, h), 5);
  EXPECT_EQ(dos::Create("C:\\KEEP.TXT", dos::Archive, h), 5);
  EXPECT_EQ(dos::Delete("C:\\KEEP.TXT"), 5);
  EXPECT_EQ(ReadFile(tree / "keep.txt"), "precious");
  EXPECT_EQ(ReadAll("C:\\KEEP.TXT"), "precious");  // reading is fine
  // Clearing the bit gives the owner write permission back; setting it takes all away.
  ASSERT_EQ(dos::SetAttributes("C:\\KEEP.TXT", dos::Archive), 0);
  struct stat st {};
  stat((tree / "keep.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(dos::SetAttributes("C:\\KEEP.TXT", dos::ReadOnly | dos::Archive), 0);
  stat((tree / "keep.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(Files, AnImmutableFileIsRefusedAndKept) {
  WriteFile(tree / "locked.txt", "content");
  if (std::system(("chattr +i '" + (tree / "locked.txt") + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i needs root on a file system that has it";
  }
  int h;
  EXPECT_EQ(dos::Open("C:\\LOCKED.TXT", dos::ReadWriteAccess, h), 5);
  EXPECT_EQ(dos::Create("C:\\LOCKED.TXT", dos::Archive, h), 5);
  EXPECT_EQ(dos::Delete("C:\\LOCKED.TXT"), 5);
  EXPECT_EQ(dos::Rename("C:\\LOCKED.TXT", "C:\\OTHER.TXT"), 5);
  EXPECT_EQ(dos::SetAttributes("C:\\LOCKED.TXT", dos::Hidden), 5);
  EXPECT_EQ(ReadAll("C:\\LOCKED.TXT"), "content");
  std::system(("chattr -i '" + (tree / "locked.txt") + "'").c_str());
}

TEST_F(Files, AFileInADirectoryWithoutWritePermissionIsRefusedAndKept) {
  if (RunningAsRoot()) GTEST_SKIP() << "root passes permission checks (the immutable file covers root)";
  MakeDirs(tree / "ro");
  WriteFile(tree / "ro/locked.txt", "content");
  chmod((tree / "ro/locked.txt").c_str(), 0444);
  chmod((tree / "ro").c_str(), 0555);
  int h;
  EXPECT_EQ(dos::Open("C:\\RO\\LOCKED.TXT", dos::ReadWriteAccess, h), 5);
  EXPECT_EQ(dos::Create("C:\\RO\\LOCKED.TXT", dos::Archive, h), 5);
  EXPECT_EQ(dos::Delete("C:\\RO\\LOCKED.TXT"), 5);
  EXPECT_EQ(dos::Rename("C:\\RO\\LOCKED.TXT", "C:\\RO\\OTHER.TXT"), 5);
  EXPECT_EQ(ReadAll("C:\\RO\\LOCKED.TXT"), "content");
}

TEST_F(Files, StoredAttributesLiveInUserDosattrib) {
  WriteFile(tree / "file.txt", "");
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::Hidden | dos::Archive), 0);
  EXPECT_EQ(StoredText(tree / "file.txt"), "0x22");
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::System), 0);
  EXPECT_EQ(StoredText(tree / "file.txt"), "0x4");
  std::uint16_t attribute = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\FILE.TXT", attribute), 0);
  EXPECT_EQ(attribute, dos::System);
  // Back to the plain archive bit: nothing needs storing.
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::Archive), 0);
  EXPECT_EQ(StoredText(tree / "file.txt"), "<none>");
  EXPECT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::Directory), 5);
  EXPECT_EQ(dos::SetAttributes("C:\\MISSING.TXT", dos::Archive), 2);
  // A new file has 20h; writing to a file whose stored bits lack archive sets it.
  int h;
  ASSERT_EQ(dos::Create("C:\\NEW.TXT", 0, h), 0);
  static_cast<void>(dos::Close(h));
  ASSERT_EQ(dos::GetAttributes("C:\\NEW.TXT", attribute), 0);
  EXPECT_EQ(attribute, dos::Archive);
  ASSERT_EQ(dos::SetAttributes("C:\\NEW.TXT", dos::Hidden), 0);
  ASSERT_EQ(dos::Open("C:\\NEW.TXT", dos::WriteAccess, h), 0);
  std::uint16_t n;
  static_cast<void>(dos::Write(h, "x", 1, n));
  static_cast<void>(dos::Close(h));
  EXPECT_EQ(StoredText(tree / "new.txt"), "0x22");
  // A leading dot is hidden whatever is stored.
  WriteFile(tree / ".profile", "");
  ASSERT_EQ(dos::GetAttributes("C:\\PROFIL~1", attribute), 0);
  EXPECT_EQ(attribute, dos::Hidden | dos::Archive);
}

TEST_F(Files, WithoutExtendedAttributesOnlyWhatNeedsNoStoringSucceeds) {
  // ramfs stores no user.* attributes.
  std::string mountPoint = tree / "ram";
  MakeDirs(mountPoint);
  if (mount("ramfs", mountPoint.c_str(), "ramfs", 0, nullptr) != 0) GTEST_SKIP() << "needs root to mount a ramfs";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  WriteFile(mountPoint + "/file.txt", "kept");
  MakeDirs(mountPoint + "/dir");
  struct Case {
    const char* name;
    std::uint16_t attribute;
    int code;
  };
  const Case cases[] = {
      {"C:\\RAM\\FILE.TXT", dos::Hidden | dos::Archive, 5},
      {"C:\\RAM\\FILE.TXT", dos::System | dos::Archive, 5},
      {"C:\\RAM\\FILE.TXT", 0, 5},  // clearing archive
      {"C:\\RAM\\FILE.TXT", dos::Archive, 0},
      {"C:\\RAM\\FILE.TXT", dos::ReadOnly | dos::Archive, 0},
      {"C:\\RAM\\FILE.TXT", dos::Archive, 0},
      {"C:\\RAM\\DIR", dos::Hidden, 5},
      {"C:\\RAM\\DIR", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::SetAttributes(c.name, c.attribute), c.code) << c.name << " " << c.attribute;
  }
  std::uint16_t attribute = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\RAM\\FILE.TXT", attribute), 0);
  EXPECT_EQ(attribute, dos::Archive);
  ASSERT_EQ(dos::GetAttributes("C:\\RAM\\DIR", attribute), 0);
  EXPECT_EQ(attribute, dos::Directory);
  EXPECT_EQ(ReadFile(mountPoint + "/file.txt"), "kept");
}

TEST_F(Files, FailuresGiveTheCodesDosGave) {
  WriteFile(tree / "file.txt", "x");
  WriteFile(tree / "full/inside.txt", "x");
  MakeDirs(tree / "empty");
  TempDir other;
  MapDrives({{'C', tree.Path()}, {'D', other.Path()}});
  int h;
  std::string s;
  struct Case {
    const char* what;
    int code;
    int expected;
  };
  const std::vector<Case> cases = {
      {"open missing file", dos::Open("C:\\NONE.TXT", 0, h), 2},
      {"open in missing directory", dos::Open("C:\\NODIR\\FILE.TXT", 0, h), 3},
      {"open through a file", dos::Open("C:\\FILE.TXT\\X", 0, h), 3},
      {"open a directory", dos::Open("C:\\EMPTY", 0, h), 5},
      {"open bad access mode", dos::Open("C:\\FILE.TXT", 3, h), 12},
      {"create in missing directory", dos::Create("C:\\NODIR\\NEW.TXT", 0x20, h), 3},
      {"create new over existing", dos::CreateNew("C:\\FILE.TXT", 0x20, h), 80},
      {"delete missing", dos::Delete("C:\\NONE.TXT"), 2},
      {"delete a directory", dos::Delete("C:\\EMPTY"), 5},
      {"make existing directory", dos::MakeDirectory("C:\\EMPTY"), 5},
      {"make over a file", dos::MakeDirectory("C:\\FILE.TXT"), 5},
      {"make with missing parent", dos::MakeDirectory("C:\\NODIR\\NEW"), 3},
      {"remove non-empty", dos::RemoveDirectory("C:\\FULL"), 5},
      {"remove missing", dos::RemoveDirectory("C:\\NODIR"), 3},
      {"change to missing", dos::ChangeDirectory("C:\\NODIR"), 3},
      {"change to a file", dos::ChangeDirectory("C:\\FILE.TXT"), 3},
      {"rename onto existing", dos::Rename("C:\\FILE.TXT", "C:\\FULL\\INSIDE.TXT"), 5},
      {"rename missing", dos::Rename("C:\\NONE.TXT", "C:\\OTHER.TXT"), 2},
      {"rename to other drive", dos::Rename("C:\\FILE.TXT", "D:\\FILE.TXT"), 17},
      {"rename into missing directory", dos::Rename("C:\\FILE.TXT", "C:\\NODIR\\F.TXT"), 3},
      {"move a directory", dos::Rename("C:\\EMPTY", "C:\\FULL\\EMPTY"), 5},
      {"unmapped drive", dos::Open("Q:\\FILE.TXT", 0, h), 3},
      {"current directory of unmapped drive", dos::GetCurrentDirectory(17, s), 15},
      {"read bad handle", [] { std::uint16_t n; char b; return dos::Read(99, &b, 1, n); }(), 6},
      {"close bad handle", dos::Close(4), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
  EXPECT_EQ(ReadFile(tree / "full/inside.txt"), "x");
  EXPECT_EQ(ReadFile(tree / "file.txt"), "x");

  ASSERT_EQ(dos::ChangeDirectory("C:\\EMPTY"), 0);
  EXPECT_EQ(dos::RemoveDirectory("C:\\EMPTY"), 16);
  ASSERT_EQ(dos::ChangeDirectory(".."), 0);
  EXPECT_EQ(dos::RemoveDirectory("EMPTY"), 0);
  EXPECT_FALSE(FileExists(tree / "empty"));
}

TEST_F(Files, WriteOnAFullDiskIsShortAndDamagesNothing) {
  SmallDisk disk(256);
  if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
  WriteFile(disk.Path() + "/keep.txt", "keep me");
  MapDrives({{'C', disk.Path()}});
  int h;
  ASSERT_EQ(dos::Create("C:\\BIG.DAT", dos::Archive, h), 0);
  std::string block(20480, 'z');
  std::uint16_t written = 0;
  long total = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(dos::Write(h, block.data(), static_cast<std::uint16_t>(block.size()), written), 0);
    total += written;
    if (written < block.size()) break;
  }
  EXPECT_LT(written, block.size());
  EXPECT_LE(total, 256 * 1024);
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_EQ(ReadFile(disk.Path() + "/keep.txt"), "keep me");
  EXPECT_EQ(static_cast<long>(ReadFile(disk.Path() + "/big.dat").size()), total);
  EXPECT_EQ(dos::DiskFreeBytes(3), 0);
}

TEST_F(Files, FreeSpaceIsCappedAndUnmappedDrivesGiveMinusOne) {
  SmallDisk disk(1024);
  if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
  MapDrives({{'C', tree.Path()}, {'S', disk.Path()}});
  struct statvfs vfs {};
  ASSERT_EQ(statvfs(tree.Path().c_str(), &vfs), 0);
  unsigned long long hostFree = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  if (hostFree > 2147450880ULL) {
    EXPECT_EQ(dos::DiskFreeBytes(3), 2147450880);
  }
  EXPECT_EQ(dos::DiskFreeBytes(19), 1024 * 1024);  // a small drive to the byte
  dos::DiskFree f = dos::GetDiskFree(19);
  EXPECT_EQ(f.bytesPerSector, 512);
  EXPECT_EQ(dos::DiskFreeBytes(2), -1);
  EXPECT_EQ(dos::GetDiskFree(2).sectorsPerCluster, 0xFFFF);
  std::uint16_t bytes = 0, clusters = 0;
  std::uint8_t sectors = 0;
  ASSERT_EQ(dos::GetAllocationInfo(0, bytes, sectors, clusters), 0);
  EXPECT_EQ(bytes, 512);
  EXPECT_EQ(dos::GetAllocationInfo(2, bytes, sectors, clusters), 15);
}

TEST_F(Files, FreeSpaceAndFileLengthBeyondTheDosFieldsAreThereUncapped) {
  // Seek, the search record and 36h keep their DOS caps; the two host services give
  // what a command checks its room and its work against.
  const std::int64_t size = (std::int64_t{1} << 32) + 777;
  ASSERT_TRUE(MakeSparse(tree / "big.dat", "", size));
  int h;
  ASSERT_EQ(dos::Open("C:\\BIG.DAT", dos::ReadAccess, h), 0);
  std::int64_t length = 0;
  ASSERT_EQ(dos::GetFileLength(h, length), 0);
  EXPECT_EQ(length, size);
  std::int32_t position = 0;
  ASSERT_EQ(dos::Seek(h, 0, 2, position), 0);
  EXPECT_EQ(position, 2147483647);
  static_cast<void>(dos::Close(h));
  dos::SearchRecord r;
  ASSERT_EQ(dos::FindFirst("C:\\BIG.DAT", 0, r), 0);
  EXPECT_EQ(r.size, 2147483647);

  struct statvfs vfs {};
  ASSERT_EQ(statvfs(tree.Path().c_str(), &vfs), 0);
  const std::int64_t hostFree = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  std::int64_t bytes = 0;
  ASSERT_EQ(dos::GetFreeSpace(3, bytes), 0);
  // Other work on the disk moves it a little between the two looks.
  EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(hostFree), 64.0 * 1024 * 1024);
  EXPECT_EQ(dos::GetFreeSpace(2, bytes), 15);
}

TEST_F(Files, NewFilesForCopiesAndReplacementsTakeTheHostPropertiesAsked) {
  const mode_t oldMask = umask(022);
  WriteFile(tree / "My Program", "#!/bin/sh\n");
  chmod((tree / "My Program").c_str(), 0750);
  const timespec exact[2] = {{1500000001, 123456789}, {1500000001, 123456789}};
  utimensat(AT_FDCWD, (tree / "My Program").c_str(), exact, 0);
  MakeDirs(tree / "sub");
  std::string dosName;
  {
    dos::SearchRecord r;
    ASSERT_EQ(dos::FindFirst("C:\\MYPROG~1", 0, r), 0);
    dosName = r.name;
  }
  int model, copy, temp;
  ASSERT_EQ(dos::Open("C:\\" + dosName, dos::ReadAccess, model), 0);
  // A copy under the model's DOS name: its host name and its bits less the umask.
  ASSERT_EQ(dos::CreateNewCopyOf("C:\\SUB\\" + dosName, model, copy), 0);
  std::uint16_t n = 0;
  ASSERT_EQ(dos::KeepHostProperties(model, copy, dos::HostProperties::ExactTime), 0);
  ASSERT_EQ(dos::Write(copy, "late", 4, n), 0);  // the exact time survives later writes
  ASSERT_EQ(dos::Close(copy), 0);
  struct stat st {};
  ASSERT_EQ(stat((tree / "sub/My Program").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000001);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(ReadAll("C:\\SUB\\" + dosName), "late");

  // A host name that DOS could hold as another name than the copy's is not taken.
  WriteFile(tree / "README.TXT", "upper");
  WriteFile(tree / "readme.txt", "lower");
  int alias;
  ASSERT_EQ(dos::Open("C:\\README~1.TXT", dos::ReadAccess, alias), 0);
  ASSERT_EQ(dos::CreateNewCopyOf("C:\\SUB\\README~1.TXT", alias, copy), 0);
  static_cast<void>(dos::Close(copy));
  static_cast<void>(dos::Close(alias));
  EXPECT_FALSE(FileExists(tree / "sub/readme.txt"));
  EXPECT_TRUE(FileExists(tree / "sub/readme~1.txt"));

  // A temporary file is private whatever the umask, until it takes the model's bits.
  umask(0);
  ASSERT_EQ(dos::CreateNewPrivate("C:\\{TEMP}", temp), 0);
  ASSERT_EQ(stat((tree / "{temp}").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dos::CreateNewPrivate("C:\\{TEMP}", copy), 80);  // never one that is there
  ASSERT_EQ(dos::KeepHostProperties(model, temp, dos::HostProperties::ModeAndOwner), 0);
  ASSERT_EQ(stat((tree / "{temp}").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  static_cast<void>(dos::Close(temp));
  static_cast<void>(dos::Close(model));
  umask(oldMask);
}

TEST_F(Files, OpenInPlaceRefusesALinkThatOpenFollows) {
  WriteFile(tree / "target.txt", "target");
  ASSERT_EQ(symlink((tree / "target.txt").c_str(), (tree / "link.txt").c_str()), 0);
  int h;
  EXPECT_EQ(dos::OpenInPlace("C:\\LINK.TXT", h), 5);
  ASSERT_EQ(dos::Open("C:\\LINK.TXT", dos::ReadWriteAccess, h), 0);
  static_cast<void>(dos::Close(h));
  ASSERT_EQ(dos::OpenInPlace("C:\\TARGET.TXT", h), 0);
  static_cast<void>(dos::Close(h));
}

TEST_F(Files, HandlesReadWriteSeekAndKeepTheStampThatWasSet) {
  int h;
  ASSERT_EQ(dos::Create("C:\\DATA.BIN", dos::Archive, h), 0);
  std::uint16_t n = 0;
  ASSERT_EQ(dos::Write(h, "hello world", 11, n), 0);
  EXPECT_EQ(n, 11);
  std::int32_t position = 0;
  ASSERT_EQ(dos::Seek(h, 6, 0, position), 0);
  char buffer[16] = {};
  ASSERT_EQ(dos::Read(h, buffer, sizeof buffer, n), 0);
  EXPECT_EQ(std::string(buffer, n), "world");
  ASSERT_EQ(dos::Seek(h, -5, 2, position), 0);
  EXPECT_EQ(position, 6);
  ASSERT_EQ(dos::Write(h, nullptr, 0, n), 0);  // writing nothing cuts the file here
  const std::uint16_t date = (9 << 9) | (3 << 5) | 5, time = (9 << 11) | (5 << 5);
  ASSERT_EQ(dos::SetFileDateTime(h, time, date), 0);
  ASSERT_EQ(dos::Write(h, "DOS", 3, n), 0);  // the stamp that was set survives later writes
  ASSERT_EQ(dos::Commit(h), 0);
  ASSERT_EQ(dos::Close(h), 0);
  EXPECT_EQ(ReadFile(tree / "data.bin"), "hello DOS");
  ASSERT_EQ(dos::Open("C:\\DATA.BIN", dos::ReadAccess, h), 0);
  std::uint16_t t = 0, d = 0;
  ASSERT_EQ(dos::GetFileDateTime(h, t, d), 0);
  EXPECT_EQ(d, date);
  EXPECT_EQ(t, time);
  EXPECT_EQ(dos::Write(h, "x", 1, n), 5);  // opened for reading
  static_cast<void>(dos::Close(h));
}

TEST_F(Files, SameFileSeesThroughAliasesLinksAndDrives) {
  WriteFile(tree / "Some Long Name.txt", "x");
  WriteFile(tree / "other.txt", "y");
  symlink("Some Long Name.txt", (tree / "link.txt").c_str());
  MapDrives({{'C', tree.Path()}, {'E', tree.Path()}});
  EXPECT_TRUE(dos::SameFile("C:\\SOMELO~1.TXT", "e:\\somelo~1.txt"));
  EXPECT_TRUE(dos::SameFile("C:\\LINK.TXT", "C:\\SOMELO~1.TXT"));
  EXPECT_FALSE(dos::SameFile("C:\\OTHER.TXT", "C:\\SOMELO~1.TXT"));
  EXPECT_FALSE(dos::SameFile("C:\\MISSING.TXT", "C:\\MISSING.TXT"));
}

}  // namespace
