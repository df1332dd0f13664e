/*
 * Checks how a DOS search record is turned into the text cells of a list entry, and which records
 * become an entry at all. The helpers pack a date and time and fill in a record; BuildEntry then
 * splits the name, formats the other fields and reports through its last argument whether the
 * entry is to be listed. A volume label is not listed but is stored in the global VolumeLabel,
 * which a test must clear first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zoryx/browser/scan.h"
#include "zoryx/browser/state.h"

namespace {

// The year counts from 1980 above bit 8, the month sits in bits 5 to 8 and the day in bits 0 to 4.
// 5 March 1989 gives 4608 + 96 + 5 = 4709; seven bits of year end at 2107.
std::uint16_t PackDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are stored in steps of two so that they fit five bits: 58 is stored as 29.
std::uint16_t PackTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

dos::SearchRecord Record(const char* name, std::uint8_t attribute, std::int32_t size = 0) {
  dos::SearchRecord record;
  std::strncpy(record.name, name, sizeof record.name - 1);
  record.attribute = attribute;
  record.size = size;
  record.date = PackDate(1989, 3, 5);
  record.time = PackTime(9, 5, 30);
  return record;
}

TEST(AttributeLetters, AllSixteenCombinations) {
  // The letters stand in the order A, H, R, S, which is not bit order: 0x03 gives .HR. and not
  // .RH. with the lowest bit first. N appears in the first place when none of the four bits is
  // set; 0x01 has a dot there.
  const struct {
    std::uint8_t attribute;
    const char* letters;
  } cases[] = {
      {0x00, "N..."}, {0x01, "..R."}, {0x02, ".H.."}, {0x03, ".HR."}, {0x04, "...S"}, {0x05, "..RS"},
      {0x06, ".H.S"}, {0x07, ".HRS"}, {0x20, "A..."}, {0x21, "A.R."}, {0x22, "AH.."}, {0x23, "AHR."},
      {0x24, "A..S"}, {0x25, "A.RS"}, {0x26, "AH.S"}, {0x27, "AHRS"},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributeLetters(c.attribute).Str(), c.letters) << int(c.attribute);
}

TEST(DateAndTimeText, DayAndHourBlankPaddedTheRestZeroPadded) {
  const struct {
    int year, month, day;
    const char* text;
  } dates[] = {
      {1989, 3, 5, " 5/03/89"},
      {1980, 1, 15, "15/01/80"},
      {2005, 12, 31, "31/12/05"},
      {2107, 7, 1, " 1/07/07"},
  };
  for (const auto& d : dates) EXPECT_EQ(DateText(PackDate(d.year, d.month, d.day)).Str(), d.text) << d.text;
  const struct {
    int hour, minute;
    const char* text;
  } times[] = {{9, 5, " 9:05"}, {0, 0, " 0:00"}, {23, 59, "23:59"}, {12, 30, "12:30"}};
  // The 58 seconds show that time is cut and not rounded: 23:59:58 stays 23:59.
  for (const auto& t : times) EXPECT_EQ(TimeText(PackTime(t.hour, t.minute, 58)).Str(), t.text) << t.text;
}

TEST(BuildEntry, FilesAreSplitPaddedAndFormatted) {
  // The base is padded to eight characters, but an extension is padded only when it is missing:
  // README gets three blanks, while the C of A.C stays one character.
  const struct {
    const char* name;
    std::uint8_t attribute;
    const char* base;
    const char* ext;
    const char* letters;
  } cases[] = {
      {"README", 0x20, "README  ", "   ", "A..."},
      {"A.C", 0x00, "A       ", "C", "N..."},
      {"FOO.TXT", 0x21, "FOO     ", "TXT", "A.R."},
      {"LONGNAME.CO", 0x27, "LONGNAME", "CO", "AHRS"},
  };
  for (const auto& c : cases) {
    DirEntry entry;
    bool valid = false;
    BuildEntry(Record(c.name, c.attribute, 1234), entry, valid);
    ASSERT_TRUE(valid) << c.name;
    EXPECT_EQ(entry.Name.Str(), c.base) << c.name;
    EXPECT_EQ(entry.Ext.Str(), c.ext) << c.name;
    EXPECT_EQ(entry.Attr.Str(), c.letters) << c.name;
    EXPECT_EQ(entry.Size, 1234) << c.name;
    EXPECT_EQ(entry.Date.Str(), " 5/03/89") << c.name;
    EXPECT_EQ(entry.Time.Str(), " 9:05") << c.name;
  }
}

TEST(BuildEntry, DirectoriesParentAndDot) {
  DirEntry entry;
  bool valid = false;
  BuildEntry(Record("WORK", 0x10, 4096), entry, valid);
  ASSERT_TRUE(valid);
  EXPECT_EQ(entry.Name.Str(), "WORK    ");
  EXPECT_EQ(entry.Ext.Str(), "   ");
  // The record's size of 4096 is dropped, because -1 is what marks an entry as a directory.
  EXPECT_EQ(entry.Size, -1);
  EXPECT_TRUE(entry.Attr.Empty());

  // The entry is reused on purpose: the three blanks WORK left in Ext must be gone, as the
  // parent's extension is empty.
  BuildEntry(Record("..", 0x10), entry, valid);
  ASSERT_TRUE(valid);
  EXPECT_EQ(entry.Name.Str(), "<PARENT>");
  EXPECT_TRUE(entry.Ext.Empty());
  EXPECT_EQ(entry.Size, -1);

  DirEntry untouched;
  untouched.Name = "KEEP";
  BuildEntry(Record(".", 0x10), untouched, valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(untouched.Name.Str(), "KEEP");
}

TEST(BuildEntry, ANameBeyondEightAndThreeIsNotListedCutShort) {
  // Cut to 8.3 it would be another file's name, which a command would then act on.
  for (const char* name : {"ABCDEFGHIJ", "ABCDEFGHI.TX", "ABC.TXTX"}) {
    DirEntry entry;
    // Starts as true, so the refusal has to be written by BuildEntry.
    bool valid = true;
    BuildEntry(Record(name, 0x20), entry, valid);
    EXPECT_FALSE(valid) << name;
  }
}

TEST(BuildEntry, DirectoryWithMoreBitsIsStillADirectory) {
  // The directory bit is 0x10 and has to be tested by itself: comparing the whole byte with 0x10
  // would take these four for files.
  for (std::uint8_t attribute : {0x11, 0x12, 0x30, 0x16}) {
    DirEntry entry;
    bool valid = false;
    BuildEntry(Record("TOOLS", attribute, 4096), entry, valid);
    ASSERT_TRUE(valid);
    EXPECT_EQ(entry.Size, -1) << int(attribute);
    EXPECT_TRUE(entry.Attr.Empty()) << int(attribute);
  }
}

TEST(BuildEntry, VolumeLabelGoesToVolumeLabel) {
  const struct {
    const char* name;
    std::uint8_t attribute;
    const char* label;
  } cases[] = {
      {"MYDISK", 0x08, "MYDISK     "},
      {"MYLONGLA.BEL", 0x28, "MYLONGLABEL"},
  };
  for (const auto& c : cases) {
    // Cleared so that the label of the case before cannot pass for this one.
    VolumeLabel.Clear();
    DirEntry entry;
    bool valid = true;
    BuildEntry(Record(c.name, c.attribute), entry, valid);
    EXPECT_FALSE(valid);
    // The dot goes and the result is padded to eleven: MYLONGLA.BEL fills it exactly, MYDISK gets
    // five blanks.
    EXPECT_EQ(VolumeLabel.Str(), c.label);
  }
}

}  // namespace
