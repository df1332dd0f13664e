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
namespace {

bool IsNameCharacter(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 sequence that starts with c (1 for a stray byte).
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsValidShortName(std::string_view host) {
  std::size_t dot = host.find('.');
  std::string_view name = host.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
  if (name.empty() || name.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (char c : name) {
    if (!IsNameCharacter(static_cast<unsigned char>(c))) return false;
  }
  for (char c : ext) {
    if (!IsNameCharacter(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

AliasBasis MakeAliasBasis(std::string_view host) {
  // Blanks go, then leading dots; every character a DOS name cannot hold becomes _
  // (one _ for each non-ASCII character, however many bytes). A trailing dot is the
  // last dot, with no extension after it, as mcopy has it.
  std::string cleaned;
  for (std::size_t i = 0; i < host.size();) {
    std::size_t n = SequenceLength(host, i);
    unsigned char c = static_cast<unsigned char>(host[i]);
    if (c == ' ') {
    } else if (c == '.') {
      cleaned += '.';
    } else if (n == 1 && IsNameCharacter(c)) {
      cleaned += UpperCaseChar(static_cast<char>(c));
    } else {
      cleaned += '_';
    }
    i += n;
  }
  std::size_t first = cleaned.find_first_not_of('.');
  cleaned = first == std::string::npos ? std::string() : cleaned.substr(first);

  AliasBasis basis;
  std::size_t last = cleaned.rfind('.');
  std::string name = last == std::string::npos ? cleaned : cleaned.substr(0, last);
  if (last != std::string::npos) basis.ext = cleaned.substr(last + 1, 3);
  name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
  // A name of nothing but blanks and dots keeps a name part of its own.
  if (name.empty()) name = "_";
  basis.name = name.substr(0, 8);
  return basis;
}

std::string MakeAlias(const AliasBasis& basis, int n) {
  std::string tail = "~" + std::to_string(n);
  std::size_t keep = std::min<std::size_t>(basis.name.size(), 8 - std::min<std::size_t>(tail.size(), 7));
  std::string alias = basis.name.substr(0, keep) + tail;
  if (!basis.ext.empty()) alias += "." + basis.ext;
  return alias;
}

bool PackName(std::string_view component, bool wild, char fcb[11], bool volumeBytes, bool keepCase) {
  std::fill(fcb, fcb + 11, ' ');
  // DOS refused a name that starts with a blank; no program can name it afterwards.
  if (!component.empty() && component[0] == ' ') return false;
  int field = 0;     // 0 name, 1 extension
  int position = 0;  // within the field
  bool filled = false;  // a * filled the rest of this field
  bool any = false;
  for (char ch : component) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '.') {
      if (field == 1) return false;
      field = 1;
      position = 0;
      filled = false;
      continue;
    }
    if (c < 0x20 || (c >= 0x80 && !volumeBytes)) return false;
    if (std::strchr("\"+,/:;<=>[\\]|", c) != nullptr) return false;
    if ((c == '*' || c == '?') && !wild) return false;
    int width = field == 0 ? 8 : 3;
    char* out = fcb + (field == 0 ? 0 : 8);
    if (field == 0) any = true;
    if (filled) continue;
    if (c == '*') {
      for (int k = position; k < width; ++k) out[k] = '?';
      position = width;
      filled = true;
      continue;
    }
    if (position < width) out[position] = keepCase ? static_cast<char>(c) : UpperCaseChar(static_cast<char>(c));
    ++position;
  }
  if (!any) return false;
  // A name part of nothing but blanks is no name.
  return !std::all_of(fcb, fcb + 8, [](char c) { return c == ' '; });
}

std::string UnpackName(const char fcb[11]) {
  std::string name(fcb, 8);
  std::string ext(fcb + 8, 3);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? name : name + "." + ext;
}

bool MatchPacked(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

// ---- Name tables ----

namespace {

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

void Read(NameTable& table, const std::string& hostDir, const struct stat& st) {
  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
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
    if (IsValidShortName(n) && sharing[upper] == 1 && !table.hostOf.count(upper)) {
      Bind(table, n, upper);
    } else {
      needAlias.push_back(&n);
    }
  }
  for (const std::string* n : needAlias) {
    AliasBasis basis = MakeAliasBasis(*n);
    for (int k = 1; k < 1000000; ++k) {
      std::string alias = MakeAlias(basis, k);
      if (!table.hostOf.count(alias)) {
        Bind(table, *n, alias);
        break;
      }
    }
  }

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  table.readMtime = st.st_mtim;
  table.readCtime = st.st_ctim;
  table.readOnce = true;
  // A change in the same clock tick as this read would leave the time stamps as
  // they are; rely on them only when they are clearly older than the read.
  table.trustCache = st.st_mtim.tv_sec + 2 < now.tv_sec && st.st_ctim.tv_sec + 2 < now.tv_sec;
}

}  // namespace

NameTable* Names(const std::string& hostDir) {
  DirectoryKey key;
  struct stat st {};
  if (!KeyOf(hostDir, key, &st)) return nullptr;
  NameTable& table = tables[key];
  if (table.readOnce && table.trustCache && SameTime(table.readMtime, st.st_mtim) &&
      SameTime(table.readCtime, st.st_ctim)) {
    return &table;
  }
  DIR* probe = opendir(hostDir.c_str());
  if (!probe) return nullptr;
  closedir(probe);
  Read(table, hostDir, st);
  return &table;
}

std::string HostNameOf(NameTable& table, const std::string& dosName) {
  auto it = table.hostOf.find(dosName);
  if (it == table.hostOf.end() || !table.present.count(it->second)) return {};
  return it->second;
}

std::string DosNameOf(NameTable& table, const std::string& hostName) {
  auto it = table.dosOf.find(hostName);
  return it == table.dosOf.end() ? std::string() : it->second;
}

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
    auto held = table.hostOf.find(old->second);
    if (held != table.hostOf.end() && held->second == hostName) table.hostOf.erase(held);
  }
  auto holder = table.hostOf.find(dosName);
  if (holder != table.hostOf.end()) table.dosOf.erase(holder->second);
  Bind(table, hostName, dosName);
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
        dir->second.erase(it);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        struct stat st {};
        std::string path = HostChild(hostDir, t.hostName);
        if (now.tv_sec - t.when.tv_sec <= TunnelSeconds && lstat(path.c_str(), &st) != 0) {
          return t.hostName;
        }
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
