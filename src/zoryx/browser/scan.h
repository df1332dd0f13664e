#pragma once
// The directory scan: CurrentPathSpec into the EntryList, with the volume label, the
// DOS current directory and the free space of the drive.

#include <cstdint>

#include "platform/dos.h"
#include "zoryx/browser/state.h"

// Fills EntryList, EntryCount, VolumeLabel, CurrentDirectory and DiskFreeBytes and
// empties the marks. A directory of more than MaxEntries is not listed: the message is
// shown, and after a key the directory listed before is scanned again; only when there
// is none (or it overflows too) does the program end, with exit code 1.
void ScanDirectory();

// Turns a search record into a list entry. valid is false for the "." entry and for
// the volume label, which goes to VolumeLabel instead; entry is written only when
// valid.
void BuildEntry(const dos::SearchRecord& record, DirEntry& entry, bool& valid);
// The name a command gets for a listed entry, as its row shows it (the base name, a dot
// and the extension's three cells unless they are blank), and whether it is a
// directory (or <PARENT>).
void NameOfEntry(const DirEntry& entry, NameText& name, bool& isDirectory);

// The label of the drive named by the first character of pathSpec, padded to 11, or
// empty when the drive has none.
Text<12> ReadVolumeLabel(const PathText& pathSpec);

// Formatted fields of an entry.
Text<4> AttributeLetters(std::uint8_t attribute);  // "A.R." ...
Text<8> DateText(std::uint16_t packedDate);        // " 5/03/89"
Text<5> TimeText(std::uint16_t packedTime);        // " 9:05"
