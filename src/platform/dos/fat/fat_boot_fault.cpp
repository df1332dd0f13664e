// Why a boot sector is no FAT boot sector that the volume reader takes, in words: the
// same checks as ParseBootSector, in its order, each with what it found. The fuzz
// harness holds the two to one answer on any bytes.

#include <cstdio>
#include <string>

#include "platform/dos/fat/fat_entry_fields.h"
#include "platform/dos/fat/fat_fields.h"
#include "platform/dos/fat/fat_partition.h"

namespace dos::fat {
namespace {

// v & (v - 1) clears the lowest set bit, so only a power of two leaves 0: 512 & 511 is 0, but 768
// & 767 is 512. Zero is refused by the first test.
bool PowerOfTwo(std::uint64_t v) { return v && !(v & (v - 1)); }
std::string N(std::uint64_t n) { return std::to_string(n); }

constexpr std::uint64_t MaxClusterBytes = std::uint64_t{64} * 1024;

// The counts are widened to 64 bits so that the products and sums in LayoutFault cannot wrap,
// whatever the sector holds.
struct Bpb {
  std::uint64_t bytesPerSector, sectorsPerCluster, reserved, fats, rootEntries, total, fatSectors, rootCluster;
  std::uint8_t media;
  bool fat32Form;  // the 16-bit count of FAT sectors is 0
};

// Judges nothing and reads at fixed places in the sector, so the caller must have made sure of 512
// bytes first. rootCluster is 0 in the 16-bit form, which has no such field.
Bpb Read(const std::uint8_t* s) {
  Bpb b{};
  b.bytesPerSector = Read(s, bpb::BytesPerSector);
  b.sectorsPerCluster = Read(s, bpb::SectorsPerCluster);
  b.reserved = Read(s, bpb::ReservedSectors);
  b.fats = Read(s, bpb::FatCount);
  b.rootEntries = Read(s, bpb::RootEntries);
  // A 16-bit count of 0 means that the 32-bit field holds the total.
  b.total = Read(s, bpb::TotalSectors16) ? Read(s, bpb::TotalSectors16) : Read(s, bpb::TotalSectors32);
  b.media = Read(s, bpb::Media);
  b.fat32Form = Read(s, bpb::FatSectors16) == 0;
  b.fatSectors = b.fat32Form ? Read(s, bpb::Fat32FatSectors) : Read(s, bpb::FatSectors16);
  b.rootCluster = b.fat32Form ? Read(s, bpb::Fat32RootCluster) : 0;
  return b;
}

// The fields one at a time: "" when each is sane.
std::string FieldFault(const Bpb& b) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", b.media);
  if (b.fat32Form && b.rootEntries != 0) return "a FAT32 BPB with " + N(b.rootEntries) + " root entries";
  // A media byte of 0 is let through, although it lies below the range the message names.
  if (b.media < bpb::LowestMedia && b.media != 0) {
    return "the media byte " + std::string(hex) + " (F0h to FFh expected)";
  }
  // LayoutFault divides by the sector and cluster sizes. These two checks keep zeros away from it,
  // so it may run only after this function found nothing.
  if (b.bytesPerSector < 512 || b.bytesPerSector > 4096 || !PowerOfTwo(b.bytesPerSector)) {
    return N(b.bytesPerSector) + " bytes per sector (512, 1024, 2048 or 4096 expected)";
  }
  if (!PowerOfTwo(b.sectorsPerCluster) || b.sectorsPerCluster > 128) {
    return N(b.sectorsPerCluster) + " sectors per cluster (a power of two up to 128 expected)";
  }
  // Sizes that pass one by one can still be too large together: 4096 bytes by 16 sectors is just
  // allowed, by 32 is not.
  if (b.bytesPerSector * b.sectorsPerCluster > MaxClusterBytes) {
    return "clusters of " + N(b.bytesPerSector * b.sectorsPerCluster) + " bytes (65536 at most)";
  }
  if (b.reserved == 0) return "no reserved sectors (the boot sector is one)";
  if (b.fats == 0 || b.fats > 4) return N(b.fats) + " FATs (1 to 4 expected)";
  if (b.fatSectors == 0) return "FATs of 0 sectors";
  if (b.total == 0) return "a volume of 0 sectors";
  return {};
}

// The layout the fields give, against the room: "" when it fits.
std::string LayoutFault(const Bpb& b, std::uint64_t room, bool& cutShort) {
  // Rounded up to whole sectors: with 512-byte sectors, 512 entries of 32 bytes take 32 sectors
  // and 513 take 33.
  const std::uint64_t rootSectors = (b.rootEntries * dir::Bytes + b.bytesPerSector - 1) / b.bytesPerSector;
  const std::uint64_t dataSector = b.reserved + b.fats * b.fatSectors + rootSectors;
  // Also keeps the subtraction below from wrapping under zero.
  if (dataSector >= b.total) {
    return "its reserved sectors, FATs and root directory (" + N(dataSector) + " sectors) fill all its " + N(b.total);
  }
  // Only the part before the data must lie within `room`; clusters that reach past it are not
  // refused here.
  if (dataSector * b.bytesPerSector > room) {
    cutShort = true;
    return "the FAT volume is cut short: its FATs and root directory do not fit";
  }
  const std::uint64_t clusters = (b.total - dataSector) / b.sectorsPerCluster;
  if (clusters == 0) return "no room for a cluster after its FATs and root directory";
  if (clusters > Fat32Limit) return N(clusters) + " clusters, more than FAT32 numbers";
  const int type = FatTypeOf(clusters);
  // Compared in bits, since a FAT12 entry is a byte and a half. The 2 is for the entries before
  // cluster 2, the first one: 20 sectors of 512 bytes hold 5120 FAT16 entries, enough for 5118
  // clusters.
  if (b.fatSectors * b.bytesPerSector * 8 < (clusters + 2) * static_cast<std::uint64_t>(type)) {
    return "its FATs of " + N(b.fatSectors) + " sectors cannot number its " + N(clusters) + " clusters";
  }
  // The type follows from the number of clusters, not from the form of the BPB. A sector in the
  // 16-bit form can thus turn out to be FAT32 here, and one in the FAT32 form can fall to the last
  // check as FAT12 or FAT16.
  if (type == 32 && b.rootEntries != 0) {
    return "a FAT32 volume (" + N(clusters) + " clusters) with " + N(b.rootEntries) + " root entries";
  }
  if (type == 32 && (b.rootCluster < 2 || b.rootCluster >= clusters + 2)) {
    return "its root directory's cluster " + N(b.rootCluster) + " is outside the volume (2 to " + N(clusters + 1) + ")";
  }
  if (type != 32 && b.rootEntries == 0) return "a FAT" + N(type) + " volume without root directory entries";
  return {};
}

}  // namespace

ReasonText BootSectorFault(const std::uint8_t* s, std::size_t size, std::uint64_t room) {
  ReasonText text;
  // Comes first because the jump test and Read look into the sector's bytes.
  if (size < 512) {
    text = "no FAT boot sector (the volume is shorter than one sector)";
    return text;
  }
  std::string fault;
  bool cutShort = false;
  if (!boot::OpensWithJump(s)) {
    fault = "it does not begin with a jump (EBh or E9h)";
  } else if (fault = FieldFault(Read(s)); fault.empty()) {
    fault = LayoutFault(Read(s), room, cutShort);
  }
  // The cut-short message is a full sentence and stands alone; the others follow the prefix. When
  // no check objects, the text is returned as default-built.
  if (!fault.empty()) text = ReasonText::Cut(cutShort ? fault : "an inconsistent FAT boot sector: " + fault);
  return text;
}

}  // namespace dos::fat
