// The screen services that work on texts only.
#include "zoryx/screen/screen.h"

char UpperCaseChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int DriveNumberOf(std::string_view path) { return (path.empty() ? '@' : UpperCaseChar(path[0])) - 0x40; }

std::string UpperCaseText(std::string_view s) {
  std::string upper(s.substr(0, 255));
  for (char& c : upper) c = UpperCaseChar(c);
  return upper;
}

PathText DirectoryPart(std::string_view path) {
  PathText whole = path;
  std::size_t slash = whole.View().rfind('\\');
  if (slash == std::string_view::npos) return PathText();
  return PathText(whole.View().substr(0, slash + 1));
}

bool JoinPath(std::string_view directory, std::string_view name, PathText& full) {
  full.Clear();
  if (directory.size() + name.size() > PathText::Capacity) return false;
  full = std::string(directory) + std::string(name);
  return true;
}

PathText ParentDirectorySpec(std::string_view pathSpec) {
  std::string parent(PathText(pathSpec).View());
  // Drop the pattern, then the last directory; a path at the root keeps
  // the drive so that the result is that root again.
  for (int cut = 0; cut < 2; ++cut) {
    std::size_t slash = parent.rfind('\\');
    if (slash == std::string::npos) break;
    parent.erase(slash);
  }
  parent += "\\*.*";
  return PathText(parent);
}
