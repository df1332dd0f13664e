#pragma once
// Where ZORYX finds its help file without being told: next to the program (a build
// tree) or in the share/zoryx directory beside the bin directory it was installed in.

#include <cstddef>
#include <string>

// The command line keeps the first 100 characters of each parameter.
constexpr std::size_t ParameterLength = 100;

// "2" followed by the DOS directory (ending in a backslash) that holds ZORYX.HLP, or
// empty when neither place has it, no drive reaches it, or that parameter would be cut
// (another directory).
std::string InstalledHelpParameter();

// Opens the help file of an installation (../share/zoryx from the program) by its host
// path, for a run whose drives reach neither place (DOS_DRIVE_C=$HOME with
// the program in /usr/bin). Returns Success or a DOS code.
int OpenInstalledHelpFile(int& handle);
