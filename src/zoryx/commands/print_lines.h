#pragma once
// What the Print and PrintList commands send to the printer, worked out without the
// device: the bytes of a printed line, the listing's lines, how many page lines a text
// line takes, the paper-length answer, and the line reader of a printed text file.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "zoryx/commands/program_state.h"

constexpr char CondensedOn = 0x0F;   // SI: condensed print
constexpr char CondensedOff = 0x12;  // DC2: normal print
constexpr int MaxPrintedLine = 255;
constexpr int MinPaperLength = 20;
constexpr int MaxPaperLength = 9999;

// A whole printed line: the text, then CR LF; in Compress mode inside 0Fh ... 12h.
std::string PrinterLine(std::string_view text, bool compressed);
// The left half of a two-entry Compress line: 0Fh, the text, 12h, no line end.
std::string PrinterHalfLine(std::string_view text);

// Page lines a text line of `length` characters takes: 2 when it is wider than the
// printer's line (80 characters, 128 condensed), else 1.
int CountedLines(std::size_t length, bool compressed);

// The 57-character listing line of one entry (wider when the size has more than 8
// digits).
std::string ListingLine(const DirEntry& entry);

// The seven heading lines of the listing (texts only, no line ends or codes). `wide`
// gives the double-width rules and header of a two-entry Compress listing.
std::array<std::string, 7> ListingHeading(std::string_view volumeLabel, std::int32_t freeBytes, int entryCount,
                                          std::string_view pathSpec, bool wide);

// The answer to the paper-length question. Only its first 12 characters count: leading
// blanks, an optional sign, digits and nothing else make a number.
enum class PaperAnswer { NotNumber, OutOfRange, Accepted };
PaperAnswer JudgePaperLength(std::string_view answer, std::int16_t& paperLength);

// Reads a text file line by line as the Print command prints it: a line ends at CR
// (an LF right after the CR belongs to the line end) or at a lone LF, as in the text
// files of the host; only the first 255 characters of a line are kept; the file ends
// after its last byte or at the first Ctrl-Z.
class PrintLineReader {
 public:
  // Fills buffer with up to `count` bytes; returns Success or a DOS code. 0 bytes read
  // means the end of the file.
  using Source = std::function<int(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& bytesRead)>;
  explicit PrintLineReader(Source source) : source_(std::move(source)) {}

  // True when no line is left (end of the file or a Ctrl-Z next). Sets `code` when
  // the read behind it failed.
  bool AtEnd(int& code);
  // The next line; `code` is set when a read failed (the line is then incomplete).
  std::string NextLine(int& code);

 private:
  // The next byte, or -1 at the end; -2 after a failed read (code set).
  int Peek(int& code);
  void Take() { ++position_; }

  Source source_;
  std::uint8_t buffer_[512] = {};
  std::uint16_t filled_ = 0;
  std::uint16_t position_ = 0;
  bool ended_ = false;
  int failure_ = dos::Success;
};
