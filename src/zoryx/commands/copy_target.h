#pragma once
// The target path of a copy as the user types it, made into a directory path.

#include <string>
#include <string_view>

#include "platform/text.h"

// An empty line becomes "\"; otherwise a backslash is put in front and at the end
// where there is none. Letter case is left to the caller.
std::string NormaliseTargetPath(std::string_view typed);

// The name a copy is written under in `directory` (a DOS path ending in '\'). What an
// existing file of the target directory the copy may replace is decided by the source's
// host name (its name outside DOS, "" when it has none), never by a DOS name that only
// happens to match: aliases are handed out per directory, so QUARTE~1.TXT in one
// directory and in another can be two unrelated files.
// - `UnderSourceName` (the usual copy, under the source's own DOS name `dosName`): a
//   source whose host name is not its DOS name is copied to that host name there, the
//   entry of exactly that name or a new one with an alias of its own.
// - `AsTyped` (a name the user typed) and a source without host name: `dosName` is
//   taken as it is.
// Either way an existing entry whose DOS name is an alias of a host name other than the
// source's is never replaced.
enum class TargetNaming { UnderSourceName, AsTyped };
enum class CopyTarget { Named, PathTooLong, AnotherFilesAlias };
CopyTarget ChooseCopyTarget(std::string_view directory, std::string_view dosName, std::string_view sourceHostName,
                            TargetNaming naming, PathText& target);
