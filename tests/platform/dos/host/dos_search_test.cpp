// Find First / Find Next: patterns, attribute selection, the label entry, . and ..,
// sizes and dates as DOS reports them, entries that are not files.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

using Search = DosTree;
using Names = std::vector<std::string>;

// Stores the attribute text without its terminating NUL. The test directory must be on a file
// system that takes user extended attributes. A failed ASSERT here returns from this helper alone,
// so the calling test runs on.
void SetStored(const std::string& path, const char* text) {
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0), 0);
}

// One search and its whole result. The names are compared as a list, so their order counts as well
// as their presence.
struct Case {
  const char* pattern;
  std::uint16_t attribute;
  Names expected;
};

TEST_F(Search, PatternsAndAttributesSelectAsInDos) {
  // The label is set before Restart, so that the searches below see it.
  setenv("DOS_LABEL_C", "my disk", 1);
  dos::Restart();
  for (const char* n : {"a.com", "abc.txt", "axc.doc", "file.txt", "noext", "ro.txt"}) WriteFile(tree / n, "data");
  chmod((tree / "ro.txt").c_str(), 0444);
  WriteFile(tree / ".hid", "");
  WriteFile(tree / "sys.dat", "");
  // 0x24 is system (04h) plus archive (20h), so SYS.DAT shows up just in the searches whose
  // attribute has the 04h bit.
  SetStored(tree / "sys.dat", "0x24");
  MakeDirs(tree / "dir");
  WriteFile(tree / "dir/inner.com", "");

  // What a search lists without the hidden, system or directory bits: HID~1, SYS.DAT and DIR are
  // absent, while the read-only RO.TXT stays.
  const Names normal = {"A.COM", "ABC.TXT", "AXC.DOC", "FILE.TXT", "NOEXT", "RO.TXT"};
  // The attribute adds kinds of entry to the normal ones. 0x39 is 20h+10h+08h+01h: the label and
  // DIR join, but HID~1 (02h) and SYS.DAT (04h) do not. 0x29 is 08h with just the two bits that
  // count for nothing, so it acts as 08h and gives the label alone.
  const std::vector<Case> cases = {
      {"C:\\*.*", 0x00, normal},
      {"C:\\*.*", 0x21, normal},  // read-only and archive bits count for nothing
      {"C:\\*.COM", 0x00, {"A.COM"}},
      {"C:\\A?C.*", 0x00, {"ABC.TXT", "AXC.DOC"}},
      {"C:\\A*X.*", 0x00, {"A.COM", "ABC.TXT", "AXC.DOC"}},  // what follows * in its field is ignored
      {"C:\\*", 0x00, {"NOEXT"}},                            // no dot: blank extension
      {"C:\\FILE?.TXT", 0x00, {"FILE.TXT"}},                 // ? matches the padding
      {"C:\\*.*", 0x02, {"HID~1", "A.COM", "ABC.TXT", "AXC.DOC", "FILE.TXT", "NOEXT", "RO.TXT"}},
      {"C:\\*.*", 0x04, {"A.COM", "ABC.TXT", "AXC.DOC", "FILE.TXT", "NOEXT", "RO.TXT", "SYS.DAT"}},
      {"C:\\*.*", 0x10, {"A.COM", "ABC.TXT", "AXC.DOC", "DIR", "FILE.TXT", "NOEXT", "RO.TXT"}},
      {"C:\\*.*", 0x08, {"MY DISK"}},  // exactly 08h: the label alone
      {"C:\\*.*", 0x29, {"MY DISK"}},
      {"C:\\DIR\\*.*", 0x08, {"MY DISK"}},
      {"C:\\*.*", 0x39, {"MY DISK", "A.COM", "ABC.TXT", "AXC.DOC", "DIR", "FILE.TXT", "NOEXT", "RO.TXT"}},
      {"C:\\*.*",
       0x3F,
       {"MY DISK", "HID~1", "A.COM", "ABC.TXT", "AXC.DOC", "DIR", "FILE.TXT", "NOEXT", "RO.TXT", "SYS.DAT"}},
      {"C:\\DIR\\*.*", 0x39, {".", "..", "INNER.COM"}},  // a subdirectory lists . and .. first
      {"C:\\DIR\\*.*", 0x00, {"INNER.COM"}},
      {"C:\\DIR\\*.COM", 0x10, {"INNER.COM"}},
      {"C:\\*.XYZ", 0x3F, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List(c.pattern, c.attribute), c.expected) << c.pattern << " attribute " << std::hex << c.attribute;
  }

  dos::SearchRecord r;
  // No match in a directory that exists is NoMoreFiles; a missing directory or an unmapped drive
  // is PathNotFound.
  EXPECT_EQ(dos::FindFirst("C:\\*.XYZ", 0x3F, r), dos::NoMoreFiles);
  EXPECT_EQ(dos::FindFirst("C:\\NODIR\\*.*", 0x3F, r), dos::PathNotFound);
  EXPECT_EQ(dos::FindFirst("Q:\\*.*", 0x3F, r), dos::PathNotFound);
  // FindFirst takes the label, which comes first, so the loop below collects the nine entries
  // after it.
  ASSERT_EQ(dos::FindFirst("C:\\*.*", 0x3F, r), dos::Success);
  EXPECT_EQ(r.attribute, dos::VolumeLabel);
  std::vector<std::uint8_t> attributes;
  while (dos::FindNext(r) == dos::Success) attributes.push_back(r.attribute);
  // In listing order: 0x22 is the hidden HID~1, 0x10 is DIR, 0x21 is RO.TXT with its mode 0444,
  // and 0x24 is SYS.DAT.
  EXPECT_EQ(attributes, (std::vector<std::uint8_t>{0x22, 0x20, 0x20, 0x20, 0x10, 0x20, 0x20, 0x21, 0x24}));
  EXPECT_EQ(dos::FindNext(r), dos::NoMoreFiles);
}

TEST_F(Search, ALongLabelIsNamedWithADotAfterTheEighthCharacter) {
  // Cut to 11 characters, mylonglabel, then split 8 and 3 in upper case: MYLONGLA.BEL.
  setenv("DOS_LABEL_C", "mylonglabel-and-more", 1);
  dos::Restart();
  EXPECT_EQ(List("C:\\*.*", 0x08), Names{"MYLONGLA.BEL"});
  unsetenv("DOS_LABEL_C");
  dos::Restart();
  EXPECT_EQ(List("C:\\*.*", 0x08), Names{});
}

TEST_F(Search, SizesAboveTwoGigabytesAreCapped) {
  int fd = open((tree / "huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 3 GiB is 3221225472 bytes, above INT32_MAX (2147483647); as a signed 32-bit number it would
  // read as negative.
  ASSERT_EQ(ftruncate(fd, 3LL << 30), 0);  // sparse
  close(fd);
  WriteFile(tree / "small.bin", "12345");
  dos::SearchRecord r;
  ASSERT_EQ(dos::FindFirst("C:\\HUGE.BIN", 0, r), dos::Success);
  EXPECT_EQ(r.size, INT32_MAX);
  ASSERT_EQ(dos::FindFirst("C:\\SMALL.BIN", 0, r), dos::Success);
  EXPECT_EQ(r.size, 5);
}

// Sets the access and modification times alike, to whole seconds.
void SetModified(const std::string& path, std::time_t t) {
  timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(Search, DatesAreClampedTo1980Through2107) {
  struct Stamp {
    std::time_t when;
    std::uint16_t date, time;
  };
  // A date packs year minus 1980, month and day; a time packs hour, minute and half the seconds.
  // So 1989 gives 9, 7 seconds give 3 and 59 give 29. A year before 1980 becomes 1 January 1980 at
  // midnight, and one after 2107 the last moment of 2107.
  const std::vector<Stamp> stamps = {
      {LocalTime(1970, 1, 2, 3, 4, 5), (0 << 9) | (1 << 5) | 1, 0},
      {LocalTime(1989, 3, 5, 9, 5, 7), (9 << 9) | (3 << 5) | 5, (9 << 11) | (5 << 5) | 3},
      {LocalTime(2107, 12, 31, 23, 59, 59), (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {LocalTime(2200, 6, 1, 12, 0, 0), (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const Stamp& s : stamps) {
    WriteFile(tree / "f", "");
    // Must follow WriteFile, since writing the file sets its modification time to now.
    SetModified(tree / "f", s.when);
    dos::SearchRecord r;
    ASSERT_EQ(dos::FindFirst("C:\\F", 0, r), dos::Success);
    EXPECT_EQ(r.date, s.date) << s.when;
    EXPECT_EQ(r.time, s.time) << s.when;
  }
}

TEST_F(Search, AFifoIsListedButNeverOpened) {
  ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0666), 0);
  // A link whose target does not exist: it is still listed, but opening it is refused below with
  // AccessDenied, not FileNotFound.
  ASSERT_EQ(symlink("nowhere", (tree / "dangling").c_str()), 0);
  dos::SearchRecord r;
  ASSERT_EQ(dos::FindFirst("C:\\PIPE", 0, r), dos::Success);
  EXPECT_EQ(r.size, 0);
  EXPECT_EQ(r.attribute, dos::Archive);
  EXPECT_EQ(List("C:\\*.*", 0), (Names{"DANGLING", "PIPE"}));
  int h;
  // None of these may wait for a writer or reader of the FIFO.
  EXPECT_EQ(dos::Open("C:\\PIPE", dos::ReadAccess, h), dos::AccessDenied);
  EXPECT_EQ(dos::Open("C:\\PIPE", dos::ReadWriteAccess, h), dos::AccessDenied);
  EXPECT_EQ(dos::Open("C:\\PIPE", dos::WriteAccess, h), dos::AccessDenied);
  // Create meets an entry that already exists and must refuse it too, not open it for truncation.
  EXPECT_EQ(dos::Create("C:\\PIPE", dos::Archive, h), dos::AccessDenied);
  EXPECT_EQ(dos::Open("C:\\DANGLING", dos::ReadAccess, h), dos::AccessDenied);
}

}  // namespace
