#include <string>

#include "zoryx/browser/display.h"

std::string ShortenPath(std::string_view path) {
  if (path.size() <= 30) return std::string(path);
  return std::string(path.substr(0, 2)) + "...." + std::string(path.substr(path.size() - 23));
}
