// Names on image drives outside DOS: the host name of an entry (its VFAT long name
// when it has a valid one, else its 8.3 name in its letter case and code page), the
// DOS name a host name has or would get in a directory, how a new entry keeps a host
// name, and the names a delete leaves for a file that takes the same name again.

#include "platform/dos/image/image_names.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/backend/cp437.h"
#include "platform/dos/dos_fcb.h"
#include "platform/dos/fat/fat_io.h"
#include "platform/dos/fat/fat_long_name.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/image_session.h"
#include "platform/dos_path.h"
#include "platform/utf8.h"

namespace dos::image {

using namespace dos::internal;

namespace {

struct KeptLongName {
  int drive = 0;
  std::uint32_t directory = 0;
  char fcb[11] = {};
  std::string longName;
  timespec when{};
};
std::vector<KeptLongName> kept;
constexpr int KeptSeconds = 15;

// The name kept for that entry (one at most: a new one replaces it), else kept.end().
std::vector<KeptLongName>::iterator FindKept(int index, std::uint32_t directory, const char fcb[11]) {
  return std::find_if(kept.begin(), kept.end(), [&](const KeptLongName& k) {
    return k.drive == index && k.directory == directory && std::memcmp(k.fcb, fcb, 11) == 0;
  });
}

// A kept name while it is recent enough to be taken, else "".
std::string FreshName(const KeptLongName& k) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec - k.when.tv_sec <= KeptSeconds ? k.longName : std::string();
}

// The small letter of a capital of the Latin, Greek or Cyrillic alphabet (the ones
// code page 437 and most names are written in), else the character itself.
char32_t LowerLetter(char32_t c) {
  const bool even = c % 2 == 0;
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if ((c >= 0x100 && c <= 0x12F && even) || (c >= 0x132 && c <= 0x137 && even)) return c + 1;
  if ((c >= 0x139 && c <= 0x148 && !even) || (c >= 0x14A && c <= 0x177 && even)) return c + 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E && !even) return c + 1;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

// One part of a short name (blank-padded bytes) as UTF-8, in lower case when `lower`.
void AppendPart(std::string& out, const std::uint8_t* bytes, std::size_t size, bool lower) {
  while (size > 0 && bytes[size - 1] == ' ') --size;
  for (std::size_t i = 0; i < size; ++i) {
    char32_t c = cp437::ToUnicode(bytes[i]);
    utf8::Append(out, lower ? LowerLetter(c) : c);
  }
}

// True when another entry of the directory has `hostName` as its short or long name,
// letter case ignored.
bool NameTaken(const std::vector<fat::Entry>& entries, std::string_view hostName) {
  const std::string folded = FoldCase(hostName);
  for (std::size_t i = 0; i < entries.size() && !entries[i].IsEnd(); ++i) {
    const fat::Entry& e = entries[i];
    if (!e.InUse() || e.IsLongName() || (e.Attributes() & VolumeLabel)) continue;
    std::string longName;
    if (FoldCase(ShortHostName(e)) == folded) return true;
    if (fat::LongNameOf(entries, i, longName) && FoldCase(longName) == folded) return true;
  }
  return false;
}

// A byte that DOS's own upper-casing of code page 437 changes (a small letter): no
// 8.3 name DOS wrote holds one.
bool DosUpperCases(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 0x81 && b <= 0x8D) || b == 0x91 || (b >= 0x93 && b <= 0x98) ||
         (b >= 0xA0 && b <= 0xA4);
}

// The 8.3 name, in code page 437 bytes, that `hostName` is exactly as DOS stores it
// (CAF\x90.TXT for "CAFÉ.TXT"), else false.
bool StoredShortName(std::string_view hostName, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < hostName.size();) {
    long c = utf8::Next(hostName, i);
    int b = c < 0 ? -1 : cp437::FromUnicode(static_cast<char32_t>(c));
    if (b < 0x21 || DosUpperCases(static_cast<unsigned char>(b))) return false;
    if (b < 0x80 && !std::isalnum(b) && std::strchr("!#$%&'()-@^_`{}~.", b) == nullptr) return false;
    name += static_cast<char>(b);
  }
  char fcb[11];
  return PackName(name, false, fcb, true) && ShortHostName(fat::MakeEntry(fcb, 0, 0, 0, 0)) == hostName;
}

}  // namespace

std::string ShortHostName(const fat::Entry& entry) {
  char fcb[11];
  entry.Name(fcb);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fcb);
  const std::uint8_t flags = entry.CaseFlags();
  std::string name;
  namespace dir = fat::dir;
  AppendPart(name, bytes + dir::BaseName.offset, dir::BaseName.size, flags & dir::LowerCaseBase);
  std::string extension;
  AppendPart(extension, bytes + dir::Extension.offset, dir::Extension.size, flags & dir::LowerCaseExtension);
  if (!extension.empty()) name += "." + extension;
  return name;
}

std::string HostNameOf(const std::vector<fat::Entry>& entries, std::size_t index) {
  std::string longName;
  if (fat::LongNameOf(entries, index, longName)) return longName;
  return ShortHostName(entries[index]);
}

std::string FoldCase(std::string_view utf8) {
  std::string folded;
  for (std::size_t i = 0; i < utf8.size();) {
    long c = utf8::Next(utf8, i);
    if (c < 0) {
      // Bytes that are no UTF-8 stay as they are.
      folded += utf8[i++];
      continue;
    }
    utf8::Append(folded, c == 0x3C2 ? 0x3C3 : LowerLetter(static_cast<char32_t>(c)));
  }
  return folded;
}

std::vector<fat::Entry> NameNewEntry(const std::vector<fat::Entry>& entries, std::string_view hostName,
                                     fat::Entry& entry) {
  if (hostName.empty()) return {};
  // The fewest flags that give the name: "1999.txt" needs only the extension's.
  constexpr std::uint8_t base = fat::dir::LowerCaseBase, extension = fat::dir::LowerCaseExtension;
  constexpr std::uint8_t fewestFirst[] = {0, base, extension, base | extension};
  for (std::uint8_t flags : fewestFirst) {
    fat::Entry flagged = entry;
    flagged.SetCaseFlags(flags);
    if (ShortHostName(flagged) == hostName) {
      entry = flagged;
      return {};
    }
  }
  std::u16string units;
  if (!fat::EncodeLongName(hostName, units) || NameTaken(entries, hostName)) return {};
  return fat::MakeLongNameEntries(units, entry);
}

void RememberHostName(int index, const Place& p) {
  const fat::Entry& e = p.entry();
  std::string longName;
  if (fat::LongNameOf(p.entries, static_cast<std::size_t>(p.index), longName)) {
    RememberLongName(index, p.directory, p.fcb, longName);
  } else if (e.CaseFlags() != 0) {
    RememberLongName(index, p.directory, p.fcb, ShortHostName(e));
  }
}

void RememberLongName(int index, std::uint32_t directory, const char fcb[11], const std::string& longName) {
  KeptLongName k;
  k.drive = index;
  k.directory = directory;
  std::memcpy(k.fcb, fcb, 11);
  k.longName = longName;
  clock_gettime(CLOCK_MONOTONIC, &k.when);
  if (auto old = FindKept(index, directory, fcb); old != kept.end()) kept.erase(old);
  kept.push_back(k);
}

std::string TakeLongName(int index, std::uint32_t directory, const char fcb[11]) {
  auto it = FindKept(index, directory, fcb);
  if (it == kept.end()) return std::string();
  std::string found = FreshName(*it);
  kept.erase(it);
  return found;
}

std::string LongNameKeptFor(int index, std::uint32_t directory, const char fcb[11]) {
  auto it = FindKept(index, directory, fcb);
  return it == kept.end() ? std::string() : FreshName(*it);
}

void ForgetLongNames() { kept.clear(); }

bool WriteLongName(const fat::Volume& v, const std::vector<fat::Entry>& entries, bool placeholder) {
  if (!placeholder) {
    for (const fat::Entry& e : entries) {
      fat::Entry now;
      if (!fat::ReadEntry(v, e.offset, now) || !now.SameBytes(Deleted(e))) return true;
    }
  }
  // Slots that follow each other in one sector are written at once. A long name that
  // goes live over two sectors goes the farthest piece first, each on the disk before
  // the next: a power loss between leaves its first pieces followed by placeholders,
  // which fsck.fat removes by itself, never a piece without its start.
  std::size_t i = 0;
  while (i < entries.size()) {
    std::size_t j = i + 1;
    while (j < entries.size() && entries[j].offset == entries[j - 1].offset + fat::EntryBytes &&
           entries[j].offset % fat::AtomicWriteBytes != 0) {
      ++j;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = i; k < j; ++k) (placeholder ? Deleted(entries[k]) : entries[k]).AppendTo(bytes);
    if (i > 0 && !placeholder && !fat::Barrier(v.fd)) return false;
    if (!fat::WriteAt(v, entries[i].offset, bytes.data(), bytes.size())) return false;
    i = j;
  }
  return true;
}

int VolumeDrive::GetHostName(int index, std::string_view name, std::string& hostName) {
  hostName.clear();
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, name, false, p); code != Success) return code;
  if (!p.hasName) return AccessDenied;
  if (!p.exists()) return FileNotFound;
  hostName = HostNameOf(p.entries, static_cast<std::size_t>(p.index));
  return Success;
}

int VolumeDrive::DosNameForHostName(int index, std::string_view directory, std::string_view hostName,
                                    std::string& dosName) {
  dosName.clear();
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, std::string(directory) + "*.*", true, p); code != Success) return code;
  // The entry of exactly that host name (a long name, or an 8.3 name in its case and
  // code page), else one whose long name differs only in letter case: a directory
  // cannot hold both, and the copy's own rule refuses to replace that one.
  int folded = -1;
  for (std::size_t i = 0; i < p.entries.size() && !p.entries[i].IsEnd(); ++i) {
    const fat::Entry& e = p.entries[i];
    if (!e.InUse() || e.IsLongName() || (e.Attributes() & VolumeLabel)) continue;
    std::string longName;
    const bool hasLongName = fat::LongNameOf(p.entries, i, longName);
    if ((hasLongName ? longName : ShortHostName(e)) == hostName) {
      p.index = static_cast<int>(i);
      dosName = p.OwnName();
      return Success;
    }
    if (hasLongName && folded < 0 && FoldCase(longName) == FoldCase(hostName)) folded = static_cast<int>(i);
  }
  if (folded >= 0) {
    p.index = folded;
    dosName = p.OwnName();
    return Success;
  }
  // A name no long name can hold is no entry's name here: it gets an alias no entry
  // has, so that a copy under it never replaces a file that only shares the alias.
  std::u16string units;
  bool holdable = fat::EncodeLongName(hostName, units);
  auto free = [&](const std::string& candidate) {
    char fcb[11];
    return PackName(candidate, false, fcb, true) && fat::FindEntry(p.entries, fcb) < 0;
  };
  std::string stored;
  if (holdable && StoredShortName(hostName, stored) && free(stored)) {
    dosName = stored;
    return Success;
  }
  if (holdable && IsValidShortName(hostName) && free(UpperCaseText(hostName))) {
    dosName = UpperCaseText(hostName);
    return Success;
  }
  AliasBasis basis = MakeAliasBasis(hostName);
  for (int k = 1; k < 1000000; ++k) {
    std::string alias = MakeAlias(basis, k);
    if (free(alias)) {
      dosName = alias;
      return Success;
    }
  }
  return AccessDenied;
}

}  // namespace dos::image
