/*
 * Checks the text and byte building blocks of printing without a printer or files: listing rows
 * and headings, printer bytes, page line counts, paper length answers and the line reader. Most
 * tests walk a table of inputs with exact expected results. The reader takes its bytes through a
 * callback, so a test decides how much arrives per read and when a read fails. Status codes come
 * back through reference arguments, which the reader tests inspect beside the lines.
 */
#include "zoryx/commands/print_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DirEntry Entry(Text<8> name, Text<3> ext, std::int32_t size, Text<4> attr) {
  DirEntry e;
  e.Name = name;
  e.Ext = ext;
  e.Size = size;
  e.Date = " 5/03/89";
  e.Time = " 9:05";
  e.Attr = attr;
  return e;
}

// All lines of `bytes`, read in blocks of `block` bytes.
std::vector<std::string> ReadAll(const std::string& bytes, std::uint16_t block = 512) {
  // Lives outside the callback and is captured by reference, so every read continues where the
  // previous one stopped.
  std::size_t at = 0;
  PrintLineReader reader([&](std::uint8_t* buffer, std::uint16_t count, std::uint16_t& read) {
    // Once all bytes are handed out this is 0, and a successful read of 0 bytes is how the reader
    // learns of the end.
    std::size_t n = std::min<std::size_t>({count, block, bytes.size() - at});
    std::copy_n(bytes.data() + at, n, buffer);
    at += n;
    read = static_cast<std::uint16_t>(n);
    return dos::Success;
  });
  std::vector<std::string> lines;
  int code = dos::Success;
  while (!reader.AtEnd(code)) lines.push_back(reader.NextLine(code));
  EXPECT_EQ(code, dos::Success);
  return lines;
}

}  // namespace

TEST(PrintLines, ListingLineColumns) {
  struct Case {
    DirEntry entry;
    std::string line;
  };
  // A size of -1 gives <DIR>, while 0 is printed as a number; an empty extension must fill the
  // same columns as a blank one.
  const Case cases[] = {
      {Entry("README  ", "TXT", 1234, "A..."), "          README   TXT     1234   A...    5/03/89    9:05"},
      {Entry("MAKEFILE", "   ", 0, "N..."), "          MAKEFILE            0   N...    5/03/89    9:05"},
      {Entry("SRC     ", "   ", -1, ""), "          SRC          <DIR>              5/03/89    9:05"},
      {Entry("<PARENT>", "", -1, ""), "          <PARENT>     <DIR>              5/03/89    9:05"},
      {Entry("C       ", "C", 7, "AHRS"), "          C        C          7   AHRS    5/03/89    9:05"},
      // More than 8 digits widen the size and push the rest to the right.
      {Entry("BIG     ", "IMG", 123456789, "A..."), "          BIG      IMG 123456789   A...    5/03/89    9:05"},
  };
  for (const auto& c : cases) { EXPECT_EQ(ListingLine(c.entry), c.line) << c.entry.Name.View(); }
  // The width matters when two rows share a line: the second name then starts at 57 + 10 = 67.
  EXPECT_EQ(ListingLine(cases[0].entry).size(), 57u);
}

TEST(PrintLines, HeaderWordsStandOverTheirColumns) {
  auto heading = ListingHeading("MY DISK    ", 1048576, 3, "C:\\WORK\\*.*", false);
  const std::string& header = heading[5];
  EXPECT_EQ(header.find("Name"), 10u);
  EXPECT_EQ(header.find("Ext"), 19u);
  // The word ends at index 30, where the last digit of a right-aligned size of up to 8 digits
  // stands.
  EXPECT_EQ(header.find("Size"), 27u);
  EXPECT_EQ(header.find("Attr"), 34u);
  EXPECT_EQ(header.find("Date"), 43u);
  EXPECT_EQ(header.find("Time"), 53u);
  EXPECT_EQ(heading[0], "          Volume Label: MY DISK    ");
  EXPECT_EQ(heading[1], "          Free Space  : 1048576");
  EXPECT_EQ(heading[2], "          No. of files: 3");
  EXPECT_EQ(heading[3], "          Directory of: C:\\WORK\\*.*");
  EXPECT_EQ(heading[4], "         " + std::string(49, '-'));
  EXPECT_EQ(heading[6], heading[4]);
}

TEST(PrintLines, WideHeadingPutsTheSecondHeaderOverTheRightEntry) {
  auto heading = ListingHeading("<No Label>", -1, 2, "C:\\*.*", true);
  EXPECT_EQ(heading[1], "          Free Space  : -1");
  // One row more than the single rule: 49 + 57 = 106.
  EXPECT_EQ(heading[4], "         " + std::string(106, '-'));
  EXPECT_EQ(heading[5].rfind("Name"), 67u);  // column 68
  std::string twoEntries =
      ListingLine(Entry("A       ", "TXT", 1, "A...")) + ListingLine(Entry("B       ", "TXT", 2, "A..."));
  EXPECT_EQ(twoEntries.find("B "), 67u);
}

TEST(PrintLines, PrinterBytes) {
  EXPECT_EQ(PrinterLine("abc", false), "abc\r\n");
  // The literal is split because a hex escape takes in every hex digit that follows, and a, b and
  // c are hex digits.
  EXPECT_EQ(PrinterLine("abc", true),
            "\x0f"
            "abc\x12\r\n");
  EXPECT_EQ(PrinterLine("", false), "\r\n");
  // No line end here, so two halves can share one printed line.
  EXPECT_EQ(PrinterHalfLine("abc"),
            "\x0f"
            "abc\x12");
}

TEST(PrintLines, LongLinesCountTwice) {
  struct Case {
    std::size_t length;
    bool compressed;
    int counted;
  };
  // The count stops at 2: 255 characters would fill four rows of 80, yet count as two lines.
  const Case cases[] = {
      {0, false, 1}, {80, false, 1}, {81, false, 2}, {255, false, 2},
      {81, true, 1}, {128, true, 1}, {129, true, 2}, {255, true, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountedLines(c.length, c.compressed), c.counted) << c.length << " compressed " << c.compressed;
  }
}

TEST(PrintLines, PaperLengthAnswers) {
  struct Case {
    std::string_view answer;
    PaperAnswer judged;
    int length;
  };
  // Leading blanks and a sign are accepted, trailing blanks are not. A number too big for the
  // range, even one beyond 32 bits, is out of range rather than not a number.
  const Case cases[] = {
      {"", PaperAnswer::NotNumber, 0},
      {"abc", PaperAnswer::NotNumber, 0},
      {"66 ", PaperAnswer::NotNumber, 0},
      {"6 6", PaperAnswer::NotNumber, 0},
      {"-", PaperAnswer::NotNumber, 0},
      {"   ", PaperAnswer::NotNumber, 0},
      {"19", PaperAnswer::OutOfRange, 0},
      {"10000", PaperAnswer::OutOfRange, 0},
      {"-66", PaperAnswer::OutOfRange, 0},
      {"99999999999", PaperAnswer::OutOfRange, 0},
      {"20", PaperAnswer::Accepted, 20},
      {" 66", PaperAnswer::Accepted, 66},
      {"+66", PaperAnswer::Accepted, 66},
      {"9999", PaperAnswer::Accepted, 9999},
      {"000000000066x", PaperAnswer::Accepted, 66},  // only the first 12 characters count
  };
  for (const auto& c : cases) {
    std::int16_t length = 0;
    PaperAnswer judged = JudgePaperLength(c.answer, length);
    EXPECT_EQ(judged, c.judged) << "'" << c.answer << "'";
    // The length is compared for accepted answers alone; the zeros in the other rows are fillers.
    if (judged == PaperAnswer::Accepted) { EXPECT_EQ(length, c.length) << "'" << c.answer << "'"; }
  }
}

TEST(PrintLines, ReaderSplitsLikeThePrinterSeesThem) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(300, 'x');
  // CR, LF and CR LF each end one line, but LF CR is two ends. A final line end adds no empty
  // line, and text before Ctrl-Z still counts as a line.
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"\r\n\r\n", {"", ""}},
      {"one\ntwo\n", {"one", "two"}},
      {"lone\nfeed\r\n", {"lone", "feed"}},
      {"one\r\n\ntwo", {"one", "", "two"}},
      {"one\n\rtwo", {"one", "", "two"}},
      {"one\r\r\ntwo", {"one", "", "two"}},
      {"one\n\n", {"one", ""}},
      {"\n", {""}},
      {"one\r\nt\x1Awo\r\nthree\r\n", {"one", "t"}},
      {"\x1A"
       "after",
       {}},
      {"one\r\n\x1A", {"one"}},
      {longLine + "\r\nnext", {std::string(255, 'x'), "next"}},
      {"tab\there\x0c\r\n", {"tab\there\x0c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(c.bytes), c.lines) << "bytes '" << c.bytes << "'";
    // The same file read a few bytes at a time splits the same way.
    EXPECT_EQ(ReadAll(c.bytes, 3), c.lines) << "bytes '" << c.bytes << "' in blocks of 3";
  }
}

TEST(PrintLines, ReaderReportsAFailedRead) {
  int calls = 0;
  PrintLineReader reader([&](std::uint8_t* buffer, std::uint16_t, std::uint16_t& read) {
    if (calls++ > 0) return dos::AccessDenied;
    std::copy_n("abc\r\nde", 7, buffer);
    read = 7;
    return dos::Success;
  });
  int code = dos::Success;
  EXPECT_FALSE(reader.AtEnd(code));
  EXPECT_EQ(reader.NextLine(code), "abc");
  EXPECT_EQ(code, dos::Success);
  // "de" has no line end, so the reader must fetch more bytes and meets the failure.
  reader.NextLine(code);
  EXPECT_EQ(code, dos::AccessDenied);
  // Cleared so that the last check proves AtEnd reports the failure itself.
  code = dos::Success;
  EXPECT_TRUE(reader.AtEnd(code));
  EXPECT_EQ(code, dos::AccessDenied);
}
