// Block devices as image drives, on real loop devices (root only): written with their
// own logical sector, never while the kernel has them mounted or another program holds
// them, nor their backing file while a loop device over it is in use; and one volume
// however it is named (a loop device and its backing file, a partition by its number
// and as the one found).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "loop_devices.h"
#include "ordinary_user.h"
#include "platform/dos/image/image_drive.h"

namespace {

constexpr long long DiskBytes = 16 << 20;
constexpr long long PartitionAt = 1 << 20;  // partition 1 of the disks below
constexpr long long PartitionBytes = 8 << 20;

class ImageDevices : public ImageDrive {
 protected:
  void TearDown() override {
    unsetenv("DOS_PARTITION_B");
    ImageDrive::TearDown();
  }
  // Drive A (and B) on these paths, partition 1 where `partition`.
  void MapDrives(const std::string& a, bool partitionA, const std::string& b = "", bool partitionB = false) {
    ClearDosVariables();
    setenv("DOS_DRIVE_A", a.c_str(), 1);
    if (!b.empty()) setenv("DOS_DRIVE_B", b.c_str(), 1);
    setenv("DOS_DRIVE_C", (tree / "c").c_str(), 1);
    partitionA ? setenv("DOS_PARTITION_A", "1", 1) : unsetenv("DOS_PARTITION_A");
    partitionB ? setenv("DOS_PARTITION_B", "1", 1) : unsetenv("DOS_PARTITION_B");
    dos::Restart();
  }
  // A disk of 16 MiB whose partition 1 (1 MiB in, 8 MiB long, counted in sectors of
  // `sectorBytes`) holds a FAT volume with OLD.TXT.
  bool MakeDisk(const std::string& path, int sectorBytes = 512) {
    const long long unit = sectorBytes;
    std::string mbr(512, '\0');
    mbr[446 + 4] = 0x06;
    for (int i = 0; i < 4; ++i) {
      mbr[446 + 8 + i] = static_cast<char>((PartitionAt / unit) >> (8 * i));
      mbr[446 + 12 + i] = static_cast<char>((PartitionBytes / unit) >> (8 * i));
    }
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    if (!Shell("rm -f " + ShellQuote(path) + " && truncate -s " + std::to_string(DiskBytes) + " " + ShellQuote(path)))
      return false;
    PatchFile(path, 0, mbr);
    return Shell(MkfsFat() + " -S " + std::to_string(sectorBytes) + " --offset=" + std::to_string(PartitionAt / unit) +
                 " " + ShellQuote(path) + " " + std::to_string(PartitionBytes / 1024) + " >/dev/null 2>&1") &&
           PutImageFile(path, "::OLD.TXT", "old", PartitionAt);
  }
  // The same disk with an ext4 file system of 768 KiB in front of the partition, which
  // the kernel mounts from the whole disk, as it would a FAT one.
  bool MakeExt4FrontedDisk(const std::string& path) {
    if (!MakeDisk(path)) return false;
    std::string table = ReadFile(path).substr(446, 66);
    std::string mkfs = ToolPath("mkfs.ext4");
    if (mkfs.empty() || !Shell(mkfs + " -q -F -E nodiscard -b 1024 " + ShellQuote(path) + " 768 >/dev/null 2>&1"))
      return false;
    PatchFile(path, 446, table);
    return ImageFile(path, "::OLD.TXT", PartitionAt) == "old";
  }
  // Two letters on one volume share it: what one writes, the other reads at once, and a
  // copy between them is a copy onto itself. Were they two, each would trust its own
  // FAT and directories, and a loop device also its own cache of the file's bytes.
  void ExpectOneVolume(const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(TestSearch("B:\\*.*"), 1);  // B has read its volume
    EXPECT_EQ(WriteAll("A:\\NEW.BIN", Pattern(40000, 5)), dos::Success);
    EXPECT_TRUE(ReadAll("B:\\NEW.BIN") == Pattern(40000, 5));
    EXPECT_TRUE(dos::SameFile("A:\\OLD.TXT", "B:\\OLD.TXT"));
    EXPECT_EQ(dos::Delete("B:\\NEW.BIN"), dos::Success);
    EXPECT_EQ(TestSearch("A:\\NEW.BIN"), 0);
  }
};

// A loop device of the test, or a skip with why there is none.
#define LOOP_OR_SKIP(name, ...) \
  LoopDevice name(__VA_ARGS__); \
  if (!name.Ok()) GTEST_SKIP() << name.missing

TEST_F(ImageDevices, AFreeDeviceIsWrittenInItsOwnSectorsAndFsckFindsItClean) {
  struct Case {
    const char* what;
    int sectorBytes;
    bool partitioned;
  };
  for (const Case& c :
       {Case{"a whole device", 512, false}, Case{"a whole device of 4096-byte sectors", 4096, false},
        Case{"partition 1 of a disk", 512, true}, Case{"partition 1 of a disk of 4096-byte sectors", 4096, true}}) {
    SCOPED_TRACE(c.what);
    const long long at = c.partitioned ? PartitionAt : 0;
    if (c.partitioned) {
      ASSERT_TRUE(MakeDisk(image, c.sectorBytes));
    } else {
      ASSERT_TRUE(Shell("rm -f " + ShellQuote(image) + " && " + MkfsFat() + " -C -S " + std::to_string(c.sectorBytes) +
                        " " + ShellQuote(image) + " 8192 >/dev/null 2>&1"));
      ASSERT_TRUE(PutImageFile(image, "::OLD.TXT", "old"));
    }
    LOOP_OR_SKIP(loop, image, c.sectorBytes);
    MapDrives(loop.Path(), c.partitioned);
    const std::string bytes = Pattern(300000, 3);
    EXPECT_EQ(ReadAll("A:\\OLD.TXT"), "old");
    EXPECT_EQ(WriteAll("A:\\NEW.BIN", bytes), dos::Success) << dos::image::WhyNotReady(0);
    EXPECT_EQ(dos::Delete("A:\\OLD.TXT"), dos::Success);
    EXPECT_EQ(dos::image::WhyRefused(0), "");
    dos::Restart();
    EXPECT_TRUE(ImageFile(image, "::NEW.BIN", at) == bytes);
    EXPECT_EQ(ImageFile(image, "::OLD.TXT", at), "");
    std::string report;
    EXPECT_TRUE(FsckClean(image, &report, at)) << report;
  }
}

// Waits until the child has the device open exclusively, and ends it with the test.
struct ExclusiveHolder {
  pid_t pid = -1;
  explicit ExclusiveHolder(const std::string& device) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      int fd = open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
      char said = fd >= 0 ? 'y' : 'n';
      if (write(ready[1], &said, 1) != 1 || fd < 0) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char said = 'n';
    if (read(ready[0], &said, 1) != 1 || said != 'y') Stop();
    close(ready[0]);
  }
  bool Ok() const { return pid > 0; }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~ExclusiveHolder() { Stop(); }
};

// The exclusive open is what keeps a mounted file system whole: ZORYX never writes a
// device behind the kernel's back, nor one another program holds, and says why.
TEST_F(ImageDevices, ADeviceTheKernelMountedOrAnotherProgramHoldsIsNeverWritten) {
  struct Case {
    const char* what;
    const char* mountType;  // nullptr: another program holds it
    bool partitioned;
  };
  int tried = 0;
  for (const Case& c : {Case{"mounted by the kernel as vfat", "vfat", false},
                        Case{"mounted by the kernel (ext4 in front of a FAT partition)", "ext4", true},
                        Case{"held exclusively by another program", nullptr, false}}) {
    SCOPED_TRACE(c.what);
    if (c.partitioned) {
      ASSERT_TRUE(MakeExt4FrontedDisk(image));
    } else {
      ASSERT_TRUE(Shell("rm -f " + ShellQuote(image) + " && " + MkfsFat() + " -C " + ShellQuote(image) +
                        " 1440 >/dev/null 2>&1"));
      ASSERT_TRUE(PutImageFile(image, "::OLD.TXT", "old"));
    }
    LOOP_OR_SKIP(loop, image);
    std::string held;
    std::unique_ptr<KernelMount> mount;
    std::unique_ptr<ExclusiveHolder> holder;
    if (c.mountType) {
      mount = std::make_unique<KernelMount>(loop.Path(), c.mountType);
      if (!mount->Ok()) continue;  // this kernel has no such file system
      held = loop.Path() + " is mounted at " + mount->Point();
    } else {
      holder = std::make_unique<ExclusiveHolder>(loop.Path());
      ASSERT_TRUE(holder->Ok());
      held = "another program holds it exclusively";
    }
    ++tried;
    const std::string before = ReadFile(image);
    MapDrives(loop.Path(), c.partitioned);
    EXPECT_EQ(ReadAll("A:\\OLD.TXT"), "old");
    EXPECT_EQ(WriteAll("A:\\NEW.BIN", "new"), dos::WriteProtected);
    EXPECT_EQ(dos::Delete("A:\\OLD.TXT"), dos::WriteProtected);
    EXPECT_EQ(dos::MakeDirectory("A:\\DIR"), dos::WriteProtected);
    EXPECT_EQ(dos::image::WhyRefused(0),
              "drive A: " + loop.Path() + (c.partitioned ? ", partition 1" : "") + ": in use: " + held +
                  ", so it is write-protected; unmount it (or end the program that holds it), then start again");
    dos::Restart();
    EXPECT_TRUE(ReadFile(image) == before) << "the device was written";
  }
  if (tried < 2) GTEST_SKIP() << "the kernel mounted no file system here";
}

// A loop device over an image file reads the same bytes: while one is in use, the file
// is not written either (as root and as an ordinary user, who cannot open the device
// but reads the mount table); while a free one is, the drive holds it, so that nothing
// mounts it under the changes.
TEST_F(ImageDevices, AFileUnderALoopDeviceInUseIsNeverWrittenAndAFreeOneIsHeld) {
  if (!MakeExt4FrontedDisk(image)) GTEST_SKIP() << "mkfs.ext4 missing";
  LOOP_OR_SKIP(loop, image);
  {
    KernelMount mount(loop.Path(), "ext4");
    if (!mount.Ok()) GTEST_SKIP() << mount.missing;
    const std::string before = ReadFile(image);
    const std::string expected =
        "drive A: " + image + ", partition 1: the backing file of " + loop.Path() +
        ", which is in use: " + loop.Path() + " is mounted at " + mount.Point() +
        ", so it is write-protected; unmount it (or end the program that holds it), then start again";
    MapDrives(image, true);
    EXPECT_EQ(WriteAll("A:\\NEW.BIN", "new"), dos::WriteProtected);
    EXPECT_EQ(dos::image::WhyRefused(0), expected);
    dos::Restart();
    const OrdinaryUser user = FindOrdinaryUser();
    if (user.found && user.switches) {
      HandOver(user, tree.Path());
      const std::string image = this->image;
      int result = RunAs(user, [&] {
        MapDrives(image, true);
        bool refused = WriteAll("A:\\NEW.BIN", "new") == dos::WriteProtected && dos::image::WhyRefused(0) == expected;
        if (!refused) std::fprintf(stderr, "as the ordinary user: %s\n", dos::image::WhyRefused(0).c_str());
        return refused ? 0 : 1;
      });
      EXPECT_EQ(result, 0);
    }
    EXPECT_TRUE(ReadFile(image) == before) << "the file was written";
  }
  MapDrives(image, true);
  EXPECT_EQ(WriteAll("A:\\NEW.BIN", "new"), dos::Success);
  EXPECT_FALSE(KernelMount(loop.Path(), "ext4").Ok()) << "mounted while the drive writes its backing file";
  dos::Restart();
  EXPECT_TRUE(KernelMount(loop.Path(), "ext4").Ok()) << "still held after the end";
  EXPECT_EQ(ImageFile(image, "::NEW.BIN", PartitionAt), "new");
}

TEST_F(ImageDevices, APartitionByItsNumberAndAsTheOneFoundIsOneVolume) {
  ASSERT_TRUE(MakeDisk(image));
  MapDrives(image, false, image, true);
  ExpectOneVolume("partition 1 named, and found");
  dos::Restart();
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report, PartitionAt)) << report;
}

TEST_F(ImageDevices, ALoopDeviceAndItsBackingFileAreOneVolume) {
  ASSERT_TRUE(MakeDisk(image));
  {
    LOOP_OR_SKIP(whole, image);
    MapDrives(image, true, whole.Path(), true);
    ExpectOneVolume("the file and a loop device over all of it");
    MapDrives(whole.Path(), false, image, true);
    ExpectOneVolume("a loop device over all of the file, and the file");
  }
  LOOP_OR_SKIP(window, image, 512, PartitionAt, PartitionBytes);
  MapDrives(image, true, window.Path(), false);
  ExpectOneVolume("the file's partition and a loop device over the partition alone");
  dos::Restart();
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report, PartitionAt)) << report;
}

// A loop device over another part of the file is another volume, and this program's
// own hold on one (a letter on it, or the guard of the file) never refuses the other,
// whichever is used first.
TEST_F(ImageDevices, AFileAndALoopDeviceOverAnotherOfItsPartitionsAreBothWritten) {
  long long second = 0;
  ASSERT_TRUE(MakeTwoPartitionImage(image, 4096, 4096, "-F 12", second));
  LOOP_OR_SKIP(window, image, 512, second, 4096LL * 1024);
  for (bool fileFirst : {true, false}) {
    SCOPED_TRACE(fileFirst ? "the file first" : "the loop device first");
    MapDrives(image, true, window.Path(), false);
    const char* first = fileFirst ? "A:\\FIRST.BIN" : "B:\\FIRST.BIN";
    const char* then = fileFirst ? "B:\\THEN.BIN" : "A:\\THEN.BIN";
    EXPECT_EQ(WriteAll(first, "first"), dos::Success);
    EXPECT_EQ(WriteAll(then, "then"), dos::Success);
    EXPECT_EQ(dos::image::WhyRefused(0) + dos::image::WhyRefused(1), "");
    EXPECT_FALSE(dos::SameFile(first, then));
    dos::Restart();
    const long long onFile = PartitionSector * 512;
    EXPECT_EQ(ImageFile(image, fileFirst ? "::FIRST.BIN" : "::THEN.BIN", onFile), fileFirst ? "first" : "then");
    EXPECT_EQ(ImageFile(image, fileFirst ? "::THEN.BIN" : "::FIRST.BIN", second), fileFirst ? "then" : "first");
    for (long long at : {onFile, second}) {
      std::string report;
      EXPECT_TRUE(FsckClean(image, &report, at)) << report;
      Mtools(image, "mdel", "::FIRST.BIN ::THEN.BIN", at);
    }
  }
}

}  // namespace
