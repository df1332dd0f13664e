#pragma once
// Inside the partition reader: the GUID partition table of a disk whose MBR is a
// protective one. The header and its entry array are taken only when their CRC32s
// hold; where the primary header or array is damaged the backup at the end of the
// disk is taken. Entries are numbered as Linux numbers them: entry n is partition n.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/fat/fat_partition.h"

namespace dos::fat {

// A used entry of the table.
struct GptPartition {
  int number = 0;
  std::string type;      // "Basic Data", "EFI System", ... or the type GUID
  bool fatKind = false;  // Basic Data or EFI System: a type that may hold FAT
  std::uint64_t firstLba = 0;
  std::uint64_t lastLba = 0;
};

struct GptTable {
  std::uint32_t sectorBytes = 512;
  std::uint32_t entryCount = 0;  // the slots of the array, used or not
  std::vector<GptPartition> used;
};

// True when an entry of the MBR is of type EEh: the disk is partitioned by GPT.
bool ProtectiveMbr(const std::uint8_t* table);

// Reads the table of the disk open as `fd`; false with the reason when neither the
// primary table nor its backup holds.
bool ReadGpt(int fd, std::uint64_t imageBytes, GptTable& out, std::string& why);

// The CRC-32 of IEEE 802.3 (as zlib computes it), continued from `crc`.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0);

}  // namespace dos::fat
