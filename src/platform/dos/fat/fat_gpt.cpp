// The GUID partition table, read with every value checked against the image: a header
// or entry array whose CRC32 does not hold is damage, and the backup at the end of the
// disk is tried instead; nothing is read outside the image whatever the header says.

#include "platform/dos/fat/fat_gpt.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/dos/fat/fat_fields.h"
#include "platform/dos/fat/fat_io.h"

namespace dos::fat {
namespace {

// Recognises a GPT disk by its MBR and lists the partitions in use. ReadGpt first settles the
// logical sector size, then runs ReadTable on sector 1 and, if that fails, on the backup.
// ReadTable checks the header before the array, because the array's place, size and expected CRC32
// all come from the header. The helpers report by string: empty means success, anything else is
// the reason, and ReadGpt joins both reasons when neither copy holds.
constexpr std::uint32_t ProtectiveType = 0xEE;
// The largest entry array taken: 8192 entries of 128 bytes (partitioners make 128).
constexpr std::uint64_t MaxArrayBytes = 1u << 20;
constexpr std::size_t ArrayChunkBytes = std::size_t{64} * 1024;

// Each element is the CRC register after eight shifts of that byte value, in the reflected form of
// CRC-32 (low bit first), so Crc32 can take a whole byte per step.
constexpr std::array<std::uint32_t, 256> CrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

// "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7" from the GUID's bytes on the disk.
std::string GuidText(const std::uint8_t* g) {
  // The text is 36 characters and a terminating null, which fits. Read turns the first three
  // numbers from little-endian, so bytes A2 A0 D0 EB print as EBD0A0A2, while the last eight print
  // in disk order.
  char text[40];
  const std::uint8_t* d4 = g + guid::Data4.offset;
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Read(g, guid::Data1),
                static_cast<unsigned>(Read(g, guid::Data2)), static_cast<unsigned>(Read(g, guid::Data3)), d4[0], d4[1],
                d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
  return text;
}

struct KnownType {
  const char* guid;
  const char* name;
  bool fatKind;
};
// PartitionOf compares these as whole strings with GuidText's output, so a GUID added here must be
// in upper case with the same hyphens.
constexpr KnownType KnownTypes[] = {
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Basic Data", true},
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI System", true},
    {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved", false},
    {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "Windows recovery", false},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux filesystem", false},
    {"4F68BCE3-E8CD-4DB1-96E7-FBCAF984B709", "Linux root (x86-64)", false},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap", false},
    {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux LVM", false},
    {"A19D880F-05FC-4D3B-A006-743F0F84911E", "Linux RAID", false},
    {"21686148-6449-6E6F-744E-656564454649", "BIOS boot", false},
    {"48465300-0000-11AA-AA11-00306543ECAC", "Apple HFS+", false},
    {"7C3457EF-0000-11AA-AA11-00306543ECAC", "Apple APFS", false},
};

// What ReadTable and ReadGpt need from a header. ReadHeader fills it before its last checks, so
// the values count only when it returned an empty string.
struct Header {
  std::uint64_t backupLba = 0;
  std::uint64_t entriesLba = 0;
  std::uint32_t count = 0;
  std::uint32_t entryBytes = 0;
  std::uint32_t arrayCrc = 0;
};

std::string At(std::uint64_t lba) { return "sector " + std::to_string(lba); }

// The header at `lba`: "" when it holds, else what is wrong with it.
std::string ReadHeader(int fd, std::uint64_t imageBytes, std::uint32_t sectorBytes, std::uint64_t lba, Header& h) {
  std::vector<std::uint8_t> s(sectorBytes);
  if ((lba + 1) * sectorBytes > imageBytes || !ReadWhole(fd, lba * sectorBytes, s.data(), s.size()) ||
      !Holds(s.data(), gpt::header::Signature, gpt::header::SignatureText)) {
    return "no header at " + At(lba);
  }
  const std::uint32_t size = Read(s.data(), gpt::header::HeaderBytes);
  // The size must be bounded before the CRC32 below, which runs over that many bytes of a buffer
  // holding one sector.
  if (size < gpt::header::LeastBytes || size > sectorBytes) {
    return "a header of " + std::to_string(size) + " bytes at " + At(lba);
  }
  const std::uint32_t stored = Read(s.data(), gpt::header::HeaderCrc);
  // The CRC32 was computed with its own field as 0, so the stored value is saved first and the
  // field cleared in the buffer.
  Write(s.data(), gpt::header::HeaderCrc, 0);
  if (Crc32(s.data(), size) != stored) return "header CRC32 wrong at " + At(lba);
  const std::uint64_t says = Read(s.data(), gpt::header::ThisLba);
  if (says != lba) return "the header at " + At(lba) + " says " + At(says);
  h.backupLba = Read(s.data(), gpt::header::OtherLba);
  h.entriesLba = Read(s.data(), gpt::header::EntriesLba);
  h.count = Read(s.data(), gpt::header::EntryCount);
  h.entryBytes = Read(s.data(), gpt::header::EntryBytes);
  h.arrayCrc = Read(s.data(), gpt::header::EntriesCrc);
  // The last test admits powers of two only: 128 & 127 is 0, but 136 & 135 is 128.
  if (h.entryBytes < gpt::entry::LeastBytes || h.entryBytes > 4096 || (h.entryBytes & (h.entryBytes - 1)) != 0) {
    return "entries of " + std::to_string(h.entryBytes) + " bytes";
  }
  // Widened first, since the product of two 32-bit values can exceed 32 bits and would wrap to a
  // small size that passes the limit.
  const std::uint64_t arrayBytes = static_cast<std::uint64_t>(h.count) * h.entryBytes;
  if (h.count == 0 || arrayBytes > MaxArrayBytes) return std::to_string(h.count) + " entries";
  if (Read(s.data(), gpt::header::LastUsableLba) < Read(s.data(), gpt::header::FirstUsableLba)) {
    return "usable sectors that end before they begin";
  }
  // Rounded up to whole sectors: 128 entries of 128 bytes are 16384 bytes, 32 sectors of 512 or 4
  // of 4096.
  const std::uint64_t arraySectors = (arrayBytes + sectorBytes - 1) / sectorBytes;
  // The start is compared first, so the subtraction cannot go below zero; adding the two instead
  // could wrap for a huge start.
  if (h.entriesLba == 0 || h.entriesLba > imageBytes / sectorBytes ||
      arraySectors > imageBytes / sectorBytes - h.entriesLba) {
    return "entry array outside the image";
  }
  if (h.entriesLba <= lba && lba < h.entriesLba + arraySectors) return "entry array over its header";
  return {};
}

GptPartition PartitionOf(const std::uint8_t* e, int number) {
  GptPartition p;
  p.number = number;
  p.type = GuidText(e + gpt::entry::TypeGuid.offset);
  for (const KnownType& known : KnownTypes) {
    // A type that is not in the table keeps its GUID text as its name.
    if (p.type == known.guid) {
      p.type = known.name;
      p.fatKind = known.fatKind;
    }
  }
  p.firstLba = Read(e, gpt::entry::FirstLba);
  p.lastLba = Read(e, gpt::entry::LastLba);
  return p;
}

// The entry array of a header that holds, read in pieces for its CRC32.
std::string ReadArray(int fd, std::uint32_t sectorBytes, const Header& h, GptTable& out) {
  out.sectorBytes = sectorBytes;
  out.entryCount = h.count;
  out.used.clear();
  const std::uint64_t total = static_cast<std::uint64_t>(h.count) * h.entryBytes;
  // A whole number of entries, so none straddles two reads.
  const std::size_t chunk = std::max<std::size_t>(ArrayChunkBytes / h.entryBytes, 1) * h.entryBytes;
  std::vector<std::uint8_t> bytes;
  std::uint32_t crc = 0;
  static constexpr std::uint8_t unused[guid::Bytes] = {};
  for (std::uint64_t done = 0; done < total; done += bytes.size()) {
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, total - done)));
    if (!ReadWhole(fd, h.entriesLba * sectorBytes + done, bytes.data(), bytes.size())) {
      return "entry array unreadable";
    }
    crc = Crc32(bytes.data(), bytes.size(), crc);
    for (std::size_t at = 0; at < bytes.size(); at += h.entryBytes) {
      // Skipped entries still count in the numbering, which follows the position in the array:
      // with 128-byte entries, done 65536 and at 128 give number 514.
      if (std::memcmp(&bytes[at + gpt::entry::TypeGuid.offset], unused, sizeof unused) == 0) continue;
      out.used.push_back(PartitionOf(&bytes[at], static_cast<int>((done + at) / h.entryBytes) + 1));
    }
  }
  // The CRC32 is known only after the last piece, so `out.used` is already filled when this fails;
  // callers must not use it then.
  if (crc != h.arrayCrc) return "entry array CRC32 wrong at " + At(h.entriesLba);
  return {};
}

// The header at `lba` and its array; `headerHolds` when the header alone is sound.
std::string ReadTable(int fd, std::uint64_t imageBytes, std::uint32_t sectorBytes, std::uint64_t lba, GptTable& out,
                      Header& h, bool& headerHolds) {
  std::string why = ReadHeader(fd, imageBytes, sectorBytes, lba, h);
  // Stays true when only the array fails, which lets ReadGpt still take the backup's place from
  // this header.
  headerHolds = why.empty();
  return headerHolds ? ReadArray(fd, sectorBytes, h, out) : why;
}

// The logical sector of the disk: the one whose second sector holds the header.
std::uint32_t SectorBytesOf(int fd, std::uint64_t imageBytes) {
  for (std::uint32_t size : {512u, 4096u}) {
    std::uint8_t signature[gpt::header::Signature.size];
    if (2ull * size <= imageBytes && ReadWhole(fd, size + gpt::header::Signature.offset, signature, sizeof signature) &&
        std::memcmp(signature, gpt::header::SignatureText, sizeof signature) == 0) {
      return size;
    }
  }
  return 512;
}

}  // namespace

// Inverting on entry and exit lets a result be passed back in as `crc` to continue over the next
// piece, as ReadArray does; 0 starts a new sum.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool ProtectiveMbr(const std::uint8_t* table) {
  for (int slot = 0; slot < mbr::Slots; ++slot) {
    if (Read(table + mbr::EntryOffset(slot), mbr::entry::Type) == ProtectiveType) return true;
  }
  return false;
}

bool ReadGpt(int fd, std::uint64_t imageBytes, GptTable& out, std::string& why) {
  const std::uint32_t sectorBytes = SectorBytesOf(fd, imageBytes);
  Header h;
  bool headerHolds = false;
  std::string primary = ReadTable(fd, imageBytes, sectorBytes, 1, out, h, headerHolds);
  if (primary.empty()) return true;
  // The backup: where a sound primary header says, else in the disk's last sector.
  const std::uint64_t last = imageBytes / sectorBytes - 1;
  // A backup sector of 0 or 1 is refused, 1 being the primary just tried, as is one past the
  // image's end.
  std::uint64_t at = headerHolds && h.backupLba > 1 && h.backupLba <= last ? h.backupLba : last;
  Header backupHeader;
  std::string backup = ReadTable(fd, imageBytes, sectorBytes, at, out, backupHeader, headerHolds);
  if (backup.empty()) return true;
  // Drops entries that a failed ReadArray may have left.
  out.used.clear();
  why = "damaged GPT: " + primary + "; backup: " + backup;
  return false;
}

}  // namespace dos::fat
