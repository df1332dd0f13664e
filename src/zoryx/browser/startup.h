#pragma once
// ZORYX start-up: the command line, the first path to list, the next one after a
// directory was opened, and the run itself.

#include <string_view>

#include "platform/text.h"

// Applies one command-line parameter (upper-cased, cut to 100 characters): 1M
// monochrome colours on a colour adapter, 2dir the help directory, 3dir the first
// directory to list. Anything else is ignored.
void ApplyParameter(std::string_view parameter);

// Appends the pattern to CurrentPathSpec: "*.*" after a backslash, else "\*.*". A path
// too long for it becomes the root of its drive.
void CompletePathSpec();

// After Browse returned `directory` (a name of the listing, or "<PARENT>"): the path of
// that directory, with the pattern back to "*.*". False, and CurrentPathSpec as it was,
// when that path does not fit: cut short, it would be another directory's.
[[nodiscard]] bool EnterOpenedDirectory(const NameText& directory);

// The whole run: start-up in its fixed order, the notice, the key wait and the main
// loop. Ends the program only through the browser (exit code 0).
[[noreturn]] void RunZoryx(int argc, char** argv);
