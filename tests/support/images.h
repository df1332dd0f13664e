#pragma once
// FAT disk images made by mkfs.fat and read back by mtools and fsck.fat: the judges of
// image drives, none of them our code.

#include <string>
#include <vector>

// Where dosfstools lives (an ordinary user's PATH often lacks /usr/sbin).
std::string MkfsFat();
std::string FsckFat();
// True when mkfs.fat, fsck.fat and mtools are all there.
bool HaveImageTools();

// Runs a shell command; its standard output, and whether it exited 0.
struct Captured {
  bool ok = false;
  std::string out;
};
Captured Capture(const std::string& command);

// An image file of `kilobytes` formatted by mkfs.fat with `options` (such as "-F 16").
bool MakeImage(const std::string& path, long long kilobytes, const std::string& options = "");
// A disk of `kilobytes` with an MBR whose first partition (type `type`, from sector
// 2048 to the end) holds a volume made by mkfs.fat with `options`.
constexpr long long PartitionSector = 2048;
bool MakePartitionedImage(const std::string& path, long long kilobytes, unsigned char type,
                          const std::string& options = "");

// A partition as a table holds it: its type, first sector and length in 512-byte
// sectors, counted from the start of the disk.
struct PartitionEntry {
  unsigned char type = 0;
  long long start = 0;
  long long sectors = 0;
};
// A disk of `sectors` whose MBR holds `primary` (at most three) and, when `logical` is not
// empty, after them an extended partition of `extendedType` with those logical drives as
// a chain of extended boot records, each in the sector before its drive (EbrSector).
// No volume is made: mkfs.fat --offset fills the partitions.
bool WritePartitionTable(const std::string& path, long long sectors, const std::vector<PartitionEntry>& primary,
                         const std::vector<PartitionEntry>& logical, unsigned char extendedType = 0x05);
inline long long EbrSector(const PartitionEntry& logical) { return logical.start - 1; }
// mkfs.fat with `options` on the partition.
bool MakeVolumeIn(const std::string& image, const PartitionEntry& partition, const std::string& options = "");

// The mtools view of an image (or of the partition at `offset` bytes): "-i IMAGE".
std::string MtoolsImage(const std::string& image, long long offset = 0);
// An mtools command on the image, such as Mtools(img, "mdir -a", "::").
Captured Mtools(const std::string& image, const std::string& command, const std::string& args, long long offset = 0);
// The bytes of a file on the image ("::DIR/NAME.EXT"), read by mcopy; empty when missing.
std::string ImageFile(const std::string& image, const std::string& path, long long offset = 0);
// Puts host bytes on the image under `path` (mtools makes a long name when it must).
bool PutImageFile(const std::string& image, const std::string& path, const std::string& bytes, long long offset = 0);
// The free bytes mdir reports for the image; -1 when it reports none.
long long MdirFreeBytes(const std::string& image, long long offset = 0);

// fsck.fat -n on the image (the partition at `offset` copied out first); `report`
// gets what it said.
bool FsckClean(const std::string& image, std::string* report = nullptr, long long offset = 0);

// True when what fsck.fat -n said names no fault but lost clusters (which it would
// reclaim) and a free count to correct.
bool OnlyLostClusters(const std::string& report);

// Damage for tests, written as a few bytes by these lines alone (none of them the
// program's reader): the geometry comes from the boot sector at `offset`.
// The clusters of a file or directory on the image, in chain order, as mshowfat lists them.
std::vector<unsigned> ClustersOf(const std::string& image, const std::string& path, long long offset = 0);
// Writes `value` into the FAT entry of `cluster` in every copy of the FAT (0 marks it
// free; EndMark ends the chain, in the width of the FAT's type).
constexpr unsigned EndMark = 0x0FFFFFFF;
bool SetFatEntry(const std::string& image, unsigned cluster, unsigned value, long long offset = 0);
// Points the root entry of the 11-character name `fcb` ("SUB        ") at `cluster`.
bool SetRootEntryCluster(const std::string& image, const char* fcb, unsigned cluster, long long offset = 0);
// Writes bytes at an offset of the image.
void PokeImage(const std::string& image, long long at, const std::vector<unsigned char>& bytes);
// A disk of two MBR partitions of `kilobytes1` and `kilobytes2`, each made by mkfs.fat
// with `options`; where the second one starts (bytes) goes to `secondOffset`.
bool MakeTwoPartitionImage(const std::string& path, long long kilobytes1, long long kilobytes2,
                           const std::string& options, long long& secondOffset);
// Links `extra` more clusters (the first free ones) to the end of the chain of the file
// at `path`, its size unchanged: the chain longer than its file that DOSBox leaves on
// every file of a whole number of clusters, and a crash while a file grows. Returns the
// clusters added, none when there was no room.
std::vector<unsigned> LengthenChain(const std::string& image, const std::string& path, unsigned extra,
                                    long long offset = 0);
// What fsck.fat -n finds, without its version, its count of files and clusters, and
// the figures of a free count it takes for wrong: it counts a surplus it would cut
// (LengthenChain) as free, where the FAT and FSInfo do not.
std::string FsckFindings(const std::string& image, long long offset = 0);
// A disk image of `sectors` 512-byte sectors partitioned by sfdisk from `script` (its
// input format: "label: gpt", "start=2048, size=8192, type=83", one partition a line).
bool SfdiskImage(const std::string& path, long long sectors, const std::string& script);
// A GPT entry for sgdisk: entry `number`, of sgdisk's type code (ef00 EFI System, 0700
// Basic Data, 8300 Linux filesystem), from sector `start` for `sectors` sectors.
struct GptEntry {
  int number = 1;
  std::string code;
  long long start = 0;
  long long sectors = 0;
  PartitionEntry Extent() const { return {0, start, sectors}; }
};
// A disk image of `sectors` sectors partitioned by sgdisk: a protective MBR, the GUID
// partition table at its start and its backup at its end. Sectors of 4096 bytes need a
// loop device of that sector size (root only): false without it.
bool SgdiskImage(const std::string& path, long long sectors, const std::vector<GptEntry>& entries,
                 int sectorBytes = 512);
