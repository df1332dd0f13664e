#pragma once
// What locking `plain` under `password` must give, built from the file format alone (the
// signature, the two key bytes, every byte combined with both), for the tests that judge
// what Encrypt wrote or what Decrypt must read. Header only: the commands' tests link the
// cipher, the test support does not.

#include <string>
#include <string_view>

#include "zoryx/commands/locking_cipher.h"

inline std::string LockedForm(const std::string& plain, std::string_view password) {
  KeyBytes keys = DeriveKeyBytes(password);
  std::string locked(LockSignature);
  locked += static_cast<char>(keys.KeyByte1);
  locked += static_cast<char>(keys.KeyByte2);
  for (char c : plain) locked += static_cast<char>(c ^ keys.KeyByte1 ^ keys.KeyByte2);
  return locked;
}
