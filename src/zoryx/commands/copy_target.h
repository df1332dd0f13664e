#pragma once
// The target path of a copy as the user types it, made into a directory path.

#include <string>
#include <string_view>

// An empty line becomes "\"; otherwise a backslash is put in front and at the end
// where there is none. Letter case is left to the caller.
std::string NormaliseTargetPath(std::string_view typed);
