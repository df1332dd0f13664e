// Partition tables as FDISK, fdisk, sfdisk and sgdisk lay them out: primary entries,
// logical drives in a chain of extended boot records, damaged chains, GUID partition
// tables and their backups, and the reasons a partition or an image holds no FAT
// volume (an inconsistent boot sector among them).

#include "platform/dos/fat/fat_partition.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "files.h"
#include "images.h"
#include "platform/dos/fat/fat_bytes.h"
#include "platform/dos/fat/fat_fields.h"
#include "platform/dos/fat/fat_volume.h"

namespace {

namespace mbr = dos::fat::mbr;
using dos::fat::Extent;
using dos::fat::SectorSignature;

// In sectors of 512 bytes, as are all starts and sizes up to the GPT tests. The tables below must
// end before it, except where a test wants a partition that runs past the image.
constexpr long long DiskSectors = 40000;
// Type, first sector and count of sectors. It ends at sector 10240, which leaves room before the
// first logical drive for that drive's extended boot record.
const PartitionEntry Primary{0x06, 2048, 8192};
const std::vector<PartitionEntry> Logical = {{0x06, 12000, 8000}, {0x0B, 22000, 8000}};

// What PickPartition answered. An image that could not be opened or read also gives found ==
// false, but with an empty `why`, so a test that compares the reason notices it.
struct Picked {
  bool found = false;
  Extent extent;
  std::string why;
};

Picked Pick(const std::string& image, int partition) {
  Picked p;
  int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return p;
  std::vector<std::uint8_t> first(512);
  if (pread(fd, first.data(), first.size(), 0) == 512) {
    // `why` lives only in this block, so its text is copied into the result before the block ends.
    dos::fat::ReasonText why;
    p.found = dos::fat::PickPartition(fd, first.data(), static_cast<std::uint64_t>(lseek(fd, 0, SEEK_END)), partition,
                                      p.extent, &why);
    p.why = std::string(why.View());
  }
  close(fd);
  return p;
}

std::string WhyNoVolume(const std::string& image, int partition) {
  int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open";
  // The string is built in the same expression as the call, while the object that View() looks
  // into still exists.
  std::string why(dos::fat::WhyNoVolume(fd, static_cast<std::uint64_t>(lseek(fd, 0, SEEK_END)), partition).View());
  close(fd);
  return why;
}

// The four bytes of a little-endian sector number.
std::string Le32(long long value) {
  // Keeps the low 32 bits, so the value must be a sector number that fits them. For example 4001,
  // 0FA1h, gives A1h 0Fh 00h 00h.
  std::uint8_t bytes[4];
  dos::fat::Write32(bytes, 0, static_cast<std::uint32_t>(value));
  return std::string(bytes, bytes + sizeof bytes);
}

// Where the link entry (the second) of an extended boot record keeps its start.
std::size_t LinkStartAt(const PartitionEntry& logical) {
  // The value kept there counts from the start of the extended partition, not from the start of
  // the disk; a patched link has to be given in the same terms.
  return static_cast<std::size_t>(EbrSector(logical) * 512) + mbr::EntryOffset(1) + mbr::entry::FirstSector.offset;
}

// Numbers 1 to 4 are the slots of the primary table, used or not, so the logical drives begin at 5
// even though just two slots are filled. Number 0 stands for no partition named and takes the
// first FAT partition, here the primary one.
TEST(PartitionTable, NumbersPrimaryEntriesThenLogicalDrivesInChainOrder) {
  TempDir dir;
  for (unsigned char extendedType : {0x05, 0x0F, 0x85}) {
    SCOPED_TRACE(static_cast<int>(extendedType));
    std::string image = dir / "disk.img";
    ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {Primary}, Logical, extendedType));
    struct Case {
      int partition;
      bool found;
      long long startSector, sectors;
      std::string why;
    };
    const Case cases[] = {
        {0, true, 2048, 8192, ""},
        {1, true, 2048, 8192, ""},
        {2, false, 0, 0,
         "partition 2 is the extended partition (type " +
             std::string(extendedType == 0x05   ? "05h"
                         : extendedType == 0x0F ? "0Fh"
                                                : "85h") +
             " (extended)); its logical drives are 5 and up"},
        {3, false, 0, 0, "no partition 3"},
        {5, true, 12000, 8000, ""},
        {6, true, 22000, 8000, ""},
        {7, false, 0, 0, "no partition 7"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.partition);
      Picked p = Pick(image, c.partition);
      EXPECT_EQ(p.found, c.found);
      EXPECT_EQ(p.why, c.why);
      // The extent means something only for a partition that was found.
      if (!c.found) continue;
      EXPECT_EQ(p.extent.offset, static_cast<std::uint64_t>(c.startSector) * 512);
      EXPECT_EQ(p.extent.bytes, static_cast<std::uint64_t>(c.sectors) * 512);
    }
  }
}

// The records are followed one by one from drive 5 on, so a bad link matters only to drives that
// lie behind it. Each case damages one link and then asks for the drives on both sides of it.
TEST(PartitionTable, ABrokenChainIsDamageForTheDrivesBeyondTheBreakOnly) {
  TempDir dir;
  std::string image = dir / "disk.img";
  // The gaps of 1000 sectors between the drives leave room for each one's boot record in front of
  // it.
  const std::vector<PartitionEntry> three = {{0x06, 12000, 4000}, {0x06, 17000, 4000}, {0x06, 22000, 4000}};
  // The extended partition starts at the first drive's record. Links are relative to this sector,
  // so a link of 0 leads back to the first record.
  const long long extendedStart = EbrSector(three.front());
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
    int partition;  // the first drive beyond the break: 5 and 6 stay usable
    std::string why;
  };
  // The third record is the end of the chain and has no link, so the first case writes one whole:
  // from 4 bytes before the start field, type 05h, three FFh bytes, start 0 and 4001 sectors. The
  // other cases change the start alone. In the last, the link leads to sector 39990 of the disk,
  // inside the image but past the extended partition.
  const Case cases[] = {
      {"the third record links back to the first", LinkStartAt(three[2]) - 4,
       std::string("\x05", 1) + std::string(3, '\xFF') + Le32(0) + Le32(4001), 8,
       "the chain of the extended partition loops"},
      {"the second record links to itself", LinkStartAt(three[1]), Le32(EbrSector(three[1]) - extendedStart), 7,
       "the chain of the extended partition loops"},
      {"the link leaves the image", LinkStartAt(three[1]), Le32(DiskSectors * 4), 7,
       "the chain of the extended partition leaves the image"},
      {"the link leaves the extended partition", LinkStartAt(three[1]), Le32(DiskSectors - extendedStart - 10), 7,
       "the chain of the extended partition leaves it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {Primary}, three));
    PatchFile(image, c.at, c.bytes);
    // The link of this case is 160000 sectors. With the extended partition's size raised to 320000
    // the link lies within it, so what it leaves is the image of 40000 sectors.
    if (std::string(c.what) == "the link leaves the image") {
      // An extended partition that claims more than the image, so that the link stays inside it.
      PatchFile(image, mbr::EntryOffset(1) + mbr::entry::SectorCount.offset, Le32(DiskSectors * 8));
    }
    for (int usable = 5; usable < c.partition; ++usable) {
      Picked p = Pick(image, usable);
      EXPECT_TRUE(p.found) << usable << ": " << p.why;
      EXPECT_EQ(p.extent.offset, static_cast<std::uint64_t>(three[static_cast<std::size_t>(usable - 5)].start) * 512);
    }
    Picked beyond = Pick(image, c.partition);
    EXPECT_FALSE(beyond.found);
    EXPECT_EQ(beyond.why, c.why);
    // The reason given for having no volume must be the one the pick itself gave, so both ways of
    // asking are held to the same text.
    EXPECT_EQ(WhyNoVolume(image, c.partition), c.why);
  }
}

TEST(PartitionTable, ThePartitionTypeAndWhatAVolumeHoldsAreTheReasons) {
  TempDir dir;
  std::string image = dir / "disk.img";
  const PartitionEntry ntfs{0x07, 2048, 8192};
  const PartitionEntry linuxPart{0x83, 12000, 8192};
  // Just the table is written; both partitions hold zeros, which the reasons below report as the
  // state of the first sector.
  ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {ntfs, linuxPart}, {}));
  // Named, a partition of any type is looked into: its boot sector decides.
  EXPECT_EQ(WhyNoVolume(image, 1), "type 07h (NTFS or exFAT): no FAT boot sector (the first sector is all zeros)");
  EXPECT_EQ(WhyNoVolume(image, 2), "type 83h (Linux): no FAT boot sector (the first sector is all zeros)");
  // With no partition named, the type decides which primary entries are looked into. Neither 07h
  // nor 83h is a FAT type, so the reason lists what the table has instead.
  EXPECT_EQ(WhyNoVolume(image, 0), "no primary FAT partition (1: 07h, 2: 83h)");
  EXPECT_EQ(WhyNoVolume(image, 5), "no partition 5 (the disk has no extended partition)");

  // A FAT partition whose volume was never made, and one cut short by the image's end.
  ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {Primary}, {{0x06, 30000, 20000}}));
  // The number appears in the reason because the caller did not name one; for a named partition,
  // as below, the text starts with the type.
  EXPECT_EQ(WhyNoVolume(image, 0), "partition 1 (type 06h): no FAT boot sector (the first sector is all zeros)");
  ASSERT_TRUE(MakeVolumeIn(image, {0x06, 30000, 20000}, "-F 16"));
  // Leaves 10 sectors of the volume that starts at 30000, too few for its FATs and root directory.
  // The boot sector itself is still there, so this is reported as a cut volume and not as a
  // missing one.
  ASSERT_EQ(truncate(image.c_str(), 30010LL * 512), 0);
  EXPECT_EQ(WhyNoVolume(image, 5), "type 06h: the FAT volume is cut short: its FATs and root directory do not fit");
}

TEST(PartitionTable, AFileThatIsNoDiskImageSaysWhatItIs) {
  TempDir dir;
  WriteFile(dir / "note.txt", "hello\n");
  EXPECT_EQ(WhyNoVolume(dir / "note.txt", 0), "too small for a disk image (6 bytes)");
  // Large enough to be looked at as a disk, but without boot sector or table. Partition 0 is
  // answered with the missing boot sector, a named partition with the missing table.
  WriteFile(dir / "text.txt", std::string(20000, 'x'));
  EXPECT_EQ(WhyNoVolume(dir / "text.txt", 0), "no FAT boot sector");
  EXPECT_EQ(WhyNoVolume(dir / "text.txt", 1), "no partition table");
  // The skip comes after the checks that need no tool, so those still run where mkfs.ext4 is
  // missing.
  std::string mkfsExt4 = ToolPath("mkfs.ext4");
  if (mkfsExt4.empty()) GTEST_SKIP() << "mkfs.ext4 missing";
  ASSERT_TRUE(Shell("truncate -s 4M " + ShellQuote(dir / "ext4.img") + " && " + mkfsExt4 + " -q -F " +
                    ShellQuote(dir / "ext4.img") + " >/dev/null 2>&1"));
  EXPECT_EQ(WhyNoVolume(dir / "ext4.img", 0), "an ext2/3/4 file system, not FAT");
}

// Each way a boot sector mkfs.fat wrote can be made inconsistent says what it is, in
// the words the reader's own checks give.
TEST(BootSector, AnInconsistentOneSaysWhatIsWrong) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  const std::string inconsistent = "an inconsistent FAT boot sector: ";
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
    std::string why;
  };
  // Offsets count from the start of the boot sector, and words are little-endian: 00h 03h is
  // 0300h, or 768. Values that contain a zero byte are built with a length, since a plain literal
  // would end at the zero. The 33 sectors are 1 reserved, two FATs of 9 and 14 of root directory;
  // with FATs of 2 sectors 19 remain, so 2880 - 19 gives the 2861 clusters.
  const Case cases[] = {
      {"no jump", 0, std::string(1, '\0'), inconsistent + "it does not begin with a jump (EBh or E9h)"},
      {"768-byte sectors", 11, std::string("\x00\x03", 2),
       inconsistent + "768 bytes per sector (512, 1024, 2048 or 4096 expected)"},
      {"3 sectors per cluster", 13, "\x03", inconsistent + "3 sectors per cluster (a power of two up to 128 expected)"},
      {"no reserved sector", 14, std::string(2, '\0'), inconsistent + "no reserved sectors (the boot sector is one)"},
      {"no FAT", 16, std::string(1, '\0'), inconsistent + "0 FATs (1 to 4 expected)"},
      {"five FATs", 16, "\x05", inconsistent + "5 FATs (1 to 4 expected)"},
      {"no root entries", 17, std::string(2, '\0'), inconsistent + "a FAT12 volume without root directory entries"},
      {"ten sectors in all", 19, std::string("\x0A\x00", 2),
       inconsistent + "its reserved sectors, FATs and root directory (33 sectors) fill all its 10"},
      {"a media byte of 12h", 21, "\x12", inconsistent + "the media byte 12h (F0h to FFh expected)"},
      {"FATs of two sectors", 22, std::string("\x02\x00", 2),
       inconsistent + "its FATs of 2 sectors cannot number its 2861 clusters"},
  };
  TempDir dir;
  const std::string image = dir / "floppy.img";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new image for each case, so that one fault at a time is present and the reason cannot come
    // from an earlier patch.
    ASSERT_TRUE(MakeImage(image, 1440));
    PatchFile(image, c.at, c.bytes);
    EXPECT_EQ(WhyNoVolume(image, 0), c.why);
  }
  // A FAT32 root directory outside the volume.
  ASSERT_TRUE(MakeImage(image, 64LL * 1024, "-F 32"));
  // Byte 44 holds the FAT32 root directory's first cluster; 00FFFFFFh is 16777215, far more
  // clusters than 64 MiB have.
  PatchFile(image, 44, Le32(0x00FFFFFF));
  // rfind from position 0 tests for a prefix. The text goes on with the volume's last cluster,
  // which depends on the layout mkfs.fat chose.
  EXPECT_EQ(WhyNoVolume(image, 0).rfind(
                inconsistent + "its root directory's cluster 16777215 is outside the volume (2 to ", 0),
            0u)
      << WhyNoVolume(image, 0);
  // The system area itself past the image's end.
  ASSERT_TRUE(MakeImage(image, 1440));
  // The volume needs 33 sectors before its first cluster, and 20 are left.
  ASSERT_EQ(truncate(image.c_str(), 20LL * 512), 0);
  EXPECT_EQ(WhyNoVolume(image, 0), "the FAT volume is cut short: its FATs and root directory do not fit");
}

// The words and the reader's verdict are one answer (also on what the fuzzer tries).
TEST(BootSector, ItsFaultIsEmptyExactlyWhenTheReaderTakesIt) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  TempDir dir;
  const std::string image = dir / "v.img";
  for (const char* options : {"-F 12", "-F 16", "-F 32", "-F 16 -S 4096 -s 1"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(MakeImage(image, 64LL * 1024, options));
    // 4096 bytes hold a whole boot sector even for the row with the largest sector size. `sector`
    // points into this string, which must stay unchanged while it is used.
    std::string bytes = ReadFile(image).substr(0, 4096);
    const auto* sector = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The room is the image's full 64 MiB, then 32 sectors, then a single one, so the two
    // functions are also compared where the volume does not fit.
    for (std::uint64_t room : {std::uint64_t{64} << 20, std::uint64_t{16384}, std::uint64_t{512}}) {
      dos::fat::Layout layout;
      bool taken = dos::fat::ParseBootSector(sector, bytes.size(), room, layout);
      EXPECT_EQ(taken, dos::fat::BootSectorFault(sector, bytes.size(), room).Empty()) << room;
    }
    // Without this, two functions that both refused everything would still agree.
    EXPECT_TRUE(dos::fat::BootSectorFault(sector, bytes.size(), std::uint64_t{64} << 20).Empty());
  }
}

// One bad status byte makes Linux refuse the whole table; the reason names it.
TEST(PartitionTable, AnEntrysBadStatusByteIsTheReason) {
  TempDir dir;
  std::string image = dir / "disk.img";
  ASSERT_TRUE(WritePartitionTable(image, DiskSectors, {Primary}, {}));
  // The volume is a good one, so the status byte is left as the only reason to refuse it.
  ASSERT_TRUE(MakeVolumeIn(image, Primary, "-F 12"));
  // Byte 446 is the status byte of the first table entry.
  PatchFile(image, 446, "\x12");
  const std::string why = "partition 1 has the status byte 12h (00h or 80h expected)";
  EXPECT_EQ(WhyNoVolume(image, 0), why);
  EXPECT_EQ(WhyNoVolume(image, 1), why);
  Picked p = Pick(image, 1);
  EXPECT_FALSE(p.found);
  EXPECT_EQ(p.why, why);
}

// fdisk and sfdisk give a new partition type 83h; mkfs.fat then writes FAT into it, and
// named, it is a drive. Unnamed, the first FAT partition is looked for as ever.
TEST(PartitionTable, ANamedPartitionHoldingFatIsOneWhateverItsType) {
  if (!HaveImageTools() || ToolPath("sfdisk").empty()) GTEST_SKIP() << "dosfstools, mtools or sfdisk missing";
  TempDir dir;
  std::string image = dir / "disk.img";
  // sfdisk is given no types, so both partitions get 83h, as the reason for partition 0 below
  // shows.
  ASSERT_TRUE(SfdiskImage(image, DiskSectors, "start=2048, size=8192\nstart=12288, size=8192"));
  ASSERT_TRUE(MakeVolumeIn(image, {0, 2048, 8192}, "-F 12"));
  Picked p = Pick(image, 1);
  ASSERT_TRUE(p.found) << p.why;
  EXPECT_EQ(p.extent.offset, 2048u * 512);
  EXPECT_EQ(p.extent.bytes, 8192u * 512);
  // Partition 1 does hold FAT by now, but its type keeps it out of the search when no partition is
  // named.
  EXPECT_EQ(WhyNoVolume(image, 0), "no primary FAT partition (1: 83h, 2: 83h)");
  EXPECT_EQ(WhyNoVolume(image, 2), "type 83h (Linux): no FAT boot sector (the first sector is all zeros)");
  std::string mkfsExt4 = ToolPath("mkfs.ext4");
  if (mkfsExt4.empty()) GTEST_SKIP() << "mkfs.ext4 missing";
  // The offset is in bytes and the size in KiB: 4096 KiB are 8192 sectors, which fills the second
  // partition exactly.
  ASSERT_TRUE(Shell(mkfsExt4 + " -q -F -E offset=" + std::to_string(12288 * 512) + " " + ShellQuote(image) +
                    " 4096 >/dev/null 2>&1"));
  EXPECT_EQ(WhyNoVolume(image, 2), "type 83h (Linux): an ext2/3/4 file system, not FAT");
}

// 16 MiB in 512-byte sectors. The backup entry array and header take the last 33 of them, and the
// partitions below end at 30720, well before those.
constexpr long long GptSectors = 32768;
// Number, type code, first sector and count. Entry 4 is left out on purpose, so a partition's
// number and its index in this list differ: index 3 is partition 5.
const std::vector<GptEntry> GptEntries = {
    {1, "ef00", 2048, 8192}, {2, "8300", 10240, 8192}, {3, "0700", 18432, 4096}, {5, "0700", 22528, 8192}};

TEST(Gpt, EntryNIsPartitionN) {
  if (!HaveImageTools() || ToolPath("sgdisk").empty()) GTEST_SKIP() << "dosfstools, mtools or sgdisk missing";
  TempDir dir;
  std::string image = dir / "gpt.img";
  ASSERT_TRUE(SgdiskImage(image, GptSectors, GptEntries));
  // These are indexes into the list, so partitions 1, 2 and 5 are formatted and 3 stays zero.
  for (int formatted : {0, 1, 3})
    ASSERT_TRUE(MakeVolumeIn(image, GptEntries[static_cast<std::size_t>(formatted)].Extent(), "-F 12"));
  struct Case {
    int partition;
    long long start, sectors;  // 0: none
    std::string why;
  };
  const Case cases[] = {
      {0, 2048, 8192, ""},  // the EFI System partition, which holds FAT
      {1, 2048, 8192, ""},
      {2, 10240, 8192, ""},  // a Linux filesystem partition that holds FAT, named
      {3, 18432, 4096, ""},  // Basic Data, never formatted: the mount says so
      {4, 0, 0, "no partition 4 (GPT entry 4 is unused)"},
      {5, 22528, 8192, ""},
      {129, 0, 0, "no partition 129 (the GUID partition table has 128 entries)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partition);
    Picked p = Pick(image, c.partition);
    // A start of 0 marks the rows where no partition is expected; sector 0 cannot be the start of
    // one.
    EXPECT_EQ(p.found, c.start != 0);
    EXPECT_EQ(p.why, c.why);
    if (!p.found) continue;
    EXPECT_EQ(p.extent.offset, static_cast<std::uint64_t>(c.start) * 512);
    EXPECT_EQ(p.extent.bytes, static_cast<std::uint64_t>(c.sectors) * 512);
  }
  // Pick accepts this partition by its table entry alone; that it holds no volume comes out when
  // its boot sector is read.
  EXPECT_EQ(WhyNoVolume(image, 3), "type Basic Data: no FAT boot sector (the first sector is all zeros)");
}

TEST(Gpt, UnnamedTheFirstBasicDataOrEfiSystemPartitionHoldingFatIsTaken) {
  if (!HaveImageTools() || ToolPath("sgdisk").empty()) GTEST_SKIP() << "dosfstools, mtools or sgdisk missing";
  TempDir dir;
  std::string image = dir / "gpt.img";
  const std::vector<GptEntry> entries = {{1, "0700", 2048, 4096}, {2, "8300", 6144, 4096}, {3, "ef00", 10240, 4096}};
  ASSERT_TRUE(SgdiskImage(image, GptSectors, entries));
  // Nothing is formatted yet, so the reason is about the first partition of a suitable type.
  EXPECT_EQ(WhyNoVolume(image, 0), "partition 1 (type Basic Data): no FAT boot sector (the first sector is all zeros)");
  ASSERT_TRUE(MakeVolumeIn(image, entries[1].Extent(), "-F 12"));  // a Linux type is not looked into
  ASSERT_TRUE(MakeVolumeIn(image, entries[2].Extent(), "-F 12"));
  // Partition 1 has a suitable type but no FAT, and partition 2 has FAT but a Linux type. The
  // search must pass over both and reach the third.
  Picked p = Pick(image, 0);
  ASSERT_TRUE(p.found) << p.why;
  EXPECT_EQ(p.extent.offset, 10240u * 512);

  ASSERT_TRUE(SgdiskImage(image, GptSectors, {{1, "8300", 2048, 4096}, {2, "8200", 6144, 4096}}));
  EXPECT_EQ(WhyNoVolume(image, 0), "no Basic Data or EFI System partition (1: Linux filesystem, 2: Linux swap)");
}

// Either copy of the table is enough. A single damaged copy must not change the answer, and with
// both damaged the reason has to tell what is wrong with each.
TEST(Gpt, ADamagedTableIsReadFromItsBackupOrRefusedWithTheReason) {
  if (!HaveImageTools() || ToolPath("sgdisk").empty()) GTEST_SKIP() << "dosfstools, mtools or sgdisk missing";
  const long long lastSector = GptSectors - 1;
  // The last sector is the backup header and the 32 before it are its entries: 128 entries of 128
  // bytes make 16384 bytes. Here that is sector 32735.
  const long long backupArray = GptSectors - 33;
  const std::string damaged = "damaged GPT: ";
  struct Case {
    const char* what;
    std::vector<std::size_t> flipped;  // bytes inverted
    std::string why;                   // "": read from the other copy
  };
  // The primary header is sector 1 and its entries start at sector 2, byte 1024. Offset 56 in an
  // entry is where its name begins: a change there breaks the array's CRC32 but moves no
  // partition.
  const std::size_t primaryHeader = 512, primaryArray = 1024 + 56;  // its CRC field; entry 1's name
  const std::size_t backupHeader = lastSector * 512, backupEntry = backupArray * 512 + 56;
  const std::string last = std::to_string(lastSector);
  const Case cases[] = {
      {"the primary header", {primaryHeader + 16}, ""},
      {"the primary header's signature", {primaryHeader}, ""},
      {"the primary entry array", {primaryArray}, ""},
      {"the backup header", {backupHeader + 16}, ""},
      {"both headers",
       {primaryHeader + 16, backupHeader + 16},
       damaged + "header CRC32 wrong at sector 1; backup: header CRC32 wrong at sector " + last},
      {"both entry arrays",
       {primaryArray, backupEntry},
       damaged + "entry array CRC32 wrong at sector 2; backup: entry array CRC32 wrong at sector " +
           std::to_string(backupArray)},
      {"the primary header's signature and the backup header",
       {primaryHeader, backupHeader + 16},
       damaged + "no header at sector 1; backup: header CRC32 wrong at sector " + last},
  };
  TempDir dir;
  std::string image = dir / "gpt.img";
  ASSERT_TRUE(SgdiskImage(image, GptSectors, GptEntries));
  const std::string bytes = ReadFile(image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(image, bytes);
    // Inverting the original byte is sure to change it, whatever value sgdisk wrote there.
    for (std::size_t at : c.flipped) PatchFile(image, at, std::string(1, static_cast<char>(~bytes[at])));
    Picked p = Pick(image, 5);
    EXPECT_EQ(p.found, c.why.empty());
    EXPECT_EQ(p.why, c.why);
    if (p.found) {
      EXPECT_EQ(p.extent.offset, 22528u * 512);
    } else {
      // The damage concerns the table as a whole, so asking without a partition number gives the
      // same reason.
      EXPECT_EQ(WhyNoVolume(image, 0), c.why);
    }
  }
  // Cut short: the backup is gone, the primary table holds; what lay past the cut is not there.
  WriteFile(image, bytes);
  // Partition 2 ends at sector 18432, before the cut at 20000, while partition 5 starts at 22528,
  // after it.
  ASSERT_EQ(truncate(image.c_str(), 20000LL * 512), 0);
  EXPECT_TRUE(Pick(image, 2).found);
  EXPECT_EQ(Pick(image, 5).why, "partition 5 starts outside the image");
}

// Drives on partitions the way partitioners and mkfs.fat made them: ZORYX's writes are
// where mtools reads them at the partition's offset, fsck.fat finds them clean, and the
// rest of the disk is untouched.
class PartitionDrive : public ::testing::Test {
 protected:
  // Declared before `image`, whose initializer uses it. The directory is removed when the fixture
  // is destroyed, after TearDown has run.
  TempDir dir;
  std::string image = dir / "disk.img";
  void TearDown() override {
    ClearDosVariables();
    unsetenv("DOS_PARTITION_A");
    // Comes after the variables are cleared, so that drive A: is not set up again from them on an
    // image about to be deleted.
    dos::Restart();
  }
  // Writes NEW.TXT through drive A:, which must then be on the volume at `offset` as
  // mtools reads it, and fsck.fat must find the volume clean.
  void WriteNewFileThroughDrive(const std::string& text, long long offset) {
    int h = -1;
    // A fatal failure here leaves this helper but not the test that called it, which is why the
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(dos::Create("A:\\NEW.TXT", dos::Archive, h), dos::Success);
    std::uint16_t n = 0;
    EXPECT_EQ(dos::Write(h, text.data(), static_cast<std::uint16_t>(text.size()), n), dos::Success);
    EXPECT_EQ(dos::Close(h), dos::Success);
    // The file is closed and DOS restarted before other programs look at the image.
    dos::Restart();
    EXPECT_EQ(ImageFile(image, "::NEW.TXT", offset), text);
    std::string report;
    EXPECT_TRUE(FsckClean(image, &report, offset)) << report;
  }
};

// Each case has a partitioner lay out the disk and mkfs.fat fill one partition, then writes
// through drive A: and compares the whole disk outside that partition byte by byte.
TEST_F(PartitionDrive, TakesWritesThatMtoolsAndFsckAccept) {
  if (!HaveImageTools() || ToolPath("sgdisk").empty() || ToolPath("sfdisk").empty()) {
    GTEST_SKIP() << "dosfstools, mtools, sgdisk or sfdisk missing";
  }
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    const char* partition;  // "" for none named
    long long start, sectors;
  };
  auto sgdisk = [](const std::string& path) { return SgdiskImage(path, GptSectors, GptEntries); };
  const Case cases[] = {
      {"GPT, the EFI System partition found", sgdisk, "", 2048, 8192},
      {"GPT entry 5, Basic Data", sgdisk, "5", 22528, 8192},
      {"GPT entry 2, a Linux filesystem partition holding FAT", sgdisk, "2", 10240, 8192},
      {"sfdisk's GPT with a Basic Data partition",
       [](const std::string& path) {
         return SfdiskImage(path, GptSectors,
                            "label: gpt\nstart=4096, size=16384, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
       },
       "", 4096, 16384},
      {"sfdisk's MBR with a partition of type 83h",
       [](const std::string& path) { return SfdiskImage(path, GptSectors, "start=2048, size=16384"); }, "1", 2048,
       16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make(image));
    const PartitionEntry where{0, c.start, c.sectors};
    ASSERT_TRUE(MakeVolumeIn(image, where, "-F 12"));
    const long long offset = c.start * 512;
    ASSERT_TRUE(PutImageFile(image, "::OLD.TXT", "was there", offset));
    // Taken after mkfs.fat and mtools have done their part and before the drive is set up, so any
    // difference later on comes from the drive's use.
    const std::string before = ReadFile(image);
    ClearDosVariables();
    setenv("DOS_DRIVE_A", image.c_str(), 1);
    // The variable is removed when no partition is named; otherwise the number from an earlier
    // case would still be in force.
    if (*c.partition) setenv("DOS_PARTITION_A", c.partition, 1);
    else unsetenv("DOS_PARTITION_A");
    dos::Restart();
    dos::SearchRecord r;
    // A file that mtools put there is found first, which proves that A: is the volume at this
    // offset before anything is written to it.
    ASSERT_EQ(dos::FindFirst("A:\\OLD.TXT", 0, r), dos::Success);
    ASSERT_NO_FATAL_FAILURE(WriteNewFileThroughDrive("written by us", offset));
    const std::string after = ReadFile(image);
    // Equal sizes are needed for the comparisons that follow: they take the same ranges from both
    // copies, up to the end of the disk.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, offset, before, 0, offset) == 0) << "the disk changed before the partition";
    const std::size_t end = static_cast<std::size_t>(offset + c.sectors * 512);
    EXPECT_TRUE(after.compare(end, std::string::npos, before, end, std::string::npos) == 0)
        << "the disk changed after the partition";
  }
}

// A disk of 4096-byte logical sectors: its GPT is one sector in, and its LBAs count
// 4096 bytes.
TEST_F(PartitionDrive, OnAGptDiskOf4096ByteSectors) {
  if (!HaveImageTools() || ToolPath("sgdisk").empty()) GTEST_SKIP() << "dosfstools, mtools or sgdisk missing";
  if (!RunningAsRoot()) GTEST_SKIP() << "a loop device of 4096-byte sectors needs root";
  if (!SgdiskImage(image, 16384, {{1, "0700", 256, 8192}}, 4096)) GTEST_SKIP() << "no loop device could be set up";
  // With -S 4096 the offset counts in 4096-byte sectors, so 256 is 1 MiB. The 32768 KiB equal the
  // partition's 8192 sectors.
  ASSERT_TRUE(Shell(MkfsFat() + " -F 16 -S 4096 -s 1 --offset=256 " + ShellQuote(image) + " 32768 >/dev/null 2>&1"));
  const long long offset = 256LL * 4096;
  // Pick passes no sector size, so the 4096 has to be found from the image itself: the extent
  // below is right only if the LBAs were multiplied by it.
  Picked p = Pick(image, 0);
  ASSERT_TRUE(p.found) << p.why;
  EXPECT_EQ(p.extent.offset, static_cast<std::uint64_t>(offset));
  EXPECT_EQ(p.extent.bytes, 8192u * 4096);
  ClearDosVariables();
  setenv("DOS_DRIVE_A", image.c_str(), 1);
  dos::Restart();
  ASSERT_NO_FATAL_FAILURE(WriteNewFileThroughDrive("on 4096-byte sectors", offset));
}

// On a disk of 4096-byte logical sectors an MBR counts in those (as Linux reads it,
// and as fdisk writes it there): the device says so, and an image file holds 512.
TEST(PartitionTable, AnMbrCountsInTheSectorsTheDiskSays) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  TempDir dir;
  const std::string image = dir / "4kn.img";
  // A primary partition at sector 256 and a logical drive whose record is sector 2048,
  // the drive one sector after it: 1 MiB, 8 MiB and 8 MiB + 4 KiB into the disk.
  std::string mbr(512, '\0');
  // Fills one table slot, counted from 0, and the sector's signature. The local string `mbr` does
  // not hide the namespace of that name, since a name before :: is looked up only among
  // namespaces, types and templates.
  auto entry = [&](std::string& sector, int slot, char type, long long start, long long sectors) {
    const std::size_t at = mbr::EntryOffset(slot);
    sector[at + mbr::entry::Type.offset] = type;
    sector.replace(at + mbr::entry::FirstSector.offset, 4, Le32(start));
    sector.replace(at + mbr::entry::SectorCount.offset, 4, Le32(sectors));
    sector.replace(SectorSignature.offset, 2, "\x55\xAA");
  };
  // Copied while the sector is still blank, so the extended boot record gets none of the primary
  // table's entries.
  std::string ebr = mbr;
  entry(mbr, 0, 0x06, 256, 1024);
  // The 1025 sectors are the record itself and the 1024 of the drive behind it. In the record the
  // drive's start is relative to the record, so 1 there means sector 2049 of the disk.
  entry(mbr, 1, 0x05, 2048, 1025);
  entry(ebr, 0, 0x06, 1, 1024);
  ASSERT_TRUE(Shell("truncate -s 16M " + ShellQuote(image)));
  PatchFile(image, 0, mbr);
  PatchFile(image, std::size_t{2048} * 4096, ebr);
  // Both volumes are 4096 KiB, which is the 1024 sectors their entries give.
  for (long long start : {256, 2049}) {
    ASSERT_TRUE(Shell(MkfsFat() + " -S 4096 --offset=" + std::to_string(start) + " " + ShellQuote(image) +
                      " 4096 >/dev/null 2>&1"));
  }
  int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (auto [partition, offset] : {std::pair{1, 256 * 4096}, std::pair{5, 2049 * 4096}}) {
    SCOPED_TRACE(partition);
    dos::fat::Volume v;
    // The last argument is the disk's logical sector size. Left out, as in the second call, it
    // means 512: partition 1 is then sought at 128 KiB instead of 1 MiB, and no volume starts
    // there.
    ASSERT_EQ(dos::fat::Mount(fd, 16 << 20, partition, v, 4096), dos::Success);
    EXPECT_EQ(v.layout.base, static_cast<std::uint64_t>(offset));
    EXPECT_FALSE(v.damaged) << v.damage.View();
    EXPECT_NE(dos::fat::Mount(fd, 16 << 20, partition, v), dos::Success) << "counted in 512-byte sectors";
  }
  close(fd);
}

}  // namespace
