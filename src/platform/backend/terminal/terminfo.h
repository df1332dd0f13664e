#pragma once
// The terminal's description from the terminfo database: the strings that place the
// cursor, choose colours and so on. Kept behind these few calls so that the database
// library's capability macros (lines, columns, bell...) stay out of the program.

#include <string>

namespace platform::terminfo {

// Loads the description of `term` (nullptr: $TERM) for the terminal on `fd`. False,
// with `error` set, when there is none.
bool Load(const char* term, int fd, std::string& error);
void Unload();

// A string capability with its padding ("$<5>") removed; empty when the terminal has none.
std::string String(const char* name);
// A numeric capability; -1 when absent.
int Number(const char* name);
bool Flag(const char* name);
// A parameterised string filled in (cursor address, colour number); padding removed.
std::string Format(const std::string& capability, int first, int second = 0);

}  // namespace platform::terminfo
