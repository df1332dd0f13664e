#pragma once
// The 32 bytes of a directory entry by name, each field once: the short entry of a
// file, a directory or the label, and the VFAT long-name entry that may stand before
// it. Offsets count from the start of the entry; read and write them with
// fat_bytes.h. The attribute bits are DOS's own (platform/dos.h).

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/dos/fat/fat_bytes.h"

namespace dos::fat {

namespace dir {
constexpr std::size_t Bytes = 32;
constexpr ByteField Name{0, 11};  // base name 8, extension 3, blank-padded
constexpr ByteField BaseName{0, 8};
constexpr ByteField Extension{8, 3};
constexpr Field<std::uint8_t> NameStart{0};  // the name's first byte, or one of the marks below
constexpr Field<std::uint8_t> Attributes{11};
constexpr Field<std::uint8_t> CaseFlags{12};  // reserved by DOS; Windows keeps lower case here
constexpr Field<std::uint8_t> CreateTimeTenths{13};
constexpr Field<std::uint16_t> CreateTime{14};
constexpr Field<std::uint16_t> CreateDate{16};
constexpr Field<std::uint16_t> AccessDate{18};
constexpr Field<std::uint16_t> FirstClusterHigh{20};  // FAT32 only
constexpr Field<std::uint16_t> WriteTime{22};
constexpr Field<std::uint16_t> WriteDate{24};
constexpr Field<std::uint16_t> FirstClusterLow{26};
constexpr Field<std::uint32_t> FileSize{28};

// The first byte of the name.
constexpr std::uint8_t EndMark = 0x00;      // this entry and all after it are free
constexpr std::uint8_t DeletedMark = 0xE5;  // free
constexpr std::uint8_t StandsForE5 = 0x05;  // a name that does begin with E5h
// The case flags: the base name or the extension is shown in lower case.
constexpr std::uint8_t LowerCaseBase = 0x08;
constexpr std::uint8_t LowerCaseExtension = 0x10;
}  // namespace dir

namespace ldir {
constexpr Field<std::uint8_t> Order{0};  // the part's number from 1, LastPart on the last
constexpr ByteField Name1{1, 10};        // units 1-5
constexpr Field<std::uint8_t> Attributes{11};
constexpr Field<std::uint8_t> Type{12};  // 0
constexpr Field<std::uint8_t> Checksum{13};
constexpr ByteField Name2{14, 12};                   // units 6-11
constexpr Field<std::uint16_t> FirstClusterLow{26};  // 0
constexpr ByteField Name3{28, 4};                    // units 12-13
constexpr std::size_t UnitsPerEntry = 13;

constexpr std::uint8_t LastPart = 0x40;
constexpr std::uint8_t OrderBits = 0x1F;
// A long-name entry's attributes, and the bits that tell one (all but the two that
// DOS leaves unused).
constexpr std::uint8_t AttributesMark = ReadOnly | Hidden | System | VolumeLabel;
constexpr std::uint8_t AttributesTold = 0x3F;
}  // namespace ldir

}  // namespace dos::fat
