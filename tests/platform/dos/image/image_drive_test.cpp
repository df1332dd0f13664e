// Image drives through the DOS services, judged by mtools and fsck.fat on images
// that mkfs.fat made: every FAT type, a partitioned disk, 4096-byte sectors.

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "image_fixture.h"
#include "platform/disk.h"
#include "platform/waiting.h"

namespace {

const Kind kinds[] = {
    {"FAT12 360 KiB", 360, "-F 12 -f 2 -r 112 -s 2"},
    {"FAT12 1.44 MiB", 1440, ""},
    {"FAT16 32 MiB", 32LL * 1024, "-F 16"},
    {"FAT32 64 MiB", 64LL * 1024, "-F 32"},
    {"FAT16 with 4096-byte sectors", 64LL * 1024, "-F 16 -S 4096 -s 1"},
    {"FAT16 in the first MBR partition", 40LL * 1024, "-F 16", true},
};

// mdir's "H:MM" (hour padded with a blank to two columns) and "YYYY-MM-DD" of a DOS stamp.
std::string MdirStamp(std::uint16_t time, std::uint16_t date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d  %2d:%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63);
  return text;
}

TEST_F(ImageDrive, ListsWhatMtoolsPutThereOnEveryKind) {
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    ASSERT_TRUE(Make(kind));
    ASSERT_TRUE(M("mlabel", "::MY_DISK_ABC").ok);
    ASSERT_TRUE(PutImageFile(image, "::README.TXT", "read me\r\n", offset));
    ASSERT_TRUE(PutImageFile(image, "::A long file name.text", Pattern(70000, 1), offset));
    ASSERT_TRUE(M("mmd", "::SUB").ok);
    ASSERT_TRUE(PutImageFile(image, "::SUB/INNER.DAT", Pattern(3000, 2), offset));
    ASSERT_TRUE(PutImageFile(image, "::HIDE.SYS", "h", offset));
    ASSERT_TRUE(M("mattrib", "+h +s -a ::HIDE.SYS").ok);
    ASSERT_TRUE(M("mattrib", "+r ::README.TXT").ok);
    Map();

    std::vector<Listed> all = Search("A:\\*.*", dos::Hidden | dos::System | dos::Directory | dos::VolumeLabel);
    std::vector<std::string> names;
    names.reserve(all.size());
    for (const Listed& l : all) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"MY_DISK_.ABC", "README.TXT", "ALONGF~1.TEX", "SUB", "HIDE.SYS"}));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].attribute, dos::VolumeLabel);
    EXPECT_EQ(all[1].attribute, dos::ReadOnly | dos::Archive);
    EXPECT_EQ(all[1].size, 9);
    EXPECT_EQ(all[2].size, 70000);
    EXPECT_EQ(all[3].attribute, dos::Directory);
    EXPECT_EQ(all[4].attribute, dos::Hidden | dos::System);
    // Names, sizes and stamps as mdir lists them.
    std::string mdir = M("mdir", "-a ::").out;
    EXPECT_NE(mdir.find("ALONGF~1 TEX     70000 " + MdirStamp(all[2].time, all[2].date)), std::string::npos) << mdir;
    // The plain search finds neither the label nor the hidden file.
    EXPECT_EQ(Search("A:\\*.*", 0).size(), 2u);
    EXPECT_EQ(Search("A:\\*.*", dos::VolumeLabel).size(), 1u);
    EXPECT_EQ(Search("A:\\SUB\\*.*", dos::Directory).size(), 3u);  // . .. INNER.DAT
    EXPECT_EQ(ReadAll("A:\\ALONGF~1.TEX"), Pattern(70000, 1));
    EXPECT_EQ(ReadAll("a:sub\\inner.dat"), Pattern(3000, 2));
    // Free space as mdir counts it.
    std::string digits;
    std::size_t at = mdir.find("bytes free");
    ASSERT_NE(at, std::string::npos);
    std::size_t start = mdir.rfind('\n', at);
    for (std::size_t i = start + 1; i < at; ++i) {
      if (mdir[i] >= '0' && mdir[i] <= '9') digits += mdir[i];
    }
    // Exact, but for what the 36h form cannot hold: clusters counted in pairs past
    // 65535 of them drop an odd one.
    dos::DiskFree free = dos::GetDiskFree(1);
    long long unit = static_cast<long long>(free.sectorsPerCluster) * free.bytesPerSector;
    long long difference = std::atoll(digits.c_str()) - dos::DiskFreeBytes(1);
    EXPECT_TRUE(difference >= 0 && difference < unit) << digits << " " << dos::DiskFreeBytes(1);
    std::uint16_t bps = 0, clusters = 0;
    std::uint8_t spc = 0;
    EXPECT_EQ(dos::GetAllocationInfo(1, bps, spc, clusters), dos::Success);
    EXPECT_EQ(bps, kind.options.find("4096") != std::string::npos ? 4096 : 512);
  }
}

TEST_F(ImageDrive, WritesThatMtoolsAndFsckAccept) {
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    ASSERT_TRUE(Make(kind));
    ASSERT_TRUE(PutImageFile(image, "::Old long name.txt", "old", offset));
    ASSERT_TRUE(PutImageFile(image, "::KEEP.BIN", Pattern(50000, 3), offset));
    ASSERT_TRUE(PutImageFile(image, "::Another long one.txt", "moved", offset));
    Map();
    const std::string big = Pattern(300000, 4);
    ASSERT_EQ(WriteAll("A:\\BIG.DAT", big), dos::Success);
    ASSERT_EQ(dos::MakeDirectory("A:\\NEWDIR"), dos::Success);
    ASSERT_EQ(dos::MakeDirectory("A:\\NEWDIR\\DEEP"), dos::Success);
    ASSERT_EQ(WriteAll("A:\\NEWDIR\\DEEP\\SMALL.TXT", "small"), dos::Success);
    int h;
    ASSERT_EQ(dos::Open("A:\\NEWDIR\\DEEP\\SMALL.TXT", dos::ReadAccess, h), dos::Success);
    ASSERT_EQ(dos::SetFileDateTime(h, (10 << 11) | (20 << 5) | 15, ((2001 - 1980) << 9) | (2 << 5) | 3), dos::Success);
    ASSERT_EQ(dos::Close(h), dos::Success);
    EXPECT_EQ(dos::Delete("A:\\OLDLON~1.TXT"), dos::Success);
    EXPECT_EQ(dos::Rename("A:\\ANOTHE~1.TXT", "A:\\NEWDIR\\MOVED.TXT"), dos::Success);
    EXPECT_EQ(dos::Rename("A:\\NEWDIR\\DEEP", "A:\\DEEP"), dos::Success);  // a directory moves up
    EXPECT_EQ(dos::SetAttributes("A:\\KEEP.BIN", dos::ReadOnly | dos::Hidden), dos::Success);
    EXPECT_EQ(dos::MakeDirectory("A:\\GONE"), dos::Success);
    EXPECT_EQ(dos::RemoveDirectory("A:\\GONE"), dos::Success);
    dos::Restart();

    EXPECT_EQ(OnImage("::BIG.DAT"), big);
    EXPECT_EQ(OnImage("::KEEP.BIN"), Pattern(50000, 3));
    EXPECT_EQ(OnImage("::NEWDIR/MOVED.TXT"), "moved");
    EXPECT_EQ(OnImage("::DEEP/SMALL.TXT"), "small");
    std::string root = M("mdir", "-a ::").out;
    EXPECT_EQ(root.find("Old long name"), std::string::npos) << root;
    EXPECT_EQ(root.find("Another long"), std::string::npos) << root;
    EXPECT_EQ(root.find("GONE"), std::string::npos) << root;
    EXPECT_NE(M("mdir", "::DEEP").out.find("SMALL    TXT         5 2001-02-03  10:20"), std::string::npos)
        << M("mdir", "::DEEP").out;
    EXPECT_NE(M("mattrib", "::KEEP.BIN").out.find("HR"), std::string::npos) << M("mattrib", "::KEEP.BIN").out;
    // The moved directory's ".." names its new parent: mtools walks up through it.
    EXPECT_TRUE(M("mdir", "::DEEP/..").ok);
    std::string report;
    EXPECT_TRUE(Clean(&report)) << report;
    // Read-only and existing names are refused as DOS refuses them.
    Map();
    EXPECT_EQ(dos::Delete("A:\\KEEP.BIN"), dos::AccessDenied);
    EXPECT_EQ(dos::Open("A:\\KEEP.BIN", dos::WriteAccess, h), dos::AccessDenied);
    EXPECT_EQ(dos::Rename("A:\\BIG.DAT", "A:\\DEEP"), dos::AccessDenied);
    EXPECT_EQ(dos::RemoveDirectory("A:\\NEWDIR"), dos::AccessDenied);  // not empty
    EXPECT_EQ(dos::Rename("A:\\NEWDIR", "A:\\NEWDIR\\INSIDE"), dos::AccessDenied);
    EXPECT_EQ(dos::Rename("A:\\BIG.DAT", "C:\\BIG.DAT"), dos::NotSameDevice);
    EXPECT_EQ(dos::ChangeDirectory("A:\\DEEP"), dos::Success);
    EXPECT_EQ(dos::RemoveDirectory("A:\\DEEP"), dos::RemoveCurrentDirectory);
    EXPECT_TRUE(dos::SameFile("A:\\DEEP\\SMALL.TXT", "A:SMALL.TXT"));
    EXPECT_FALSE(dos::SameFile("A:\\BIG.DAT", "A:\\KEEP.BIN"));
  }
}

// FAT32 keeps its free count in FSInfo: taken when it is sane, counted once when it
// says "unknown" (FFFFFFFFh) or more than the clusters, and right after every change.
TEST_F(ImageDrive, TheFreeCountOfFsInfoIsUsedOrCountedAndKeptRight) {
  const struct {
    const char* what;
    std::vector<unsigned char> count;  // little-endian, empty: as mkfs.fat wrote it
  } cases[] = {
      {"valid", {}}, {"unknown", {0xFF, 0xFF, 0xFF, 0xFF}}, {"more than the clusters", {0x00, 0x00, 0x00, 0x0F}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeImage(image, 64LL * 1024, "-F 32"));
    ASSERT_TRUE(PutImageFile(image, "::KEEP.BIN", Pattern(70000, 1), 0));
    Map();
    std::int64_t truth = 0;
    ASSERT_EQ(dos::GetFreeSpace(1, truth), dos::Success);
    dos::Restart();
    if (!c.count.empty()) PokeImage(image, 512 + 488, c.count);  // FSInfo is sector 1
    Map();
    std::int64_t free = 0;
    ASSERT_EQ(dos::GetFreeSpace(1, free), dos::Success);
    EXPECT_EQ(free, truth);
    ASSERT_EQ(WriteAll("A:\\NEW.BIN", Pattern(100000, 2)), dos::Success);
    ASSERT_EQ(dos::GetFreeSpace(1, free), dos::Success);
    EXPECT_EQ(free, truth - 100352);  // 196 clusters of 512 bytes
    dos::Restart();
    std::string report;
    EXPECT_TRUE(Clean(&report)) << report;
    EXPECT_EQ(OnImage("::NEW.BIN"), Pattern(100000, 2));
  }
}

// A file whose FAT entries fill more than the FAT cache holds: the entries reach
// every FAT copy before the file's entry does, and so does their release.
TEST_F(ImageDrive, AFileWhoseFatOutgrowsTheCacheIsWrittenAndDeletedWhole) {
  ASSERT_TRUE(MakeImage(image, 200LL * 1024, "-F 32 -s 1"));
  ASSERT_TRUE(PutImageFile(image, "::KEEP.BIN", Pattern(70000, 1), 0));
  Map();
  const std::string big = Pattern(150 << 20, 6);  // 300 Ki clusters, 1.2 MiB of FAT
  ASSERT_EQ(WriteAll("A:\\BIG.BIN", big), dos::Success);
  dos::Restart();
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
  EXPECT_TRUE(OnImage("::BIG.BIN") == big);
  Map();
  ASSERT_EQ(dos::Delete("A:\\BIG.BIN"), dos::Success);
  dos::Restart();
  EXPECT_TRUE(Clean(&report)) << report;
  EXPECT_EQ(OnImage("::KEEP.BIN"), Pattern(70000, 1));
  EXPECT_EQ(M("mdir", "::").out.find("BIG"), std::string::npos);
}

TEST_F(ImageDrive, WriteProtectionRefusesEveryChange) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::FILE.TXT", "content", 0));
  ASSERT_TRUE(M("mmd", "::DIR").ok);
  std::string before = ReadFile(image);
  struct Way {
    const char* what;
    bool variable;
  };
  for (const Way way : {Way{"DOS_READONLY_A=1", true}, Way{"an image without write permission", false}}) {
    SCOPED_TRACE(way.what);
    if (way.variable) {
      setenv("DOS_READONLY_A", "1", 1);
    } else {
      unsetenv("DOS_READONLY_A");
      chmod(image.c_str(), 0444);
    }
    Map();
    int h;
    EXPECT_EQ(ReadAll("A:\\FILE.TXT"), "content");
    EXPECT_EQ(dos::Create("A:\\NEW.TXT", dos::Archive, h), dos::WriteProtected);
    // Opening for writing works, as on a write-protected floppy; writing does not.
    ASSERT_EQ(dos::Open("A:\\FILE.TXT", dos::ReadWriteAccess, h), dos::Success);
    std::uint16_t n = 0;
    EXPECT_EQ(dos::Write(h, "x", 1, n), dos::WriteProtected);
    EXPECT_EQ(dos::Close(h), dos::Success);
    EXPECT_EQ(dos::Delete("A:\\FILE.TXT"), dos::WriteProtected);
    EXPECT_EQ(dos::Rename("A:\\FILE.TXT", "A:\\NEW.TXT"), dos::WriteProtected);
    EXPECT_EQ(dos::MakeDirectory("A:\\NEW"), dos::WriteProtected);
    EXPECT_EQ(dos::RemoveDirectory("A:\\DIR"), dos::WriteProtected);
    EXPECT_EQ(dos::SetAttributes("A:\\FILE.TXT", dos::ReadOnly), dos::WriteProtected);
    EXPECT_EQ(ReadFile(image), before);
    chmod(image.c_str(), 0644);
  }
}

// Damage made by hand in a floppy whose layout is known: 1.44 MiB, 512-byte sectors,
// one reserved sector, two FATs of 9 sectors, 224 root entries, 1 sector per cluster.
constexpr long long FatStart = 512;
constexpr long long RootStart = 19LL * 512;
constexpr long long DataStart = 33LL * 512;

void Poke(const std::string& path, long long at, const std::vector<unsigned char>& bytes) {
  PatchFile(path, static_cast<std::size_t>(at), std::string(bytes.begin(), bytes.end()));
}

TEST_F(ImageDrive, DamageIsReportedAndNeverSpread) {
  struct Case {
    const char* what;
    void (*damage)(const std::string& image);
    int listCode;  // FindFirst of A:\*.*
    int readCode;  // reading FILE.BIN through
  };
  // FILE.BIN is the first file: clusters 2.. (FAT12: entry 2 at bytes 3-4 of the FAT).
  const Case cases[] = {
      {"a chain that loops back on itself",
       [](const std::string& img) {
         // Cluster 3 points back at cluster 2, in both FATs.
         for (long long fat : {FatStart, FatStart + 9LL * 512}) Poke(img, fat + 4, {0x20, 0x00});
       },
       dos::Success, dos::ReadFault},
      {"a chain that leaves the volume",
       [](const std::string& img) {
         for (long long fat : {FatStart, FatStart + 9LL * 512}) Poke(img, fat + 3, {0xF0, 0xAF});
       },
       dos::Success, dos::ReadFault},
      {"a truncated image", [](const std::string& img) { truncate(img.c_str(), DataStart + 1024); }, dos::Success,
       dos::ReadFault},
      {"a BPB with absurd values",
       [](const std::string& img) {
         Poke(img, 11, {0x00, 0x03, 0x03});
       },  // 768-byte sectors, 3 per cluster
       dos::DriveNotReady, dos::DriveNotReady},
      {"no boot sector at all", [](const std::string& img) { Poke(img, 0, std::vector<unsigned char>(512, 0x41)); },
       dos::DriveNotReady, dos::DriveNotReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeImage(image, 1440));
    ASSERT_TRUE(PutImageFile(image, "::FILE.BIN", Pattern(40000, 5), 0));
    c.damage(image);
    std::string before = ReadFile(image);
    Map();
    dos::SearchRecord r;
    EXPECT_EQ(dos::FindFirst("A:\\*.*", 0, r), c.listCode);
    int h = -1;
    int code = dos::Open("A:\\FILE.BIN", dos::ReadAccess, h);
    if (code == dos::Success) {
      char buffer[20480];
      std::uint16_t n = 0;
      while ((code = dos::Read(h, buffer, sizeof buffer, n)) == dos::Success && n > 0) {}
      static_cast<void>(dos::Close(h));
    }
    EXPECT_EQ(code, c.readCode);
    // Nothing is written onto a damaged volume.
    EXPECT_NE(WriteAll("A:\\NEW.TXT", "x"), dos::Success);
    EXPECT_NE(dos::Delete("A:\\FILE.BIN"), dos::Success);
    EXPECT_EQ(ReadFile(image), before);
  }
}

TEST_F(ImageDrive, ADirectoryThatLoopsEndsItsSearch) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(M("mmd", "::LOOP").ok);
  ASSERT_TRUE(PutImageFile(image, "::LOOP/IN.TXT", "in", 0));
  // The directory's only cluster (2) points at itself.
  for (long long fat : {FatStart, FatStart + 9LL * 512}) Poke(image, fat + 3, {0x02, 0xF0});
  Map();
  EXPECT_EQ(Search("A:\\LOOP\\*.*", dos::Directory).size(), 3u);
  EXPECT_EQ(dos::MakeDirectory("A:\\LOOP\\MORE"), dos::WriteProtected);
}

TEST_F(ImageDrive, AFullImageTakesWhatFitsAndStaysClean) {
  ASSERT_TRUE(MakeImage(image, 360, "-F 12 -f 2 -r 112 -s 2"));
  ASSERT_TRUE(PutImageFile(image, "::KEEP.TXT", "keep", 0));
  Map();
  EXPECT_EQ(WriteAll("A:\\HUGE.BIN", Pattern(400 * KiB, 6)), dos::ShortWrite);
  EXPECT_EQ(dos::DiskFreeBytes(1), 0);
  ASSERT_EQ(dos::Delete("A:\\HUGE.BIN"), dos::Success);
  dos::Restart();
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
  EXPECT_EQ(ImageFile(image, "::KEEP.TXT"), "keep");
  EXPECT_EQ(M("mdir", "::").out.find("HUGE"), std::string::npos);
}

// Writing nothing far beyond the end fills the gap with zeros as far as the volume
// holds them, a piece at a time: never the whole gap in memory at once.
TEST_F(ImageDrive, AFileCutFarBeyondItsEndFillsWhatFitsWithZeros) {
  ASSERT_TRUE(MakeImage(image, 360, "-F 12 -f 2 -r 112 -s 2"));
  Map();
  int h;
  ASSERT_EQ(dos::Create("A:\\GAP.BIN", dos::Archive, h), dos::Success);
  std::uint16_t n = 0;
  ASSERT_EQ(dos::Write(h, "head", 4, n), dos::Success);
  std::int32_t at = 0;
  ASSERT_EQ(dos::Seek(h, 0x7FFFFFF0, 0, at), dos::Success);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(dos::Write(h, "", 0, n), dos::Success);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KiB more at the peak";
  EXPECT_EQ(dos::Close(h), dos::Success);
  EXPECT_EQ(dos::DiskFreeBytes(1), 0);
  std::string bytes = ReadAll("A:\\GAP.BIN");
  ASSERT_GT(bytes.size(), 300u * 1024);
  EXPECT_EQ(bytes.substr(0, 4), "head");
  EXPECT_EQ(bytes.find_first_not_of('\0', 4), std::string::npos);
  dos::Restart();
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

// The program waits for a key (and lets the image go) while another one writes it.
TEST_F(ImageDrive, ChangesByAnotherProgramAreSeenAfterAWait) {
  ASSERT_TRUE(MakeImage(image, 1440));
  Map();
  EXPECT_EQ(Search("A:\\*.*", 0).size(), 0u);
  platform::Waiting();
  ASSERT_TRUE(PutImageFile(image, "::LATER.TXT", "later", 0));
  ASSERT_EQ(Search("A:\\*.*", 0).size(), 1u);
  EXPECT_EQ(ReadAll("A:\\LATER.TXT"), "later");
  ASSERT_EQ(WriteAll("A:\\MINE.TXT", "mine"), dos::Success);
  EXPECT_EQ(ImageFile(image, "::MINE.TXT"), "mine");
}

TEST_F(ImageDrive, ProgramsOnAnImageAreNotRun) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::RUN.SH", "#!/bin/sh\nexit 3\n", 0));
  Map();
  int exitCode = 0;
  EXPECT_EQ(dos::Execute("A:\\RUN.SH", "", exitCode), dos::InvalidFormat);
}

}  // namespace

namespace {

TEST_F(ImageDrive, AFloppyWithoutBpbIsKnownByItsSizeAndMediaByte) {
  // A 360 KB floppy in the DOS 1.x layout, its boot sector blanked: only the size and
  // the media byte FDh at the start of the FAT tell what it is.
  ASSERT_TRUE(MakeImage(image, 360, "-F 12 -f 2 -r 112 -s 2 -R 1"));
  ASSERT_TRUE(PutImageFile(image, "::OLD.TXT", "from 1981", 0));
  Poke(image, 0, std::vector<unsigned char>(512, 0));
  Map();
  EXPECT_EQ(ReadAll("A:\\OLD.TXT"), "from 1981");
  ASSERT_EQ(WriteAll("A:\\NEW.TXT", "new"), dos::Success);
  dos::Restart();
  // mtools knows these floppies by their media byte too.
  EXPECT_EQ(OnImage("::NEW.TXT"), "new");
  EXPECT_EQ(OnImage("::OLD.TXT"), "from 1981");
}

TEST_F(ImageDrive, ThePartitionVariablePicksTheVolume) {
  ASSERT_TRUE(MakePartitionedImage(image, 40LL * 1024, 0x0E, "-F 16"));
  offset = PartitionSector * 512;
  ASSERT_TRUE(PutImageFile(image, "::IN.TXT", "inside", offset));
  for (const char* partition : {"1", "2"}) {
    SCOPED_TRACE(partition);
    setenv("DOS_PARTITION_A", partition, 1);
    Map();
    dos::SearchRecord r;
    EXPECT_EQ(dos::FindFirst("A:\\*.*", 0, r), partition[0] == '1' ? dos::Success : dos::DriveNotReady);
  }
}

}  // namespace

namespace {

// Waits until the thread `tid` sits in flock() (true) or has finished (false): a
// state looked at, not a time.
bool WaitsInFlock(pid_t tid, const std::atomic<bool>& done) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const std::string flockCall = std::to_string(SYS_flock) + " ";
  for (;;) {
    if (done) return false;
    if (ReadFile(path).rfind(flockCall, 0) == 0) return true;
    sched_yield();
  }
}

// While another program writes (holds the image exclusively), a DOS search and the
// BIOS disk service wait for it, so neither sees a half-written sector.
TEST_F(ImageDrive, ReadersWaitWhileAWriterHoldsTheImage) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::FILE.TXT", "x", 0));
  Map();
  int writer = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct Case {
    const char* what;
    std::function<bool()> read;  // true when it read what is there
  };
  const Case cases[] = {
      {"a DOS search", [] { return TestSearch("A:\\*.*") == 1; }},
      {"the BIOS disk service",
       [] {
         std::vector<std::uint8_t> sector(512);
         return !disk::ReadSectors(0, 0, 0, 1, 1, sector.data()).carry;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread reader([&] {
      tid = static_cast<pid_t>(syscall(SYS_gettid));
      ok = c.read();
      // The program then waits for a key: the image is let go.
      platform::Waiting();
      done = true;
    });
    while (tid == 0) sched_yield();
    EXPECT_TRUE(WaitsInFlock(tid, done));
    flock(writer, LOCK_UN);
    reader.join();
    EXPECT_TRUE(ok);
  }
  close(writer);
}

}  // namespace

namespace {

// Another program writes the image while a file of ours is half written (the program
// waited in between, which lets the image go): our file fails, theirs stays whole,
// and the volume stays consistent.
TEST_F(ImageDrive, AnotherWriterInTheMiddleOfAFileWinsAndNothingIsMixed) {
  ASSERT_TRUE(MakeImage(image, 1440));
  Map();
  int h;
  ASSERT_EQ(dos::Create("A:\\MINE.BIN", dos::Archive, h), dos::Success);
  const std::string mine = Pattern(20000, 7);
  std::uint16_t n = 0;
  ASSERT_EQ(dos::Write(h, mine.data(), static_cast<std::uint16_t>(mine.size()), n), dos::Success);
  platform::Waiting();
  ASSERT_TRUE(PutImageFile(image, "::THEIRS.BIN", Pattern(60000, 8), 0));
  EXPECT_EQ(dos::Write(h, mine.data(), static_cast<std::uint16_t>(mine.size()), n), dos::WriteFault);
  EXPECT_EQ(dos::Close(h), dos::WriteFault);
  // A new file that never settled was never there.
  EXPECT_EQ(dos::Delete("A:\\MINE.BIN"), dos::FileNotFound);
  EXPECT_EQ(WriteAll("A:\\LATER.TXT", "later"), dos::Success);  // the drive writes on afterwards
  dos::Restart();
  EXPECT_EQ(ImageFile(image, "::THEIRS.BIN"), Pattern(60000, 8));
  EXPECT_EQ(ImageFile(image, "::LATER.TXT"), "later");
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

}  // namespace

namespace {

// A new file is no entry on the image until its close (a crash leaves no empty file
// of the name), yet it is there for this program: a second one of the name is
// refused, and another new file takes another entry.
TEST_F(ImageDrive, ANewFileIsOnTheImageOnlyFromItsCloseButTakenAtOnce) {
  ASSERT_TRUE(MakeImage(image, 1440));
  Map();
  int first, second;
  ASSERT_EQ(dos::Create("A:\\NEW.TXT", dos::Archive, first), dos::Success);
  EXPECT_EQ(M("mdir -b", "::").out, "");
  EXPECT_EQ(dos::Create("A:\\NEW.TXT", dos::Archive, second), dos::AccessDenied);
  EXPECT_EQ(dos::CreateNew("A:\\NEW.TXT", dos::Archive, second), dos::FileExists);
  ASSERT_EQ(dos::Create("A:\\OTHER.TXT", dos::Archive, second), dos::Success);
  std::uint16_t n = 0;
  ASSERT_EQ(dos::Write(first, "first", 5, n), dos::Success);
  ASSERT_EQ(dos::Write(second, "second", 6, n), dos::Success);
  EXPECT_EQ(dos::Close(second), dos::Success);
  EXPECT_EQ(dos::Close(first), dos::Success);
  EXPECT_EQ(OnImage("::NEW.TXT"), "first");
  EXPECT_EQ(OnImage("::OTHER.TXT"), "second");
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

// Another program deletes BIG.BIN and copies NEW.BIN into the same entry and
// clusters while ZORYX holds BIG.BIN open and waits: every service on the old
// handles fails and NEW.BIN stays as it was made.
TEST_F(ImageDrive, HandlesWhoseFileAnotherProgramReplacedTouchNothing) {
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::BIG.BIN", Pattern(30000, 1), 0));
  const std::string fresh = Pattern(30000, 2);
  WriteFile(tree / "NEW.BIN", fresh);
  Map();
  int writer, reader;
  ASSERT_EQ(dos::OpenInPlace("A:\\BIG.BIN", writer), dos::Success);
  ASSERT_EQ(dos::Open("A:\\BIG.BIN", dos::ReadAccess, reader), dos::Success);
  const std::string blanks(4096, ' ');
  std::uint16_t n = 0;
  ASSERT_EQ(dos::Write(writer, blanks.data(), static_cast<std::uint16_t>(blanks.size()), n), dos::Success);
  char buffer[4096];
  ASSERT_EQ(dos::Read(reader, buffer, sizeof buffer, n), dos::Success);

  platform::Waiting();
  ASSERT_TRUE(M("mdel", "::BIG.BIN").ok);
  ASSERT_TRUE(Shell("mcopy -i " + ShellQuote(image) + " " + ShellQuote(tree / "NEW.BIN") + " ::"));
  ASSERT_EQ(M("mdir -b", "::").out, "::/NEW.BIN\n");

  std::int32_t at = 0;
  std::int64_t length = 0;
  std::uint16_t time = 0, date = 0;
  EXPECT_EQ(dos::Read(reader, buffer, sizeof buffer, n), dos::ReadFault);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dos::GetFileLength(reader, length), dos::ReadFault);
  EXPECT_EQ(dos::Write(writer, blanks.data(), static_cast<std::uint16_t>(blanks.size()), n), dos::WriteFault);
  EXPECT_EQ(dos::Seek(writer, 50000, 0, at), dos::WriteFault);
  EXPECT_EQ(dos::GetFileDateTime(writer, time, date), dos::WriteFault);
  EXPECT_EQ(dos::SetFileDateTime(writer, 0, 0x21), dos::WriteFault);
  EXPECT_EQ(dos::Commit(writer), dos::WriteFault);
  EXPECT_EQ(dos::Close(writer), dos::WriteFault);
  EXPECT_EQ(dos::Close(reader), dos::ReadFault);
  EXPECT_EQ(OnImage("::NEW.BIN"), fresh);
  EXPECT_EQ(M("mdir -b", "::").out, "::/NEW.BIN\n");
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

}  // namespace

namespace {

// A copy of host file `hostName` (in C:\) to `target` under its own DOS name, as Copy
// makes it: the new entry takes the host name as its long name where it can.
int CopyFromHost(const std::string& hostName, const std::string& target, bool closeIt = true, int* open = nullptr) {
  std::string dosName;
  if (int code = dos::DosNameForHostName("C:\\", hostName, dosName); code != dos::Success) return code;
  int model = -1, h = -1;
  if (int code = dos::Open("C:\\" + dosName, dos::ReadAccess, model); code != dos::Success) return code;
  int code = dos::CreateNewCopyOf(target, model, h);
  static_cast<void>(dos::Close(model));
  if (code != dos::Success) return code;
  std::uint16_t n = 0;
  if ((code = dos::Write(h, "x", 1, n)) != dos::Success) return code;
  if (!closeIt) {
    *open = h;
    return dos::Success;
  }
  return dos::Close(h);
}

}  // namespace

TEST_F(ImageDrive, ALongNameTakesARunOfEntriesOrTheFileGoesWithoutIt) {
  ASSERT_TRUE(MakeImage(image, 360, "-F 12 -f 2 -r 112 -s 2"));      // 32 entries a cluster
  const std::string longName = "A rather long name for a file.txt";  // 3 long-name entries
  WriteFile(tree / ("c/" + longName), "x");
  Map();
  // The fixed root keeps 2 free entries, too few for the long name: 8.3 only.
  for (int i = 0; i < 110; ++i) ASSERT_EQ(WriteAll("A:\\F" + std::to_string(i) + ".TXT", ""), dos::Success) << i;
  ASSERT_EQ(dos::MakeDirectory("A:\\SUB"), dos::Success);
  // The subdirectory's cluster keeps 2 free entries after . and .. and 28 files: it grows.
  ASSERT_EQ(dos::Delete("A:\\F109.TXT"), dos::Success);
  for (int i = 0; i < 28; ++i) ASSERT_EQ(WriteAll("A:\\SUB\\S" + std::to_string(i) + ".TXT", ""), dos::Success) << i;
  ASSERT_EQ(CopyFromHost(longName, "A:\\ARATHE~1.TXT"), dos::Success);
  int open = -1;
  ASSERT_EQ(CopyFromHost(longName, "A:\\SUB\\ARATHE~1.TXT", false, &open), dos::Success);
  // Until its close the new file is not there, nor its long name, and the image is clean.
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
  EXPECT_EQ(M("mdir -a", "::SUB").out.find("rather"), std::string::npos);
  ASSERT_EQ(dos::Close(open), dos::Success);
  dos::Restart();
  EXPECT_TRUE(Clean(&report)) << report;

  std::string root = M("mdir -a", "::").out, sub = M("mdir -a", "::SUB").out;
  EXPECT_NE(root.find("ARATHE~1 TXT         1"), std::string::npos) << root;
  EXPECT_EQ(root.find("rather"), std::string::npos) << root;
  EXPECT_NE(sub.find(longName), std::string::npos) << sub;
  EXPECT_EQ(ImageFile(image, "::SUB/" + longName), "x");

  // The host name of each, and the DOS name the long name has in each directory: in
  // the root ARATHE~1.TXT is another file's name only, so a new one is handed out.
  std::string host, dosName;
  ASSERT_EQ(dos::GetHostName("A:\\SUB\\ARATHE~1.TXT", host), dos::Success);
  EXPECT_EQ(host, longName);
  ASSERT_EQ(dos::GetHostName("A:\\ARATHE~1.TXT", host), dos::Success);
  EXPECT_EQ(host, "ARATHE~1.TXT");
  ASSERT_EQ(dos::DosNameForHostName("A:\\SUB\\", longName, dosName), dos::Success);
  EXPECT_EQ(dosName, "ARATHE~1.TXT");
  ASSERT_EQ(dos::DosNameForHostName("A:\\", longName, dosName), dos::Success);
  EXPECT_EQ(dosName, "ARATHE~2.TXT");
  // A name no long name holds (a blank at its end) has an alias of its own, which no
  // entry has yet: never ARATHE~1.TXT, whose long name is another.
  ASSERT_EQ(dos::DosNameForHostName("A:\\", "arather.txt ", dosName), dos::Success);
  EXPECT_EQ(dosName, "ARATHE~2.TXT");

  // Delete takes the long name with the entry.
  ASSERT_EQ(dos::Delete("A:\\SUB\\ARATHE~1.TXT"), dos::Success);
  dos::Restart();
  EXPECT_TRUE(Clean(&report)) << report;
  EXPECT_EQ(M("mdir -a", "::SUB").out.find("rather"), std::string::npos);
}
