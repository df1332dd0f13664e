#pragma once
// Inside the DOS layer: DOS rules that every kind of drive follows, written once
// (the drive of a path, path splitting, the search attribute, the label's search
// name, packed dates) and used by both implementations of the drive interface. The
// FCB form of names (PackName, MatchPacked) is in dos_fcb.h.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"

namespace dos::internal {

// Two host time stamps to the nanosecond: a directory, or an image, that kept its stamp
// is taken as unchanged.
inline bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The words of `text` between any of `separators`, empty ones left out.
std::vector<std::string> SplitWords(std::string_view text, std::string_view separators);

// The FCB forms of the "." and ".." entries of a subdirectory.
inline constexpr char DotFcb[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
inline constexpr char DotDotFcb[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The search attribute with bits 01h and 20h dropped, as DOS drops them.
std::uint8_t SearchMask(std::uint16_t attribute);
// Whether a search with this mask finds an entry of these attributes: a label only
// when the mask has 08h, and, unless the mask is exactly 08h, any other entry whose
// hidden, system and directory bits all lie in the mask.
bool SearchFinds(std::uint8_t mask, std::uint8_t attributes);

// DOS packed date and time of a host time (local time; clamped to 1980-2107), and
// back (a month or day of 0 read as the first).
void PackDateTime(std::time_t t, std::uint16_t& time, std::uint16_t& date);
std::time_t UnpackDateTime(std::uint16_t time, std::uint16_t date);

// The search record's name of a volume label: trailing blanks dropped, a dot after
// the eighth character when it is longer (MYLONGLA.BEL).
std::string LabelSearchName(std::string_view label);

}  // namespace dos::internal
