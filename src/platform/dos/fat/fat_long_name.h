#pragma once
// VFAT long names: the entries before a short entry that hold a name of up to 255
// UTF-16 units, as Windows and mtools write them (a name such as "lower.txt" needs
// none: the case flags of its short entry keep it). DOS sees only the short entry;
// the long name is what a host or another system calls the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fat/fat_directory.h"

namespace dos::fat {

constexpr std::size_t MaxLongNameUnits = 255;

// The checksum of the 11 name bytes of a short entry that its long-name entries carry.
std::uint8_t ShortNameChecksum(const std::uint8_t* name);

// The UTF-16 units of a UTF-8 host name, false when a long name cannot hold it:
// invalid UTF-8, empty, over 255 units, ". " at the end, "." or "..", or a character
// VFAT forbids (" * / : < > ? \ | and control characters).
bool EncodeLongName(std::string_view utf8, std::u16string& units);

// The long-name entries of `units` for the short entry `shortEntry` (its checksum),
// in the order they lie on the disk (the last part, marked ldir::LastPart, first). No
// offsets.
std::vector<Entry> MakeLongNameEntries(const std::u16string& units, const Entry& shortEntry);

// The long name of short entry `index` as UTF-8 when the entries before it are a
// whole long name of that entry (order numbers 1 up to the one marked 40h, every
// checksum its own); false otherwise.
bool LongNameOf(const std::vector<Entry>& entries, std::size_t index, std::string& utf8);

}  // namespace dos::fat
