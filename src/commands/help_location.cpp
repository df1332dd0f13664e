#include "commands/help_location.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// The host name upper-cased when it already is a DOS name, else empty.
std::string PlainDosName(const std::string& name) {
  std::string upper;
  for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  std::size_t dot = upper.find('.');
  std::string base = upper.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : upper.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) return {};
  for (char c : base + ext) {
    if (!NameCharacter(c)) return {};
  }
  return upper;
}

std::vector<std::string> PartsOf(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  return parts;
}

}  // namespace

std::string DosDirectoryOf(std::string_view hostDirectory, const std::string (&drives)[26]) {
  std::vector<std::string> target = PartsOf(fs::path(hostDirectory));
  int best = -1;
  std::size_t bestDepth = 0;
  for (int letter = 0; letter < 26; ++letter) {
    if (drives[letter].empty()) continue;
    std::vector<std::string> root = PartsOf(fs::path(drives[letter]));
    if (root.size() > target.size() || !std::equal(root.begin(), root.end(), target.begin())) continue;
    if (best < 0 || root.size() > bestDepth) {
      best = letter;
      bestDepth = root.size();
    }
  }
  if (best < 0) return {};
  std::string dos = std::string(1, static_cast<char>('A' + best)) + ":\\";
  for (std::size_t i = bestDepth; i < target.size(); ++i) {
    std::string name = PlainDosName(target[i]);
    if (name.empty()) return {};
    dos += name + "\\";
  }
  return dos;
}

std::string InstalledHelpParameter() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  fs::path helpDirectory = program.parent_path().parent_path() / "share" / "zoryx";
  if (!fs::is_regular_file(helpDirectory / "ZORYX.HLP", error)) return {};
  helpDirectory = fs::weakly_canonical(helpDirectory, error);
  if (error) return {};

  std::string drives[26];
  bool any = false;
  for (int letter = 0; letter < 26; ++letter) {
    std::string variable = std::string("DOS_DRIVE_") + static_cast<char>('A' + letter);
    if (const char* value = std::getenv(variable.c_str()); value && *value) {
      drives[letter] = fs::weakly_canonical(fs::path(value), error).string();
      if (error) drives[letter].clear();
      any = true;
    }
  }
  if (!any) drives[2].push_back('/');  // no drive set: C: is the host root
  std::string parameter = DosDirectoryOf(helpDirectory.string(), drives);
  if (!parameter.empty()) parameter.insert(parameter.begin(), '2');
  return parameter;
}
