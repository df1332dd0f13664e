// VFAT long-name entries: UTF-8 to UTF-16 and back, and the 13-unit pieces.

#include "platform/dos/fat/fat_long_name.h"

#include <cstring>

#include "platform/utf8.h"

namespace dos::fat {
namespace {

// Where the 13 units of a long-name entry lie in its 32 bytes.
constexpr int UnitOffsets[UnitsPerLongEntry] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr std::uint8_t LastPart = 0x40;

// UTF-16 to UTF-8; false for a lone surrogate or a unit a long name may not hold.
bool DecodeUnits(const std::u16string& units, std::string& utf8) {
  utf8.clear();
  for (std::size_t i = 0; i < units.size(); ++i) {
    long cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      return false;
    }
    if (cp < 0x20 || cp == '/') return false;
    utf8::Append(utf8, static_cast<char32_t>(cp));
  }
  return !utf8.empty() && utf8 != "." && utf8 != "..";
}

}  // namespace

std::uint8_t ShortNameChecksum(const std::uint8_t* name) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

bool EncodeLongName(std::string_view utf8, std::u16string& units) {
  units.clear();
  if (utf8.empty() || utf8 == "." || utf8 == "..") return false;
  // Windows drops a trailing blank or dot: such a name would not come back as it went.
  if (utf8.back() == ' ' || utf8.back() == '.') return false;
  for (std::size_t i = 0; i < utf8.size();) {
    long cp = utf8::Next(utf8, i);
    if (cp < 0x20 || cp == 0x7F) return false;
    if (cp < 0x80 && std::strchr("\"*/:<>?\\|", static_cast<int>(cp)) != nullptr) return false;
    if (cp >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(cp);
    }
    if (units.size() > MaxLongNameUnits) return false;
  }
  return true;
}

std::vector<Entry> MakeLongNameEntries(const std::u16string& units, const std::uint8_t* shortName) {
  const std::size_t parts = (units.size() + UnitsPerLongEntry - 1) / UnitsPerLongEntry;
  const std::uint8_t sum = ShortNameChecksum(shortName);
  std::vector<Entry> out(parts);
  for (std::size_t part = 0; part < parts; ++part) {
    // The first on the disk holds the last part.
    Entry& e = out[parts - 1 - part];
    e.raw[0] = static_cast<std::uint8_t>((part + 1) | (part + 1 == parts ? LastPart : 0));
    e.raw[11] = LongNameAttributes;
    e.raw[13] = sum;
    for (std::size_t k = 0; k < UnitsPerLongEntry; ++k) {
      std::size_t at = part * UnitsPerLongEntry + k;
      // The name ends with one 0000h where it leaves room, then FFFFh.
      std::uint16_t unit = at < units.size() ? units[at] : at == units.size() ? 0x0000 : 0xFFFF;
      e.raw[UnitOffsets[k]] = static_cast<std::uint8_t>(unit);
      e.raw[UnitOffsets[k] + 1] = static_cast<std::uint8_t>(unit >> 8);
    }
  }
  return out;
}

bool LongNameOf(const std::vector<Entry>& entries, std::size_t index, std::string& utf8) {
  utf8.clear();
  const std::uint8_t sum = ShortNameChecksum(entries[index].raw);
  std::u16string units;
  bool ended = false;
  for (std::size_t part = 1; part <= (MaxLongNameUnits + UnitsPerLongEntry - 1) / UnitsPerLongEntry; ++part) {
    if (part > index) return false;
    const Entry& e = entries[index - part];
    if (!e.InUse() || !e.IsLongName() || e.raw[13] != sum || (e.raw[0] & 0x1F) != part) return false;
    for (int offset : UnitOffsets) {
      std::uint16_t unit = static_cast<std::uint16_t>(e.raw[offset] | (e.raw[offset + 1] << 8));
      if (unit == 0x0000) ended = true;
      if (!ended) units += static_cast<char16_t>(unit);
    }
    if (e.raw[0] & LastPart) return units.size() <= MaxLongNameUnits && DecodeUnits(units, utf8);
    if (ended) return false;
  }
  return false;
}

}  // namespace dos::fat
