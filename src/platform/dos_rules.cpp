// DOS rules shared by the drive kinds.

#include "platform/dos_rules.h"

#include "platform/dos.h"
#include "platform/dos_internal.h"

namespace dos::internal {

namespace {
// Only a colon in second place marks a drive, so "A" alone counts as a plain name.
bool HasDrive(std::string_view dosPath) { return dosPath.size() >= 2 && dosPath[1] == ':'; }
}  // namespace

int DriveIndexOf(std::string_view dosPath) {
  if (!HasDrive(dosPath)) return DefaultIndex();
  char letter = dosPath[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return -1;
  return letter - 'A';
}

std::string_view PathAfterDrive(std::string_view dosPath) {
  return HasDrive(dosPath) ? dosPath.substr(2) : dosPath;
}

PathParts SplitDosPath(std::string_view path) {
  PathParts parts;
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) {
    parts.fromRoot = true;
    path.remove_prefix(1);
  }
  std::size_t start = 0;
  // Runs one step past the end so that the last component is stored too: "\A\B" gives "A" and "B",
  // while "\" alone gives one empty component.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      parts.components.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::uint8_t SearchMask(std::uint16_t attribute) {
  return static_cast<std::uint8_t>(attribute & (Hidden | System | VolumeLabel | Directory));
}

bool SearchFinds(std::uint8_t mask, std::uint8_t attributes) {
  if (attributes & VolumeLabel) return (mask & VolumeLabel) != 0;
  // A mask of the label bit alone asks for labels only; without this line, plain files would pass
  // the test below.
  if (mask == VolumeLabel) return false;
  // Each hidden, system or directory bit of the entry must be in the mask; other bits, such as
  // read-only, never keep an entry out.
  return ((attributes & (Hidden | System | Directory)) & ~mask) == 0;
}

std::string LabelSearchName(std::string_view label) {
  std::string name(label);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // A label over eight characters gets a dot like a file name: "BACKUPDISK" becomes "BACKUPDI.SK".
  if (name.size() > 8) name = name.substr(0, 8) + "." + name.substr(8);
  return name;
}

}  // namespace dos::internal
