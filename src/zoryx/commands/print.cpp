// Print (mode 'P': the current or marked files as text) and PrintList (mode 'L': a
// listing of the directory on the screen), both on LPT1 with blank margins of
// VerticalTab lines, page breaks, Normal or Compress print, pause and stop keys and
// recovery from printer faults.

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "zoryx/commands/commands.h"
#include "zoryx/commands/data_dialog.h"
#include "zoryx/commands/print_lines.h"
#include "zoryx/screen/screen.h"

namespace {

// The state of one Print or PrintList command.
struct PrintRun {
  char mode = 'P';  // 'P' files, 'L' the listing
  SettingsRecord settings;
  std::int16_t paperLength = 66;
  std::int16_t pageLineCount = 0;
};

// The lines of a page between its top and bottom margins.
int PageBody(const PrintRun& run) { return run.paperLength - 2 * run.settings.VerticalTab; }

constexpr std::string_view OwnFileMessage = "ERROR: This file is the printer's own output";
constexpr std::string_view TooLargeMessage = "ERROR: File too large to print (2 GiB or more)";

bool Send(std::string_view bytes) { return printer::Write(bytes) == dos::Success; }

void ShowPrinting() {
  console::ClrScr();
  console::Write("Printing...");
}

// Tells the user to check the printer and returns the key pressed.
void WaitForPrinter(char& key) {
  console::ClrScr();
  console::WriteLn("Please check the printer");
  console::Write("Press any key when ready...");
  key = WaitForKey();
  console::ClrScr();
}

// Sends VerticalTab blank lines; key becomes Esc when the user stops at a fault.
// A blank line that fails is not sent again.
void PrintMargin(const PrintRun& run, char& key) {
  for (int i = 0; i < run.settings.VerticalTab; ++i) {
    if (Send("\r\n")) continue;
    char answer = 0;
    WaitForPrinter(answer);
    if (answer == key::Esc) {
      key = key::Esc;
      return;
    }
  }
}

// Sends bytes until the printer takes them; false when the user stops at a fault.
bool SendUntilTaken(std::string_view bytes) {
  while (!Send(bytes)) {
    char key = 0;
    WaitForPrinter(key);
    if (key == key::Esc) return false;
    ShowPrinting();
  }
  return true;
}

// Looks once for a waiting key before a line or entry is sent: Esc stops, any other
// key pauses. Mode P reads an extended key as one press, mode L takes its first half.
// False when the command is to end.
bool PauseOrStop(const PrintRun& run) {
  if (!console::KeyPressed()) return true;
  char key = run.mode == 'P' ? WaitForKey() : console::ReadCharacter();
  if (key == key::Esc) return false;
  console::ClrScr();
  console::WriteLn("Pause printing...");
  console::Write("Press any key when ready...");
  if (WaitForKey() == key::Esc) return false;
  ShowPrinting();
  return true;
}

// Bottom margin of the finished page, top margin of the next. False on Esc.
bool PageBreak(PrintRun& run) {
  char key = 0;
  console::ClrScr();
  PrintMargin(run, key);
  if (key == key::Esc) return false;
  console::ClrScr();
  PrintMargin(run, key);
  if (key == key::Esc) return false;
  run.pageLineCount = 0;
  ShowPrinting();
  return true;
}

// Asks until the answer is a paper length from 20 to 9999, with a beep for every
// other answer.
void AskPaperLength(PrintRun& run) {
  for (;;) {
    console::ClrScr();
    console::Write("Paper length (in number of lines) = ");
    const std::string answer = console::ReadLine().Str();
    switch (JudgePaperLength(answer, run.paperLength)) {
      case PaperAnswer::NotNumber: console::Sound(100, 100); continue;
      case PaperAnswer::OutOfRange:
        console::Sound(500, 100);
        console::Sound(300, 100);
        continue;
      case PaperAnswer::Accepted: return;
    }
  }
}

bool ShowFileError(int code) { return ShowFileProblem(DosErrorMessage(code).View()); }

// The size of an open file; one that the DOS size field cannot hold (2 GiB or more) is
// reported as too large.
int MeasureFile(int handle, std::int32_t& size, bool& tooLarge) {
  std::int64_t length = 0;
  size = 0;
  if (int code = dos::GetFileLength(handle, length); code != dos::Success) return code;
  tooLarge = TooLargeForDos(length);
  if (!tooLarge) size = static_cast<std::int32_t>(length);
  return dos::Success;
}

enum class FileOutcome { Next, Stop };

// Opens a file to print and takes its size; false, with the outcome the user chose at
// the message, when it is not to be printed.
bool OpenToPrint(const std::string& fullName, int& handle, std::int32_t& size, FileOutcome& refused) {
  // The printer's own file would be read while it grows by what is printed.
  if (printer::IsTarget(fullName)) {
    refused = ShowFileProblem(OwnFileMessage) ? FileOutcome::Next : FileOutcome::Stop;
    return false;
  }
  int code = dos::Open(fullName, dos::ReadAccess, handle);
  if (code != dos::Success) {
    refused = ShowFileError(code) ? FileOutcome::Next : FileOutcome::Stop;
    return false;
  }
  bool tooLarge = false;
  code = MeasureFile(handle, size, tooLarge);
  if (code != dos::Success || tooLarge) {
    CloseUnwritten(handle);
    bool goOn = code != dos::Success ? ShowFileError(code) : ShowFileProblem(TooLargeMessage);
    refused = goOn ? FileOutcome::Next : FileOutcome::Stop;
    return false;
  }
  return true;
}

// The top margin, then the first `size` bytes of the open file as lines. What is
// printed ends where the file ended at the start, whatever is added to it meanwhile.
FileOutcome PrintBody(PrintRun& run, int handle, std::int32_t size) {
  std::int32_t left = size;
  PrintLineReader reader([handle, &left](std::uint8_t* buffer, std::uint16_t count, std::uint16_t& bytesRead) {
    bytesRead = 0;
    if (left < count) count = static_cast<std::uint16_t>(left);
    if (count == 0) return dos::Success;
    int result = dos::Read(handle, buffer, count, bytesRead);
    left -= bytesRead;
    return result;
  });
  char key = 0;
  PrintMargin(run, key);
  if (key == key::Esc) return FileOutcome::Stop;
  ShowPrinting();
  run.pageLineCount = 0;
  const bool compressed = run.settings.CompressedPrint;
  for (;;) {
    int code = dos::Success;
    if (reader.AtEnd(code) && code == dos::Success) return FileOutcome::Next;
    std::string line = code == dos::Success ? reader.NextLine(code) : std::string();
    if (code != dos::Success) return ShowFileError(code) ? FileOutcome::Next : FileOutcome::Stop;
    if (!PauseOrStop(run) || !SendUntilTaken(PrinterLine(line, compressed))) return FileOutcome::Stop;
    run.pageLineCount = static_cast<std::int16_t>(run.pageLineCount + CountedLines(line.size(), compressed));
    if (run.pageLineCount >= PageBody(run) && !PageBreak(run)) return FileOutcome::Stop;
  }
}

FileOutcome PrintOneFile(PrintRun& run, const std::string& fullName) {
  console::Window(20, 12, 78, 21);
  console::ClrScr();
  console::WriteLn("File to Print = " + fullName);
  console::Window(20, 14, 78, 21);
  console::ClrScr();
  char answer = AskProceed();
  if (answer == key::Esc) return FileOutcome::Stop;
  if (answer == 'N') return FileOutcome::Next;

  int handle = -1;
  std::int32_t size = 0;
  FileOutcome refused = FileOutcome::Next;
  if (!OpenToPrint(fullName, handle, size, refused)) return refused;
  FileOutcome outcome = PrintBody(run, handle, size);
  CloseUnwritten(handle);
  return outcome;
}

void PrintFiles(PrintRun& run, const Selection& selection, const PathText& sourceDirectory) {
  ForEachMarkedFile(selection, sourceDirectory, "File to Print = ", [&run](const PathText& fullName, const NameText&) {
    return PrintOneFile(run, fullName.Str()) != FileOutcome::Stop;
  });
}

void PrintListing(PrintRun& run, const ListingView& listing) {
  char key = 0;
  PrintMargin(run, key);
  if (key == key::Esc) return;
  ShowPrinting();

  const bool compressed = run.settings.CompressedPrint;
  const std::string pathSpec = dos::UpperCaseText(listing.PathSpec);
  const auto heading =
      ListingHeading(listing.VolumeLabel, listing.FreeBytes, listing.Count, pathSpec, compressed && listing.Count >= 2);
  // The heading goes out whole again after a fault in any of its lines.
  for (;;) {
    bool allTaken = true;
    for (const auto& line : heading) allTaken = Send(PrinterLine(line, compressed)) && allTaken;
    if (allTaken) break;
    WaitForPrinter(key);
    if (key == key::Esc) return;
    ShowPrinting();
  }
  run.pageLineCount = 7;

  for (int i = 1; i <= listing.Count; ++i) {
    run.pageLineCount = static_cast<std::int16_t>(run.pageLineCount + 1);
    std::string line = ListingLine(listing.Entries[i]);
    if (!PauseOrStop(run)) return;
    std::string bytes =
        !compressed ? PrinterLine(line, false) : (i % 2 == 1 ? PrinterHalfLine(line) : PrinterLine(line, true));
    if (!SendUntilTaken(bytes)) return;
    bool full = compressed ? run.pageLineCount / 2.0 > PageBody(run) : run.pageLineCount >= PageBody(run);
    if (full && !PageBreak(run)) return;
  }
  if (compressed && listing.Count % 2 == 1) SendUntilTaken("\r\n");
}

// The dialog both commands start with; false when the user pressed Esc at the printer
// prompt.
bool ReadyToPrint(PrintRun& run) {
  ActivateDialogWindow();
  AskPaperLength(run);
  console::WriteLn();
  console::WriteLn("Please Switch the printer ON and ON LINE");
  console::Write("Press any key when ready...");
  return WaitForKey() != key::Esc;
}

}  // namespace

void PrintCommand(const PathText& pathSpec, Selection& selection, const SettingsRecord& settings,
                  const NameText& name) {
  CommandFrame frame("File Print Service ");
  PrintRun run{.mode = 'P', .settings = settings};
  const PathText sourceDirectory = dos::DirectoryPart(dos::UpperCaseText(pathSpec));
  SelectOnly(selection, name);
  if (ReadyToPrint(run)) PrintFiles(run, selection, sourceDirectory);
}

void PrintListCommand(const ListingView& listing, const SettingsRecord& settings) {
  CommandFrame frame("Print Directory Service ");
  PrintRun run{.mode = 'L', .settings = settings};
  if (ReadyToPrint(run)) PrintListing(run, listing);
}
