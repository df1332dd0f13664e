#pragma once
// Where an installed ZORYX finds its help file: the share/zoryx directory next to the
// bin directory the program runs from, named as a DOS directory through the drive
// mapping of the environment (DOS_DRIVE_<L>; C: is the host root when none is set).

#include <string>
#include <string_view>

// The DOS name ("C:\USR\SHARE\ZORYX\") of a host directory, or empty when no drive
// holds it or a part of its path is not a plain 8.3 name. `drives` gives the host
// directory of each drive A-Z ("" for an unmapped letter).
std::string DosDirectoryOf(std::string_view hostDirectory, const std::string (&drives)[26]);

// "2" followed by the DOS name of the installed help directory when that directory
// holds ZORYX.HLP, else empty.
std::string InstalledHelpParameter();
