// Searches of host directories and the attribute byte of host entries.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/busy.h"
#include "platform/dos.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"

namespace dos {
namespace internal {

namespace {
// Turns host entries into DOS search results and keeps the attribute bits the host has no place
// for in an extended attribute. Search resolves the pattern, takes the names from the directory's
// table, matches them in packed 11-byte form and fills an entry for each match, with AttributesOf
// supplying the byte that the search mask filters. The path and descriptor writers share Store,
// which represents the default by having no stored value; readers must therefore apply the same
// default, as StoredOrDefault and AttributesOf do.
constexpr const char* AttributeName = "user.DOSATTRIB";
// Read-only and directory are not stored: AttributesOf derives them from the host mode.
constexpr std::uint8_t StoredBits = Hidden | System | Archive;
}  // namespace

int StoredAttributes(const std::string& hostPath) {
  char buffer[64];
  // One byte is held back for the terminator that strtol needs. A value longer than 63 bytes makes
  // getxattr fail and counts as none stored.
  ssize_t n = getxattr(hostPath.c_str(), AttributeName, buffer, sizeof buffer - 1);
  if (n <= 0) return -1;
  buffer[n] = '\0';
  // The text form "0x22" (also the start of the binary form other tools write).
  char* end = nullptr;
  // Base 16 accepts the "0x" prefix, so "0x22" gives 34. "0x0" gives 0, which differs from -1: it
  // means all bits are clear, not that the default applies.
  long value = std::strtol(buffer, &end, 16);
  if (end == buffer || value < 0) return -1;
  return static_cast<int>(value & 0xFF);
}

namespace {

// Stores `value` through `set(text, length)`, or through `remove()` where it is the
// `fallback` that no stored value means: the calls of a path or of a descriptor.
template <typename Set, typename Remove>
int Store(std::uint8_t value, std::uint8_t fallback, Set set, Remove remove) {
  value &= StoredBits;
  // For a file, Archive alone is stored as nothing, but 0 must be written as "0x0", or it would
  // read back as Archive. Having nothing to remove, or a file system without such attributes,
  // already means the default, so both count as success.
  if (value == fallback) {
    if (remove() == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
    return errno;
  }
  char text[16];
  int length = std::snprintf(text, sizeof text, "0x%x", value);
  if (set(text, static_cast<std::size_t>(length)) == 0) return 0;
  return errno;
}

}  // namespace

int StoreAttributes(const std::string& hostPath, bool directory, std::uint8_t value) {
  const char* path = hostPath.c_str();
  return Store(
      value, directory ? 0 : Archive,
      [&](const char* text, std::size_t length) { return setxattr(path, AttributeName, text, length, 0); },
      [&] { return removexattr(path, AttributeName); });
}

// Takes no directory flag; the default is that of a file.
int StoreAttributesOf(int fd, std::uint8_t value) {
  return Store(
      value, Archive,
      [&](const char* text, std::size_t length) { return fsetxattr(fd, AttributeName, text, length, 0); },
      [&] { return fremovexattr(fd, AttributeName); });
}

StoredValue SaveStored(const std::string& hostPath) {
  StoredValue saved;
  char buffer[256];
  ssize_t n = getxattr(hostPath.c_str(), AttributeName, buffer, sizeof buffer);
  // An empty value still counts as present, so that restoring does not turn it into a missing one.
  if (n >= 0) {
    saved.present = true;
    saved.bytes.assign(buffer, static_cast<std::size_t>(n));
  }
  return saved;
}

void RestoreStored(const std::string& hostPath, const StoredValue& saved) {
  if (saved.present) {
    setxattr(hostPath.c_str(), AttributeName, saved.bytes.data(), saved.bytes.size(), 0);
  } else {
    // Nothing was stored before, so whatever the abandoned change wrote has to go.
    removexattr(hostPath.c_str(), AttributeName);
  }
}

std::uint8_t StoredOrDefault(const std::string& hostPath, bool directory) {
  int stored = StoredAttributes(hostPath);
  if (stored < 0) return directory ? 0 : Archive;
  return static_cast<std::uint8_t>(stored & StoredBits);
}

std::uint8_t AttributesOf(const std::string& hostPath, const std::string& hostName, const struct stat& st) {
  std::uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a = Directory;
    int stored = StoredAttributes(hostPath);
    if (stored >= 0) a |= static_cast<std::uint8_t>(stored & StoredBits);
  } else if (S_ISREG(st.st_mode)) {
    int stored = StoredAttributes(hostPath);
    a = stored >= 0 ? static_cast<std::uint8_t>(stored & StoredBits) : Archive;
    // Only the owner's write bit counts. A file with mode 0444 and nothing stored gets Archive and
    // ReadOnly; directories never get ReadOnly here.
    if (!(st.st_mode & S_IWUSR)) a |= ReadOnly;
  } else {
    a = Archive;  // listed as a plain file that cannot be opened
  }
  // Added whatever is stored, so clearing the stored Hidden bit does not reveal a dot name.
  if (!hostName.empty() && hostName[0] == '.') a |= Hidden;
  return a;
}

namespace {

void SetName(FoundEntry& f, const std::string& name) {
  // Copies no terminator: the name field has to be zeroed beforehand, and its last byte is left
  // untouched.
  std::memcpy(f.name, name.data(), std::min<std::size_t>(name.size(), sizeof f.name - 1));
}

FoundEntry LabelEntry(const std::string& label, const std::string& rootPath) {
  FoundEntry f;
  f.attribute = VolumeLabel;
  SetName(f, LabelSearchName(label));
  struct stat st {};
  if (stat(rootPath.c_str(), &st) == 0) PackDateTime(st.st_mtime, f.time, f.date);
  return f;
}

// "GAMES" becomes those five letters and six spaces; a longer label is cut at 11, so that
// MatchPacked can compare it like a file name.
void PackLabel(const std::string& label, char fcb[11]) {
  std::memset(fcb, ' ', 11);
  std::copy_n(label.data(), std::min<std::size_t>(label.size(), 11), fcb);  // a packed name has no NUL
}

FoundEntry DotEntry(const char* name, const std::string& path) {
  FoundEntry f;
  f.attribute = Directory;
  SetName(f, name);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) PackDateTime(st.st_mtime, f.time, f.date);
  return f;
}

}  // namespace

// Appends to `entries` without clearing it, and returns Success even when nothing matches.
int HostDrive::Search(int drive, std::string_view pattern, std::uint16_t attribute, std::vector<FoundEntry>& entries) {
  platform::Busy();
  Resolved r;
  if (int code = Resolve(drive, pattern, true, r); code != Success) return code;
  if (!r.hasName) return PathNotFound;
  const Drive& d = DriveAt(r.drive);
  std::uint8_t mask = SearchMask(attribute);
  char labelFcb[11];
  PackLabel(d.label, labelFcb);
  const bool labelFound = !d.label.empty() && SearchFinds(mask, VolumeLabel) && MatchPacked(r.fcb, labelFcb);

  if (mask == VolumeLabel) {
    // A search for the label alone looks at the label of the drive only.
    if (labelFound) entries.push_back(LabelEntry(d.label, JoinHost(d.root, {})));
    return Success;
  }
  NameTable* table = Names(r.hostDir);
  if (!table) return PathNotFound;
  // No directory parts means the drive root, which has a label but no "." or ".."; below it the
  // reverse holds.
  if (r.dirParts.empty()) {
    if (labelFound) entries.push_back(LabelEntry(d.label, r.hostDir));
  } else if (mask & Directory) {
    // The parent is all but the last part: for {"games", "old"} it is {"games"}, and for {"games"}
    // it is empty, the drive root.
    std::vector<std::string> parent(r.dirParts.begin(), r.dirParts.end() - 1);
    if (MatchPacked(r.fcb, DotFcb)) entries.push_back(DotEntry(".", r.hostDir));
    if (MatchPacked(r.fcb, DotDotFcb)) entries.push_back(DotEntry("..", JoinHost(d.root, parent)));
  }
  // Entries come out in byte order of their host names, not of their DOS names.
  for (const std::string& host : table->present) {
    std::string dosName = DosNameOf(*table, host);
    char fcb[11];
    if (dosName.empty() || !PackName(dosName, false, fcb) || !MatchPacked(r.fcb, fcb)) continue;
    std::string path = HostChild(r.hostDir, host);
    struct stat st {};
    // stat follows links; for a dangling one lstat describes the link itself, which AttributesOf
    // then lists as a plain file.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
    FoundEntry f;
    f.attribute = AttributesOf(path, host, st);
    if (!SearchFinds(mask, f.attribute)) continue;
    SetName(f, dosName);
    // DOS sizes are 32-bit here: a file of 3,000,000,000 bytes is listed with 2,147,483,647.
    if (S_ISREG(st.st_mode)) f.size = static_cast<std::int32_t>(std::min<long long>(st.st_size, INT32_MAX));
    PackDateTime(st.st_mtime, f.time, f.date);
    entries.push_back(f);
  }
  return Success;
}

}  // namespace internal
}  // namespace dos
