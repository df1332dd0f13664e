// The DOS path and name rules.

#include "platform/dos_path.h"

#include "platform/dos.h"

namespace dos {

namespace {
bool HasDrive(std::string_view dosPath) { return dosPath.size() >= 2 && dosPath[1] == ':'; }
}  // namespace

int DriveIndexOf(std::string_view dosPath) {
  if (!HasDrive(dosPath)) return DefaultDrive();
  // The letter's case does not matter: "c:X" and "C:X" both give 2. A colon after anything but a
  // letter, as in "1:X", gives -1 and not the default drive.
  char letter = UpperCaseChar(dosPath[0]);
  if (letter < 'A' || letter > 'Z') return -1;
  return letter - 'A';
}

std::string_view PathAfterDrive(std::string_view dosPath) { return HasDrive(dosPath) ? dosPath.substr(2) : dosPath; }

// One leading slash only sets fromRoot; "\A\B" gives the components A and B. An empty path or a
// lone slash still gives one empty component, and "A\" gives A and then an empty one.
PathParts SplitDosPath(std::string_view path) {
  PathParts parts;
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) {
    parts.fromRoot = true;
    path.remove_prefix(1);
  }
  std::size_t start = 0;
  // Runs one step past the end, so that the last component, which no slash follows, is pushed too.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      parts.components.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// '@' is 40h, so an empty path gives 0 and "C:" gives 3. No colon is asked for.
int DriveNumberOf(std::string_view path) { return (path.empty() ? '@' : UpperCaseChar(path[0])) - 0x40; }

std::string UpperCaseText(std::string_view s, std::size_t limit) {
  std::string upper(s.substr(0, limit));
  for (char& c : upper) c = UpperCaseChar(c);
  return upper;
}

PathText DirectoryPart(const PathText& path) {
  std::size_t slash = path.View().rfind('\\');
  PathText directory = path;
  // The slash itself is kept, so JoinPath can put a name straight after the result; it adds no
  // separator of its own.
  directory.KeepFirst(slash == std::string_view::npos ? 0 : slash + 1);
  return directory;
}

bool JoinPath(std::string_view directory, std::string_view name, PathText& full) {
  full.Clear();
  return full.AssignWhole(std::string(directory) + std::string(name));
}

// "C:\A\B\*.*" becomes "C:\A\*.*", while "C:\*.*" loses only its pattern and comes back the same.
bool ParentDirectorySpec(std::string_view pathSpec, PathText& parentSpec) {
  std::string parent(pathSpec);
  // Drop the pattern, then the last directory; a path at the root keeps
  // the drive so that the result is that root again.
  for (int cut = 0; cut < 2; ++cut) {
    std::size_t slash = parent.rfind('\\');
    if (slash == std::string::npos) break;
    parent.erase(slash);
  }
  parent += "\\*.*";
  parentSpec.Clear();
  return parentSpec.AssignWhole(parent);
}

}  // namespace dos
