#pragma once
// What an entry of an image is called outside DOS, and how a new entry keeps a host
// name: as its 8.3 name in the letter case its case flags give, else as a long name.
// Short names are code page 437 bytes; a host name is UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fat/fat_directory.h"
#include "platform/dos/image/image_session.h"

namespace dos::image {

// The 8.3 name of a short entry as a host name: its bytes as the characters of code
// page 437 (a leading 05h as E5h), the name part and the extension each in lower case
// where its case flags say so. "CAFÉ.TXT" for CAF\x90 TXT, "lower.txt" for LOWER TXT with 18h.
std::string ShortHostName(const fat::Entry& entry);

// The host name of short entry `index`: its valid long name, else its 8.3 name.
std::string HostNameOf(const std::vector<fat::Entry>& entries, std::size_t index);

// A UTF-8 name with the letters of the Latin, Greek and Cyrillic alphabets in lower
// case: two names that fold alike are one name on a FAT volume.
std::string FoldCase(std::string_view utf8);

// Gives the new short entry `entry` (its name set) the host name `hostName` in the
// directory of `entries`: the case flags when that is its 8.3 name in another case
// (nothing more is needed), else the long-name entries to write before it (without
// offsets). None when a long name cannot hold the name, or when another entry of the
// directory already has it as its short or long name, letter case ignored: FAT would
// take the one for the other.
std::vector<fat::Entry> NameNewEntry(const std::vector<fat::Entry>& entries, std::string_view hostName,
                                     fat::Entry& entry);

// The long name a delete left for a new entry of this name, as TakeLongName would give
// it, but kept for that entry: "" when none.
std::string LongNameKeptFor(int index, std::uint32_t directory, const char fcb[11]);

// What a delete of the entry at `p` leaves for a file that takes its name again within
// seconds: its long name, or its 8.3 name in its letter case.
void RememberHostName(int index, const Place& p);

}  // namespace dos::image
