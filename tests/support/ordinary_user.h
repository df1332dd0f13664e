#pragma once
// The ordinary user of the tests where permissions matter: `zuser` when the tests run
// as root (the work then runs in a child that has dropped to him), otherwise whoever
// runs the tests.

#include <sys/types.h>

#include <functional>
#include <string>

#include "headless.h"

struct OrdinaryUser {
  bool found = false;
  std::string missing;  // why there is none, for GTEST_SKIP
  uid_t uid = 0;
  gid_t gid = 0;
  bool switches = false;  // root runs the tests: the work is done as zuser
};

OrdinaryUser FindOrdinaryUser();

// Makes the user the owner of path and everything below it (when switching).
void HandOver(const OrdinaryUser& user, const std::string& path);

// Runs work as the user and returns its result (0-255).
int RunAs(const OrdinaryUser& user, const std::function<int()>& work);

// RunHeadless with the program running as the user (through setpriv when switching);
// the key script and the dumps are handed to him too.
RunResult RunHeadlessAs(const OrdinaryUser& user, const std::string& program, const std::string& keys,
                        const RunOptions& options = {});
