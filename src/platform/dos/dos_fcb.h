#pragma once
// Inside the DOS layer: the name rules every kind of drive follows, once: the
// 11-character FCB form of a name, its pattern match, which names are 8.3 names
// already and the Windows-style aliases of the others.

#include <string>
#include <string_view>

namespace dos::internal {

// True when `host` upper-cased is a valid 8.3 name (1-8 name characters, optionally
// a dot and 1-3 extension characters from the DOS name characters).
bool IsValidShortName(std::string_view host);
// Lower-case ASCII letters only (upper-casing is dos::UpperCaseText).
std::string LowerAscii(std::string_view s);
// The alias basis of a host name: name part (before ~n) and extension.
struct AliasBasis {
  std::string name;  // up to 8 characters, never empty
  std::string ext;   // up to 3 characters
};
AliasBasis MakeAliasBasis(std::string_view host);
// NAME~n.EXT, the name part shortened so that the whole fits in 8.
std::string MakeAlias(const AliasBasis& basis, int n);

// A DOS name component in the 11-character FCB form (8 + 3, blank padded,
// upper-cased). `wild` allows ? and * (each * fills the rest of its field with ?).
// Returns false for a name DOS cannot hold (bad characters, a second dot, empty, a
// leading blank). `volumeBytes`: bytes 80h-FFh are name characters, kept as they are
// (the names of a FAT volume are its own bytes); `keepCase`: letters are not
// upper-cased (to find an entry by its exact bytes).
bool PackName(std::string_view component, bool wild, char fcb[11], bool volumeBytes = false, bool keepCase = false);
// "NAME.EXT" (no dot without extension) from the FCB form.
std::string UnpackName(const char fcb[11]);
// FCB pattern match: ? matches any character, blank padding included.
bool MatchPacked(const char pattern[11], const char name[11]);

}  // namespace dos::internal
