// Long names on image drives: the host name of an entry (its VFAT long name when it
// has a valid one), the DOS name a host name has or would get in a directory, and the
// long names a delete leaves for a file that takes the same name again.

#include <time.h>

#include <cstring>
#include <vector>

#include "platform/dos/fat/fat_long_name.h"
#include "platform/dos/host/host_drive.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/image_session.h"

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

// Letter case does not tell two long names apart on a FAT volume.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return UpperCaseText(a, std::string_view::npos) == UpperCaseText(b, std::string_view::npos);
}

}  // namespace

void RememberLongName(int index, std::uint32_t directory, const char fcb[11], const std::string& longName) {
  KeptLongName k;
  k.drive = index;
  k.directory = directory;
  std::memcpy(k.fcb, fcb, 11);
  k.longName = longName;
  clock_gettime(CLOCK_MONOTONIC, &k.when);
  std::erase_if(kept, [&](const KeptLongName& o) {
    return o.drive == index && o.directory == directory && std::memcmp(o.fcb, fcb, 11) == 0;
  });
  kept.push_back(k);
}

std::string TakeLongName(int index, std::uint32_t directory, const char fcb[11]) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::string found;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->drive == index && it->directory == directory && std::memcmp(it->fcb, fcb, 11) == 0) {
      if (now.tv_sec - it->when.tv_sec <= KeptSeconds) found = it->longName;
      kept.erase(it);
      break;
    }
  }
  return found;
}

void ForgetLongNames() { kept.clear(); }

bool WriteLongName(const fat::Volume& v, const std::vector<fat::Entry>& entries, bool placeholder) {
  if (!placeholder) {
    for (const fat::Entry& e : entries) {
      fat::Entry now;
      std::uint8_t expected[fat::EntryBytes];
      std::memcpy(expected, e.raw, fat::EntryBytes);
      expected[0] = fat::DeletedMark;
      if (!fat::ReadAt(v, e.offset, now.raw, fat::EntryBytes) || std::memcmp(now.raw, expected, fat::EntryBytes) != 0) {
        return true;
      }
    }
  }
  // Slots that follow each other on the disk are written at once.
  std::size_t i = 0;
  while (i < entries.size()) {
    std::size_t j = i + 1;
    while (j < entries.size() && entries[j].offset == entries[j - 1].offset + fat::EntryBytes) ++j;
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = i; k < j; ++k) {
      bytes.insert(bytes.end(), entries[k].raw, entries[k].raw + fat::EntryBytes);
      if (placeholder) bytes[bytes.size() - fat::EntryBytes] = fat::DeletedMark;
    }
    if (!fat::WriteAt(v, entries[i].offset, bytes.data(), bytes.size())) return false;
    i = j;
  }
  return true;
}

int VolumeDrive::GetHostName(int index, std::string_view name, std::string& hostName) {
  hostName.clear();
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, name, false, p)) return code;
  if (!p.hasName) return AccessDenied;
  if (!p.exists()) return FileNotFound;
  if (!fat::LongNameOf(p.entries, static_cast<std::size_t>(p.index), hostName)) hostName = p.OwnName();
  return Success;
}

int VolumeDrive::DosNameForHostName(int index, std::string_view directory, std::string_view hostName,
                                    std::string& dosName) {
  dosName.clear();
  Session session(index, false);
  Place p;
  if (int code = BeginAt(session, index, std::string(directory) + "*.*", true, p)) return code;
  // The entry of exactly that long name, else one that differs only in letter case: a
  // directory cannot hold both, and the copy's own rule refuses to replace that one.
  int folded = -1;
  for (std::size_t i = 0; i < p.entries.size() && !p.entries[i].IsEnd(); ++i) {
    const fat::Entry& e = p.entries[i];
    if (!e.InUse() || e.IsLongName() || (e.Attributes() & VolumeLabel)) continue;
    std::string longName;
    if (!fat::LongNameOf(p.entries, i, longName)) continue;
    if (longName == hostName) {
      p.index = static_cast<int>(i);
      dosName = p.OwnName();
      return Success;
    }
    if (folded < 0 && SameIgnoringCase(longName, hostName)) folded = static_cast<int>(i);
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
    return PackName(candidate, false, fcb) && fat::FindEntry(p.entries, fcb) < 0;
  };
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
