// FAT images for tests, through dosfstools and mtools.

#include "images.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "files.h"
#include "platform/dos/fat/fat_bytes.h"
#include "platform/dos/fat/fat_entry_fields.h"
#include "platform/dos/fat/fat_fields.h"

namespace fat = dos::fat;

std::string MkfsFat() { return ToolPath("mkfs.fat"); }
std::string FsckFat() { return ToolPath("fsck.fat"); }

// mcopy stands for all of mtools here; mdir and mshowfat are not looked up.
bool HaveImageTools() { return !MkfsFat().empty() && !FsckFat().empty() && !ToolPath("mcopy").empty(); }

// Takes standard output only, so callers redirect standard error themselves. Reading goes on to
// the end before pclose, or a long output could leave the command writing to a closed pipe. `ok`
// needs a normal exit with status 0; `out` keeps what arrived even when the command failed.
Captured Capture(const std::string& command) {
  Captured result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = pclose(pipe);
  result.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

bool MakeImage(const std::string& path, long long kilobytes, const std::string& options) {
  // mkfs.fat -C creates the file itself and refuses one that already exists.
  unlink(path.c_str());
  return Capture(MkfsFat() + " -C " + options + " " + ShellQuote(path) + " " + std::to_string(kilobytes) +
                 " >/dev/null 2>&1")
      .ok;
}

namespace {

// Partition table entry `slot` of an MBR or extended boot record, with the CHS of
// "beyond 1024 cylinders" that partitioners write for LBA disks.
void PutEntry(std::vector<unsigned char>& sector, int slot, unsigned char type, long long start, long long sectors) {
  // `start` and `sectors` are counts of sectors and must fit 32 bits. What `start` counts from is
  // up to the caller: the disk in an MBR, the record or the extended partition in a boot record.
  unsigned char* e = &sector[fat::mbr::EntryOffset(slot)];
  fat::Write(e, fat::mbr::entry::Type, type);
  fat::Write(e, fat::mbr::entry::FirstSector, static_cast<std::uint32_t>(start));
  fat::Write(e, fat::mbr::entry::SectorCount, static_cast<std::uint32_t>(sectors));
  for (fat::ByteField chs : {fat::mbr::entry::FirstChs, fat::mbr::entry::LastChs}) {
    static constexpr unsigned char beyond[3] = {0xFE, 0xFF, 0xFF};
    std::memcpy(e + chs.offset, beyond, chs.size);
  }
}

void Sign(std::vector<unsigned char>& sector) { fat::Write(sector.data(), fat::SectorSignature, fat::SignatureMark); }

}  // namespace

bool MakePartitionedImage(const std::string& path, long long kilobytes, unsigned char type,
                          const std::string& options) {
  unlink(path.c_str());
  long long sectors = kilobytes * 2;
  long long partSectors = sectors - PartitionSector;
  {
    // The stream lives in its own block so that it is flushed and closed before mkfs.fat opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    std::vector<unsigned char> mbr(512, 0);
    PutEntry(mbr, 0, type, PartitionSector, partSectors);
    Sign(mbr);
    out.write(reinterpret_cast<const char*>(mbr.data()), 512);
    // Writing only the last byte gives the file its full length, with zeros between: 1440 KB are
    // 2880 sectors, so the byte goes to 1474559.
    out.seekp(sectors * 512 - 1);
    out.put('\0');
    if (!out) return false;
  }
  // mkfs.fat takes the offset in sectors but the size in KB, hence the division by 2. There is no
  // -C, since the file exists by now and holds the partition table.
  return Capture(MkfsFat() + " " + options + " --offset=" + std::to_string(PartitionSector) + " " + ShellQuote(path) +
                 " " + std::to_string(partSectors / 2) + " >/dev/null 2>&1")
      .ok;
}

// `logical` must be in ascending disk order, as the extended partition runs from the record of the
// first drive to the end of the last. Its entry takes the slot after the primaries, and a table
// has four slots, so there is room for at most three primaries beside it.
bool WritePartitionTable(const std::string& path, long long sectors, const std::vector<PartitionEntry>& primary,
                         const std::vector<PartitionEntry>& logical, unsigned char extendedType) {
  unlink(path.c_str());
  std::ofstream out(path, std::ios::binary);
  auto put = [&](long long sector, std::vector<unsigned char>& bytes) {
    Sign(bytes);
    out.seekp(sector * 512);
    out.write(reinterpret_cast<const char*>(bytes.data()), 512);
  };
  std::vector<unsigned char> mbr(512, 0);
  int slot = 0;
  for (const PartitionEntry& p : primary) PutEntry(mbr, slot++, p.type, p.start, p.sectors);
  if (!logical.empty()) {
    long long first = EbrSector(logical.front());
    long long end = logical.back().start + logical.back().sectors;
    PutEntry(mbr, slot, extendedType, first, end - first);
    for (std::size_t i = 0; i < logical.size(); ++i) {
      std::vector<unsigned char> ebr(512, 0);
      // The drive counts from its own record, the link from the extended partition's start.
      PutEntry(ebr, 0, logical[i].type, 1, logical[i].sectors);
      if (i + 1 < logical.size()) {
        // The linked length covers the next drive and its record: a drive of 2000 sectors gives
        // 2001. The last record gets no link, which ends the chain.
        PutEntry(ebr, 1, 0x05, EbrSector(logical[i + 1]) - first, logical[i + 1].sectors + 1);
      }
      put(EbrSector(logical[i]), ebr);
    }
  }
  // Written after the logical drives, because the extended partition's entry had to be filled in
  // first.
  put(0, mbr);
  out.seekp(sectors * 512 - 1);
  out.put('\0');
  return static_cast<bool>(out);
}

// Only formats: the image must already have its table, since WritePartitionTable deletes and
// recreates the file. Start and length are in sectors, and the length is halved to the KB that
// mkfs.fat expects.
bool MakeVolumeIn(const std::string& image, const PartitionEntry& partition, const std::string& options) {
  return Capture(MkfsFat() + " " + options + " --offset=" + std::to_string(partition.start) + " " + ShellQuote(image) +
                 " " + std::to_string(partition.sectors / 2) + " >/dev/null 2>&1")
      .ok;
}

std::string MtoolsImage(const std::string& image, long long offset) {
  // mtools takes the offset after "@@" in bytes, unlike mkfs.fat: 1048576 here is sector 2048
  // there. Offset 0 leaves the plain file name.
  return "-i " + ShellQuote(offset ? image + "@@" + std::to_string(offset) : image);
}

// `command` may carry options, as in "mcopy -n". `args` goes to the shell as it stands, so callers
// quote the paths in it. The skipped check lets mtools open volumes whose parameters it would
// otherwise refuse.
Captured Mtools(const std::string& image, const std::string& command, const std::string& args, long long offset) {
  return Capture("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 " + command + " " + MtoolsImage(image, offset) + " " + args +
                 " 2>/dev/null");
}

std::string ImageFile(const std::string& image, const std::string& path, long long offset) {
  // The target "-" sends the file to standard output. An empty result means either an empty file
  // or a failed copy.
  Captured c = Mtools(image, "mcopy -n", ShellQuote(path) + " -", offset);
  return c.ok ? c.out : std::string();
}

long long MdirFreeBytes(const std::string& image, long long offset) {
  const std::string mdir = Mtools(image, "mdir", "::", offset).out;
  const std::size_t at = mdir.rfind(" bytes free");
  if (at == std::string::npos) return -1;
  std::string digits;
  // mdir groups the digits, so only the digits between the start of the line and the label are
  // kept: "1 457 664 bytes free" gives 1457664. On the first line rfind finds no newline, and npos
  // + 1 wraps to 0, the start of the text.
  for (std::size_t i = mdir.rfind('\n', at) + 1; i < at; ++i) {
    if (mdir[i] >= '0' && mdir[i] <= '9') digits += mdir[i];
  }
  return digits.empty() ? -1 : std::stoll(digits);
}

bool PutImageFile(const std::string& image, const std::string& path, const std::string& bytes, long long offset) {
  char name[] = "/tmp/imageXXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return false;
  // mkstemp is needed only for a unique name; WriteFile opens the file again by that name.
  close(fd);
  WriteFile(name, bytes);
  bool ok = Mtools(image, "mcopy -o", ShellQuote(name) + " " + ShellQuote(path), offset).ok;
  unlink(name);
  return ok;
}

bool FsckClean(const std::string& image, std::string* report, long long offset) {
  std::string target = image;
  std::string copy;
  // fsck.fat is given a file that starts with the volume, so a partition is first copied out, from
  // its start to the end of the image. dd skips whole blocks of 512, so the offset must be a
  // multiple of that: 1048576 skips 2048.
  if (offset) {
    copy = image + ".part";
    Capture("dd if=" + ShellQuote(image) + " of=" + ShellQuote(copy) + " bs=512 skip=" + std::to_string(offset / 512) +
            " status=none");
    target = copy;
  }
  // With -n fsck.fat only reports and leaves the image as it is.
  Captured c = Capture(FsckFat() + " -n " + ShellQuote(target) + " 2>&1");
  if (report) *report = c.out;
  if (!copy.empty()) unlink(copy.c_str());
  return c.ok;
}

// Every line must be empty, contain the summary's " files, " or begin with one of the listed
// texts, leading blanks included. One other line makes the result false; an empty report gives
// true.
bool OnlyLostClusters(const std::string& report) {
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(start, end - start);
    start = end + 1;
    static const char* const harmless[] = {
        "fsck.fat ",         "Reclaimed ", "Leaving filesystem unchanged", "Free cluster summary wrong",
        "  Auto-correcting", "  Fix?"};
    bool ok = line.empty() || line.find(" files, ") != std::string::npos;
    for (const char* h : harmless) ok = ok || line.rfind(h, 0) == 0;
    if (!ok) return false;
  }
  return true;
}

namespace {

// `base` is in bytes and the other positions are in sectors from the start of the volume.
// FatOffset and ClusterOffset turn them into byte positions in the image, ready for ReadBytes and
// PokeImage. Type 0 marks a boot sector without usable sizes; callers must stop there, because
// Clusters would divide by zero.
struct Geometry {
  long long base = 0, bytesPerSector = 0, sectorsPerCluster = 0, reserved = 0, fats = 0, fatSectors = 0;
  long long rootEntries = 0, totalSectors = 0, rootCluster = 0, fsInfoSector = 0;
  int type = 0;
  long long FatOffset(long long copy) const { return base + (reserved + copy * fatSectors) * bytesPerSector; }
  long long RootSector() const { return reserved + fats * fatSectors; }
  // The root directory is rounded up to whole sectors. A usual 1.44 MB floppy has 1 reserved
  // sector, two FATs of 9 and 224 root entries: the root starts at sector 19, takes 14 sectors,
  // and the data starts at 33.
  long long DataSector() const {
    return RootSector() + (rootEntries * static_cast<long long>(fat::dir::Bytes) + bytesPerSector - 1) / bytesPerSector;
  }
  long long Clusters() const { return (totalSectors - DataSector()) / sectorsPerCluster; }
  // Numbering starts at 2, so cluster 2 lies at the first data sector: byte 33 * 512 = 16896 on
  // that floppy.
  long long ClusterOffset(long long c) const {
    return base + (DataSector() + (c - 2) * sectorsPerCluster) * bytesPerSector;
  }
};

// The result has `n` bytes in every case; those that could not be read stay 0.
std::vector<unsigned char> ReadBytes(const std::string& image, long long at, std::size_t n) {
  std::vector<unsigned char> out(n, 0);
  std::ifstream in(image, std::ios::binary);
  in.seekg(at);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  return out;
}

Geometry GeometryOf(const std::string& image, long long offset) {
  std::vector<unsigned char> bytes = ReadBytes(image, offset, 512);
  const unsigned char* s = bytes.data();
  namespace bpb = fat::bpb;
  Geometry g;
  g.base = offset;
  g.bytesPerSector = fat::Read(s, bpb::BytesPerSector);
  g.sectorsPerCluster = fat::Read(s, bpb::SectorsPerCluster);
  g.reserved = fat::Read(s, bpb::ReservedSectors);
  g.fats = fat::Read(s, bpb::FatCount);
  g.rootEntries = fat::Read(s, bpb::RootEntries);
  // A 16-bit total of 0 means that the count stands in the 32-bit field.
  g.totalSectors =
      fat::Read(s, bpb::TotalSectors16) ? fat::Read(s, bpb::TotalSectors16) : fat::Read(s, bpb::TotalSectors32);
  // A 16-bit FAT size of 0 marks the FAT32 layout of the boot sector; the fields read under this
  // flag exist only there.
  const bool fat32Form = fat::Read(s, bpb::FatSectors16) == 0;
  g.fatSectors = fat32Form ? fat::Read(s, bpb::Fat32FatSectors) : fat::Read(s, bpb::FatSectors16);
  g.rootCluster = fat32Form ? fat::Read(s, bpb::Fat32RootCluster) : 0;
  g.fsInfoSector = fat32Form ? fat::Read(s, bpb::Fat32FsInfoSector) : 0;
  if (g.bytesPerSector == 0 || g.sectorsPerCluster == 0) return g;
  // The type follows from the number of clusters, so all the sizes above must be set before.
  g.type = fat::FatTypeOf(static_cast<std::uint64_t>(g.Clusters()));
  return g;
}

}  // namespace

void PokeImage(const std::string& image, long long at, const std::vector<unsigned char>& bytes) {
  // Opening for reading as well keeps the content; with `out` alone the file would be emptied.
  std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned> ClustersOf(const std::string& image, const std::string& path, long long offset) {
  std::vector<unsigned> out;
  Captured c = Mtools(image, "mshowfat", ShellQuote(path), offset);
  // "::/DATA.BIN <3-100><120>"
  std::size_t at = c.out.find('<');
  while (at != std::string::npos) {
    unsigned first = 0, last = 0;
    // A range fills both numbers and a single cluster only the first, so "<3-100><120>" gives 98
    // clusters and then one more, in chain order.
    int n = std::sscanf(c.out.c_str() + at, "<%u-%u>", &first, &last);
    if (n < 1) break;
    if (n == 1) last = first;
    for (unsigned k = first; k <= last; ++k) out.push_back(k);
    at = c.out.find('<', at + 1);
  }
  return out;
}

bool SetFatEntry(const std::string& image, unsigned cluster, unsigned value, long long offset) {
  Geometry g = GeometryOf(image, offset);
  if (g.type == 0) return false;
  // Changes every copy of the FAT, so that they stay alike.
  for (long long copy = 0; copy < g.fats; ++copy) {
    const long long at = g.FatOffset(copy) + static_cast<long long>(fat::FatEntryOffset(g.type, cluster));
    // A FAT12 entry shares a byte with its neighbour, so the two bytes are read, changed in part
    // and written back. The wider entries fill whole bytes and need no reading.
    if (g.type == 12) {
      std::vector<unsigned char> b = ReadBytes(image, at, 2);
      fat::Write16(b.data(), 0, fat::WithFat12Entry(fat::Read16(b.data(), 0), cluster, value));
      PokeImage(image, at, b);
    } else if (g.type == 16) {
      std::vector<unsigned char> b(2);
      fat::Write16(b.data(), 0, static_cast<std::uint16_t>(value));
      PokeImage(image, at, b);
    } else {
      std::vector<unsigned char> b(4);
      fat::Write32(b.data(), 0, value & fat::Fat32Form.bits);
      PokeImage(image, at, b);
    }
  }
  return true;
}

bool SetRootEntryCluster(const std::string& image, const char* fcb, unsigned cluster, long long offset) {
  Geometry g = GeometryOf(image, offset);
  if (g.type == 0) return false;
  // On FAT32 the root is a cluster chain, of which only the first cluster is searched; on FAT12
  // and FAT16 it is a fixed area in front of the data.
  long long at = g.type == 32 ? g.ClusterOffset(g.rootCluster) : g.base + g.RootSector() * g.bytesPerSector;
  namespace dir = fat::dir;
  std::size_t bytes = static_cast<std::size_t>(g.type == 32 ? g.sectorsPerCluster * g.bytesPerSector
                                                            : g.rootEntries * static_cast<long long>(dir::Bytes));
  std::vector<unsigned char> root = ReadBytes(image, at, bytes);
  for (std::size_t o = 0; o + dir::Bytes <= root.size(); o += dir::Bytes) {
    unsigned char* entry = &root[o];
    if (!fat::Holds(entry, dir::Name, fcb)) continue;
    fat::Write(entry, dir::FirstClusterLow, static_cast<std::uint16_t>(cluster));
    // FAT32 splits the number over two fields: 0x00012345 is stored as 0x2345 low and 0x0001 high.
    if (g.type == 32) fat::Write(entry, dir::FirstClusterHigh, static_cast<std::uint16_t>(cluster >> 16));
    PokeImage(image, at + static_cast<long long>(o), std::vector<unsigned char>(entry, entry + dir::Bytes));
    return true;
  }
  return false;
}

bool MakeTwoPartitionImage(const std::string& path, long long kilobytes1, long long kilobytes2,
                           const std::string& options, long long& secondOffset) {
  unlink(path.c_str());
  long long sectors1 = kilobytes1 * 2, sectors2 = kilobytes2 * 2;
  // The second partition follows the first without a gap: 4096 KB are 8192 sectors, so it starts
  // that many after PartitionSector.
  long long start2 = PartitionSector + sectors1;
  long long total = start2 + sectors2;
  {
    std::ofstream out(path, std::ios::binary);
    std::vector<unsigned char> mbr(512, 0);
    PutEntry(mbr, 0, 0x06, PartitionSector, sectors1);
    PutEntry(mbr, 1, 0x06, start2, sectors2);
    Sign(mbr);
    out.write(reinterpret_cast<const char*>(mbr.data()), 512);
    out.seekp(total * 512 - 1);
    out.put('\0');
    if (!out) return false;
  }
  // In bytes, as the `offset` parameters of the other helpers want it, while `starts` below stays
  // in sectors for mkfs.fat.
  secondOffset = start2 * 512;
  const long long starts[2] = {PartitionSector, start2};
  const long long sizes[2] = {kilobytes1, kilobytes2};
  for (int p = 0; p < 2; ++p) {
    if (!Capture(MkfsFat() + " " + options + " --offset=" + std::to_string(starts[p]) + " " + ShellQuote(path) + " " +
                 std::to_string(sizes[p]) + " >/dev/null 2>&1")
             .ok) {
      return false;
    }
  }
  return true;
}

// Appends the lowest free clusters to a file's chain and leaves its size in the directory alone.
// With the chain 3, 4 and 5 and 6 free, two extra clusters set 4 to 5, 5 to 6 and 6 to the end
// mark. The result is the clusters added, empty when nothing could be done.
std::vector<unsigned> LengthenChain(const std::string& image, const std::string& path, unsigned extra,
                                    long long offset) {
  std::vector<unsigned> chain = ClustersOf(image, path, offset);
  Geometry g = GeometryOf(image, offset);
  if (chain.empty() || g.type == 0) return {};
  const long long clusters = g.Clusters();
  // The type number is also the width of an entry in bits.
  const long long entryBits = g.type;
  // The table has two entries before cluster 2. The 2 spare bytes make up for the rounding and for
  // FAT12 entries being read as two bytes: 2847 clusters need 2849 * 12 / 8 = 4273, plus 2.
  std::vector<unsigned char> table =
      ReadBytes(image, g.FatOffset(0), static_cast<std::size_t>((clusters + 2) * entryBits / 8 + 2));
  auto entryOf = [&](long long c) -> unsigned {
    const auto cluster = static_cast<std::uint32_t>(c);
    const auto at = static_cast<std::size_t>(fat::FatEntryOffset(g.type, cluster));
    if (g.type == 12) return fat::Fat12Entry(fat::Read16(table.data(), at), cluster);
    if (g.type == 16) return fat::Read16(table.data(), at);
    return fat::Read32(table.data(), at) & fat::Fat32Form.bits;
  };
  std::vector<unsigned> added;
  for (long long c = 2; c < clusters + 2 && added.size() < extra; ++c) {
    if (entryOf(c) == 0) added.push_back(static_cast<unsigned>(c));
  }
  // Checked before the first write, so a volume with too few free clusters stays untouched.
  if (added.size() < extra) return {};
  unsigned last = chain.back();
  for (unsigned c : added) {
    if (!SetFatEntry(image, last, c, offset)) return {};
    last = c;
  }
  if (!SetFatEntry(image, last, EndMark, offset)) return {};
  if (g.type == 32) {
    // FSInfo's free count, when it keeps one, stays true.
    const long long info = offset + g.fsInfoSector * g.bytesPerSector;
    std::vector<unsigned char> sector = ReadBytes(image, info, static_cast<std::size_t>(g.bytesPerSector));
    std::uint32_t free = fat::Read(sector.data(), fat::fsinfo::FreeCount);
    // An unknown count is left as it is, and the comparison keeps the unsigned subtraction from
    // wrapping: 500 free and 3 added leave 497.
    if (free != fat::fsinfo::Unknown && free >= extra) {
      fat::Write(sector.data(), fat::fsinfo::FreeCount, free - extra);
      PokeImage(image, info, sector);
    }
  }
  return added;
}

// Leaves out the lines that vary without being findings, the banner and the file count, so that
// two reports can be compared as text. No findings give an empty string.
std::string FsckFindings(const std::string& image, long long offset) {
  std::string report, kept;
  FsckClean(image, &report, offset);
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(start, end - start);
    // Cuts off the counts that follow on this line.
    if (line.rfind("Free cluster summary wrong", 0) == 0) line = "Free cluster summary wrong";
    if (line.rfind("fsck.fat ", 0) != 0 && line.find(" files, ") == std::string::npos) kept += line + "\n";
    start = end + 1;
  }
  return kept;
}

namespace {
bool EmptyImage(const std::string& path, long long sectors) {
  // truncate keeps the old bytes of an existing file, so it is removed first; the new one reads as
  // zeros throughout.
  unlink(path.c_str());
  return Shell("truncate -s " + std::to_string(sectors * 512) + " " + ShellQuote(path));
}
}  // namespace

bool SfdiskImage(const std::string& path, long long sectors, const std::string& script) {
  std::string sfdisk = ToolPath("sfdisk");
  if (sfdisk.empty() || !EmptyImage(path, sectors)) return false;
  // printf gets the script as an argument, not as its format, so a percent sign in it stays
  // literal. The status of the pipeline is that of sfdisk, its last command.
  return Shell("printf '%s\\n' " + ShellQuote(script) + " | " + sfdisk + " -q --no-reread --no-tell-kernel " +
               ShellQuote(path) + " >/dev/null 2>&1");
}

bool SgdiskImage(const std::string& path, long long sectors, const std::vector<GptEntry>& entries, int sectorBytes) {
  std::string sgdisk = ToolPath("sgdisk");
  // `sectors` counts units of `sectorBytes`, while EmptyImage counts in 512: 1000 sectors of 4096
  // bytes become 8000.
  if (sgdisk.empty() || !EmptyImage(path, sectors * sectorBytes / 512)) return false;
  std::string options = " -o";
  for (const GptEntry& e : entries) {
    std::string n = std::to_string(e.number);
    options += " -n " + n;
    options += ":" + std::to_string(e.start);
    // sgdisk takes the last sector, not a length: start 2048 with 100 sectors gives "2048:2147".
    options += ":" + std::to_string(e.start + e.sectors - 1);
    options += " -t " + n;
    options += ":" + e.code;
  }
  if (sectorBytes == 512) return Shell(sgdisk + options + " " + ShellQuote(path) + " >/dev/null 2>&1");
  // sgdisk takes the sector size from the device.
  std::string losetup = ToolPath("losetup");
  // Attaching a loop device takes root, so other sector sizes fail here for an ordinary user.
  if (!RunningAsRoot() || losetup.empty()) return false;
  Captured device =
      Capture(losetup + " -b " + std::to_string(sectorBytes) + " -f --show " + ShellQuote(path) + " 2>/dev/null");
  if (!device.ok || device.out.empty()) return false;
  std::string loop = device.out.substr(0, device.out.find('\n'));
  bool ok = Shell(sgdisk + options + " " + ShellQuote(loop) + " >/dev/null 2>&1");
  // The detaching stands on the left of && so that it runs even when sgdisk failed; otherwise the
  // loop device would stay attached.
  return Shell(losetup + " -d " + ShellQuote(loop)) && ok;
}
