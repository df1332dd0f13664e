#include "zoryx/browser/scan.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/host.h"
#include "zoryx/browser/display.h"
#include "zoryx/screen/screen.h"

namespace {

// The drive letter of a listed path (drive, directory, pattern); one that does not start with a letter
// ("\*.*") names the default drive.
char DriveLetterOf(const PathText& pathSpec) {
  char first = pathSpec.Empty() ? '\\' : pathSpec[0];
  first = dos::UpperCaseChar(first);
  if (first < 'A' || first > 'Z') first = static_cast<char>('A' + dos::DefaultDrive());
  return first;
}

void StopForTooManyEntries() {
  console::ClrScr();
  console::WriteLn();
  console::WriteLn("Too many directory entries... Program terminated!");
  SetCursorShape(CursorShape::Shown);
  // Leave the message on the user's terminal, which Terminate alone would clear away.
  host::SuspendForChild();
  host::Terminate(1);
}

// Reads CurrentPathSpec into EntryList; false when it holds more than MaxEntries.
bool ReadEntries() {
  EntryCount = 0;
  VolumeLabel.Clear();
  Marked.Count = 0;
  dos::SearchRecord record;
  DirEntry entry;
  bool valid = false;
  if (dos::FindFirst(CurrentPathSpec, Settings.TypeOfFiles, record) == dos::Success) {
    BuildEntry(record, entry, valid);
    if (valid) EntryList[++EntryCount] = entry;
    while (dos::FindNext(record) == dos::Success) {
      BuildEntry(record, entry, valid);
      if (!valid) continue;
      if (EntryCount >= MaxEntries) return false;
      EntryList[++EntryCount] = entry;
    }
  }
  return true;
}

}  // namespace

Text<12> ReadVolumeLabel(const PathText& pathSpec) {
  std::string pattern;
  pattern += DriveLetterOf(pathSpec);
  pattern += ":\\*.*";
  dos::SearchRecord record;
  if (dos::FindFirst(pattern, dos::VolumeLabel, record) != dos::Success) return Text<12>();
  std::string label(record.name);
  std::size_t dot = label.find('.');
  if (dot != std::string::npos) label.erase(dot, 1);
  while (label.size() < 11) label += ' ';
  return Text<12>::Cut(label);  // only shown
}

void ScanDirectory() {
  if (!ReadEntries()) {
    const bool earlier = !LastListedPathSpec.Empty() && !(LastListedPathSpec == CurrentPathSpec);
    if (!earlier) StopForTooManyEntries();
    TellInList(" Too many directory entries...");
    CurrentPathSpec = LastListedPathSpec;
    if (!ReadEntries()) StopForTooManyEntries();
  }
  LastListedPathSpec = CurrentPathSpec;
  // The default drive always has a current directory; should it fail, its root.
  std::string directory;
  if (dos::GetCurrentDirectory(0, directory) != dos::Success) directory.clear();
  const std::string current = std::string(1, static_cast<char>('A' + dos::DefaultDrive())) + ":\\" + directory;
  // One too deep for a path is left empty rather than cut short: Path would list another
  // directory in its place.
  if (!CurrentDirectory.AssignWhole(current)) CurrentDirectory.Clear();
  if (VolumeLabel.Empty()) VolumeLabel = ReadVolumeLabel(CurrentPathSpec);
  if (VolumeLabel.Empty()) VolumeLabel = "<No Label>";
  std::int32_t freeBytes = dos::DiskFreeBytes(DriveLetterOf(CurrentPathSpec) - 'A' + 1);
  DiskFreeBytes = freeBytes < 0 ? 0 : freeBytes;
}
