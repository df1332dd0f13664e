// The formatted fields of a list entry, built once from a search record.
#include <cstdio>
#include <string_view>

#include "zoryx/browser/scan.h"

namespace {
constexpr char LetterTable[] = "NRHSA.";
}  // namespace

Text<4> AttributeLetters(std::uint8_t attribute) {
  Text<4> letters = "....";
  letters[0] = (attribute & dos::Archive) ? LetterTable[4] : (attribute == 0 ? LetterTable[0] : LetterTable[5]);
  letters[1] = (attribute & dos::Hidden) ? LetterTable[2] : LetterTable[5];
  letters[2] = (attribute & dos::ReadOnly) ? LetterTable[1] : LetterTable[5];
  letters[3] = (attribute & dos::System) ? LetterTable[3] : LetterTable[5];
  return letters;
}

Text<8> DateText(std::uint16_t packedDate) {
  const dos::DateFields d = dos::UnpackDate(packedDate);
  char text[16];
  std::snprintf(text, sizeof text, "%2d/%02d/%02d", d.day, d.month, d.year % 100);
  return Text<8>::Cut(text);  // only shown
}

Text<5> TimeText(std::uint16_t packedTime) {
  const dos::TimeFields t = dos::UnpackTime(packedTime);
  char text[16];
  std::snprintf(text, sizeof text, "%2d:%02d", t.hour, t.minute);
  return Text<5>::Cut(text);  // only shown
}

void BuildEntry(const dos::SearchRecord& record, DirEntry& entry, bool& valid) {
  std::string_view name(record.name);
  Text<8> base;
  Text<3> ext;
  valid = false;
  bool dotted = !name.empty() && name[0] == '.';
  if (!dotted) {
    std::size_t dot = name.find('.');
    const bool fits = dot != std::string_view::npos
                          ? base.AssignWhole(name.substr(0, dot)) && ext.AssignWhole(name.substr(dot + 1))
                          : base.AssignWhole(name);
    // A name cut to fit would be another file's: no drive gives one, and none is listed.
    if (!fits) return;
    if (dot == std::string_view::npos) ext = "   ";
    while (base.AppendWhole(' ')) {}  // blanks up to its eight
  }
  std::uint8_t attribute = record.attribute;
  if (attribute == 0x08 || attribute == 0x28) {
    VolumeLabel = Text<12>::Cut(base + ext);  // only shown
    return;
  }
  DirEntry built;
  built.Size = record.size;
  built.Date = DateText(record.date);
  built.Time = TimeText(record.time);
  // Any entry with the directory bit is listed as a directory, so that a directory
  // that also carries other bits can still be opened and is never taken for a file.
  if (attribute & dos::Directory) {
    built.Size = -1;
    if (dotted) {
      if (name.size() < 2 || name[1] != '.') return;  // the "." entry
      base = "<PARENT>";
    }
  } else {
    built.Attr = AttributeLetters(attribute);
  }
  valid = true;
  built.Name = base;
  built.Ext = ext;
  entry = built;
}

void NameOfEntry(const DirEntry& entry, NameText& name, bool& isDirectory) {
  std::string base(entry.Name.View());
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::string ext(entry.Ext.View());
  ext.resize(3, ' ');
  if (ext != "   ") base += "." + ext;
  // Eight, a dot and three always fit a name.
  static_cast<void>(name.AssignWhole(base));
  isDirectory = entry.Size < 0;
}
