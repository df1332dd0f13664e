// The pure parts of the viewer: hex digits, the line tables, the size cap, the
// checks of the answers, and the raw-character writer on the video buffer.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/video.h"
#include "trackeye/trackeye.h"

namespace sv = trackeye;

// The cases sit on the edges: 09 to 0A goes from digit to letter, 7F to 80 sets the top bit. The
// failure message casts the byte to int, as a stream would print it as a character.
TEST(HexByte, TwoUpperCaseDigitsHighNibbleFirst) {
  struct Case {
    std::uint8_t byte;
    const char* hex;
  };
  for (Case c : {Case{0x00, "00"}, Case{0x09, "09"}, Case{0x0A, "0A"}, Case{0x1F, "1F"}, Case{0x7F, "7F"},
                 Case{0x80, "80"}, Case{0xAB, "AB"}, Case{0xFF, "FF"}}) {
    EXPECT_EQ(sv::HexByte(c.byte), c.hex) << "byte " << int(c.byte);
  }
}

// Fills the shared sector buffer with a known pattern before each test and clears it afterwards,
// since the buffer is global and outlives the test. Byte i holds i * 7 cut to 8 bits, which
// repeats after 256 bytes, so neighbouring lines differ and a line built from the wrong offset
// shows up.
class DumpLines : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < sv::SectorBufferSize; ++i) sv::SectorBuffer[i] = static_cast<std::uint8_t>(i * 7);
  }
  void TearDown() override { std::memset(sv::SectorBuffer, 0, sizeof sv::SectorBuffer); }
  static std::string ExpectedHex(int line, int bytes = 16) {
    std::string hex;
    for (int i = 0; i < bytes; ++i) hex += sv::HexByte(sv::SectorBuffer[(line - 1) * 16 + i]) + " ";
    return hex;
  }
};

TEST_F(DumpLines, OneSectorGivesThirtyTwoFullLinesAndAnEmptyOne) {
  sv::BuildDumpLines(512);
  EXPECT_EQ(sv::LineCount, 33);
  for (int line : {1, 2, 17, 32}) {
    EXPECT_EQ(sv::HexLines[line].Str(), ExpectedHex(line)) << "line " << line;
    EXPECT_EQ(sv::HexLines[line].Length(), 48u);
    // This must stop the test on failure: the memcmp below reads 16 bytes and would run past a
    // shorter line.
    ASSERT_EQ(sv::CharLines[line].Length(), 16u) << "line " << line;
    EXPECT_EQ(
        std::memcmp(sv::CharLines[line].View().data(), sv::SectorBuffer + static_cast<std::size_t>(line - 1) * 16, 16),
        0)
        << "line " << line;
  }
  EXPECT_TRUE(sv::HexLines[33].Empty());
  EXPECT_TRUE(sv::CharLines[33].Empty());
}

// The first byte is zero, so a length of 16 shows that the line is kept by count and not ended at
// a NUL. Line feeds, tabs and escapes must also stay as they are in the character line.
TEST_F(DumpLines, CharacterLinesKeepControlBytesUnchanged) {
  const std::uint8_t bytes[16] = {0x00, 0x07, 0x0A, 0x0D, 0x08, 0x1B, 0x09, 0xFF,
                                  'A',  0x00, 0x0D, 0x0A, 0x7F, 0x80, 0x01, 0x20};
  std::memcpy(sv::SectorBuffer, bytes, 16);
  sv::BuildDumpLines(16);
  ASSERT_EQ(sv::CharLines[1].Length(), 16u);
  EXPECT_EQ(std::memcmp(sv::CharLines[1].View().data(), bytes, 16), 0);
  EXPECT_EQ(sv::HexLines[1].Str(), "00 07 0A 0D 08 1B 09 FF 41 00 0D 0A 7F 80 01 20 ");
}

TEST_F(DumpLines, LineCountIsTheLineBeingFilled) {
  struct Case {
    int bytes;
    int lineCount;
    int lastLineBytes;
  };
  for (Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{15, 1, 15}, Case{16, 2, 0}, Case{20, 2, 4}, Case{4608, 289, 0}}) {
    sv::BuildDumpLines(c.bytes);
    EXPECT_EQ(sv::LineCount, c.lineCount) << c.bytes << " bytes";
    EXPECT_EQ(sv::CharLines[sv::LineCount].Length(), std::size_t(c.lastLineBytes)) << c.bytes << " bytes";
    EXPECT_EQ(sv::HexLines[sv::LineCount].Str(), ExpectedHex(sv::LineCount, c.lastLineBytes)) << c.bytes << " bytes";
  }
}

TEST_F(DumpLines, RebuildingEmptiesWhatAnEarlierBuildLeft) {
  sv::BuildDumpLines(4608);
  sv::BuildDumpLines(20);
  EXPECT_TRUE(sv::HexLines[3].Empty());
  EXPECT_TRUE(sv::CharLines[288].Empty());
}

// The last table line stays empty even when the bytes run out of room, so the last full line is
// MaxLines - 1.
TEST_F(DumpLines, NeverGrowsBeyondTheLineTables) {
  sv::BuildDumpLines(sv::SectorBufferSize);  // asks for more than the tables hold
  EXPECT_EQ(sv::LineCount, sv::MaxLines);
  EXPECT_EQ(sv::HexLines[sv::MaxLines - 1].Str(), ExpectedHex(sv::MaxLines - 1));
  EXPECT_TRUE(sv::HexLines[sv::MaxLines].Empty());
}

// The cap falls between two of the cases: 1024 * 8 = 8192 passes whole, while 1024 * 9 = 9216 is
// cut to 9200. 65535 * 9 = 589815 does not fit in 16 bits, so the product has to be formed in a
// wider type before it is capped.
TEST(BytesToShow, SectorSizeTimesCountCappedToTheTables) {
  struct Case {
    int sectorSize;
    int count;
    int bytes;
  };
  for (Case c : {Case{512, 1, 512}, Case{512, 9, 4608}, Case{1024, 8, 8192}, Case{1024, 9, 9200}, Case{4096, 9, 9200},
                 Case{65535, 9, 9200}, Case{0, 9, 0}, Case{128, 1, 128}}) {
    EXPECT_EQ(sv::BytesToShow(c.sectorSize, c.count), c.bytes) << c.sectorSize << " x " << c.count;
  }
}

// An empty reason means the request is accepted. The track is checked against what one byte holds
// and not against the disk, so track 45 passes and 256 does not. Several refusals are joined with
// "; " in the order side, track, sector, count.
TEST(RefusedAnswers, RangesAndAnswersThatAreNoNumber) {
  auto make = [](long side, long track, long sector, long count) {
    sv::Request r;
    r.side = side;
    r.track = track;
    r.sector = sector;
    r.count = count;
    r.sideRead = r.trackRead = r.sectorRead = r.countRead = true;
    return r;
  };
  struct Case {
    const char* what;
    sv::Request request;
    const char* reason;
  };
  // The number stays valid and just its flag is cleared, so the refusal can come from nothing but
  // the flag.
  sv::Request noSide = make(0, 0, 1, 1);
  noSide.sideRead = false;
  sv::Request noTrack = make(0, 0, 1, 1);
  noTrack.trackRead = false;
  sv::Request noSector = make(0, 0, 1, 1);
  noSector.sectorRead = false;
  sv::Request noCount = make(0, 0, 1, 1);
  noCount.countRead = false;
  sv::Request noneRead = make(0, 0, 1, 1);
  noneRead.sideRead = noneRead.trackRead = noneRead.sectorRead = noneRead.countRead = false;
  const Case cases[] = {
      {"lowest", make(0, 0, 1, 1), ""},
      {"highest of a 360 KiB disk", make(1, 39, 9, 9), ""},
      {"track beyond the disk", make(0, 45, 1, 1), ""},
      {"largest track the BIOS can name", make(0, 255, 1, 1), ""},
      {"track one byte cannot hold", make(0, 256, 1, 1), "refused: Track = 256 (allowed 0..255)"},
      {"negative track", make(0, -1, 1, 1), "refused: Track = -1 (allowed 0..255)"},
      {"side 2", make(2, 0, 1, 1), "refused: Side = 2 (allowed 0..1)"},
      {"side -1", make(-1, 0, 1, 1), "refused: Side = -1 (allowed 0..1)"},
      {"sector 0", make(0, 0, 0, 1), "refused: Start with sector = 0 (allowed 1..9)"},
      {"sector 10", make(0, 0, 10, 1), "refused: Start with sector = 10 (allowed 1..9)"},
      {"count 0", make(0, 0, 1, 0), "refused: No. of Sectors to read = 0 (allowed 1..9)"},
      {"count 10", make(0, 0, 1, 10), "refused: No. of Sectors to read = 10 (allowed 1..9)"},
      {"count that wraps in 16 bits", make(0, 0, 1, 65537), "refused: No. of Sectors to read = 65537 (allowed 1..9)"},
      {"side no number", noSide, "refused: Side is no whole number (allowed 0..1)"},
      {"track no number", noTrack, "refused: Track is no whole number (allowed 0..255)"},
      {"sector no number", noSector, "refused: Start with sector is no whole number (allowed 1..9)"},
      {"count no number", noCount, "refused: No. of Sectors to read is no whole number (allowed 1..9)"},
      {"two wrong, in the order asked", make(3, 0, 1, 0),
       "refused: Side = 3 (allowed 0..1); No. of Sectors to read = 0 (allowed 1..9)"},
      {"every answer wrong, still one line that holds them all", noneRead,
       "refused: Side is no whole number (allowed 0..1); Track is no whole number (allowed 0..255); "
       "Start with sector is no whole number (allowed 1..9); No. of Sectors to read is no whole number (allowed 1..9)"},
  };
  for (const Case& c : cases) EXPECT_EQ(sv::RefusedAnswers(c.request).View(), c.reason) << c.what;
}

// Paints columns 50 to 80 first, so that a write outside columns 56 to 71, or to an attribute
// byte, is noticed. Each cell is a character byte followed by its attribute byte.
TEST(ShowCharLine, WritesCharacterBytesOnlyFromColumn56) {
  std::uint8_t* screen = video::Buffer();
  // A row painted in a colour of its own, to see that no attribute changes.
  for (int column = 50; column <= 80; ++column) {
    screen[video::CellOffset(column, 10)] = '.';
    screen[video::CellOffset(column, 10) + 1] = 0x5A;
  }
  sv::CharLine line;
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once. The literal is split before "ABCDEFGH" because a hex escape takes in all hex digits that
  // follow, and \xFF would swallow the letters A to F.
  line = sv::CharLine::Whole(std::string_view("\x00\x07\x0A\x0D"
                                              "\x08\x1B\x09\xFF"
                                              "ABCDEFGH",
                                              16))
             .value();
  sv::ShowCharLine(2, line);  // panel row 2 is screen row 10
  for (int column = 50; column <= 80; ++column) {
    std::uint8_t expected = column >= 56 && column <= 71 ? static_cast<std::uint8_t>(line[column - 56]) : '.';
    EXPECT_EQ(screen[video::CellOffset(column, 10)], expected) << "column " << column;
    EXPECT_EQ(screen[video::CellOffset(column, 10) + 1], 0x5A) << "column " << column;
  }

  // A shorter line writes only the characters it holds.
  line = "xyz";
  sv::ShowCharLine(2, line);
  EXPECT_EQ(screen[video::CellOffset(58, 10)], 'z');
  // "xyz" covers columns 56 to 58. Column 59 still holds index 3 of the first line, 0Dh, so the
  // rest of the row is not blanked.
  EXPECT_EQ(screen[video::CellOffset(59, 10)], 0x0D);
}
