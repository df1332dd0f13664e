#pragma once
// The structures of a disk by name, each field once: the boot sector and its BPB
// (the part every FAT shares, then the FAT12/16 and the FAT32 tails), FSInfo, the
// partition table of an MBR or an extended boot record, the GUID partition table,
// and the FAT's own entries. Offsets count from the start of their structure; read
// and write them with fat_bytes.h.

#include <cstddef>
#include <cstdint>

#include "platform/dos/fat/fat_bytes.h"

namespace dos::fat {

// The last two bytes of a boot sector, an MBR and an extended boot record.
constexpr Field<std::uint16_t> SectorSignature{510};
constexpr std::uint16_t SignatureMark = 0xAA55;  // 55h AAh on the disk

namespace boot {
constexpr ByteField Jump{0, 3};
constexpr std::uint8_t ShortJump = 0xEB;  // EBh xx 90h
constexpr std::uint8_t NearJump = 0xE9;   // E9h xx xx
constexpr ByteField OemName{3, 8};
inline bool OpensWithJump(const std::uint8_t* sector) {
  return sector[Jump.offset] == ShortJump || sector[Jump.offset] == NearJump;
}
// After the BPB of FAT12 and FAT16.
constexpr Field<std::uint8_t> DriveNumber{36};
constexpr Field<std::uint8_t> BootSignature{38};
constexpr Field<std::uint32_t> VolumeId{39};
constexpr ByteField VolumeLabel{43, 11};
constexpr ByteField FileSystemType{54, 8};  // "FAT12   ", "FAT16   "
// After the BPB of FAT32.
constexpr Field<std::uint8_t> Fat32DriveNumber{64};
constexpr Field<std::uint8_t> Fat32BootSignature{66};
constexpr Field<std::uint32_t> Fat32VolumeId{67};
constexpr ByteField Fat32VolumeLabel{71, 11};
constexpr ByteField Fat32FileSystemType{82, 8};  // "FAT32   "
}  // namespace boot

// The BIOS parameter block, inside the boot sector.
namespace bpb {
constexpr Field<std::uint16_t> BytesPerSector{11};
constexpr Field<std::uint8_t> SectorsPerCluster{13};
constexpr Field<std::uint16_t> ReservedSectors{14};
constexpr Field<std::uint8_t> FatCount{16};
constexpr Field<std::uint16_t> RootEntries{17};     // 0 on FAT32
constexpr Field<std::uint16_t> TotalSectors16{19};  // 0: TotalSectors32 holds the count
constexpr Field<std::uint8_t> Media{21};
constexpr Field<std::uint16_t> FatSectors16{22};  // 0 on FAT32: Fat32FatSectors holds it
constexpr Field<std::uint16_t> SectorsPerTrack{24};
constexpr Field<std::uint16_t> Heads{26};
constexpr Field<std::uint32_t> HiddenSectors{28};
constexpr Field<std::uint32_t> TotalSectors32{32};
// FAT32 only.
constexpr Field<std::uint32_t> Fat32FatSectors{36};
constexpr Field<std::uint16_t> Fat32Flags{40};
constexpr Field<std::uint16_t> Fat32Version{42};
constexpr Field<std::uint32_t> Fat32RootCluster{44};
constexpr Field<std::uint16_t> Fat32FsInfoSector{48};
constexpr Field<std::uint16_t> Fat32BackupBootSector{50};

// A media byte is F0h or above (the boot sector reader lets 0 pass as well).
constexpr std::uint8_t LowestMedia = 0xF0;
}  // namespace bpb

// FAT32's FSInfo sector: a hint of the free clusters, which every reader checks.
namespace fsinfo {
constexpr Field<std::uint32_t> LeadSignature{0};
constexpr Field<std::uint32_t> StructSignature{484};
constexpr Field<std::uint32_t> FreeCount{488};  // Unknown, or the free clusters
constexpr Field<std::uint32_t> NextFree{492};   // Unknown, or where to look first
constexpr Field<std::uint32_t> TrailSignature{508};
constexpr std::uint32_t LeadMark = 0x41615252;    // "RRaA"
constexpr std::uint32_t StructMark = 0x61417272;  // "rrAa"
constexpr std::uint32_t TrailMark = 0xAA550000;
constexpr std::uint32_t Unknown = 0xFFFFFFFF;
}  // namespace fsinfo

// The partition table of an MBR or an extended boot record: four entries.
namespace mbr {
constexpr std::size_t TableOffset = 446;
constexpr std::size_t EntryBytes = 16;
constexpr int Slots = 4;
constexpr std::size_t EntryOffset(int slot) { return TableOffset + EntryBytes * static_cast<std::size_t>(slot); }
// An entry's fields; its sectors count from what the table is in (the disk, or for
// an extended boot record its logical drive's record or the extended partition).
namespace entry {
constexpr Field<std::uint8_t> Status{0};
constexpr ByteField FirstChs{1, 3};
constexpr Field<std::uint8_t> Type{4};
constexpr ByteField LastChs{5, 3};
constexpr Field<std::uint32_t> FirstSector{8};
constexpr Field<std::uint32_t> SectorCount{12};
}  // namespace entry
constexpr std::uint8_t Inactive = 0x00;
constexpr std::uint8_t Active = 0x80;
}  // namespace mbr

// A GUID as the GPT stores it: three little-endian numbers, then eight bytes in order.
namespace guid {
constexpr std::size_t Bytes = 16;
constexpr Field<std::uint32_t> Data1{0};
constexpr Field<std::uint16_t> Data2{4};
constexpr Field<std::uint16_t> Data3{6};
constexpr ByteField Data4{8, 8};
}  // namespace guid

// The GUID partition table: its header in the disk's second sector (the backup in
// its last), and the array of entries the header points at.
namespace gpt {
namespace header {
constexpr ByteField Signature{0, 8};  // "EFI PART"
constexpr Field<std::uint32_t> Revision{8};
constexpr Field<std::uint32_t> HeaderBytes{12};
constexpr Field<std::uint32_t> HeaderCrc{16};  // of HeaderBytes bytes, this field taken as 0
constexpr Field<std::uint64_t> ThisLba{24};
constexpr Field<std::uint64_t> OtherLba{32};  // the backup's, in the primary
constexpr Field<std::uint64_t> FirstUsableLba{40};
constexpr Field<std::uint64_t> LastUsableLba{48};
constexpr ByteField DiskGuid{56, guid::Bytes};
constexpr Field<std::uint64_t> EntriesLba{72};
constexpr Field<std::uint32_t> EntryCount{80};
constexpr Field<std::uint32_t> EntryBytes{84};
constexpr Field<std::uint32_t> EntriesCrc{88};
constexpr std::uint32_t LeastBytes = 92;
constexpr const char SignatureText[] = "EFI PART";
}  // namespace header
namespace entry {
constexpr ByteField TypeGuid{0, guid::Bytes};  // all zero: the entry is unused
constexpr ByteField UniqueGuid{16, guid::Bytes};
constexpr Field<std::uint64_t> FirstLba{32};
constexpr Field<std::uint64_t> LastLba{40};  // inclusive
constexpr Field<std::uint64_t> Attributes{48};
constexpr ByteField Name{56, 72};  // UTF-16LE
constexpr std::uint32_t LeastBytes = 128;
}  // namespace entry
}  // namespace gpt

// ---- The FAT's entries ----

// The type of a FAT follows from its count of data clusters alone.
constexpr std::uint32_t Fat12Limit = 4085;        // fewer clusters: FAT12
constexpr std::uint32_t Fat16Limit = 65525;       // fewer clusters: FAT16
constexpr std::uint32_t Fat32Limit = 0x0FFFFFF5;  // the most clusters FAT32 numbers
constexpr int FatTypeOf(std::uint64_t clusters) { return clusters < Fat12Limit ? 12 : clusters < Fat16Limit ? 16 : 32; }

// Where the entry of `cluster` starts in a FAT of `type` (12, 16 or 32): FAT12 packs
// two entries into three bytes.
constexpr std::uint64_t FatEntryOffset(int type, std::uint32_t cluster) {
  const std::uint64_t c = cluster;
  return type == 12 ? c + c / 2 : c * static_cast<std::uint64_t>(type / 8);
}

// FAT12: of the 16 bits at the entry's offset, an even cluster's entry is the low 12,
// an odd one's the high 12; the other four bits belong to the neighbour.
constexpr std::uint32_t Fat12Entry(std::uint16_t pair, std::uint32_t cluster) {
  return (cluster & 1) ? pair >> 4 : pair & 0xFFFu;
}
constexpr std::uint16_t WithFat12Entry(std::uint16_t pair, std::uint32_t cluster, std::uint32_t entry) {
  entry &= 0xFFF;
  return static_cast<std::uint16_t>((cluster & 1) ? (pair & 0x000Fu) | (entry << 4) : (pair & 0xF000u) | entry);
}

// The bits of an entry of one FAT type and its marks.
struct FatEntryForm {
  std::uint32_t bits;     // the value's bits; FAT32's top four are reserved and kept
  std::uint32_t bad;      // a bad cluster
  std::uint32_t endFrom;  // this and above end the chain
};
constexpr FatEntryForm Fat12Form{0xFFF, 0xFF7, 0xFF8};
constexpr FatEntryForm Fat16Form{0xFFFF, 0xFFF7, 0xFFF8};
constexpr FatEntryForm Fat32Form{0x0FFFFFFF, 0x0FFFFFF7, 0x0FFFFFF8};
constexpr FatEntryForm FormOf(int type) { return type == 12 ? Fat12Form : type == 16 ? Fat16Form : Fat32Form; }

}  // namespace dos::fat
