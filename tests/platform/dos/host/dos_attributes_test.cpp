// Set File Attributes for an ordinary user and for what the host cannot hold: the
// result is what was asked or a refusal, and a refusal changes nothing.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "dos_fixture.h"
#include "ordinary_user.h"

namespace {

using FileAttributes = DosTree;

// The mask keeps the permission, set-id and sticky bits and drops the file type, so a result
// compares directly with an octal mode such as 0444.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The variable starts at 0xFFFF, so a query that fails without writing to it gives a value that
// matches none of the expected attributes.
std::uint16_t AttributesNow(const std::string& dosName) {
  std::uint16_t attribute = 0xFFFF;
  static_cast<void>(dos::GetAttributes(dosName, attribute));
  return attribute;
}

TEST_F(FileAttributes, AnOrdinaryUserSetsWhatHeAsksOnFilesHeOwnsReadOnlyOrNot) {
  OrdinaryUser user = FindOrdinaryUser();
  if (!user.found) GTEST_SKIP() << user.missing;
  struct Case {
    const char* what;
    bool directory;
    unsigned mode;
    const char* stored;  // user.DOSATTRIB before, nullptr for none
    std::uint16_t asked;
    unsigned modeAfter;
  };
  // Read-only lives in the host mode, the other bits do not. Dropping it from 0444 gives only the
  // owner write permission back (0644), and adding it to 0640 takes the write bits away and leaves
  // the rest (0440). The stored "0x22" is hidden (0x02) plus archive (0x20).
  const Case cases[] = {
      {"read-only file made hidden, still read-only", false, 0444, nullptr, dos::Hidden | dos::ReadOnly | dos::Archive,
       0444},
      {"read-only file, all four bits", false, 0444, nullptr, dos::Archive | dos::Hidden | dos::ReadOnly | dos::System,
       0444},
      {"read-only hidden file back to archive and read-only", false, 0444, "0x22", dos::ReadOnly | dos::Archive, 0444},
      {"read-only file, archive cleared", false, 0444, nullptr, dos::ReadOnly, 0444},
      {"read-only file made writable and hidden", false, 0444, nullptr, dos::Hidden, 0644},
      {"writable file made read-only and system", false, 0640, nullptr, dos::ReadOnly | dos::System, 0440},
      {"directory without write permission made hidden", true, 0555, nullptr, dos::Hidden, 0555},
  };
  for (const Case& c : cases) {
    std::string host = tree / "entry";
    if (c.directory) {
      MakeDirs(host);
    } else {
      WriteFile(host, "content");
    }
    // Done before the chmod below, because writing a user.* attribute needs write permission on
    // the file, which 0444 denies to anyone but root. The size leaves out the terminating zero.
    if (c.stored) setxattr(host.c_str(), "user.DOSATTRIB", c.stored, std::string(c.stored).size(), 0);
    chmod(host.c_str(), c.mode);
    // Comes after the entry is complete and before the call under test: changing a mode takes
    // ownership, not just write permission.
    HandOver(user, tree.Path());
    std::uint16_t asked = c.asked;
    EXPECT_EQ(RunAs(user, [asked] { return dos::SetAttributes("C:\\ENTRY", asked); }), dos::Success) << c.what;
    // The directory bit is reported without having been asked for, so hidden on a directory reads
    // back as hidden plus directory.
    EXPECT_EQ(AttributesNow("C:\\ENTRY"), asked | (c.directory ? dos::Directory : 0)) << c.what;
    EXPECT_EQ(ModeOf(host), c.modeAfter) << c.what;
    if (!c.directory) { EXPECT_EQ(ReadFile(host), "content") << c.what; }
    chmod(host.c_str(), 0755);
    if (c.directory) {
      rmdir(host.c_str());
    } else {
      unlink(host.c_str());
    }
    // The next case reuses the host name "entry", perhaps as a directory instead of a file, so the
    // restart waits until the old entry is gone.
    dos::Restart();
  }
}

TEST_F(FileAttributes, WhatTheHostCannotHoldIsRefusedAndNothingChanges) {
  struct Case {
    const char* what;
    const char* host;
    bool directory;
    unsigned mode;
    std::uint16_t asked;
    int code;
  };
  // A leading dot already means hidden, so a request without that bit cannot be met. In the third
  // row the host could grant the write permission, yet the mode must stay 0444: a request is not
  // carried out in part.
  const Case cases[] = {
      {"a dot name without hidden", ".profile", false, 0644, dos::Archive, dos::AccessDenied},
      {"a dot name, every bit cleared", ".profile", false, 0644, 0, dos::AccessDenied},
      {"a read-only dot name made writable", ".profile", false, 0444, dos::Archive, dos::AccessDenied},
      {"a dot name kept hidden", ".profile", false, 0644, dos::Hidden | dos::System | dos::Archive, dos::Success},
      {"a dot directory without hidden", ".cache", true, 0755, 0, dos::AccessDenied},
      {"a read-only directory", "dir", true, 0755, dos::ReadOnly, dos::AccessDenied},
      {"a read-only hidden directory", "dir", true, 0755, dos::ReadOnly | dos::Hidden, dos::AccessDenied},
  };
  for (const Case& c : cases) {
    std::string host = tree / c.host;
    if (c.directory) {
      MakeDirs(host);
    } else {
      WriteFile(host, "content");
    }
    chmod(host.c_str(), c.mode);
    dos::Restart();
    std::string dosName;
    // A name such as .profile has no direct 8.3 form, so the DOS name is looked up, not written
    // out.
    ASSERT_EQ(dos::DosPathOfHost(host, dosName), dos::Success) << c.what;
    std::uint16_t before = AttributesNow(dosName);
    EXPECT_EQ(dos::SetAttributes(dosName, c.asked), c.code) << c.what;
    if (c.code == dos::Success) {
      EXPECT_EQ(AttributesNow(dosName), c.asked | (c.directory ? dos::Directory : 0)) << c.what;
    } else {
      EXPECT_EQ(AttributesNow(dosName), before) << c.what;
      // No case stores an attribute beforehand, so any text found here would be left over from the
      // refused call.
      EXPECT_EQ(StoredText(host), "<none>") << c.what;
      EXPECT_EQ(ModeOf(host), c.mode) << c.what;
    }
    chmod(host.c_str(), 0755);
    if (c.directory) {
      rmdir(host.c_str());
    } else {
      unlink(host.c_str());
    }
  }
}

TEST_F(FileAttributes, AChangeThatCannotBeFinishedIsUndone) {
  // Another user's file that the ordinary user may write: the stored bits could be
  // written, the read-only bit cannot (only the owner may change the mode).
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  OrdinaryUser user = FindOrdinaryUser();
  if (!user.found) GTEST_SKIP() << user.missing;
  // Runs before shared.txt is written, so the directory goes to the user while the file still
  // belongs to root.
  HandOver(user, tree.Path());
  WriteFile(tree / "shared.txt", "content");
  chmod((tree / "shared.txt").c_str(), 0666);
  // 5 is the DOS code for access denied. Hidden needs the stored text and read-only needs the
  // mode, so this one request touches both places.
  EXPECT_EQ(RunAs(user, [] { return dos::SetAttributes("C:\\SHARED.TXT", dos::Hidden | dos::ReadOnly); }), 5);
  EXPECT_EQ(StoredText(tree / "shared.txt"), "<none>");
  EXPECT_EQ(ModeOf(tree / "shared.txt"), 0666u);
  EXPECT_EQ(AttributesNow("C:\\SHARED.TXT"), dos::Archive);
}

}  // namespace
