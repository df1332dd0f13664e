#include "zoryx/commands/copy_target.h"

std::string NormaliseTargetPath(std::string_view typed) {
  if (typed.empty()) return "\\";
  std::string path(typed);
  if (path.front() != '\\') path.insert(path.begin(), '\\');
  if (path.back() != '\\') path.push_back('\\');
  return path;
}
