// The 8.3 view of host names: which host names are short names already, the
// Windows-style aliases of the others, the per-directory tables that keep every
// name stable for the run, and name tunnelling.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"

namespace dos::internal {

// ---- Name tables ----

namespace {

// Keeps, for the run, one name table and one set of tunnelled names per host directory, both keyed
// by device and inode so that two paths to one directory share them. Names is the entry point: it
// compares the directory's time stamps with the last read and calls Read when they differ or
// cannot be relied on. The lookups then work on the table it returns, while Assign and Invalidate
// withdraw trust in it so that the next Names reads again. RememberTunnel and HostNameForNew form
// a separate pair for names recently given up.
std::map<DirectoryKey, NameTable> tables;

struct Tunnel {
  std::string hostName;
  timespec when{};
};
std::map<DirectoryKey, std::map<std::string, Tunnel>> tunnels;
constexpr int TunnelSeconds = 15;

bool KeyOf(const std::string& hostDir, DirectoryKey& key, struct stat* st = nullptr) {
  struct stat s {};
  if (stat(hostDir.c_str(), &s) != 0) return false;
  if (!S_ISDIR(s.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  key.device = s.st_dev;
  key.inode = s.st_ino;
  if (st) *st = s;
  return true;
}

void Bind(NameTable& table, const std::string& host, const std::string& dosName) {
  table.dosOf[host] = dosName;
  table.hostOf[dosName] = host;
}

// Merges the listing into the table: bindings already made stay, and new entries get names in two
// passes, real short names before aliases, so that no alias takes a name some entry truly has.
void Read(NameTable& table, const std::string& hostDir, const struct stat& st) {
  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  // Sorting makes the aliases independent of the order in which readdir returns the entries.
  std::sort(names.begin(), names.end());  // byte order
  table.present = std::set<std::string>(names.begin(), names.end());

  // An entry that is gone keeps its alias reserved; a real short name needs no
  // reservation, since only an entry of that very name can carry it.
  for (auto it = table.dosOf.begin(); it != table.dosOf.end();) {
    if (!table.present.count(it->first) && it->second == UpperCaseText(it->first)) {
      auto held = table.hostOf.find(it->second);
      if (held != table.hostOf.end() && held->second == it->first) table.hostOf.erase(held);
      it = table.dosOf.erase(it);
    } else {
      ++it;
    }
  }

  std::map<std::string, int> sharing;  // upper-cased name -> entries that have it
  for (const std::string& n : names) ++sharing[UpperCaseText(n)];

  std::vector<const std::string*> needAlias;
  for (const std::string& n : names) {
    if (table.dosOf.count(n)) continue;
    std::string upper = UpperCaseText(n);
    // Entries that differ only in case, such as "readme" and "README", share one upper-cased name;
    // both then get an alias and neither the plain name.
    if (IsValidShortName(n) && sharing[upper] == 1 && !table.hostOf.count(upper)) {
      Bind(table, n, upper);
    } else {
      needAlias.push_back(&n);
    }
  }
  for (const std::string* n : needAlias) {
    AliasBasis basis = MakeAliasBasis(*n);
    // Reserved aliases are in hostOf as well and are skipped. If every number is taken, the entry
    // stays without a DOS name and searches leave it out.
    for (int k = 1; k < 1000000; ++k) {
      std::string alias = MakeAlias(basis, k);
      if (!table.hostOf.count(alias)) {
        Bind(table, *n, alias);
        break;
      }
    }
  }

  // Wall-clock time, because it is compared with file time stamps. A directory changed at second
  // 100 and read at 102 is not trusted (102 < 102 fails); read at 103 it is.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // These stamps were taken before the listing, so a change during the read shows up as a
  // difference at the next call.
  table.readMtime = st.st_mtim;
  table.readCtime = st.st_ctim;
  table.readOnce = true;
  // A change in the same clock tick as this read would leave the time stamps as
  // they are; rely on them only when they are clearly older than the read.
  table.trustCache = st.st_mtim.tv_sec + 2 < now.tv_sec && st.st_ctim.tv_sec + 2 < now.tv_sec;
}

}  // namespace

// The pointer stays valid while other directories are added, since map nodes do not move, but
// ForgetNames ends its life.
NameTable* Names(const std::string& hostDir) {
  DirectoryKey key;
  struct stat st {};
  if (!KeyOf(hostDir, key, &st)) return nullptr;
  NameTable& table = tables[key];
  if (table.readOnce && table.trustCache && SameTime(table.readMtime, st.st_mtim) &&
      SameTime(table.readCtime, st.st_ctim)) {
    return &table;
  }
  // Read returns silently when it cannot open the directory; this probe lets the caller see the
  // failure, and the old table is kept.
  DIR* probe = opendir(hostDir.c_str());
  if (!probe) return nullptr;
  closedir(probe);
  Read(table, hostDir, st);
  return &table;
}

std::string HostNameOf(NameTable& table, const std::string& dosName) {
  auto it = table.hostOf.find(dosName);
  // A reserved alias of a vanished entry is still in hostOf, so the entry must also be present.
  if (it == table.hostOf.end() || !table.present.count(it->second)) return {};
  return it->second;
}

std::string DosNameOf(NameTable& table, const std::string& hostName) {
  auto it = table.dosOf.find(hostName);
  return it == table.dosOf.end() ? std::string() : it->second;
}

// Leaves `present` alone: HostNameOf does not find a name given here until the entry is seen by a
// read or passed to Assign.
std::string DosNameFor(NameTable& table, const std::string& hostName) {
  auto own = table.dosOf.find(hostName);
  if (own != table.dosOf.end()) return own->second;
  std::string upper = UpperCaseText(hostName);
  std::string dosName;
  if (IsValidShortName(hostName) && !table.hostOf.count(upper)) {
    dosName = upper;
  } else {
    AliasBasis basis = MakeAliasBasis(hostName);
    for (int k = 1; k < 1000000 && dosName.empty(); ++k) {
      std::string alias = MakeAlias(basis, k);
      if (!table.hostOf.count(alias)) dosName = alias;
    }
  }
  if (!dosName.empty()) Bind(table, hostName, dosName);
  return dosName;
}

void Assign(const std::string& hostDir, const std::string& hostName, const std::string& dosName) {
  DirectoryKey key;
  if (!KeyOf(hostDir, key)) return;
  NameTable& table = tables[key];
  auto old = table.dosOf.find(hostName);
  if (old != table.dosOf.end()) {
    // Frees the entry's former DOS name first, or it would go on pointing to this host entry
    // beside the new one.
    auto held = table.hostOf.find(old->second);
    if (held != table.hostOf.end() && held->second == hostName) table.hostOf.erase(held);
  }
  auto holder = table.hostOf.find(dosName);
  // If the former holder still exists, it now has no DOS name and the next read gives it another.
  if (holder != table.hostOf.end()) table.dosOf.erase(holder->second);
  Bind(table, hostName, dosName);
  // Makes the entry visible to HostNameOf at once, through a table already in use.
  table.present.insert(hostName);
  table.trustCache = false;
}

void Invalidate(const std::string& hostDir) {
  DirectoryKey key;
  if (!KeyOf(hostDir, key)) return;
  auto it = tables.find(key);
  if (it != tables.end()) it->second.trustCache = false;
}

void RememberTunnel(const std::string& hostDir, const std::string& dosName, const std::string& hostName) {
  DirectoryKey key;
  if (!KeyOf(hostDir, key)) return;
  Tunnel t;
  t.hostName = hostName;
  // The monotonic clock keeps the age right when the wall clock is set.
  clock_gettime(CLOCK_MONOTONIC, &t.when);
  tunnels[key][dosName] = t;
}

std::string HostNameForNew(const std::string& hostDir, const std::string& dosName) {
  DirectoryKey key;
  if (KeyOf(hostDir, key)) {
    auto dir = tunnels.find(key);
    if (dir != tunnels.end()) {
      auto it = dir->second.find(dosName);
      if (it != dir->second.end()) {
        Tunnel t = it->second;
        // A tunnelled name serves one attempt: it is dropped even when it turns out too old or
        // already taken.
        dir->second.erase(it);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        struct stat st {};
        std::string path = HostChild(hostDir, t.hostName);
        // Whole seconds are compared: left at 100, the name returns at 115 but not at 116. lstat
        // also counts a dangling link as occupying the name.
        if (now.tv_sec - t.when.tv_sec <= TunnelSeconds && lstat(path.c_str(), &st) != 0) { return t.hostName; }
      }
    }
  }
  return LowerAscii(dosName);
}

void ForgetNames() {
  tables.clear();
  tunnels.clear();
}

}  // namespace dos::internal
