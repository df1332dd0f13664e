// VFAT long-name entries: UTF-8 to UTF-16 and back, and the 13-unit pieces.

#include "platform/dos/fat/fat_long_name.h"

#include <array>
#include <cstring>

#include "platform/utf8.h"

namespace dos::fat {
namespace {

// Where the 13 units of a long-name entry lie in its 32 bytes: its three name fields.
constexpr std::array<Field<std::uint16_t>, ldir::UnitsPerEntry> UnitFields = [] {
  std::array<Field<std::uint16_t>, ldir::UnitsPerEntry> fields{};
  std::size_t k = 0;
  for (ByteField part : {ldir::Name1, ldir::Name2, ldir::Name3}) {
    for (std::size_t at = 0; at < part.size; at += 2) fields[k++] = Field<std::uint16_t>{part.offset + at};
  }
  return fields;
}();
static_assert(ldir::Name1.size + ldir::Name2.size + ldir::Name3.size == 2 * ldir::UnitsPerEntry);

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

std::vector<Entry> MakeLongNameEntries(const std::u16string& units, const Entry& shortEntry) {
  const std::size_t parts = (units.size() + ldir::UnitsPerEntry - 1) / ldir::UnitsPerEntry;
  const std::uint8_t sum = shortEntry.Checksum();
  std::vector<Entry> out(parts);
  for (std::size_t part = 0; part < parts; ++part) {
    // The first on the disk holds the last part.
    Entry& e = out[parts - 1 - part];
    Write(e.raw, ldir::Order, static_cast<std::uint8_t>((part + 1) | (part + 1 == parts ? ldir::LastPart : 0)));
    Write(e.raw, ldir::Attributes, ldir::AttributesMark);
    Write(e.raw, ldir::Checksum, sum);
    for (std::size_t k = 0; k < ldir::UnitsPerEntry; ++k) {
      std::size_t at = part * ldir::UnitsPerEntry + k;
      // The name ends with one 0000h where it leaves room, then FFFFh.
      std::uint16_t unit = at < units.size() ? units[at] : at == units.size() ? 0x0000 : 0xFFFF;
      Write(e.raw, UnitFields[k], unit);
    }
  }
  return out;
}

bool LongNameOf(const std::vector<Entry>& entries, std::size_t index, std::string& utf8) {
  utf8.clear();
  const std::uint8_t sum = entries[index].Checksum();
  std::u16string units;
  bool ended = false;
  for (std::size_t part = 1; part <= (MaxLongNameUnits + ldir::UnitsPerEntry - 1) / ldir::UnitsPerEntry; ++part) {
    if (part > index) return false;
    const Entry& e = entries[index - part];
    const std::uint8_t order = Read(e.raw, ldir::Order);
    if (!e.InUse() || !e.IsLongName() || Read(e.raw, ldir::Checksum) != sum || (order & ldir::OrderBits) != part) {
      return false;
    }
    for (Field<std::uint16_t> field : UnitFields) {
      const std::uint16_t unit = Read(e.raw, field);
      if (unit == 0x0000) ended = true;
      if (!ended) units += static_cast<char16_t>(unit);
    }
    if (order & ldir::LastPart) return units.size() <= MaxLongNameUnits && DecodeUnits(units, utf8);
    if (ended) return false;
  }
  return false;
}

}  // namespace dos::fat
