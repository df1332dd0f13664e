// The image's lock and what it guards, through the DOS services in this process: held
// from the first service until the program waits, two letters of one image sharing one
// volume (and one lock), another program's change seen by the image's content however
// its time stamp looks, and an image that cannot be locked.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "image_fixture.h"
#include "platform/dos/image/image_drive.h"
#include "platform/waiting.h"

namespace {

// Whether another open of the image could take its lock now (shared or exclusive).
bool OthersMayLock(const std::string& image, bool exclusive) {
  int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool taken = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
  close(fd);
  return taken;
}

class ImageLock : public ImageDrive {
 protected:
  void MapTwice(const std::string& second, const char* partitionA = nullptr, const char* partitionB = nullptr) {
    ClearDosVariables();
    setenv("DOS_DRIVE_A", image.c_str(), 1);
    setenv("DOS_DRIVE_B", second.c_str(), 1);
    setenv("DOS_DRIVE_C", (tree / "c").c_str(), 1);
    if (partitionA) setenv("DOS_PARTITION_A", partitionA, 1);
    if (partitionB) setenv("DOS_PARTITION_B", partitionB, 1);
    dos::Restart();
  }
  void TearDown() override {
    unsetenv("DOS_DRIVE_B");
    unsetenv("DOS_PARTITION_B");
    ImageDrive::TearDown();
  }
};

TEST_F(ImageLock, IsHeldFromTheFirstServiceUntilTheProgramWaits) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::FILE.TXT", Pattern(50000, 1), 0));
  Map();
  struct Case {
    const char* what;
    std::function<void()> work;
    bool exclusive;  // held so that no other program may even read
  };
  int reader = -1;
  const Case cases[] = {
      {"a search", [] { ASSERT_EQ(TestSearch("A:\\*.*"), 1); }, false},
      {"a file opened and read",
       [&] {
         char buffer[1000];
         std::uint16_t n = 0;
         ASSERT_EQ(dos::Open("A:\\FILE.TXT", dos::ReadAccess, reader), dos::Success);
         ASSERT_EQ(dos::Read(reader, buffer, sizeof buffer, n), dos::Success);
       },
       false},
      {"a directory made", [] { ASSERT_EQ(dos::MakeDirectory("A:\\NEW"), dos::Success); }, true},
      {"a file written and closed", [] { ASSERT_EQ(WriteAll("A:\\MORE.TXT", "more"), dos::Success); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OthersMayLock(image, true));
    c.work();
    EXPECT_FALSE(OthersMayLock(image, true));
    EXPECT_EQ(OthersMayLock(image, false), !c.exclusive);
    platform::Waiting();
    EXPECT_TRUE(OthersMayLock(image, true));
  }
  // An open file goes on reading after the wait, its entry checked again.
  char buffer[1000];
  std::uint16_t n = 0;
  EXPECT_EQ(dos::Read(reader, buffer, sizeof buffer, n), dos::Success);
  EXPECT_EQ(std::string(buffer, n), Pattern(50000, 1).substr(1000, 1000));
  EXPECT_EQ(dos::Close(reader), dos::Success);
}

// One image under two letters, named the same way, through a hard link, or as the same
// partition of a disk: one volume, so a file is the same file under both, and what one
// letter writes the other sees at once (and neither waits for the other's lock).
TEST_F(ImageLock, TwoLettersOfOneImageAreOneVolume) {
  struct Case {
    const char* what;
    bool partitioned;
    bool hardLink;
  };
  for (const Case& c : {Case{"the same path", false, false}, Case{"a hard link", false, true},
                        Case{"the same partition", true, false}}) {
    SCOPED_TRACE(c.what);
    offset = c.partitioned ? PartitionSector * 512 : 0;
    ASSERT_TRUE(c.partitioned ? MakePartitionedImage(image, 8LL * 1024, 0x06, "-F 12") : MakeImage(image, 1440));
    ASSERT_TRUE(PutImageFile(image, "::X.BIN", Pattern(30000, 1), offset));
    std::string second = image;
    if (c.hardLink) {
      second = tree / "link.img";
      unlink(second.c_str());
      ASSERT_EQ(link(image.c_str(), second.c_str()), 0);
    }
    MapTwice(second, c.partitioned ? "1" : nullptr, c.partitioned ? "1" : nullptr);
    EXPECT_TRUE(dos::SameFile("A:\\X.BIN", "B:\\X.BIN"));
    EXPECT_FALSE(dos::SameFile("A:\\X.BIN", "B:\\Y.BIN"));
    // Written through B while A holds the file open: one FAT, one lock.
    int reading = -1;
    ASSERT_EQ(dos::Open("A:\\X.BIN", dos::ReadAccess, reading), dos::Success);
    ASSERT_EQ(WriteAll("B:\\Y.BIN", Pattern(40000, 2)), dos::Success);
    EXPECT_EQ(ReadAll("A:\\Y.BIN"), Pattern(40000, 2));
    EXPECT_EQ(ReadAll("A:\\X.BIN"), Pattern(30000, 1));
    EXPECT_EQ(dos::Close(reading), dos::Success);
    dos::Restart();
    std::string report;
    EXPECT_TRUE(Clean(&report)) << report;
    EXPECT_EQ(OnImage("::Y.BIN"), Pattern(40000, 2));
  }
}

// Two partitions of one disk under two letters are two volumes of one image file: one
// lock, so a write on one letter never waits for the other letter's lock.
TEST_F(ImageLock, TwoPartitionsOfOneDiskShareItsLock) {
  long long second = 0;
  ASSERT_TRUE(MakeTwoPartitionImage(image, 4096, 4096, "-F 12", second));
  ASSERT_TRUE(PutImageFile(image, "::ONE.TXT", "one", PartitionSector * 512));
  MapTwice(image, "1", "2");
  EXPECT_EQ(TestSearch("A:\\*.*"), 1);
  ASSERT_EQ(WriteAll("B:\\TWO.TXT", "two"), dos::Success);
  ASSERT_EQ(WriteAll("A:\\MORE.TXT", "more"), dos::Success);
  EXPECT_EQ(ReadAll("B:\\TWO.TXT"), "two");
  EXPECT_FALSE(dos::SameFile("A:\\ONE.TXT", "B:\\ONE.TXT"));
  dos::Restart();
  EXPECT_EQ(ImageFile(image, "::TWO.TXT", second), "two");
  EXPECT_EQ(ImageFile(image, "::MORE.TXT", PartitionSector * 512), "more");
  for (long long at : {PartitionSector * 512, second}) {
    std::string report;
    EXPECT_TRUE(FsckClean(image, &report, at)) << report;
  }
}

// Another program adds a file while this one waits, and leaves the image with the
// time stamp and size it had (as a change within one tick of a coarse clock does):
// the next change here sees the new FAT all the same and takes none of its clusters.
TEST_F(ImageLock, AChangeThatLeavesTheTimeStampAsItWasIsSeen) {
  ASSERT_TRUE(MakeImage(image, 1440));
  Map();
  ASSERT_EQ(WriteAll("A:\\MINE.BIN", Pattern(20000, 1)), dos::Success);
  platform::Waiting();
  struct stat before {};
  ASSERT_EQ(stat(image.c_str(), &before), 0);
  ASSERT_TRUE(PutImageFile(image, "::THEIRS.BIN", Pattern(30000, 2), 0));
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
  ASSERT_EQ(WriteAll("A:\\LATER.BIN", Pattern(40000, 3)), dos::Success);
  dos::Restart();
  EXPECT_EQ(OnImage("::THEIRS.BIN"), Pattern(30000, 2));
  EXPECT_EQ(OnImage("::LATER.BIN"), Pattern(40000, 3));
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

// A file open here that another program rewrites in place while this one waits, in the
// same entry and clusters and of the same size, but stamped anew: the handle no longer
// holds the file it read, and reads nothing more of it.
TEST_F(ImageLock, AFileRewrittenInItsOwnClustersWhileTheProgramWaitsIsNoLongerItsHandles) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", Pattern(30000, 1), 0));
  Map();
  int h = -1;
  char buffer[4096];
  std::uint16_t n = 0;
  ASSERT_EQ(dos::Open("A:\\BIG.BIN", dos::ReadAccess, h), dos::Success);
  ASSERT_EQ(dos::Read(h, buffer, sizeof buffer, n), dos::Success);
  platform::Waiting();
  // The root of a 1.44 MB floppy starts at sector 19; BIG.BIN is its first entry, in
  // clusters from sector 33. Its new bytes, then its new time (bytes 22-23 of the entry).
  constexpr long long RootStart = 19LL * 512, DataStart = 33LL * 512;
  std::string fresh = Pattern(30000, 2);
  PatchFile(image, DataStart, fresh);
  PokeImage(image, RootStart + 22, {0x21, 0x43});
  EXPECT_EQ(dos::Read(h, buffer, sizeof buffer, n), dos::ReadFault);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dos::Close(h), dos::ReadFault);
}

// An image whose lock cannot be taken is read unlocked and never written, and the drive
// keeps the reason for the start and the end of the program to tell.
TEST_F(ImageLock, AnImageThatCannotBeLockedIsWriteProtectedAndSaysWhy) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::FILE.TXT", "content", 0));
  std::string before = ReadFile(image);
  std::string image = this->image;
  // As on a file system that takes no locks.
  bool held = InChildWhereCallFails(SYS_flock, ENOLCK, [&] {
    Map();
    bool ok = dos::image::WhyNotLocked(0).empty();
    ok = ok && TestSearch("A:\\*.*") == 1 && ReadAll("A:\\FILE.TXT") == "content";
    std::string why = dos::image::WhyNotLocked(0);
    ok = ok && why == "drive A: " + image + ": cannot be locked (No locks available), so it is write-protected";
    ok = ok && WriteAll("A:\\NEW.TXT", "new") == dos::WriteProtected &&
         dos::Delete("A:\\FILE.TXT") == dos::WriteProtected;
    ok = ok && dos::MakeDirectory("A:\\DIR") == dos::WriteProtected;
    if (!ok) std::fprintf(stderr, "reason: %s\n", why.c_str());
    return ok;
  });
  EXPECT_TRUE(held);
  EXPECT_EQ(ReadFile(image), before);
}

}  // namespace
