#pragma once
// Key scripts of the headless twin (DOS_KEYS): plain characters stand for themselves,
// <Name> names a key, <<> is a literal <, <Screen> asks for a screen dump, <Ahead>
// types the next key at once. Line breaks are ignored.

#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace keyscript {

struct Item {
  enum class Kind { Key, Screen };
  Kind kind = Kind::Key;
  keyboard::KeyPair key;
  bool ahead = false;  // typed at once, not when the program next waits
};

// Parses a script. False (and `error` says where and what) for an unknown name, a <
// without its >, or an <Ahead> with no key after it.
bool Parse(std::string_view script, std::vector<Item>& items, std::string& error);

// The pair a key of that name gives ("Enter", "F5", "Ctrl-S", "Alt-N" ...).
bool NamedKey(std::string_view name, keyboard::KeyPair& key);

}  // namespace keyscript
