// Abandon and RemoveName on image drives through the DOS services, a write that fails
// because the host file system under a sparse image is full, and new entries at a
// directory's end mark, judged by mtools and fsck.fat.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "image_fixture.h"

namespace {

// The bytes of the FAT copies and the root directory of a 1.44 MB floppy (sectors 1-32).
std::string SystemArea(const std::string& image) { return ReadFile(image).substr(512, std::size_t{32} * 512); }

class ImageServices : public ImageDrive {
 protected:
  // A new file on A: under the DOS name of host file `hostName` (in C:\), taking that
  // name as its long name, as Copy makes it.
  int CreateCopyOf(const std::string& hostName, std::string& target, int& handle) {
    WriteFile(tree / ("c/" + hostName), "host");
    std::string dosName;
    if (int code = dos::DosNameForHostName("C:\\", hostName, dosName); code != dos::Success) return code;
    int model = -1;
    if (int code = dos::Open("C:\\" + dosName, dos::ReadAccess, model); code != dos::Success) return code;
    target = "A:\\" + dosName;
    int code = dos::CreateNewCopyOf(target, model, handle);
    static_cast<void>(dos::Close(model));
    return code;
  }
  static int Put(int handle, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::uint16_t n = 0;
      std::uint16_t want = static_cast<std::uint16_t>(std::min<std::size_t>(20480, bytes.size() - done));
      if (int code = dos::Write(handle, bytes.data() + done, want, n); code != dos::Success) return code;
      if (n < want) return dos::ShortWrite;
      done += n;
    }
    return dos::Success;
  }
  std::int64_t Free() {
    std::int64_t bytes = 0;
    EXPECT_EQ(dos::GetFreeSpace(1, bytes), dos::Success);
    return bytes;
  }
};

// A new file given up, before or after a Commit, leaves nothing: no entry, no long
// name, no cluster.
TEST_F(ImageServices, AbandonOfANewFileLeavesNothing) {
  for (bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "never committed");
    ASSERT_TRUE(MakeImage(image, 1440));
    Map();
    std::int64_t free = Free();
    std::string target;
    int h = -1;
    ASSERT_EQ(CreateCopyOf("A long name of a new file.bin", target, h), dos::Success);
    ASSERT_EQ(Put(h, Pattern(60000, 1)), dos::Success);
    if (committed) {
      ASSERT_EQ(dos::Commit(h), dos::Success);
      ASSERT_NE(M("mdir -a", "::").out.find("A long name of a new file.bin"), std::string::npos);
      ASSERT_EQ(Put(h, Pattern(30000, 2)), dos::Success);
    }
    EXPECT_EQ(dos::Abandon(h), dos::Success);
    EXPECT_EQ(Free(), free);
    dos::Restart();
    EXPECT_EQ(M("mdir -a", "::").out.find("A long name"), std::string::npos) << M("mdir -a", "::").out;
    EXPECT_EQ(M("mdir -b", "::").out, "");
    std::string report;
    EXPECT_TRUE(Clean(&report)) << report;
  }
}

// A replacement given up leaves the old file as it was: its entry, long name and FAT
// byte for byte, and its content.
TEST_F(ImageServices, AbandonOfAReplacementLeavesTheOldFileAsItWas) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::Old long name.bin", Pattern(50000, 1), 0));
  std::string before = SystemArea(image);
  Map();
  int h = -1;
  ASSERT_EQ(dos::Create("A:\\OLDLON~1.BIN", dos::Archive, h), dos::Success);
  ASSERT_EQ(Put(h, Pattern(70000, 2)), dos::Success);
  EXPECT_EQ(dos::Abandon(h), dos::Success);
  dos::Restart();
  EXPECT_EQ(SystemArea(image), before);
  EXPECT_EQ(OnImage("::Old long name.bin"), Pattern(50000, 1));
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

// A replacement that had to take the old file's room has written over its clusters:
// given up, the old file cannot come back, and Abandon says so; the volume is clean.
TEST_F(ImageServices, AbandonOfAReplacementThatTookTheOldFilesRoomSaysTheOldOneIsGone) {
  ASSERT_TRUE(MakeImage(image, 360, "-F 12 -f 2 -r 112 -s 2"));
  ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", "keep", 0));
  ASSERT_TRUE(PutImageFile(image, "::OLD.BIN", Pattern(300 * KiB, 1), 0));
  Map();
  int h = -1;
  ASSERT_EQ(dos::Create("A:\\OLD.BIN", dos::Archive, h), dos::Success);
  ASSERT_EQ(Put(h, Pattern(200 * KiB, 2)), dos::Success);
  EXPECT_EQ(dos::Abandon(h), dos::WriteFault);
  dos::Restart();
  EXPECT_EQ(M("mdir -b", "::").out, "::/KEEP.TXT\n");
  EXPECT_EQ(OnImage("::KEEP.TXT"), "keep");
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

// A file that was there is closed as it is: what was written stays.
TEST_F(ImageServices, AbandonOfAnOpenedFileClosesItAsItIs) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::FILE.BIN", Pattern(30000, 1), 0));
  Map();
  int h = -1;
  ASSERT_EQ(dos::OpenInPlace("A:\\FILE.BIN", h), dos::Success);
  ASSERT_EQ(Put(h, std::string(1000, ' ')), dos::Success);
  EXPECT_EQ(dos::Abandon(h), dos::Success);
  dos::Restart();
  EXPECT_EQ(OnImage("::FILE.BIN"), std::string(1000, ' ') + Pattern(30000, 1).substr(1000));
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

// RemoveName takes the name (and its long name) off the disk at once; the handle reads
// and writes the content in place until Close, which gives the room back. A crash
// before the Close leaves lost clusters only.
TEST_F(ImageServices, RemoveNameTakesTheNameAtOnceAndCloseTheRoom) {
  const std::string content = Pattern(40000, 1);
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "never closed (a crash)");
    ASSERT_TRUE(MakeImage(image, 1440));
    ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", "keep", 0));
    ASSERT_TRUE(PutImageFile(image, "::A secret long name.txt", content, 0));
    Map();
    std::int64_t free = Free();
    int h = -1;
    ASSERT_EQ(dos::OpenInPlace("A:\\ASECRE~1.TXT", h), dos::Success);
    ASSERT_EQ(dos::RemoveName(h), dos::Success);
    EXPECT_EQ(M("mdir -b", "::").out, "::/KEEP.TXT\n");
    std::string report;
    FsckClean(image, &report);
    EXPECT_TRUE(OnlyLostClusters(report)) << report;
    ASSERT_EQ(Put(h, std::string(4096, ' ')), dos::Success);
    ASSERT_EQ(dos::Commit(h), dos::Success);
    std::int32_t at = 0;
    ASSERT_EQ(dos::Seek(h, 0, 0, at), dos::Success);
    char buffer[8192];
    std::uint16_t n = 0;
    ASSERT_EQ(dos::Read(h, buffer, sizeof buffer, n), dos::Success);
    EXPECT_EQ(std::string(buffer, n), std::string(4096, ' ') + content.substr(4096, 4096));
    if (closed) {
      EXPECT_EQ(dos::Close(h), dos::Success);
      EXPECT_EQ(Free(), free + 79LL * 512);  // its 79 clusters
    }
    dos::Restart();
    FsckClean(image, &report);
    EXPECT_TRUE(closed ? Clean(&report) : OnlyLostClusters(report)) << report;
    EXPECT_EQ(M("mdir -b", "::").out, "::/KEEP.TXT\n");
  }
}

// RemoveName of a new file (it has no name on the disk yet) and of a replacement
// (whose name is the old file's, which stays until the new one is settled).
TEST_F(ImageServices, RemoveNameOfANewFileAndOfAReplacement) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::OLD.BIN", Pattern(20000, 1), 0));
  Map();
  int made = -1, replacing = -1;
  ASSERT_EQ(dos::Create("A:\\NEW.BIN", dos::Archive, made), dos::Success);
  ASSERT_EQ(Put(made, Pattern(30000, 2)), dos::Success);
  EXPECT_EQ(dos::RemoveName(made), dos::Success);
  EXPECT_EQ(dos::Close(made), dos::Success);
  ASSERT_EQ(dos::Create("A:\\OLD.BIN", dos::Archive, replacing), dos::Success);
  EXPECT_EQ(dos::RemoveName(replacing), dos::InvalidFunction);
  EXPECT_EQ(dos::Abandon(replacing), dos::Success);
  dos::Restart();
  EXPECT_EQ(M("mdir -b", "::").out, "::/OLD.BIN\n");
  EXPECT_EQ(OnImage("::OLD.BIN"), Pattern(20000, 1));
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

// A sparse image on a host file system that fills up: the copy's data write fails
// (ENOSPC), the new file is given up, and once the host has room again the volume is
// one ZORYX writes on, with nothing wrong but lost clusters at worst.
TEST_F(ImageServices, AFullHostFileSystemUnderASparseImageFailsTheWriteAndKeepsTheVolume) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  SmallDisk disk(512);
  if (!disk.Ok()) GTEST_SKIP() << "no tmpfs";
  image = disk.Path() + "/sparse.img";
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", Pattern(20000, 1), 0));
  // The rest of the host file system taken by another file.
  std::string filler = disk.Path() + "/filler";
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {}
  close(fd);
  Map();
  std::int64_t free = Free();
  EXPECT_EQ(WriteAll("A:\\BIG.BIN", Pattern(300 * KiB, 2)), dos::WriteFault);
  EXPECT_EQ(Free(), free);
  EXPECT_EQ(M("mdir -b", "::").out, "::/KEEP.TXT\n");
  unlink(filler.c_str());
  EXPECT_EQ(WriteAll("A:\\SMALL.TXT", Pattern(15000, 3)), dos::Success);
  dos::Restart();
  EXPECT_EQ(OnImage("::SMALL.TXT"), Pattern(15000, 3));
  EXPECT_EQ(OnImage("::KEEP.TXT"), Pattern(20000, 1));
  std::string report;
  FsckClean(image, &report);
  EXPECT_TRUE(OnlyLostClusters(report)) << report;
}

// A file whose FAT changes outgrow the cache: they go to the image early, after a
// flush of the data they link. When that flush fails, the write fails as a write fault
// (not as a full volume, which it is not), and nothing of the file is left.
TEST_F(ImageServices, AFailedEarlyWriteOfTheFatIsAWriteFault) {
  ASSERT_TRUE(MakeImage(image, 200LL * 1024, "-F 32 -s 1"));
  ASSERT_TRUE(PutImageFile(image, "::KEEP.BIN", Pattern(7000, 1), 0));
  const std::string big = Pattern(140 << 20, 2);  // 280 Ki clusters, past the 1 MiB of FAT held
  bool held = InChildWhereCallFails(SYS_fdatasync, EIO, [&] {
    Map();
    std::int64_t free = Free();
    int h = -1;
    if (dos::Create("A:\\BIG.BIN", dos::Archive, h) != dos::Success) return false;
    int code = Put(h, big);
    int closed = dos::Close(h);
    bool ok = code == dos::WriteFault && closed == dos::WriteFault && Free() == free;
    if (!ok) std::fprintf(stderr, "write %d, close %d\n", code, closed);
    return ok;
  });
  EXPECT_TRUE(held);
  EXPECT_EQ(M("mdir -b", "::").out, "::/KEEP.BIN\n");
  std::string report;
  FsckClean(image, &report);
  EXPECT_TRUE(OnlyLostClusters(report)) << report;
}

// A hand-made root whose second entry is the end mark, with an old entry past it: a new
// entry that takes the mark's place writes the mark again after itself, so the old
// entry stays past the end, for a file, a directory and a file moved there.
TEST_F(ImageServices, ANewEntryAtTheEndMarkKeepsWhatLayPastIt) {
  struct Case {
    const char* what;
    std::function<int()> make;
    const char* made;
  };
  const Case cases[] = {
      {"a new file", [] { return WriteAll("A:\\NEW.TXT", "new"); }, "NEW.TXT"},
      {"a new directory", [] { return dos::MakeDirectory("A:\\NEWDIR"); }, "NEWDIR"},
      {"a file moved in", [] { return dos::Rename("A:\\SUB\\MOVED.TXT", "A:\\MOVED.TXT"); }, "MOVED.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeImage(image, 1440));
    ASSERT_TRUE(M("mmd", "::SUB").ok);
    ASSERT_TRUE(PutImageFile(image, "::SUB/MOVED.TXT", "moved", 0));
    ASSERT_TRUE(PutImageFile(image, "::GONE.TXT", "gone", 0));
    ASSERT_TRUE(PutImageFile(image, "::GHOST.TXT", "past the end", 0));
    constexpr long long RootStart = 19LL * 512;
    PokeImage(image, RootStart + 32, {0x00});  // GONE.TXT's entry becomes the end mark
    Map();
    ASSERT_EQ(c.make(), dos::Success);
    dos::Restart();
    std::string listed = M("mdir -b", "::").out;
    EXPECT_NE(listed.find(c.made), std::string::npos) << listed;
    EXPECT_EQ(listed.find("GHOST"), std::string::npos) << listed;
    std::string report;
    FsckClean(image, &report);
    EXPECT_TRUE(OnlyLostClusters(report)) << report;  // the clusters of the two hidden files
  }
}

}  // namespace

namespace {

// A chain longer than its file (as DOSBox and a crash leave it): a write of nothing puts
// the file's end where asked, growing it with zeros into the surplus or cutting it, and
// frees the clusters past the new end; a file written where it lies keeps none of the
// old bytes past its end (a wipe really wipes), its surplus zeroed.
TEST_F(ImageServices, AChainLongerThanItsFileIsCutGrownAndClearedLikeTheFile) {
  const std::string old = Pattern(1000, 3);
  // Two clusters of words, in the clusters the surplus then takes.
  const std::string secret = "secret words " + std::string(1011, 's');
  struct Case {
    const char* what;
    std::int32_t at;      // where the write goes
    std::string written;  // what it writes there ("" for the write of nothing)
    std::string after;    // the file afterwards
  };
  const Case cases[] = {
      {"a write of nothing past the end, inside the surplus", 1200, "", old + std::string(200, '\0')},
      {"a write of nothing before the end", 500, "", old.substr(0, 500)},
      {"the file overwritten where it lies", 0, std::string(1000, ' '), std::string(1000, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeImage(image, 1440));
    ASSERT_TRUE(PutImageFile(image, "::A.BIN", old, 0));
    ASSERT_TRUE(PutImageFile(image, "::SECRET.BIN", secret, 0));
    ASSERT_TRUE(M("mdel", "::SECRET.BIN").ok);
    ASSERT_EQ(LengthenChain(image, "::A.BIN", 2).size(), 2u);
    ASSERT_NE(ReadFile(image).find("secret words"), std::string::npos);
    Map();
    int h = -1;
    ASSERT_EQ(dos::OpenInPlace("A:\\A.BIN", h), dos::Success);
    std::int32_t position = 0;
    ASSERT_EQ(dos::Seek(h, c.at, 0, position), dos::Success);
    std::uint16_t n = 0;
    ASSERT_EQ(dos::Write(h, c.written.data(), static_cast<std::uint16_t>(c.written.size()), n), dos::Success);
    ASSERT_EQ(dos::Close(h), dos::Success);
    dos::Restart();
    EXPECT_TRUE(OnImage("::A.BIN") == c.after) << OnImage("::A.BIN").size() << " bytes";
    if (c.written.empty()) {
      // The chain is the file's again: fsck.fat finds nothing to cut.
      EXPECT_EQ(FsckFindings(image), "");
    } else {
      EXPECT_EQ(ReadFile(image).find("secret words"), std::string::npos) << "the surplus still holds the old bytes";
    }
  }
}

}  // namespace
