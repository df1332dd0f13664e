#pragma once
// A DOS layer over a fresh temporary tree: drive C is the tree (other drives can be
// added), and the layer starts anew for every test.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "files.h"
#include "platform/dos.h"
#include "platform/dos/dos_kernel.h"

inline void ClearDosVariables() {
  for (char l = 'A'; l <= 'Z'; ++l) {
    unsetenv((std::string("DOS_DRIVE_") + l).c_str());
    unsetenv((std::string("DOS_LABEL_") + l).c_str());
    unsetenv((std::string("DOS_DISK_") + l).c_str());
  }
}

// The attributes the DOS layer stored with a host file (its user.DOSATTRIB text),
// "<none>" when there are none.
inline std::string StoredText(const std::string& path) {
  char buffer[64] = {};
  ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", buffer, sizeof buffer - 1);
  return n < 0 ? "<none>" : std::string(buffer, static_cast<std::size_t>(n));
}

class DosTree : public ::testing::Test {
 protected:
  TempDir tree;

  void SetUp() override { MapDrives({{'C', tree.Path()}}); }
  void TearDown() override {
    ClearDosVariables();
    dos::Restart();
  }

  // Maps the drives and starts the layer again, as a new run would.
  void MapDrives(const std::vector<std::pair<char, std::string>>& drives) {
    ClearDosVariables();
    for (const auto& [letter, path] : drives) setenv((std::string("DOS_DRIVE_") + letter).c_str(), path.c_str(), 1);
    dos::Restart();
  }

  // DOS names that a search returns, in order.
  static std::vector<std::string> List(const std::string& pattern, std::uint16_t attribute) {
    std::vector<std::string> names;
    dos::SearchRecord r;
    for (int code = dos::FindFirst(pattern, attribute, r); code == dos::Success; code = dos::FindNext(r)) {
      names.push_back(r.name);
    }
    return names;
  }

  static std::string ReadAll(const std::string& dosName) {
    int h;
    if (dos::Open(dosName, dos::ReadAccess, h) != dos::Success) return "<cannot open>";
    std::string out;
    char buffer[4096];
    std::uint16_t n = 0;
    while (dos::Read(h, buffer, sizeof buffer, n) == dos::Success && n > 0) out.append(buffer, n);
    static_cast<void>(dos::Close(h));
    return out;
  }

  static int WriteNew(const std::string& dosName, const std::string& bytes) {
    int h;
    if (int code = dos::Create(dosName, dos::Archive, h); code != dos::Success) return code;
    std::uint16_t n = 0;
    int code = dos::Write(h, bytes.data(), static_cast<std::uint16_t>(bytes.size()), n);
    static_cast<void>(dos::Close(h));
    if (code != dos::Success) return code;
    return n == bytes.size() ? dos::Success : dos::ShortWrite;
  }
};
