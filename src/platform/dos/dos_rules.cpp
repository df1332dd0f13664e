// DOS rules shared by the drive kinds.

#include "platform/dos/dos_rules.h"

#include <ctime>

#include "platform/dos.h"

namespace dos::internal {

std::vector<std::string> SplitWords(std::string_view text, std::string_view separators) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no separator after it to push it.
  if (!word.empty()) words.push_back(word);
  return words;
}

std::uint8_t SearchMask(std::uint16_t attribute) {
  return static_cast<std::uint8_t>(attribute & (Hidden | System | VolumeLabel | Directory));
}

bool SearchFinds(std::uint8_t mask, std::uint8_t attributes) {
  if (attributes & VolumeLabel) return (mask & VolumeLabel) != 0;
  if (mask == VolumeLabel) return false;
  // Read-only and archive bits never hide an entry. With mask 10h, a hidden directory (12h) leaves
  // 02h over and is not found; a plain file (00h) is.
  return ((attributes & (Hidden | System | Directory)) & ~mask) == 0;
}

std::string LabelSearchName(std::string_view label) {
  std::string name(label);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > 8) name = name.substr(0, 8) + "." + name.substr(8);
  return name;
}

void PackDateTime(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
  struct tm tm {};
  bool ok = localtime_r(&t, &tm) != nullptr;
  // When the host cannot convert the time, tm holds no usable year; the sign of t then picks a
  // year that one of the two clamps below catches.
  int year = ok ? tm.tm_year + 1900 : (t < 0 ? 1900 : 3000);
  if (year < 1980) {
    time = 0;
    date = static_cast<std::uint16_t>((1 << 5) | 1);
    return;
  }
  if (year > 2107) {
    // The last stamp the format holds: 23:59:58 on 31 December 2107, with seconds stored halved
    // and the year as 127 after 1980.
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  // Halving drops the odd second: 13:45:31 is stored with 15 in the seconds field and reads back
  // as 13:45:30.
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

std::time_t UnpackDateTime(std::uint16_t time, std::uint16_t date) {
  const DateFields d = UnpackDate(date);
  const TimeFields t = UnpackTime(time);
  struct tm tm {};
  tm.tm_year = d.year - 1900;
  // A month or day of 0 (DOSBox stamps date 0) is the first, as Linux's vfat reads it,
  // not the day before: 0/00/80 would otherwise become 30 November 1979.
  tm.tm_mon = (d.month == 0 ? 1 : d.month) - 1;
  tm.tm_mday = d.day == 0 ? 1 : d.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Lets mktime decide from the local zone's rules whether summer time held on that date, matching
  // the local time PackDateTime writes.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

}  // namespace dos::internal
