// The partition table of a disk image, read with every value checked against the image:
// a damaged or hostile table (a chain of extended boot records that loops or leaves
// its partition, a GUID partition table whose CRC32s do not hold) makes the drive not
// ready with a reason, never a read outside it.

#include "platform/dos/fat/fat_partition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/fat/fat_fields.h"
#include "platform/dos/fat/fat_gpt.h"
#include "platform/dos/fat/fat_io.h"
#include "platform/dos/fat/fat_volume.h"

namespace dos::fat {
namespace {

// The least a sector holds; the table's own sectors (its LBA unit) are the disk's
// logical sectors, 512 bytes on an image file, 4096 on some devices.
constexpr std::uint64_t SectorBytes = 512;
// More logical drives than any partitioner makes: the chain is taken for damage.
constexpr int MaxLogicalDrives = 4096;

bool Signed(const std::uint8_t* sector) { return Read(sector, SectorSignature) == SignatureMark; }

struct Entry {
  std::uint8_t status = 0;
  std::uint8_t type = 0;
  std::uint64_t start = 0;  // in sectors, relative to what the table is in
  std::uint64_t sectors = 0;
};

Entry EntryOf(const std::uint8_t* table, int slot) {
  const std::uint8_t* e = table + mbr::EntryOffset(slot);
  return Entry{Read(e, mbr::entry::Status), Read(e, mbr::entry::Type), Read(e, mbr::entry::FirstSector),
               Read(e, mbr::entry::SectorCount)};
}

bool FatType(std::uint8_t type) {
  static constexpr std::uint8_t fatTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};
  return std::find(std::begin(fatTypes), std::end(fatTypes), type) != std::end(fatTypes);
}

// 85h as Linux takes it, besides the two DOS and Windows types.
bool ExtendedType(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

const char* TypeName(std::uint8_t type) {
  switch (type) {
    case 0x05:
    case 0x0F:
    case 0x85: return "extended";
    case 0x07: return "NTFS or exFAT";
    case 0x11:
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x1E: return "hidden FAT";
    case 0x82: return "Linux swap";
    case 0x83: return "Linux";
    case 0x8E: return "Linux LVM";
    case 0xA5: return "FreeBSD";
    case 0xEE: return "GPT";
    case 0xEF: return "EFI system";
    case 0xFD: return "Linux RAID";
    default: return nullptr;
  }
}

// "type 83h (Linux)"
std::string TypeText(std::uint8_t type) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "type %02Xh", type);
  std::string text = hex;
  if (const char* name = TypeName(type)) text = text + " (" + name + ")";
  return text;
}

bool ReadSector(int fd, std::uint64_t offset, std::uint8_t* sector) {
  return ReadWhole(fd, offset, sector, SectorBytes);
}

// A partition found in a table, its number as Linux gives it.
struct Found {
  int number = 0;
  std::string type;  // "type 06h", "type EFI System"
  Extent extent;
};

bool ValidStatus(std::uint8_t status) { return status == mbr::Inactive || status == mbr::Active; }

std::string StatusText(int number, std::uint8_t status) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", status);
  return "partition " + std::to_string(number) + " has the status byte " + hex + " (00h or 80h expected)";
}

std::string Numbered(int number) { return "partition " + std::to_string(number); }

// The partition where a FAT volume may be, whatever its type (fdisk gives a new one 83h,
// and mkfs.fat writes FAT into it all the same): its boot sector decides. False with the
// reason when it can hold none.
bool Take(const Found& f, std::uint64_t firstSector, const Entry& e, std::uint64_t imageBytes, std::uint64_t unit,
          Found& out, std::string& why) {
  if (ExtendedType(e.type)) {
    why = Numbered(f.number) + " is the extended partition (" + TypeText(e.type) + "); its logical drives are 5 and up";
    return false;
  }
  std::uint64_t start = (firstSector + e.start) * unit;
  if (e.start == 0 || start >= imageBytes) {
    why = Numbered(f.number) + " starts outside the image";
    return false;
  }
  out = f;
  out.type = TypeText(e.type);
  out.extent.offset = start;
  out.extent.bytes = std::min(e.sectors * unit, imageBytes - start);
  return true;
}

// Logical drive `partition` (5 and up) in the chains of the extended partitions of the
// MBR, in slot order as Linux walks them.
bool FindLogical(int fd, const std::uint8_t* table, std::uint64_t imageBytes, std::uint64_t unit, int partition,
                 Found& out, std::string& why) {
  int number = 4;
  bool anyExtended = false;
  std::vector<std::uint8_t> ebr(SectorBytes);
  for (int slot = 0; slot < mbr::Slots; ++slot) {
    Entry extended = EntryOf(table, slot);
    if (extended.sectors == 0 || !ExtendedType(extended.type)) continue;
    anyExtended = true;
    const std::uint64_t first = extended.start;
    const std::uint64_t size = extended.sectors;
    std::uint64_t at = first;
    std::uint64_t limit = size;
    std::vector<std::uint64_t> visited;
    for (;;) {
      if (at * unit + SectorBytes > imageBytes) {
        why = "the chain of the extended partition leaves the image";
        return false;
      }
      if (at < first || at >= first + size) {
        why = "the chain of the extended partition leaves it";
        return false;
      }
      if (std::find(visited.begin(), visited.end(), at) != visited.end() ||
          visited.size() >= static_cast<std::size_t>(MaxLogicalDrives)) {
        why = "the chain of the extended partition loops";
        return false;
      }
      visited.push_back(at);
      if (!ReadSector(fd, at * unit, ebr.data())) {
        why = "the extended boot record at sector " + std::to_string(at) + " cannot be read";
        return false;
      }
      if (!Signed(ebr.data())) break;  // the chain ends, as Linux ends it
      for (int i = 0; i < mbr::Slots; ++i) {
        Entry e = EntryOf(ebr.data(), i);
        if (e.sectors == 0 || ExtendedType(e.type)) continue;
        // The third and fourth entries often hold garbage: only one that fits counts.
        if (i >= 2 &&
            (e.start + e.sectors > limit || at + e.start < first || at + e.start + e.sectors > first + size)) {
          continue;
        }
        if (++number != partition) continue;
        Found f;
        f.number = number;
        return Take(f, at, e, imageBytes, unit, out, why);
      }
      bool linked = false;
      for (int i = 0; i < mbr::Slots && !linked; ++i) {
        Entry e = EntryOf(ebr.data(), i);
        if (e.sectors == 0 || !ExtendedType(e.type)) continue;
        // A link counts from the start of the extended partition.
        at = first + e.start;
        limit = e.sectors;
        linked = true;
      }
      if (!linked) break;
    }
  }
  why = "no " + Numbered(partition) + (anyExtended ? std::string() : " (the disk has no extended partition)");
  return false;
}

// The boot sector of a partition parses as a FAT volume's.
bool HoldsFat(int fd, const Extent& extent) {
  std::vector<std::uint8_t> boot(4096, 0);
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(extent.bytes, boot.size()));
  Layout layout;
  return ReadWhole(fd, extent.offset, boot.data(), n) && ParseBootSector(boot.data(), n, extent.bytes, layout);
}

bool TakeGpt(const GptTable& table, const GptPartition& p, std::uint64_t imageBytes, Found& out, std::string& why) {
  if (p.firstLba == 0 || p.firstLba >= imageBytes / table.sectorBytes) {
    why = Numbered(p.number) + " starts outside the image";
    return false;
  }
  if (p.lastLba < p.firstLba) {
    why = Numbered(p.number) + " ends before it begins";
    return false;
  }
  const std::uint64_t start = p.firstLba * table.sectorBytes;
  out.number = p.number;
  out.type = "type " + p.type;
  out.extent.offset = start;
  const std::uint64_t sectors = std::min<std::uint64_t>(p.lastLba - p.firstLba + 1, imageBytes / table.sectorBytes);
  out.extent.bytes = std::min(sectors * table.sectorBytes, imageBytes - start);
  return true;
}

// Partition `partition` of a GUID partition table, which is entry `partition`; 0: the
// first Basic Data or EFI System partition that holds FAT (else the first of them, for
// the words of why it holds none).
bool FindGpt(int fd, std::uint64_t imageBytes, int partition, Found& out, std::string& why) {
  GptTable table;
  if (!ReadGpt(fd, imageBytes, table, why)) return false;
  if (partition != 0) {
    for (const GptPartition& p : table.used) {
      if (p.number == partition) return TakeGpt(table, p, imageBytes, out, why);
    }
    why = "no " + Numbered(partition) +
          (static_cast<std::uint32_t>(partition) <= table.entryCount
               ? " (GPT entry " + std::to_string(partition) + " is unused)"
               : " (the GUID partition table has " + std::to_string(table.entryCount) + " entries)");
    return false;
  }
  const GptPartition* candidate = nullptr;
  std::string types;
  for (const GptPartition& p : table.used) {
    types += (types.empty() ? "" : ", ") + std::to_string(p.number) + ": " + p.type;
    if (!p.fatKind) continue;
    Found found;
    std::string notUsable;
    if (!TakeGpt(table, p, imageBytes, found, notUsable)) continue;
    if (HoldsFat(fd, found.extent)) {
      out = found;
      return true;
    }
    if (!candidate) candidate = &p;
  }
  if (candidate) return TakeGpt(table, *candidate, imageBytes, out, why);
  why = "no Basic Data or EFI System partition" + (types.empty() ? std::string() : " (" + types + ")");
  return false;
}

bool Find(int fd, const std::uint8_t* table, std::uint64_t imageBytes, std::uint64_t unit, int partition, Found& out,
          std::string& why) {
  if (!Signed(table)) {
    why = "no partition table";
    return false;
  }
  if (ProtectiveMbr(table)) return FindGpt(fd, imageBytes, partition, out, why);
  if (partition == 0) {
    std::string types;
    for (int slot = 0; slot < mbr::Slots; ++slot) {
      Entry e = EntryOf(table, slot);
      if (!ValidStatus(e.status)) continue;
      if (e.type != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%d: %02Xh", slot + 1, e.type);
        types += (types.empty() ? "" : ", ") + std::string(hex);
      }
      if (!FatType(e.type) || e.sectors == 0) continue;
      Found f;
      f.number = slot + 1;
      std::string notUsable;
      if (Take(f, 0, e, imageBytes, unit, out, notUsable)) return true;
    }
    why = "no primary FAT partition" + (types.empty() ? std::string() : " (" + types + ")");
    return false;
  }
  if (partition >= 5) return FindLogical(fd, table, imageBytes, unit, partition, out, why);
  Entry e = EntryOf(table, partition - 1);
  if (e.sectors == 0 || e.type == 0) {
    why = "no " + Numbered(partition);
    return false;
  }
  if (!ValidStatus(e.status)) {
    why = StatusText(partition, e.status);
    return false;
  }
  Found f;
  f.number = partition;
  return Take(f, 0, e, imageBytes, unit, out, why);
}

// A table whose four entries all look like entries, one of them in use: the first
// sector is an MBR rather than the boot sector of a volume.
bool LooksLikeTable(const std::uint8_t* table) {
  if (!Signed(table)) return false;
  bool used = false;
  for (int slot = 0; slot < mbr::Slots; ++slot) {
    Entry e = EntryOf(table, slot);
    if (!ValidStatus(e.status)) return false;
    used = used || (e.type != 0 && e.sectors != 0);
  }
  return used;
}

// A table that would be one but for the status byte of an entry, which makes Linux
// refuse it too: "" when there is none.
std::string BadStatus(const std::uint8_t* table, std::uint64_t imageBytes, std::uint64_t unit) {
  if (!Signed(table)) return {};
  bool fits = false;
  int bad = 0;
  for (int slot = 0; slot < mbr::Slots; ++slot) {
    Entry e = EntryOf(table, slot);
    if (!ValidStatus(e.status) && bad == 0) bad = slot + 1;
    fits = fits || (e.type != 0 && e.start != 0 && e.sectors != 0 && (e.start + e.sectors) * unit <= imageBytes);
  }
  return bad != 0 && fits ? StatusText(bad, EntryOf(table, bad - 1).status) : std::string();
}

// The boot sector names a FAT type where DOS 4 and FAT32 write it.
bool NamesFat(const std::uint8_t* s) {
  return std::memcmp(s + boot::FileSystemType.offset, "FAT", 3) == 0 ||
         std::memcmp(s + boot::Fat32FileSystemType.offset, "FAT", 3) == 0;
}

// The first sector is meant for a FAT boot sector: it names a FAT type, or opens with
// a jump and a size of sector.
bool LooksLikeBootSector(const std::uint8_t* s) {
  const std::uint32_t bytesPerSector = Read(s, bpb::BytesPerSector);
  return NamesFat(s) || (boot::OpensWithJump(s) && bytesPerSector != 0 && bytesPerSector % 128 == 0);
}

std::vector<std::uint8_t> ReadStart(int fd, std::uint64_t offset, std::uint64_t room) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(room, 4096)), 0);
  bytes.resize(ReadUpTo(fd, offset, bytes.data(), bytes.size()));
  return bytes;
}

// The superblock of ext2/3/4 lies 1024 bytes in; its magic number 56 bytes into it.
constexpr Field<std::uint16_t> ExtMagic{1024 + 56};
constexpr std::uint16_t ExtMagicMark = 0xEF53;
// NTFS and exFAT name themselves where a FAT boot sector has its OEM name.
constexpr std::size_t OemNameEnd = boot::OemName.offset + boot::OemName.size;

// Another file system known by its first bytes, or "".
std::string KnownFileSystem(const std::uint8_t* bytes, std::size_t size) {
  if (size >= ExtMagic.offset + sizeof(std::uint16_t) && Read(bytes, ExtMagic) == ExtMagicMark) {
    return "an ext2/3/4 file system, not FAT";
  }
  if (size >= OemNameEnd && Holds(bytes, boot::OemName, "NTFS    ")) return "an NTFS volume, not FAT";
  if (size >= OemNameEnd && Holds(bytes, boot::OemName, "EXFAT   ")) return "an exFAT volume, not FAT";
  return {};
}

ReasonText WhatIsThereIn(const std::vector<std::uint8_t>& bytes, std::uint64_t room) {
  ReasonText text;
  if (bytes.size() < SectorBytes) {
    text = "no FAT boot sector (the volume is shorter than one sector)";
    return text;
  }
  if (std::string known = KnownFileSystem(bytes.data(), bytes.size()); !known.empty()) {
    text = ReasonText::Cut(known);
    return text;
  }
  if (LooksLikeBootSector(bytes.data())) {
    text = BootSectorFault(bytes.data(), bytes.size(), room);
    if (!text.Empty()) return text;
  }
  text = WhatIsThere(bytes.data(), bytes.size());
  return text;
}

}  // namespace

bool PickPartition(int fd, const std::uint8_t* first, std::uint64_t imageBytes, int partition, Extent& out,
                   ReasonText* why, std::uint32_t tableSectorBytes) {
  Found found;
  std::string reason;
  bool ok = Find(fd, first, imageBytes, tableSectorBytes, partition, found, reason);
  if (ok) out = found.extent;
  if (!ok && why) *why = ReasonText::Cut(reason);
  return ok;
}

ReasonText WhatIsThere(const std::uint8_t* bytes, std::size_t size) {
  ReasonText text;
  if (std::string known = KnownFileSystem(bytes, size); !known.empty()) {
    text = ReasonText::Cut(known);
  } else if (size >= SectorBytes && std::all_of(bytes, bytes + SectorBytes, [](std::uint8_t b) { return b == 0; })) {
    text = "no FAT boot sector (the first sector is all zeros)";
  } else {
    text = "no FAT boot sector";
  }
  return text;
}

ReasonText WhyNoVolume(int fd, std::uint64_t imageBytes, int partition, std::uint32_t tableSectorBytes) {
  ReasonText text;
  if (imageBytes < SectorBytes) {
    text = ReasonText::Cut("too small for a disk image (" + std::to_string(imageBytes) + " bytes)");
    return text;
  }
  std::vector<std::uint8_t> first = ReadStart(fd, 0, imageBytes);
  if (first.size() < SectorBytes) {
    text = "the image cannot be read";
    return text;
  }
  if (partition == 0 && !LooksLikeTable(first.data())) {
    // A boot sector's code where the table would be can look like a table.
    std::string status = BadStatus(first.data(), imageBytes, tableSectorBytes);
    if (!status.empty() && !NamesFat(first.data()) && KnownFileSystem(first.data(), first.size()).empty()) {
      text = ReasonText::Cut(status);
      return text;
    }
    return WhatIsThereIn(first, imageBytes);
  }
  Found found;
  std::string why;
  if (!Find(fd, first.data(), imageBytes, tableSectorBytes, partition, found, why)) {
    text = ReasonText::Cut(why);
    return text;
  }
  ReasonText inside = WhatIsThereIn(ReadStart(fd, found.extent.offset, found.extent.bytes), found.extent.bytes);
  if (partition == 0) {
    text = ReasonText::Cut(Numbered(found.number) + " (" + found.type + "): " + inside);
  } else {
    text = ReasonText::Cut(found.type + ": " + inside);
  }
  return text;
}

}  // namespace dos::fat
