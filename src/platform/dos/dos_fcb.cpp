// The FCB form of names and the 8.3 names and aliases of longer ones, for every
// kind of drive.

#include "platform/dos/dos_fcb.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos_path.h"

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
  int field = 0;        // 0 name, 1 extension
  int position = 0;     // within the field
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

}  // namespace dos::internal
