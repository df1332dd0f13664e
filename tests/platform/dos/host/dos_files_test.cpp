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

// Root passes the host's permission checks, so these refusals have to come from the DOS layer
// looking at the read-only bit itself, not from a failing host call. Open for writing, create and
// delete are each tried, and the content is compared afterwards because a create that got through
// would have emptied the file.
TEST_F(Files, ReadOnlyIsEnforcedEvenForRoot) {
  WriteFile(tree / "keep.txt", "precious");
  chmod((tree / "keep.txt").c_str(), 0444);
  std::uint16_t attribute = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\KEEP.TXT", attribute), dos::Success);
  EXPECT_EQ(attribute, dos::ReadOnly | dos::Archive);
  int h;
  EXPECT_EQ(dos::Open("C:\\KEEP.TXT", dos::WriteAccess, h), dos::AccessDenied);
  EXPECT_EQ(dos::Open("C:\\KEEP.TXT", dos::ReadWriteAccess, h), dos::AccessDenied);
  EXPECT_EQ(dos::Create("C:\\KEEP.TXT", dos::Archive, h), dos::AccessDenied);
  EXPECT_EQ(dos::Delete("C:\\KEEP.TXT"), dos::AccessDenied);
  EXPECT_EQ(ReadFile(tree / "keep.txt"), "precious");
  EXPECT_EQ(ReadAll("C:\\KEEP.TXT"), "precious");  // reading is fine
  // Clearing the bit gives the owner write permission back; setting it takes all away.
  ASSERT_EQ(dos::SetAttributes("C:\\KEEP.TXT", dos::Archive), dos::Success);
  struct stat st {};
  stat((tree / "keep.txt").c_str(), &st);
  // Only the owner's write bit comes back: 0444 becomes 0644, not 0666.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(dos::SetAttributes("C:\\KEEP.TXT", dos::ReadOnly | dos::Archive), dos::Success);
  stat((tree / "keep.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// The immutable flag stops root too, so this covers refusals by the host itself where permission
// bits would not. The mode stays writable, which means the read-only attribute plays no part here.
TEST_F(Files, AnImmutableFileIsRefusedAndKept) {
  WriteFile(tree / "locked.txt", "content");
  // The single quotes keep the shell from splitting the path. A non-zero exit status, from a
  // missing tool, a missing privilege or a file system without the flag, leads to the skip.
  if (std::system(("chattr +i '" + (tree / "locked.txt") + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i needs root on a file system that has it";
  }
  int h;
  EXPECT_EQ(dos::Open("C:\\LOCKED.TXT", dos::ReadWriteAccess, h), dos::AccessDenied);
  EXPECT_EQ(dos::Create("C:\\LOCKED.TXT", dos::Archive, h), dos::AccessDenied);
  EXPECT_EQ(dos::Delete("C:\\LOCKED.TXT"), dos::AccessDenied);
  EXPECT_EQ(dos::Rename("C:\\LOCKED.TXT", "C:\\OTHER.TXT"), dos::AccessDenied);
  EXPECT_EQ(dos::SetAttributes("C:\\LOCKED.TXT", dos::Hidden), dos::AccessDenied);
  EXPECT_EQ(ReadAll("C:\\LOCKED.TXT"), "content");
  // While the flag is set not even root can delete the file, so it has to go before the tree can
  // be cleaned up. The checks above are EXPECT and not ASSERT, so a failed one still reaches this
  // line.
  std::system(("chattr -i '" + (tree / "locked.txt") + "'").c_str());
}

TEST_F(Files, AFileInADirectoryWithoutWritePermissionIsRefusedAndKept) {
  if (RunningAsRoot()) GTEST_SKIP() << "root passes permission checks (the immutable file covers root)";
  MakeDirs(tree / "ro");
  WriteFile(tree / "ro/locked.txt", "content");
  chmod((tree / "ro/locked.txt").c_str(), 0444);
  // Set last, since after this nothing can be created in the directory. On the host, deleting and
  // renaming depend on the directory's permission, and writing depends on the file's own mode.
  chmod((tree / "ro").c_str(), 0555);
  int h;
  EXPECT_EQ(dos::Open("C:\\RO\\LOCKED.TXT", dos::ReadWriteAccess, h), dos::AccessDenied);
  EXPECT_EQ(dos::Create("C:\\RO\\LOCKED.TXT", dos::Archive, h), dos::AccessDenied);
  EXPECT_EQ(dos::Delete("C:\\RO\\LOCKED.TXT"), dos::AccessDenied);
  EXPECT_EQ(dos::Rename("C:\\RO\\LOCKED.TXT", "C:\\RO\\OTHER.TXT"), dos::AccessDenied);
  EXPECT_EQ(ReadAll("C:\\RO\\LOCKED.TXT"), "content");
}

// The stored form is hexadecimal text without padding: hidden (0x02) plus archive (0x20) gives
// "0x22", and system alone gives "0x4". Each call replaces the whole set, so hidden is gone after
// the second one. A file without stored text counts as plain archive, which is why asking for just
// that removes the text.
TEST_F(Files, StoredAttributesLiveInUserDosattrib) {
  WriteFile(tree / "file.txt", "");
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::Hidden | dos::Archive), dos::Success);
  EXPECT_EQ(StoredText(tree / "file.txt"), "0x22");
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::System), dos::Success);
  EXPECT_EQ(StoredText(tree / "file.txt"), "0x4");
  std::uint16_t attribute = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\FILE.TXT", attribute), dos::Success);
  EXPECT_EQ(attribute, dos::System);
  // Back to the plain archive bit: nothing needs storing.
  ASSERT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::Archive), dos::Success);
  EXPECT_EQ(StoredText(tree / "file.txt"), "<none>");
  // The directory bit says what an entry is and cannot be given to a file.
  EXPECT_EQ(dos::SetAttributes("C:\\FILE.TXT", dos::Directory), dos::AccessDenied);
  EXPECT_EQ(dos::SetAttributes("C:\\MISSING.TXT", dos::Archive), dos::FileNotFound);
  // A new file has 20h; writing to a file whose stored bits lack archive sets it.
  int h;
  ASSERT_EQ(dos::Create("C:\\NEW.TXT", 0, h), dos::Success);
  static_cast<void>(dos::Close(h));
  ASSERT_EQ(dos::GetAttributes("C:\\NEW.TXT", attribute), dos::Success);
  EXPECT_EQ(attribute, dos::Archive);
  // Leaves hidden alone, without archive, so the one-byte write below has a bit to add: 0x02
  // becomes 0x22.
  ASSERT_EQ(dos::SetAttributes("C:\\NEW.TXT", dos::Hidden), dos::Success);
  ASSERT_EQ(dos::Open("C:\\NEW.TXT", dos::WriteAccess, h), dos::Success);
  std::uint16_t n;
  static_cast<void>(dos::Write(h, "x", 1, n));
  static_cast<void>(dos::Close(h));
  EXPECT_EQ(StoredText(tree / "new.txt"), "0x22");
  // A leading dot is hidden whatever is stored.
  WriteFile(tree / ".profile", "");
  ASSERT_EQ(dos::GetAttributes("C:\\PROFIL~1", attribute), dos::Success);
  EXPECT_EQ(attribute, dos::Hidden | dos::Archive);
}

TEST_F(Files, WithoutExtendedAttributesOnlyWhatNeedsNoStoringSucceeds) {
  // ramfs stores no user.* attributes.
  std::string mountPoint = tree / "ram";
  MakeDirs(mountPoint);
  if (mount("ramfs", mountPoint.c_str(), "ramfs", 0, nullptr) != 0) GTEST_SKIP() << "needs root to mount a ramfs";
  // The destructor unmounts on every way out, including the early return of a failed ASSERT.
  // MNT_DETACH takes the mount out of the tree at once even if something still holds it open.
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  // Written after the mount, because the mounted file system covers whatever the directory held
  // before.
  WriteFile(mountPoint + "/file.txt", "kept");
  MakeDirs(mountPoint + "/dir");
  struct Case {
    const char* name;
    std::uint16_t attribute;
    int code;
  };
  // The rows run in order on the same two entries. Read-only succeeds because the mode bits hold
  // it, and plain archive on a file or 0 on a directory is what an entry without stored text
  // reports anyway. The row after read-only makes the file writable again, which the checks after
  // the loop rely on.
  const Case cases[] = {
      {"C:\\RAM\\FILE.TXT", dos::Hidden | dos::Archive, dos::AccessDenied},
      {"C:\\RAM\\FILE.TXT", dos::System | dos::Archive, dos::AccessDenied},
      {"C:\\RAM\\FILE.TXT", 0, dos::AccessDenied},  // clearing archive
      {"C:\\RAM\\FILE.TXT", dos::Archive, dos::Success},
      {"C:\\RAM\\FILE.TXT", dos::ReadOnly | dos::Archive, dos::Success},
      {"C:\\RAM\\FILE.TXT", dos::Archive, dos::Success},
      {"C:\\RAM\\DIR", dos::Hidden, dos::AccessDenied},
      {"C:\\RAM\\DIR", 0, dos::Success},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::SetAttributes(c.name, c.attribute), c.code) << c.name << " " << c.attribute;
  }
  std::uint16_t attribute = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\RAM\\FILE.TXT", attribute), dos::Success);
  EXPECT_EQ(attribute, dos::Archive);
  ASSERT_EQ(dos::GetAttributes("C:\\RAM\\DIR", attribute), dos::Success);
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
  // The calls run while the list is being built, and a braced list is evaluated from left to
  // right, so the rows happen in the order written. Later rows need the earlier refusals to have
  // changed nothing: EMPTY must survive the delete and the move for the steps at the end of the
  // test.
  const std::vector<Case> cases = {
      {"open missing file", dos::Open("C:\\NONE.TXT", 0, h), dos::FileNotFound},
      {"open in missing directory", dos::Open("C:\\NODIR\\FILE.TXT", 0, h), dos::PathNotFound},
      {"open through a file", dos::Open("C:\\FILE.TXT\\X", 0, h), dos::PathNotFound},
      {"open a directory", dos::Open("C:\\EMPTY", 0, h), dos::AccessDenied},
      {"open bad access mode", dos::Open("C:\\FILE.TXT", 3, h), dos::InvalidAccessCode},
      {"create in missing directory", dos::Create("C:\\NODIR\\NEW.TXT", 0x20, h), dos::PathNotFound},
      {"create new over existing", dos::CreateNew("C:\\FILE.TXT", 0x20, h), dos::FileExists},
      {"delete missing", dos::Delete("C:\\NONE.TXT"), dos::FileNotFound},
      {"delete a directory", dos::Delete("C:\\EMPTY"), dos::AccessDenied},
      {"make existing directory", dos::MakeDirectory("C:\\EMPTY"), dos::AccessDenied},
      {"make over a file", dos::MakeDirectory("C:\\FILE.TXT"), dos::AccessDenied},
      {"make with missing parent", dos::MakeDirectory("C:\\NODIR\\NEW"), dos::PathNotFound},
      {"remove non-empty", dos::RemoveDirectory("C:\\FULL"), dos::AccessDenied},
      {"remove missing", dos::RemoveDirectory("C:\\NODIR"), dos::PathNotFound},
      {"change to missing", dos::ChangeDirectory("C:\\NODIR"), dos::PathNotFound},
      {"change to a file", dos::ChangeDirectory("C:\\FILE.TXT"), dos::PathNotFound},
      {"rename onto existing", dos::Rename("C:\\FILE.TXT", "C:\\FULL\\INSIDE.TXT"), dos::AccessDenied},
      {"rename missing", dos::Rename("C:\\NONE.TXT", "C:\\OTHER.TXT"), dos::FileNotFound},
      {"rename to other drive", dos::Rename("C:\\FILE.TXT", "D:\\FILE.TXT"), dos::NotSameDevice},
      {"rename into missing directory", dos::Rename("C:\\FILE.TXT", "C:\\NODIR\\F.TXT"), dos::PathNotFound},
      {"move a directory", dos::Rename("C:\\EMPTY", "C:\\FULL\\EMPTY"), dos::AccessDenied},
      {"unmapped drive", dos::Open("Q:\\FILE.TXT", 0, h), dos::PathNotFound},
      {"current directory of unmapped drive", dos::GetCurrentDirectory(17, s), dos::InvalidDrive},
      {"read bad handle",
       [] {
         // The lambda, called on the spot, only supplies the variables that the call needs inside
         // an initializer.
         std::uint16_t n;
         char b;
         return dos::Read(99, &b, 1, n);
       }(),
       dos::InvalidHandle},
      {"close bad handle", dos::Close(4), dos::InvalidHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
  // Both ends of the refused rename must still hold their own content, and so must the file that
  // create-new and make-directory were aimed at.
  EXPECT_EQ(ReadFile(tree / "full/inside.txt"), "x");
  EXPECT_EQ(ReadFile(tree / "file.txt"), "x");

  ASSERT_EQ(dos::ChangeDirectory("C:\\EMPTY"), dos::Success);
  // A drive's current directory cannot be removed. After stepping up to the root the same
  // directory goes, this time by a relative name.
  EXPECT_EQ(dos::RemoveDirectory("C:\\EMPTY"), dos::RemoveCurrentDirectory);
  ASSERT_EQ(dos::ChangeDirectory(".."), dos::Success);
  EXPECT_EQ(dos::RemoveDirectory("EMPTY"), dos::Success);
  EXPECT_FALSE(FileExists(tree / "empty"));
}

// A full disk is not an error code in DOS: the write succeeds and reports fewer bytes than asked.
// The test fills a small disk and then compares the sum of the reported counts with the size of
// the host file.
TEST_F(Files, WriteOnAFullDiskIsShortAndDamagesNothing) {
  SmallDisk disk(256);
  if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
  WriteFile(disk.Path() + "/keep.txt", "keep me");
  MapDrives({{'C', disk.Path()}});
  int h;
  ASSERT_EQ(dos::Create("C:\\BIG.DAT", dos::Archive, h), dos::Success);
  std::string block(20480, 'z');
  std::uint16_t written = 0;
  long total = 0;
  // Twelve full blocks are 245760 bytes, which leaves at most 16384 of the 262144, so the
  // thirteenth block of 20480 is short at the latest. The limit of 100 only keeps the loop from
  // running forever if no write ever comes up short.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(dos::Write(h, block.data(), static_cast<std::uint16_t>(block.size()), written), dos::Success);
    total += written;
    if (written < block.size()) break;
  }
  EXPECT_LT(written, block.size());
  EXPECT_LE(total, 256 * 1024);
  EXPECT_EQ(dos::Close(h), dos::Success);
  EXPECT_EQ(ReadFile(disk.Path() + "/keep.txt"), "keep me");
  // Every byte reported as written is in the file and no others, so a caller can trust the count
  // of a short write.
  EXPECT_EQ(static_cast<long>(ReadFile(disk.Path() + "/big.dat").size()), total);
  EXPECT_EQ(dos::DiskFreeBytes(3), 0);
}

// Drives are numbered from 1 for A here, so 3 is C, 19 is S and the unmapped 2 is B. An unmapped
// drive has no size to report: the byte count is -1 and the sectors per cluster are 0xFFFF.
TEST_F(Files, FreeSpaceIsCappedAndUnmappedDrivesGiveMinusOne) {
  SmallDisk disk(1024);
  if (!disk.Ok()) GTEST_SKIP() << "needs root to mount a tmpfs";
  MapDrives({{'C', tree.Path()}, {'S', disk.Path()}});
  struct statvfs vfs {};
  ASSERT_EQ(statvfs(tree.Path().c_str(), &vfs), 0);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes before
  // the multiplication so that the product is formed in the wide type.
  unsigned long long hostFree = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  // The cap is 65535 times 32768, just under 2 GiB. It can only be checked when the host has more
  // free space than that.
  if (hostFree > 2147450880ULL) { EXPECT_EQ(dos::DiskFreeBytes(3), 2147450880); }
  EXPECT_EQ(dos::DiskFreeBytes(19), 1024 * 1024);  // a small drive to the byte
  dos::DiskFree f = dos::GetDiskFree(19);
  EXPECT_EQ(f.bytesPerSector, 512);
  EXPECT_EQ(dos::DiskFreeBytes(2), -1);
  EXPECT_EQ(dos::GetDiskFree(2).sectorsPerCluster, 0xFFFF);
  std::uint16_t bytes = 0, clusters = 0;
  std::uint8_t sectors = 0;
  // Drive 0 means the default drive.
  ASSERT_EQ(dos::GetAllocationInfo(0, bytes, sectors, clusters), dos::Success);
  EXPECT_EQ(bytes, 512);
  EXPECT_EQ(dos::GetAllocationInfo(2, bytes, sectors, clusters), dos::InvalidDrive);
}

TEST_F(Files, FreeSpaceAndFileLengthBeyondTheDosFieldsAreThereUncapped) {
  // Seek, the search record and 36h keep their DOS caps; the two host services give
  // what a command checks its room and its work against.
  const std::int64_t size = (std::int64_t{1} << 32) + 777;
  ASSERT_TRUE(MakeSparse(tree / "big.dat", "", size));
  int h;
  ASSERT_EQ(dos::Open("C:\\BIG.DAT", dos::ReadAccess, h), dos::Success);
  std::int64_t length = 0;
  ASSERT_EQ(dos::GetFileLength(h, length), dos::Success);
  EXPECT_EQ(length, size);
  std::int32_t position = 0;
  // Origin 2 counts from the end, so the position would be the file length, and the 32-bit result
  // stops at its largest value.
  ASSERT_EQ(dos::Seek(h, 0, 2, position), dos::Success);
  EXPECT_EQ(position, 2147483647);
  static_cast<void>(dos::Close(h));
  dos::SearchRecord r;
  ASSERT_EQ(dos::FindFirst("C:\\BIG.DAT", 0, r), dos::Success);
  EXPECT_EQ(r.size, 2147483647);

  struct statvfs vfs {};
  ASSERT_EQ(statvfs(tree.Path().c_str(), &vfs), 0);
  const std::int64_t hostFree = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  std::int64_t bytes = 0;
  ASSERT_EQ(dos::GetFreeSpace(3, bytes), dos::Success);
  // Other work on the disk moves it a little between the two looks.
  EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(hostFree), 64.0 * 1024 * 1024);
  EXPECT_EQ(dos::GetFreeSpace(2, bytes), dos::InvalidDrive);
}

TEST_F(Files, NewFilesForCopiesAndReplacementsTakeTheHostPropertiesAsked) {
  // The umask belongs to the whole process, so the old one is kept and put back at the end for the
  // tests that follow.
  const mode_t oldMask = umask(022);
  WriteFile(tree / "My Program", "#!/bin/sh\n");
  chmod((tree / "My Program").c_str(), 0750);
  // An odd second with nanoseconds cannot be held in a DOS time, which counts in steps of two
  // seconds. Only a copy that takes the host's own time can match it.
  const timespec exact[2] = {{1500000001, 123456789}, {1500000001, 123456789}};
  utimensat(AT_FDCWD, (tree / "My Program").c_str(), exact, 0);
  MakeDirs(tree / "sub");
  std::string dosName;
  {
    dos::SearchRecord r;
    ASSERT_EQ(dos::FindFirst("C:\\MYPROG~1", 0, r), dos::Success);
    dosName = r.name;
  }
  int model, copy, temp;
  ASSERT_EQ(dos::Open("C:\\" + dosName, dos::ReadAccess, model), dos::Success);
  // A copy under the model's DOS name: its host name and its bits less the umask.
  ASSERT_EQ(dos::CreateNewCopyOf("C:\\SUB\\" + dosName, model, copy), dos::Success);
  std::uint16_t n = 0;
  ASSERT_EQ(dos::KeepHostProperties(model, copy, dos::HostProperties::ExactTime), dos::Success);
  ASSERT_EQ(dos::Write(copy, "late", 4, n), dos::Success);  // the exact time survives later writes
  ASSERT_EQ(dos::Close(copy), dos::Success);
  struct stat st {};
  ASSERT_EQ(stat((tree / "sub/My Program").c_str(), &st), 0);
  // 0750 has no write bit for group or others, so the umask of 022 takes nothing away from it.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000001);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(ReadAll("C:\\SUB\\" + dosName), "late");

  // A host name that DOS could hold as another name than the copy's is not taken.
  WriteFile(tree / "README.TXT", "upper");
  WriteFile(tree / "readme.txt", "lower");
  int alias;
  // The two host names differ only in case and collide as README.TXT, so one of them is reached
  // through the alias. In SUB a copy called readme.txt would be seen as README.TXT and not as the
  // name asked for, so the copy is stored as readme~1.txt.
  ASSERT_EQ(dos::Open("C:\\README~1.TXT", dos::ReadAccess, alias), dos::Success);
  ASSERT_EQ(dos::CreateNewCopyOf("C:\\SUB\\README~1.TXT", alias, copy), dos::Success);
  static_cast<void>(dos::Close(copy));
  static_cast<void>(dos::Close(alias));
  EXPECT_FALSE(FileExists(tree / "sub/readme.txt"));
  EXPECT_TRUE(FileExists(tree / "sub/readme~1.txt"));

  // A temporary file is private whatever the umask, until it takes the model's bits.
  umask(0);
  ASSERT_EQ(dos::CreateNewPrivate("C:\\{TEMP}", temp), dos::Success);
  ASSERT_EQ(stat((tree / "{temp}").c_str(), &st), 0);
  // With a umask of 0 nothing is masked out, so 0600 must come from the create call itself.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dos::CreateNewPrivate("C:\\{TEMP}", copy), dos::FileExists);  // never one that is there
  // Takes the model's mode onto a file that is already open, which turns 0600 into 0750. The model
  // handle has stayed open since the start for this.
  ASSERT_EQ(dos::KeepHostProperties(model, temp, dos::HostProperties::ModeAndOwner), dos::Success);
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
  EXPECT_EQ(dos::OpenInPlace("C:\\LINK.TXT", h), dos::AccessDenied);
  ASSERT_EQ(dos::Open("C:\\LINK.TXT", dos::ReadWriteAccess, h), dos::Success);
  static_cast<void>(dos::Close(h));
  // The same file opens under its own name, so the refusal above was about the link and not about
  // what it points to.
  ASSERT_EQ(dos::OpenInPlace("C:\\TARGET.TXT", h), dos::Success);
  static_cast<void>(dos::Close(h));
}

TEST_F(Files, HandlesReadWriteSeekAndKeepTheStampThatWasSet) {
  int h;
  ASSERT_EQ(dos::Create("C:\\DATA.BIN", dos::Archive, h), dos::Success);
  std::uint16_t n = 0;
  ASSERT_EQ(dos::Write(h, "hello world", 11, n), dos::Success);
  EXPECT_EQ(n, 11);
  std::int32_t position = 0;
  ASSERT_EQ(dos::Seek(h, 6, 0, position), dos::Success);
  char buffer[16] = {};
  // Asks for 16 bytes where 5 are left: the read succeeds and n holds the shorter count.
  ASSERT_EQ(dos::Read(h, buffer, sizeof buffer, n), dos::Success);
  EXPECT_EQ(std::string(buffer, n), "world");
  // Five back from the end of 11 bytes is position 6, just after "hello ". The empty write that
  // follows cuts the file there, and "DOS" is then added to give "hello DOS".
  ASSERT_EQ(dos::Seek(h, -5, 2, position), dos::Success);
  EXPECT_EQ(position, 6);
  ASSERT_EQ(dos::Write(h, nullptr, 0, n), dos::Success);  // writing nothing cuts the file here
  // A DOS date packs years since 1980, month and day as 7, 4 and 5 bits, and a time packs hours,
  // minutes and half seconds as 5, 6 and 5. These values are 5 March 1989, 09:05:00.
  const std::uint16_t date = (9 << 9) | (3 << 5) | 5, time = (9 << 11) | (5 << 5);
  ASSERT_EQ(dos::SetFileDateTime(h, time, date), dos::Success);
  ASSERT_EQ(dos::Write(h, "DOS", 3, n), dos::Success);  // the stamp that was set survives later writes
  ASSERT_EQ(dos::Commit(h), dos::Success);
  ASSERT_EQ(dos::Close(h), dos::Success);
  EXPECT_EQ(ReadFile(tree / "data.bin"), "hello DOS");
  // Opened anew after the close, so the stamp is read from what reached the host file and not from
  // the state of the handle that set it.
  ASSERT_EQ(dos::Open("C:\\DATA.BIN", dos::ReadAccess, h), dos::Success);
  std::uint16_t t = 0, d = 0;
  ASSERT_EQ(dos::GetFileDateTime(h, t, d), dos::Success);
  EXPECT_EQ(d, date);
  EXPECT_EQ(t, time);
  EXPECT_EQ(dos::Write(h, "x", 1, n), dos::AccessDenied);  // opened for reading
  static_cast<void>(dos::Close(h));
}

TEST_F(Files, SameFileSeesThroughAliasesLinksAndDrives) {
  WriteFile(tree / "Some Long Name.txt", "x");
  WriteFile(tree / "other.txt", "y");
  // The link's target is relative and is resolved from the directory the link is in, so the test
  // does not depend on the working directory.
  symlink("Some Long Name.txt", (tree / "link.txt").c_str());
  MapDrives({{'C', tree.Path()}, {'E', tree.Path()}});
  EXPECT_TRUE(dos::SameFile("C:\\SOMELO~1.TXT", "e:\\somelo~1.txt"));
  EXPECT_TRUE(dos::SameFile("C:\\LINK.TXT", "C:\\SOMELO~1.TXT"));
  EXPECT_FALSE(dos::SameFile("C:\\OTHER.TXT", "C:\\SOMELO~1.TXT"));
  // Equal names are not enough: a file that does not exist is not even the same as itself.
  EXPECT_FALSE(dos::SameFile("C:\\MISSING.TXT", "C:\\MISSING.TXT"));
}

}  // namespace
