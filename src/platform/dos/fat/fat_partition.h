#pragma once
// The partition table of a disk image: the four primary entries of the MBR and the
// logical drives of an extended partition, numbered as Linux numbers them (1-4 the
// primary entries, 5 and up the logical drives in the order of their chain), or the
// entries of a GUID partition table behind a protective MBR (entry n is partition n);
// and the words that say why an image holds no usable FAT volume.

#include <cstdint>

#include "platform/text.h"

namespace dos::fat {

// Why a drive is not ready, as one line names it.
using ReasonText = Text<120>;

// Where a volume lies in its image.
struct Extent {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

// Partition `partition` of the image open as `fd` (1-4 primary, 5 and up logical, or
// GPT entry n; 0 for the first primary partition of a FAT type, or the first Basic
// Data or EFI System partition that holds FAT), which is to hold a FAT volume: a named
// one whatever its type, so that its boot sector decides. `first` is the image's first
// 512 bytes. False when there is none; `why` then says why (no such partition, the
// extended one, a broken chain of extended boot records, a damaged GPT).
// `tableSectorBytes`: the disk's logical sector, the unit of an MBR's sector numbers
// (512 on an image file; a device says, and may say 4096).
bool PickPartition(int fd, const std::uint8_t* first, std::uint64_t imageBytes, int partition, Extent& out,
                   ReasonText* why = nullptr, std::uint32_t tableSectorBytes = 512);

// Why the image open as `fd` holds no FAT volume for `partition` (0: the image itself or
// its first FAT partition), for an image that Mount refused.
ReasonText WhyNoVolume(int fd, std::uint64_t imageBytes, int partition, std::uint32_t tableSectorBytes = 512);

// What makes the first sector of a volume of `room` bytes no FAT boot sector that
// ParseBootSector takes, in words ("an inconsistent FAT boot sector: 3 sectors per
// cluster (...)"), or "" when it takes it. `size`: the bytes given, 512 at least.
ReasonText BootSectorFault(const std::uint8_t* sector, std::size_t size, std::uint64_t room);

// What the first sector of something that is no FAT volume is, when it tells
// ("an ext2/3/4 file system"), else "no FAT boot sector". `bytes` from the start of
// the volume, at least 2048 of them for the file systems known by their superblock.
ReasonText WhatIsThere(const std::uint8_t* bytes, std::size_t size);

}  // namespace dos::fat
