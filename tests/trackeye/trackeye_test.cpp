// TRACKEYE run headless against floppy images made by mkfs.fat: what the dump shows,
// how it scrolls, and the ways the program ends.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files.h"
#include "headless.h"
#include "images.h"
#include "utf8.h"

namespace {

// One sector is 32 lines of 16 bytes. The panels show 14 lines (rows 9 to 22), so with a single
// sector the last possible top line is 32 - 14 + 1 = 19, the number behind the 18 Down keys used
// below.
constexpr int SectorSize = 512;

// Takes a string, not a character, because it repeats key names such as <Down> and also
// box-drawing characters, which are several bytes long in UTF-8. A count of zero gives an empty
// string.
std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

// Runs the command through the shell and gathers its standard output. The exit status is dropped
// and a failed popen gives an empty string, so callers must judge by the text or have the command
// echo its own status.
std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // A line longer than 255 characters arrives in several pieces, which the appending loop joins
    // again.
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
    pclose(pipe);
  }
  return output;
}

// The hex panel text of 16 bytes: upper-case digits, each byte followed by a blank.
std::string HexOf(const std::string& bytes, std::size_t offset) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string hex;
  // Needs 16 bytes from the offset on; there is no check for a shorter rest. The result is 16 * 3
  // = 48 characters with the last blank included, just the width read from the hex panel.
  for (std::size_t i = offset; i < offset + 16; ++i) {
    // Plain char may be signed. Without the cast a byte such as AAh could be negative, and the
    // shift below would give a negative index into Digits.
    auto byte = static_cast<unsigned char>(bytes[i]);
    hex += Digits[byte >> 4];
    hex += Digits[byte & 15];
    hex += ' ';
  }
  return hex;
}

// Fixture that gives each test its own temporary directory and a new 360 KiB image as drive A. A
// test patches the image or changes options_ first and then calls Run, which starts the program on
// that state. The expected bytes come from reading the image file back, not from the program.
class TrackEye : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_ / "disk.img";
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a missing
    // image.
    ASSERT_TRUE(MakeImage(image_, 360)) << "mkfs.fat could not make the image";
    options_.workingDirectory = dir_.Path();
    options_.env["DOS_DRIVE_C"] = dir_.Path();
    options_.env["DOS_DISK_A"] = image_;
  }

  // Offset in the image of (side, track, sector) on a 360 KiB disk.
  static std::size_t Offset(int side, int track, int sector) {
    // The two sides of a track follow each other in the image, and sectors count from 1. Side 1,
    // track 0, sector 9 is ((0 * 2 + 1) * 9 + 9 - 1) * 512 = 8704. The 9 sectors per track are
    // fixed here, so other disk sizes need their own sum.
    return ((static_cast<std::size_t>(track) * 2 + side) * 9 + sector - 1) * SectorSize;
  }

  // Overwrites `bytes` at an offset of the image.
  void Patch(std::size_t offset, const std::string& bytes) { PatchFile(image_, offset, bytes); }

  // Fills sectors with printable lines that name themselves ("T1S0s3 L017 ...."), so
  // that both panels can be compared as plain text.
  void FillWithNamedLines(int side, int track, int firstSector, int sectors) {
    std::string text;
    for (int line = 1; line <= sectors * SectorSize / 16; ++line) {
      std::string number = std::to_string(line);
      // The name holds the first sector of the run, even for lines in later sectors; the line
      // number is what tells those apart.
      std::string name = "T" + std::to_string(track) + "S" + std::to_string(side) + "s" + std::to_string(firstSector) +
                         " L" + std::string(3 - number.size(), '0') + number;
      // Dots fill the name up and the cut makes it exactly 16 characters, one panel line: "T1S0s1
      // L288" gets five dots.
      text += (name + std::string(16, '.')).substr(0, 16);
    }
    // The text is written as one block. If the run went past sector 9, it would continue on the
    // next side or track.
    Patch(Offset(side, track, firstSector), text);
  }

  // The drive is taken from a single key and so gets no <Enter>; the four numbers are typed lines
  // and need one. An empty drive leaves only the numbers, for a test that has already typed the
  // letter.
  static std::string Answers(const std::string& drive, const std::string& side, const std::string& track,
                             const std::string& sector, const std::string& count) {
    return drive + side + "<Enter>" + track + "<Enter>" + sector + "<Enter>" + count + "<Enter>";
  }

  // Each call starts the program anew with options_ as they stand, so changes to the environment
  // or the image must come before it.
  RunResult Run(const std::string& keys) { return RunHeadless(TRACKEYE_BIN, keys, options_); }

  // Checks that the panels show lines topLine .. topLine + 13 of the bytes from `offset`;
  // with `text` the character panel too (the bytes are printable then).
  static void ExpectPage(const ScreenDump& screen, const std::string& bytes, std::size_t offset, int topLine,
                         bool text) {
    for (int row = 9; row <= 22; ++row) {
      // Both topLine and the screen rows count from 1. With topLine 19, row 9 starts at byte (19 -
      // 1) * 16 = 288 and row 22 at byte 496, the last line of a single sector.
      std::size_t lineOffset = offset + static_cast<std::size_t>(topLine + row - 9 - 1) * 16;
      EXPECT_EQ(screen.Text(4, row, 48), HexOf(bytes, lineOffset)) << "row " << row << "\n" << screen.Picture();
      if (text) { EXPECT_EQ(screen.Text(56, row, 16), bytes.substr(lineOffset, 16)) << "row " << row; }
    }
  }

  TempDir dir_;
  std::string image_;
  // Kept between the runs of one test, so a variable set for one case is still set for the next
  // unless it is overwritten.
  RunOptions options_;
};

TEST_F(TrackEye, StartScreenAndPrompts) {
  // The first dump is taken before any answer, while the program waits at the drive prompt. The
  // answers after it are needed only to reach the dump page, where Esc ends with code 0.
  RunResult result = Run("<Screen>" + Answers("a", "0", "0", "1", "1") + "<Esc>");
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  const ScreenDump& start = result.screens.at(0);
  EXPECT_EQ(start.Text(1, 1, 74), "╓" + Repeat("─", 72) + "╖");
  EXPECT_EQ(start.Text(1, 2, 5), "║    ");
  EXPECT_EQ(start.Text(6, 2, 65), "TRACKEYE.EXE - Read Disk Sectors.           (12th. January 1989).");
  EXPECT_EQ(start.Text(74, 2, 1), "║");
  EXPECT_NE(start.Row(3).find("the ZORYX developers"), std::string::npos) << start.Row(3);
  EXPECT_EQ(start.Text(74, 3, 1), "║");
  EXPECT_EQ(start.Text(1, 4, 74), "╚" + Repeat("═", 72) + "╝");
  EXPECT_EQ(start.Text(1, 8, 15), "Enter Drive =  ");
  // The prompt with its blank fills columns 1 to 14, so the cursor waits in column 15, where the
  // drive letter will appear.
  EXPECT_EQ(start.cursorColumn, 15);
  EXPECT_EQ(start.cursorRow, 8);
}

TEST_F(TrackEye, BootSectorFirstPageHeaderAndLastLine) {
  std::string bytes = ReadFile(image_);
  RunResult result = Run(Answers("a", "0", "0", "1", "1") + "<Screen>" + Repeat("<Down>", 18) + "<Screen><Esc>");
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  const ScreenDump& first = result.screens.at(0);

  // A second opinion on the first line: xxd reads the image itself, so a mistake in HexOf cannot
  // hide the same mistake in the program.
  std::string xxd = CommandOutput("xxd -p -l 16 '" + image_ + "'");
  // If xxd is not installed the output is empty; stopping here keeps the loop below from indexing
  // past its end.
  ASSERT_GE(xxd.size(), 32u);
  std::string spaced;
  for (std::size_t i = 0; i < 32; i += 2)
    spaced += std::string{char(std::toupper(xxd[i])), char(std::toupper(xxd[i + 1])), ' '};
  EXPECT_EQ(first.Text(4, 9, 48), spaced) << first.Picture();
  // The character panel is left out because a boot sector holds unprintable bytes, which the panel
  // shows as glyphs and not as the raw bytes.
  ExpectPage(first, bytes, 0, 1, false);

  EXPECT_EQ(first.Text(1, 6, 74), "  Drive = A;   Side = 0;   Track =  0;   Sector =  1;   No. Sectors =  1  ");
  for (int column = 1; column <= 74; ++column) EXPECT_EQ(first.Attr(column, 6), 0x70) << "column " << column;
  EXPECT_EQ(first.Text(1, 8, 74), "╓" + Repeat("─", 51) + "╥" + Repeat("─", 20) + "╖");
  EXPECT_EQ(first.Text(1, 23, 74), "╙" + Repeat("─", 51) + "╨" + Repeat("─", 20) + "╜");
  for (int row = 9; row <= 22; ++row) {
    EXPECT_EQ(first.Text(1, row, 1) + first.Text(53, row, 1) + first.Text(74, row, 1), "║║║") << "row " << row;
    for (int column = 56; column <= 71; ++column) EXPECT_EQ(first.Attr(column, row), 0x07);
  }
  EXPECT_EQ(first.Text(1, 25, 74), " Press <Up-Arrow> or <Down-Arrow> to Scroll display, press <Esc> to Exit. ");
  EXPECT_EQ(first.Attr(74, 25), 0x70);

  const ScreenDump& last = result.screens.at(1);
  // Each byte takes three characters, so position 42 is byte 14 of the last line, offset 510 of
  // the sector: the boot signature 55 AA.
  EXPECT_EQ(last.Text(4, 22, 48).substr(42), "55 AA ") << last.Picture();
}

TEST_F(TrackEye, ScrollingStopsAtTheFirstAndLastLine) {
  FillWithNamedLines(1, 0, 9, 1);
  std::string bytes = ReadFile(image_);
  std::size_t offset = Offset(1, 0, 9);
  // The top line goes from 1 to 2, then by 17 to 19; two more Down keys must leave it at 19.
  // Eighteen Up keys bring it back to 1, and two more must change nothing.
  RunResult result = Run(Answers("A", "1", "0", "9", "1") + "<Down><Screen>" + Repeat("<Down>", 17) + "<Screen>" +
                         "<Down><Down><Screen>" + Repeat("<Up>", 18) + "<Screen><Up><Up><Screen><Esc>");
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  ASSERT_EQ(result.screens.size(), 6u);
  struct Step {
    int screen;
    int topLine;
  };
  // Pairs each dump with the top line expected in it. Dumps 1 and 2, and likewise 3 and 4, must
  // match, since the keys between them run against an end.
  for (Step step : {Step{0, 2}, Step{1, 19}, Step{2, 19}, Step{3, 1}, Step{4, 1}}) {
    SCOPED_TRACE("screen " + std::to_string(step.screen));
    ExpectPage(result.screens[step.screen], bytes, offset, step.topLine, true);
  }
  // Only the panels move: frame and key bar stay.
  const ScreenDump& scrolled = result.screens[1];
  for (int row = 9; row <= 22; ++row)
    EXPECT_EQ(scrolled.Text(1, row, 1) + scrolled.Text(53, row, 1) + scrolled.Text(74, row, 1), "║║║") << row;
  EXPECT_EQ(scrolled.Text(1, 23, 1), "╙");
  EXPECT_EQ(scrolled.Attr(2, 25), 0x70);
}

TEST_F(TrackEye, NineSectorsGive288Lines) {
  FillWithNamedLines(0, 1, 1, 9);
  std::string bytes = ReadFile(image_);
  // Nine sectors are 288 lines, so the last top line is 288 - 13 = 275, reached after 274 Down
  // keys. The three further keys must have no effect, which is why both dumps are held to the same
  // page.
  RunResult result = Run(Answers("a", "0", "1", "1", "9") + Repeat("<Down>", 274) + "<Screen>" + Repeat("<Down>", 3) +
                         "<Screen><Esc>");
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(result.screens.at(0).Text(1, 6, 72),
            "  Drive = A;   Side = 0;   Track =  1;   Sector =  1;   No. Sectors =  9");
  for (int screen : {0, 1}) {
    SCOPED_TRACE("screen " + std::to_string(screen));
    ExpectPage(result.screens[screen], bytes, Offset(0, 1, 1), 275, true);
    EXPECT_EQ(result.screens[screen].Text(56, 22, 16), "T1S0s1 L288.....");
  }
}

TEST_F(TrackEye, ControlBytesShowAsGlyphsAndMoveNothing) {
  // The named lines go in first, so that the rows below the patched one have known text and would
  // show any shift.
  FillWithNamedLines(0, 0, 2, 1);
  // The explicit length keeps the zero byte, at which a plain C string would end. The literal is
  // split because a hex escape takes in all hex digits that follow: without the break, the B after
  // \x00 would become part of the escape.
  Patch(Offset(0, 0, 2), std::string("A\x00"
                                     "B\x07"
                                     "C\x0A"
                                     "D\x0D"
                                     "E\x08"
                                     "F\x1B"
                                     "G\x09"
                                     "H\xFF",
                                     16));
  std::string bytes = ReadFile(image_);
  RunResult result = Run(Answers("a", "0", "0", "2", "1") + "<Screen><Esc>");
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  const ScreenDump& page = result.screens.at(0);
  // Byte 00h shows as a blank and FFh as a no-break space, so each of the 16 bytes still fills one
  // column.
  EXPECT_EQ(page.Text(56, 9, 16), "A B•C◙D♪E◘F←G○H\u00A0") << page.Picture();
  EXPECT_EQ(page.Text(4, 9, 48), "41 00 42 07 43 0A 44 0D 45 08 46 1B 47 09 48 FF ");
  // The two blanks and the frame after the text stand in their usual columns only if no byte moved
  // the cursor.
  EXPECT_EQ(page.Text(72, 9, 3), "  ║");
  for (int row = 10; row <= 22; ++row)
    EXPECT_EQ(page.Text(56, row, 16), bytes.substr(Offset(0, 0, 2) + static_cast<std::size_t>(row - 9) * 16, 16))
        << "row " << row;
  EXPECT_TRUE(result.tones.empty()) << "the bell sounded";
}

TEST_F(TrackEye, DriveLetterIsUpperCasedAndOtherKeysIgnored) {
  // Drive B gets the same image, so that the cases typing b can also read a sector and end with
  // code 0.
  options_.env["DOS_DISK_B"] = image_;
  struct Case {
    std::string keys;
    std::string letter;
  };
  // Up and F1 arrive as 0 and a scan code (48h 'H', 3Bh ';'): neither is a letter typed.
  for (const Case& c : {Case{"b", "B"}, Case{"1<Up><F1>!<Enter>b", "B"}, Case{"a", "A"}, Case{"<Down>a", "A"}}) {
    SCOPED_TRACE(c.keys);
    // The case's own keys already hold the drive letter, so the first dump shows it at the prompt,
    // and the empty drive passed to Answers avoids typing a second one.
    RunResult result = Run(c.keys + "<Screen>" + Answers("", "0", "0", "1", "1") + "<Screen><Esc>");
    ASSERT_EQ(result.exitCode, 0) << result.Final().Picture();
    EXPECT_EQ(result.screens.at(0).Text(1, 8, 16), "Enter Drive = " + c.letter + " ");
    EXPECT_EQ(result.screens.at(1).Text(1, 6, 12), "  Drive = " + c.letter + ";");
  }
}

TEST_F(TrackEye, RefusedAnswersEndWithCodeOneBeforeReading) {
  struct Case {
    const char* what;
    const char* side;
    const char* track;
    const char* sector;
    const char* count;
    const char* said;
  };
  // Values must be checked before they are narrowed: 256 cut to one byte would be 0, and 65537 cut
  // to 16 bits would be 1, both of them allowed answers.
  const Case cases[] = {
      {"side 2", "2", "0", "1", "1", "Side = 2 (allowed 0..1)"},
      {"negative side", "-1", "0", "1", "1", "Side = -1 (allowed 0..1)"},
      {"sector 0", "0", "0", "0", "1", "Start with sector = 0 (allowed 1..9)"},
      {"sector 10", "0", "0", "10", "1", "Start with sector = 10 (allowed 1..9)"},
      {"count 0", "0", "0", "1", "0", "No. of Sectors to read = 0 (allowed 1..9)"},
      {"count 10", "0", "0", "1", "10", "No. of Sectors to read = 10 (allowed 1..9)"},
      {"negative track", "0", "-1", "1", "1", "Track = -1 (allowed 0..255)"},
      {"track one byte cannot hold", "0", "256", "1", "1", "Track = 256 (allowed 0..255)"},
      {"count that wraps in 16 bits", "0", "0", "1", "65537", "No. of Sectors to read = 65537 (allowed 1..9)"},
      {"letters for a number", "0", "x", "1", "1", "Track is no whole number (allowed 0..255)"},
      {"number with trailing letters", "0", "0", "1", "1a", "No. of Sectors to read is no whole number (allowed 1..9)"},
      {"empty answer", "", "0", "1", "1", "Side is no whole number (allowed 0..1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The five answers are given in full even when the first is bad, because the refusal comes
    // only after the last prompt; the check of row 12 relies on that.
    RunResult result = Run(Answers("a", c.side, c.track, c.sector, c.count));
    EXPECT_EQ(result.exitCode, 1) << result.Final().Picture();
    EXPECT_EQ(result.stderrText, std::string("trackeye: refused: ") + c.said + "\n");
    const ScreenDump& screen = result.Final();
    EXPECT_EQ(screen.Picture().find("Please wait..."), std::string::npos) << screen.Picture();
    EXPECT_EQ(screen.Text(1, 8, 15), "Enter Drive = A") << "the screen keeps what it shows";
    EXPECT_NE(screen.Row(12).find("No. of Sectors to read [1..9] = "), std::string::npos) << screen.Picture();
    // Unlike a failed read, a refused answer sounds no bell.
    EXPECT_TRUE(result.tones.empty());
  }
}

TEST_F(TrackEye, FailedReadShowsErrorAndEndsWithCodeOne) {
  // After the error screen, one line on standard error says why, with the BIOS status.
  WriteFile(dir_ / "odd.img", std::string(1000, 'x'));
  MakeDirs(dir_ / "folder.img");
  struct Case {
    const char* what;
    std::string keys;
    std::string said;
  };
  // Drive B has no variable set at all. In the last case sector 5 plus nine sectors would run past
  // sector 9, so only sectors 5 to 9, five of them, are read before the error.
  const Case cases[] = {
      {"track 45 of a 40-track disk", Answers("a", "0", "45", "1", "1"),
       "cannot read drive A: sector not found: side 0, track 45, sector 1 (BIOS status 04h)"},
      {"drive with no image", Answers("b", "0", "0", "1", "1"),
       "cannot read drive B: no image for the drive (DOS_DISK_B is not set) (BIOS status 80h)"},
      {"an image that is a directory", Answers("d", "0", "0", "1", "1"),
       "cannot read drive D: no image for the drive: DOS_DISK_D names " + (dir_ / "folder.img") +
           ", which cannot be read as a disk image (BIOS status 80h)"},
      {"an image of no floppy size", Answers("e", "0", "0", "1", "1"),
       "cannot read drive E: no floppy in the drive: DOS_DISK_E names " + (dir_ / "odd.img") +
           ", of 1000 bytes (none of the floppy sizes 160 KiB to 2880 KiB) (BIOS status 80h)"},
      {"the hard-disk image of a DOS drive", Answers("f", "0", "0", "1", "1"),
       "cannot read drive F: no floppy in the drive: DOS_DRIVE_F names " + (dir_ / "hard.img") +
           ", of 2097152 bytes (none of the floppy sizes 160 KiB to 2880 KiB) (BIOS status 80h)"},
      {"a DOS drive that is a directory", Answers("g", "0", "0", "1", "1"),
       "cannot read drive G: no image for the drive (DOS_DISK_G is not set) (BIOS status 80h)"},
      {"sectors past the end of the track", Answers("a", "0", "0", "5", "9"),
       "cannot read drive A: past the end of the track: 5 of 9 sectors read from side 0, track 0, sector 5 "
       "(BIOS status 04h)"},
  };
  options_.env["DOS_DISK_D"] = dir_ / "folder.img";
  options_.env["DOS_DISK_E"] = dir_ / "odd.img";
  // 2 MiB lies between the smallest and largest floppy sizes, so this case shows that a size must
  // match one of them and not merely fall in the range.
  WriteFile(dir_ / "hard.img", std::string(std::size_t{2} * 1024 * 1024, '\0'));
  options_.env["DOS_DRIVE_F"] = dir_ / "hard.img";
  // A directory named by DOS_DRIVE_G counts as no image, and the message then names DOS_DISK_G; a
  // directory named by DOS_DISK_D gets a message of its own.
  options_.env["DOS_DRIVE_G"] = dir_ / "folder.img";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult result = Run(c.keys);
    ASSERT_EQ(result.exitCode, 1) << result.Final().Picture();
    EXPECT_EQ(result.stderrText, "trackeye: " + c.said + "\n");
    const ScreenDump& screen = result.Final();
    // The error text is 13 characters, and 67 blanks complete the 80 columns. With the other rows
    // blank too, this shows that the prompts were cleared away.
    EXPECT_EQ(screen.Row(1), ">>> Error <<<" + std::string(67, ' ')) << screen.Picture();
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(screen.Row(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(result.tones.size(), 1u) << "the bell";
  }
}

TEST_F(TrackEye, EveryByteValueShowsAsItsGlyph) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  Patch(Offset(0, 0, 3), all + all);
  RunResult result = Run(Answers("a", "0", "0", "3", "1") + "<Screen>" + Repeat("<Down>", 18) + "<Screen><Esc>");
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  // The first page holds bytes 00h-DFh; with line 19 at the top, 20h-FFh.
  struct Page {
    int screen;
    int firstByte;
  };
  for (Page page : {Page{0, 0x00}, Page{1, 0x20}}) {
    const ScreenDump& screen = result.screens.at(page.screen);
    for (int row = 9; row <= 22; ++row) {
      int lineStart = page.firstByte + (row - 9) * 16;
      EXPECT_EQ(screen.Text(4, row, 48), HexOf(all, static_cast<std::size_t>(lineStart))) << "row " << row;
      for (int i = 0; i < 16; ++i) {
        auto byte = static_cast<std::uint8_t>(lineStart + i);
        // The rows array counts from 0 while Text and Attr count from 1, so index 55 here and
        // column 56 below are the same cell.
        EXPECT_EQ(screen.rows[row - 1][55 + i], Cp437Glyph(byte)) << "byte " << int(byte);
        EXPECT_EQ(screen.Attr(56 + i, row), 0x07) << "byte " << int(byte);
      }
      EXPECT_EQ(screen.Text(72, row, 3), "  ║") << "row " << row << "\n" << screen.Picture();
    }
    EXPECT_EQ(screen.Text(1, 23, 1), "╙") << screen.Picture();
  }
  EXPECT_TRUE(result.tones.empty()) << "the bell sounded";
}

TEST_F(TrackEye, TracksBeyondThirtyNineReachTheDisk) {
  // Larger floppies have more tracks: a track beyond 39 is read, not refused.
  struct Case {
    int kib;
    int sectorsPerTrack;
    int side;
    int track;
    int sector;
    const char* header;
  };
  const Case cases[] = {
      {720, 9, 1, 45, 1, "  Drive = A;   Side = 1;   Track = 45;   Sector =  1;"},
      {1440, 18, 1, 79, 9, "  Drive = A;   Side = 1;   Track = 79;   Sector =  9;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kib) + " KiB");
    std::string big = dir_ / ("big" + std::to_string(c.kib) + ".img");
    ASSERT_TRUE(MakeImage(big, c.kib));
    // With a two-digit track and a one-digit side the marker is exactly 16 characters, one full
    // panel line; other widths would not match the text read back below.
    std::string marker = "TRACK " + std::to_string(c.track) + " SIDE " + std::to_string(c.side) + " ";
    // The same sum as Offset, but with the case's own sectors per track. For the 1440 KiB disk it
    // is (79 * 2 + 1) * 18 + 9 - 1 = 2870 sectors before the marker, out of 2880.
    std::size_t offset =
        ((static_cast<std::size_t>(c.track) * 2 + c.side) * c.sectorsPerTrack + c.sector - 1) * SectorSize;
    PatchFile(big, offset, marker);
    options_.env["DOS_DISK_A"] = big;
    RunResult result = Run(
        Answers("a", std::to_string(c.side), std::to_string(c.track), std::to_string(c.sector), "1") + "<Screen><Esc>");
    ASSERT_EQ(result.exitCode, 0) << result.Final().Picture();
    EXPECT_EQ(result.screens.at(0).Text(56, 9, 16), marker);
    EXPECT_EQ(result.screens.at(0).Text(1, 6, 72), std::string(c.header) + "   No. Sectors =  1");
  }
}

TEST_F(TrackEye, EscOnTheFirstPageClearsTheScreenAndEndsWithZero) {
  RunResult result = Run(Answers("a", "0", "0", "1", "1") + "<Esc>");
  EXPECT_EQ(result.exitCode, 0);
  // The final screen must be blank from row 1 to 25, so nothing of the header, panels or key bar
  // may remain.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(result.Final().Row(row), std::string(80, ' ')) << "row " << row;
}

TEST(TrackEyeArguments, AnUnknownOptionIsRefusedWithTheUsage) {
  for (const char* argument : {"-x", "--side=1", "-"}) {
    RunOptions options;
    options.args = {argument};
    RunResult result = RunHeadless(TRACKEYE_BIN, "<Screen>", options);
    // Code 2 sets a wrong command line apart from the code 1 of refused answers and failed reads.
    EXPECT_EQ(result.exitCode, 2) << argument;
    EXPECT_EQ(result.stderrText,
              "trackeye: unknown option '" + std::string(argument) + "'; usage: trackeye | -h | --help | --version\n");
    // The key script asks for a dump, yet none may exist: the option is refused before the program
    // gets to reading keys.
    EXPECT_TRUE(result.screens.empty()) << argument;
  }
}

TEST(TrackEyeArguments, HelpAndVersionAnswerWithoutATerminal) {
  for (const char* argument : {"-h", "--help", "--version"}) {
    // Standard input is /dev/null and the output goes into a pipe, so the program has no terminal
    // on any of its streams. The shell echoes the exit code because CommandOutput does not return
    // it.
    std::string output =
        CommandOutput(std::string(TRACKEYE_BIN) + " " + argument + " </dev/null 2>&1; echo \"code $?\"");
    EXPECT_NE(output.find("TRACKEYE"), std::string::npos) << argument << ": " << output;
    EXPECT_NE(output.find("code 0"), std::string::npos) << argument << ": " << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << argument << " wrote terminal controls";
  }
}

}  // namespace
