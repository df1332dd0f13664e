// Print and PrintList run in the real program; the printer is a file (or /dev/full)
// and its bytes are compared exactly.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "zoryx.h"

namespace {

// n blank printer lines.
std::string Blank(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

std::string Lines(int first, int last, const std::string& prefix = "line ") {
  std::string s;
  for (int i = first; i <= last; ++i) s += prefix + std::to_string(i) + "\r\n";
  return s;
}

// The same text with LF line ends.
std::string Lf(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// Print the file under the bar (the first and only file) on paper of `paper` lines.
std::string PrintKeys(const std::string& paper = "66") { return "P" + paper + "<Enter> Y"; }

// ConFig keys that set Vertical Tab from its default 5 to `lines`.
std::string VerticalTabKeys(int lines) {
  std::string keys = "F";
  for (int v = 5; v != lines; v = v < 10 ? v + 1 : 0) keys += "<F5>";
  return keys + "<Esc>";
}

}  // namespace

TEST(Print, TextFilesByteExact) {
  const std::string wide80(80, 'w'), wide81(81, 'w'), wide128(128, 'c'), wide129(129, 'c');
  auto repeat = [](const std::string& line, int n, const std::string& end) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line + end;
    return s;
  };
  struct Case {
    const char* what;
    std::string content;
    std::string settings;  // ConFig keys before printing
    std::string paper;
    std::string printed;
  };
  const Case cases[] = {
      {"100 lines, margins 5, paper 66", Lines(1, 100), "", "66", Blank(5) + Lines(1, 56) + Blank(10) + Lines(57, 100)},
      {"margins 0: no blank line at all", Lines(1, 100), VerticalTabKeys(0), "20", Lines(1, 100)},
      {"margins 10 on 20 lines: a break after every line", Lines(1, 2), VerticalTabKeys(10), "20",
       Blank(10) + "line 1\r\n" + Blank(20) + "line 2\r\n" + Blank(20)},
      // Paper 20 with margins 5 holds 10 counted lines: five lines of 81 fill a page.
      {"80 characters count once", repeat(wide80, 5, "\r\n") + "end\r\n", "", "20",
       Blank(5) + repeat(wide80, 5, "\r\n") + "end\r\n"},
      {"81 characters count twice", repeat(wide81, 5, "\r\n") + "end\r\n", "", "20",
       Blank(5) + repeat(wide81, 5, "\r\n") + Blank(10) + "end\r\n"},
      {"128 characters count once in Compress mode", repeat(wide128, 5, "\r\n") + "end", "F<F2><Esc>", "20",
       Blank(5) + repeat("\x0f" + wide128 + "\x12", 5, "\r\n") +
           "\x0f"
           "end\x12\r\n"},
      {"129 characters count twice in Compress mode", repeat(wide129, 5, "\r\n") + "end", "F<F2><Esc>", "20",
       Blank(5) + repeat("\x0f" + wide129 + "\x12", 5, "\r\n") + Blank(10) +
           "\x0f"
           "end\x12\r\n"},
      {"300 characters: the first 255 are printed", std::string(255, 'a') + std::string(45, 'b') + "\r\nnext\r\n", "",
       "66", Blank(5) + std::string(255, 'a') + "\r\nnext\r\n"},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", "", "66", Blank(5) + "one\r\ntw\r\n"},
      {"empty file: only the top margin", "", "", "66", Blank(5)},
      {"tab and form feed go out unchanged", "b\tc\x0c\r\n", "", "66", Blank(5) + "b\tc\x0c\r\n"},
      {"LF line ends: margins and pages as with CR LF", Lf(Lines(1, 100)), "", "66",
       Blank(5) + Lines(1, 56) + Blank(10) + Lines(57, 100)},
      {"a lone LF among CR LF ends a line", "a\nb\r\nc", "", "66", Blank(5) + "a\r\nb\r\nc\r\n"},
      {"CR alone ends a line", "a\rb\r", "", "66", Blank(5) + "a\r\nb\r\n"},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / "file.txt", c.content);
    RunResult r = s.Run(c.settings + PrintKeys(c.paper));
    EXPECT_EQ(r.exitCode, 3) << c.what;
    EXPECT_EQ(s.Printed(), c.printed) << c.what << "\n" << Pictures(r);
  }
}

TEST(Print, TwoMarkedFilesEachWithItsOwnMarginAndCount) {
  Zoryx s;
  WriteFile(s / "a.txt", Lines(1, 60, "a"));
  WriteFile(s / "b.txt", Lines(1, 3, "b"));
  // Mark both (Enter marks, Down moves on), print, confirm each.
  RunResult r = s.Run("<Enter><Down><Enter>P66<Enter> YY");
  EXPECT_EQ(s.Printed(), Blank(5) + Lines(1, 56, "a") + Blank(10) + Lines(57, 60, "a") + Blank(5) + Lines(1, 3, "b"))
      << Pictures(r);
}

TEST(Print, AnswersAtTheQuestionAndTheirTones) {
  struct Case {
    std::string typed;
    std::vector<std::string> tones;
    bool printed;
  };
  const Case cases[] = {
      {"<Enter>", {"100 100"}, false},
      {"abc<Enter>", {"100 100"}, false},
      {"19<Enter>", {"500 100", "300 100"}, false},
      {"10000<Enter>", {"500 100", "300 100"}, false},
      {" 66<Enter>", {}, true},
      {"20<Enter>", {}, true},
      {"9999<Enter>", {}, true},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / "file.txt", "x\r\n");
    // A wrong answer asks again; 66 is then accepted.
    std::string keys = "P" + c.typed + (c.printed ? "" : "66<Enter>") + "<Screen> Y";
    RunResult r = s.Run(keys);
    EXPECT_EQ(r.tones, c.tones) << c.typed;
    EXPECT_EQ(s.Printed(), Blank(5) + "x\r\n") << c.typed << "\n" << Pictures(r);
    ASSERT_GE(r.screens.size(), 2u);
    EXPECT_TRUE(Shows(r.screens[0], "Please Switch the printer ON and ON LINE")) << r.screens[0].Picture();
  }
}

TEST(Print, EscAtEachQuestionPrintsNothing) {
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {
      {"printer prompt", "P66<Enter><Esc>"},
      {"file confirmation", "P66<Enter> <Esc>"},
      {"N at the confirmation", "P66<Enter> N"},
  };
  for (const auto& c : cases) {
    Zoryx s;
    WriteFile(s / "file.txt", "x\r\n");
    RunResult r = s.Run(c.keys + "<Screen>");
    EXPECT_EQ(s.Printed(), "") << c.what;
    EXPECT_FALSE(Shows(r.Final(), "Proceed with selection")) << c.what << ": the command has ended\n"
                                                             << r.Final().Picture();
  }
}

TEST(Print, FileThatCannotBeOpenedIsReportedAndTheNextOnePrinted) {
  Zoryx s;
  // A FIFO is listed as a file that DOS cannot open.
  ASSERT_EQ(std::system(("mkfifo '" + (s / "a.txt") + "'").c_str()), 0);
  WriteFile(s / "b.txt", "b\r\n");
  RunResult r = s.Run("<Enter><Down><Enter>P66<Enter> Y<Screen> Y");
  ASSERT_GE(r.screens.size(), 1u);
  EXPECT_TRUE(Shows(r.screens[0], "ERROR: File access denied")) << r.screens[0].Picture();
  EXPECT_EQ(s.Printed(), Blank(5) + "b\r\n");
}

TEST(Print, NothingToPrintWhenTheBarIsOnADirectory) {
  Zoryx s;
  MakeDirs(s / "sub");
  RunResult r = s.Run("P66<Enter> <Screen>");
  EXPECT_EQ(s.Printed(), "");
  EXPECT_FALSE(Shows(r.Final(), "Proceed with selection")) << r.Final().Picture();
}

TEST(Print, PauseAndStopKeysWhilePrinting) {
  {
    Zoryx s;
    WriteFile(s / "file.txt", Lines(1, 3));
    // A key typed while printing pauses; a key at the pause prompt goes on.
    RunResult r = s.Run("P66<Enter> Y<Ahead>x<Screen> ");
    EXPECT_EQ(s.Printed(), Blank(5) + Lines(1, 3));
    ASSERT_GE(r.screens.size(), 2u);
    EXPECT_TRUE(Shows(r.screens[0], "Pause printing...")) << r.screens[0].Picture();
  }
  {
    Zoryx s;
    WriteFile(s / "file.txt", Lines(1, 3));
    RunResult r = s.Run("P66<Enter> Y<Ahead><Esc>");
    EXPECT_EQ(s.Printed(), Blank(5)) << "Esc while printing stops before the first line";
  }
}

TEST(Print, FailingPrinterAsksAgainUntilEsc) {
  Zoryx s;
  s.env["DOS_LPT1"] = "/dev/full";
  WriteFile(s / "file.txt", "x\r\n");
  // Margins 0, so the first write is the line itself; every retry fails again.
  RunResult r = s.Run(VerticalTabKeys(0) + "P66<Enter> Y<Screen> <Screen> <Screen><Esc><Screen>");
  ASSERT_GE(r.screens.size(), 4u) << Pictures(r);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Shows(r.screens[i], "Please check the printer")) << r.screens[i].Picture();
    EXPECT_TRUE(Shows(r.screens[i], "Press any key when ready...")) << r.screens[i].Picture();
  }
  EXPECT_FALSE(Shows(r.screens[3], "Please check the printer")) << "Esc ends the command\n" << r.screens[3].Picture();
  EXPECT_EQ(r.exitCode, 3);
}

namespace {

// Files F001.TXT ... of one byte, all stamped 5 March 1989 9:05.
void MakeListedFiles(const Zoryx& s, int count) {
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    WriteFile(s / name, "x");
  }
  std::string stamp = "cd '" + s.C() + "' && touch -d '1989-03-05 09:05' *";
  ASSERT_EQ(std::system(stamp.c_str()), 0);
}

std::string Entry(int i) {
  char line[80];
  std::snprintf(line, sizeof line, "          F%03d     TXT        1   A...    5/03/89    9:05", i);
  return line;
}

std::string NormalEntries(int first, int last) {
  std::string s;
  for (int i = first; i <= last; ++i) s += Entry(i) + "\r\n";
  return s;
}

// Compress mode: two entries to a printed line, each in its own 0Fh ... 12h.
std::string CompressEntries(int first, int last) {
  std::string s;
  for (int i = first; i <= last; ++i) {
    s += "\x0f" + Entry(i) + "\x12";
    if (i % 2 == 0 || i == last) s += "\r\n";
  }
  return s;
}

const std::string Rule = "         " + std::string(49, '-');
const std::string WideRule = "         " + std::string(106, '-');
const std::string Header = "          Name     Ext     Size   Attr     Date      Time";

// Everything after the label and free space lines, which depend on the machine.
std::string HeadingFrom3(int entries, const std::string& rule, const std::string& header, bool compressed) {
  auto line = [&](const std::string& text) { return compressed ? "\x0f" + text + "\x12\r\n" : text + "\r\n"; };
  return line("          No. of files: " + std::to_string(entries)) + line("          Directory of: C:\\*.*") +
         line(rule) + line(header) + line(rule);
}

// Splits off the first two heading lines after the top margin and checks their form.
std::string AfterLabelAndFreeSpace(const std::string& printed, bool compressed) {
  std::size_t at = 10;  // five blank lines
  for (const char* start : {"          Volume Label: ", "          Free Space  : "}) {
    std::string prefix = (compressed ? "\x0f" : "") + std::string(start);
    EXPECT_EQ(printed.compare(at, prefix.size(), prefix), 0) << printed.substr(at, 60);
    std::size_t end = printed.find("\r\n", at);
    if (end == std::string::npos) return {};
    at = end + 2;
  }
  return printed.substr(0, 10) + printed.substr(at);
}

}  // namespace

TEST(PrintList, ListingPagesByteExact) {
  const std::string header2 = Header + "          Name     Ext     Size   Attr     Date      Time";
  struct Case {
    const char* what;
    int entries;
    bool compressed;
    std::string rest;  // the printout without the label and free space lines
  };
  const Case cases[] = {
      {"Normal: 49 entries on page 1, then 56", 110, false,
       Blank(5) + HeadingFrom3(110, Rule, Header, false) + NormalEntries(1, 49) + Blank(10) + NormalEntries(50, 105) +
           Blank(10) + NormalEntries(106, 110)},
      {"Compress: the first break follows entry 106", 120, true,
       Blank(5) + HeadingFrom3(120, WideRule, header2, true) + CompressEntries(1, 106) + Blank(10) +
           CompressEntries(107, 120)},
      {"Compress, three entries: the third stands alone", 3, true,
       Blank(5) + HeadingFrom3(3, WideRule, header2, true) + CompressEntries(1, 3)},
      {"Compress, one entry: single-width heading", 1, true,
       Blank(5) + HeadingFrom3(1, Rule, Header, true) + CompressEntries(1, 1)},
  };
  for (const auto& c : cases) {
    Zoryx s;
    MakeListedFiles(s, c.entries);
    RunResult r = s.Run(std::string(c.compressed ? "F<F2><Esc>" : "") + "L66<Enter> ");
    EXPECT_EQ(r.exitCode, 3) << c.what;
    std::string printed = s.Printed();
    EXPECT_EQ(AfterLabelAndFreeSpace(printed, c.compressed), c.rest) << c.what << "\n" << Pictures(r);
  }
}

TEST(PrintList, DirectoryRow) {
  Zoryx s;
  MakeDirs(s / "sub");
  std::string stamp = "touch -d '1989-03-05 09:05' '" + (s / "sub") + "'";
  ASSERT_EQ(std::system(stamp.c_str()), 0);
  RunResult r = s.Run("L66<Enter> ");
  std::string printed = s.Printed();
  EXPECT_NE(printed.find("\r\n          SUB          <DIR>              5/03/89    9:05\r\n"), std::string::npos)
      << printed;
}

TEST(PrintList, FailingPrinterAsksAgainUntilEsc) {
  Zoryx s;
  s.env["DOS_LPT1"] = "/dev/full";
  MakeListedFiles(s, 2);
  RunResult r = s.Run("L66<Enter> <Screen> <Screen><Esc><Screen>");
  ASSERT_GE(r.screens.size(), 3u) << Pictures(r);
  EXPECT_TRUE(Shows(r.screens[0], "Please check the printer")) << r.screens[0].Picture();
  EXPECT_TRUE(Shows(r.screens[1], "Please check the printer")) << r.screens[1].Picture();
  EXPECT_FALSE(Shows(r.screens[2], "Please check the printer")) << r.screens[2].Picture();
}

TEST(PrintList, ExtendedKeyPausesAndResumesAtOnce) {
  // The listing takes the first half of a waiting key; its second half is already
  // waiting at the pause prompt, so printing goes on without another key.
  Zoryx s;
  MakeListedFiles(s, 3);
  RunResult r = s.Run("L66<Enter> <Ahead><Down>");
  EXPECT_EQ(AfterLabelAndFreeSpace(s.Printed(), false),
            Blank(5) + HeadingFrom3(3, Rule, Header, false) + NormalEntries(1, 3))
      << Pictures(r);
  EXPECT_EQ(r.exitCode, 3);
}

TEST(Print, EscAtThePausePromptStops) {
  Zoryx s;
  WriteFile(s / "file.txt", Lines(1, 3));
  RunResult r = s.Run("P66<Enter> Y<Ahead><Down><Esc><Screen>");
  EXPECT_EQ(s.Printed(), Blank(5)) << "an extended key pauses as one key; Esc at the prompt stops";
  EXPECT_FALSE(Shows(r.Final(), "Pause printing")) << r.Final().Picture();
}

TEST(Print, SameLineSentAgainAfterTheFaultIsCleared) {
  // The printer is a FIFO whose buffer the test fills first: the first write of the
  // line times out (a printer fault). Once the prompt shows, the test empties the
  // FIFO, the key sends the line again, and it arrives exactly once.
  Zoryx s;
  WriteFile(s / "file.txt", "x\r\n");
  std::string fifo = s.dir / "lpt-fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(filler, 0);
  std::size_t junk = 0;
  while (write(filler, "j", 1) == 1) ++junk;
  close(filler);

  std::string keys = s.dir / "keys";
  std::string screen = s.dir / "screen";
  WriteFile(keys, " " + VerticalTabKeys(0) + "P66<Enter> Y<Screen> <Screen>");
  std::string command = "cd '" + s.C() + "' && DOS_DRIVE_C='" + s.C() + "' DOS_LPT1='" + fifo + "' DOS_KEYS='" + keys +
                        "' DOS_SCREEN='" + screen + "' " + ZORYX_BIN + " >/dev/null 2>&1";
  int status = -1;
  std::thread program([&] { status = std::system(command.c_str()); });

  bool prompted = false;
  for (int i = 0; i < 600 && !prompted; ++i) {
    prompted = ReadFile(screen).find("Please check the printer") != std::string::npos;
    if (!prompted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string received;
  char chunk[4096];
  auto drain = [&] {
    for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<std::size_t>(n));
  };
  drain();
  program.join();
  drain();
  close(reader);

  EXPECT_TRUE(prompted);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  ASSERT_GE(received.size(), junk);
  EXPECT_EQ(received.substr(junk), "x\r\n");
  std::string dumps = ReadFile(screen);
  EXPECT_EQ(dumps.find("Please check the printer", dumps.find("cursor ")), std::string::npos)
      << "the second dump is the list again\n"
      << dumps;
}

namespace {

// The printout with the machine's volume label and free space replaced by markers.
std::string MaskLabelAndFreeSpace(const std::string& printed) {
  std::string masked;
  for (std::size_t at = 0; at < printed.size();) {
    std::size_t end = printed.find("\r\n", at);
    if (end == std::string::npos) return masked + printed.substr(at);
    std::string line = printed.substr(at, end - at);
    at = end + 2;
    if (line.rfind("          Volume Label: ", 0) == 0) line = "<label>";
    if (line.rfind("          Free Space  : ", 0) == 0) line = "<free>";
    masked += line + "\r\n";
  }
  return masked;
}

// Lines `from` to `to` of the Normal heading of a listing of two entries.
std::string HeadingLines(int from, int to) {
  const std::string lines[] = {
      "<label>", "<free>", "          No. of files: 2", "          Directory of: C:\\*.*", Rule, Header, Rule};
  std::string s;
  for (int i = from; i <= to; ++i) s += lines[i - 1] + "\r\n";
  return s;
}

}  // namespace

TEST(PrintFault, EachKindOfWriteIsRecoveredExactly) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  // The n-th write to the printer fails for real (strace makes it fail with ENOSPC, a
  // printer out of paper); a key at "Please check the printer" goes on. Each write is
  // one text line, one blank margin line, one heading line or one listing entry.
  struct Case {
    const char* what;
    std::string keys;
    bool listing;
    int failingWrite;
    std::string printed;
  };
  const Case cases[] = {
      {"a failed margin line is not sent again", "P66<Enter> Y<Screen> ", false, 2, Blank(4) + Lines(1, 2)},
      {"a failed text line is sent again, once", VerticalTabKeys(0) + "P66<Enter> Y<Screen> ", false, 2, Lines(1, 2)},
      // Not only a failed last line: any failed heading line sends the heading again.
      {"a failed heading line sends the whole heading again", VerticalTabKeys(0) + "L66<Enter> <Screen> ", true, 3,
       HeadingLines(1, 2) + HeadingLines(4, 7) + HeadingLines(1, 7) + NormalEntries(1, 2)},
      {"a failed last heading line", VerticalTabKeys(0) + "L66<Enter> <Screen> ", true, 7,
       HeadingLines(1, 6) + HeadingLines(1, 7) + NormalEntries(1, 2)},
      {"a failed entry is sent again, once", VerticalTabKeys(0) + "L66<Enter> <Screen> ", true, 9,
       HeadingLines(1, 7) + NormalEntries(1, 2)},
  };
  for (const auto& c : cases) {
    Zoryx s;
    if (c.listing) {
      MakeListedFiles(s, 2);
    } else {
      WriteFile(s / "file.txt", Lines(1, 2));
    }
    RunResult r = s.RunInjected(c.keys, s.dir / "lpt1", "write:error=ENOSPC:when=" + std::to_string(c.failingWrite));
    ASSERT_GE(r.screens.size(), 2u) << c.what << "\n" << Pictures(r);
    EXPECT_TRUE(Shows(r.screens[0], "Please check the printer")) << c.what << "\n" << r.screens[0].Picture();
    EXPECT_FALSE(Shows(r.screens[1], "Please check the printer")) << c.what << "\n" << r.screens[1].Picture();
    EXPECT_EQ(MaskLabelAndFreeSpace(s.Printed()), c.printed) << c.what;
  }
}

TEST(Print, ReadOnlyFileIsPrinted) {
  // Text files are opened for reading only, so the read-only attribute does not stop
  // Print as it stops the commands that open files for writing.
  Zoryx s;
  WriteFile(s / "file.txt", "x\r\n");
  chmod((s / "file.txt").c_str(), 0444);
  RunResult r = s.Run(PrintKeys());
  EXPECT_EQ(s.Printed(), Blank(5) + "x\r\n") << Pictures(r);
}

namespace {

// Blank(5), then the lines "line 1" ... on 66-line paper with margins of 5: 56 to a page.
std::string PagedLines(int count) {
  std::string printed = Blank(5);
  for (int i = 1; i <= count; ++i) {
    printed += "line " + std::to_string(i) + "\r\n";
    if (i % 56 == 0) printed += Blank(10);
  }
  return printed;
}

}  // namespace

TEST(Print, FilesTooLargeForDosAreRefusedBeforeAnythingIsSent) {
  const off_t gib = 1024L * 1024 * 1024;
  for (off_t size : {2 * gib + 4096, 4 * gib + 4096}) {
    Zoryx s;
    ASSERT_TRUE(MakeSparse(s / "big.txt", "first line\r\n", size)) << size;
    WriteFile(s / "small.txt", "small\r\n");
    RunResult r = s.Run("<Enter><Down><Enter>P66<Enter> Y<Screen> Y");
    ASSERT_GE(r.screens.size(), 1u) << size;
    EXPECT_TRUE(Shows(r.screens[0], "ERROR: File too large to print (2 GiB or more)")) << r.screens[0].Picture();
    EXPECT_EQ(s.Printed(), Blank(5) + "small\r\n") << size;
  }
}

TEST(Print, ThePrintersOwnFileIsRefused) {
  // DOS_LPT1 unset: the printer appends to its file in the home directory, which is
  // the listed directory here. Whatever name leads to that file, it is not printed.
  struct Case {
    const char* what;
    int (*makeLink)(const char* target, const char* name);
  };
  const Case cases[] = {{"the file itself", nullptr}, {"a symbolic link to it", symlink}, {"a hard link to it", link}};
  for (const Case& c : cases) {
    Zoryx s;
    s.env["DOS_LPT1"] = "";
    s.env["HOME"] = s.C();
    const std::string own = s / "zoryx-lpt1.txt";
    WriteFile(own, "printed before\r\n");
    WriteFile(s / "after.txt", "after\r\n");
    if (c.makeLink) { ASSERT_EQ(c.makeLink(own.c_str(), (s / "link.txt").c_str()), 0) << c.what; }
    // The list is after.txt, then the name that leads to the printer's file: that one is
    // marked first, after.txt second, and after.txt is still printed.
    RunResult r = s.Run("<Down><Enter><Up><Enter>P66<Enter> Y<Screen> Y");
    ASSERT_GE(r.screens.size(), 1u) << c.what;
    EXPECT_TRUE(Shows(r.screens[0], "ERROR: This file is the printer's own output")) << c.what << "\n"
                                                                                     << r.screens[0].Picture();
    EXPECT_EQ(ReadFile(own), "printed before\r\n" + Blank(5) + "after\r\n") << c.what;
  }
}

TEST(Print, TheDefaultFileIsMadeByTheFirstBytePrinted) {
  // DOS_LPT1 unset and no printer file yet: a run that prints nothing leaves none.
  Zoryx quiet;
  quiet.env["DOS_LPT1"] = "";
  quiet.env["HOME"] = quiet.C();
  WriteFile(quiet / "after.txt", "after\r\n");
  RunResult looked = quiet.Run("<Screen>QY");
  EXPECT_EQ(looked.exitCode, 0) << Pictures(looked);
  EXPECT_FALSE(FileExists(quiet / "zoryx-lpt1.txt"));

  // The first print makes it; listed again, the file is the printer's own and refused.
  Zoryx s;
  s.env["DOS_LPT1"] = "";
  s.env["HOME"] = s.C();
  WriteFile(s / "after.txt", "after\r\n");
  RunResult r = s.Run(PrintKeys() + "<Esc>P<Enter><Screen><Down>" + PrintKeys() + "<Screen> ");
  ASSERT_GE(r.screens.size(), 2u) << Pictures(r);
  EXPECT_EQ(r.screens[0].Text(4, 9, 12), "ZORYX-~1 TXT") << r.screens[0].Picture();
  EXPECT_TRUE(Shows(r.screens[1], "ERROR: This file is the printer's own output")) << r.screens[1].Picture();
  EXPECT_EQ(ReadFile(s / "zoryx-lpt1.txt"), Blank(5) + "after\r\n");
}

TEST(Print, APrintEndsWhereTheFileEndedAtTheStart) {
  // The printer is a command that appends what it gets to the very file being
  // printed: the file grows all through the print. The file is larger than a pipe
  // holds, so the command has appended part of it before its end is read.
  Zoryx s;
  const std::string file = s / "grow.txt";
  const std::string content = Lines(1, 20000);
  WriteFile(file, content);
  s.env["DOS_LPT1"] = "|cat >> '" + file + "'";
  RunResult r = s.Run(PrintKeys());
  EXPECT_EQ(r.exitCode, 3);
  const std::string expected = content + PagedLines(20000);
  const std::string grown = ReadFile(file);
  EXPECT_EQ(grown.size(), expected.size());
  EXPECT_TRUE(grown == expected) << "the file holds its content and one printout of it";
}
