// Packed DOS dates and host times, both ways: the pure conversions, and a stamp of date
// 0 (as DOSBox writes it) carried from an image made by mkfs.fat to a host file.

#include "platform/dos/dos_rules.h"

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "dos_fixture.h"
#include "images.h"

namespace {

constexpr std::uint16_t Packed(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t PackedTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// The local time of a host stamp as "YYYY-MM-DD HH:MM:SS".
std::string LocalText(std::time_t t) {
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return "<no time>";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

TEST(PackedDates, ComeHomeAsTheDayTheyName) {
  const struct {
    std::uint16_t date, time;
    const char* local;
  } cases[] = {
      {0, 0, "1980-01-01 00:00:00"},  // DOSBox's stamp: no day before 1980
      {Packed(1989, 3, 0), PackedTime(9, 5, 30), "1989-03-01 09:05:30"},
      {Packed(1995, 0, 15), 0, "1995-01-15 00:00:00"},
      {Packed(1989, 3, 5), PackedTime(9, 5, 30), "1989-03-05 09:05:30"},
      {Packed(2107, 12, 31), PackedTime(23, 59, 58), "2107-12-31 23:59:58"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalText(dos::internal::UnpackDateTime(c.time, c.date)), c.local) << std::hex << c.date;
  }
}

TEST(PackedDates, AHostTimeGoesThereAndBackToTheEvenSecond) {
  struct tm tm {};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 6;
  tm.tm_mday = 14;
  tm.tm_hour = 17;
  tm.tm_min = 42;
  tm.tm_sec = 51;
  tm.tm_isdst = -1;
  std::uint16_t time = 0, date = 0;
  dos::internal::PackDateTime(mktime(&tm), time, date);
  EXPECT_EQ(date, Packed(2026, 7, 14));
  EXPECT_EQ(time, PackedTime(17, 42, 50));
  EXPECT_EQ(LocalText(dos::internal::UnpackDateTime(time, date)), "2026-07-14 17:42:50");
}

using DateZero = DosTree;

// Sets the write date and time of the root entry `fcb` to 0, as DOSBox leaves them.
bool StampZero(const std::string& image, const std::string& fcb) {
  const std::string bytes = ReadFile(image);
  const std::size_t at = bytes.find(fcb);
  if (at == std::string::npos) return false;
  PokeImage(image, static_cast<long long>(at) + 22, {0, 0, 0, 0});
  return true;
}

TEST_F(DateZero, AFileStampedZeroOnAnImageIsCopiedHomeAsTheFirstOf1980) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  const std::string image = tree / "dosbox.img";
  ASSERT_TRUE(MakeImage(image, 1440));
  ASSERT_TRUE(PutImageFile(image, "::GAME.CFG", "sound=sb16\r\n"));
  ASSERT_TRUE(StampZero(image, "GAME    CFG"));
  MakeDirs(tree / "home");
  MapDrives({{'A', image}, {'C', tree / "home"}});

  // What Copy does to keep a file's stamp: read it from the source, set it on the target.
  int source = -1, target = -1;
  ASSERT_EQ(dos::Open("A:\\GAME.CFG", dos::ReadAccess, source), dos::Success);
  std::uint16_t time = 1, date = 1;
  ASSERT_EQ(dos::GetFileDateTime(source, time, date), dos::Success);
  EXPECT_EQ(date, 0);
  EXPECT_EQ(time, 0);
  ASSERT_EQ(dos::Create("C:\\GAME.CFG", dos::Archive, target), dos::Success);
  ASSERT_EQ(dos::SetFileDateTime(target, time, date), dos::Success);
  ASSERT_EQ(dos::Close(target), dos::Success);
  static_cast<void>(dos::Close(source));  // opened for reading only

  struct stat st {};
  ASSERT_EQ(stat((tree / "home/game.cfg").c_str(), &st), 0);
  EXPECT_EQ(LocalText(st.st_mtime), "1980-01-01 00:00:00");
  // And the host file lists as DOS's earliest day, which packs back to 1 January 1980.
  ASSERT_EQ(dos::Open("C:\\GAME.CFG", dos::ReadAccess, target), dos::Success);
  ASSERT_EQ(dos::GetFileDateTime(target, time, date), dos::Success);
  static_cast<void>(dos::Close(target));  // opened for reading only
  EXPECT_EQ(date, Packed(1980, 1, 1));
  EXPECT_EQ(time, 0);
}

}  // namespace
