#pragma once
// The DOS path and name rules, in one place for the DOS layer and the programs above
// it: upper-casing as DOS does it (the ASCII letters only), the drive of a path, the
// parts of a path, and joining a directory and a name without cutting either.

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace dos {

// a-z to A-Z; every other byte, the code page's letters too, stays as it is.
constexpr char UpperCaseChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// At most `limit` characters: the 255 of a DOS string (a host name is never longer);
// a long name of an image can be longer in UTF-8.
std::string UpperCaseText(std::string_view s, std::size_t limit = 255);
// The same for a text, which keeps its length.
template <std::size_t N>
Text<N> UpperCaseText(const Text<N>& s) {
  Text<N> upper = s;
  for (std::size_t i = 0; i < upper.Length(); ++i) upper[i] = UpperCaseChar(upper[i]);
  return upper;
}

// The drive a DOS path is on (0 = A): its letter, or the default drive when it has
// none; -1 when what stands before the colon is no letter.
int DriveIndexOf(std::string_view dosPath);
// The DOS drive number (1 = A) named by the first character of a full path, for the
// free-space query; 0 for an empty path.
int DriveNumberOf(std::string_view path);
// The path after its drive letter and colon.
std::string_view PathAfterDrive(std::string_view dosPath);

// A DOS path after its drive letter: whether it starts at the root, and its
// components split at backslashes and slashes (the last one may be empty).
struct PathParts {
  bool fromRoot = false;
  std::vector<std::string_view> components;
};
PathParts SplitDosPath(std::string_view path);

// Up to and including the last '\'; empty without one.
PathText DirectoryPart(const PathText& path);
// The path and pattern of the parent directory: the pattern and the last directory dropped,
// "\*.*" added (the root's parent is the root). False, and `parentSpec` empty, when it does
// not fit a PathText.
bool ParentDirectorySpec(std::string_view pathSpec, PathText& parentSpec);
// Every path built from a directory and a name: false, and `full` empty, when the
// whole of it does not fit a PathText. A name cut short is another file's name.
bool JoinPath(std::string_view directory, std::string_view name, PathText& full);

}  // namespace dos
