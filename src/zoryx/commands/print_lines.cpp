#include "zoryx/commands/print_lines.h"

#include <cstdio>

#include "platform/dos.h"

namespace {

std::string PaddedRight(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

const std::string DashRule(49, '-');
const std::string HeaderText = "Name     Ext     Size   Attr     Date      Time";
const std::string Indent(10, ' ');

}  // namespace

std::string PrinterLine(std::string_view text, bool compressed) {
  std::string bytes;
  if (compressed) bytes += CondensedOn;
  bytes += text;
  if (compressed) bytes += CondensedOff;
  bytes += "\r\n";
  return bytes;
}

std::string PrinterHalfLine(std::string_view text) {
  std::string bytes(1, CondensedOn);
  bytes += text;
  bytes += CondensedOff;
  return bytes;
}

int CountedLines(std::size_t length, bool compressed) { return length > (compressed ? 128u : 80u) ? 2 : 1; }

std::string ListingLine(const DirEntry& entry) {
  std::string line = Indent;
  line += PaddedRight(entry.Name.View(), 8);
  line += ' ';
  line += PaddedRight(entry.Ext.View(), 3);
  line += ' ';
  if (entry.Size == -1) {
    line += "<DIR>   ";
  } else {
    char size[16];
    std::snprintf(size, sizeof size, "%8ld", static_cast<long>(entry.Size));
    line += size;
  }
  line += "   ";
  line += PaddedRight(entry.Size == -1 ? std::string_view() : entry.Attr.View(), 4);
  line += "   ";
  line += PaddedRight(entry.Date.View(), 8);
  line += "   ";
  line += PaddedRight(entry.Time.View(), 5);
  return line;
}

std::array<std::string, 7> ListingHeading(std::string_view volumeLabel, std::int32_t freeBytes, int entryCount,
                                          std::string_view pathSpec, bool wide) {
  std::string rule = std::string(9, ' ') + DashRule;
  std::string header = Indent + HeaderText;
  if (wide) {
    rule += DashRule + "--------";
    header += Indent + HeaderText;
  }
  return {Indent + "Volume Label: " + std::string(volumeLabel),
          Indent + "Free Space  : " + std::to_string(freeBytes),
          Indent + "No. of files: " + std::to_string(entryCount),
          Indent + "Directory of: " + std::string(pathSpec),
          rule,
          header,
          rule};
}

PaperAnswer JudgePaperLength(std::string_view answer, std::int16_t& paperLength) {
  std::string_view s = answer.substr(0, 12);
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return PaperAnswer::NotNumber;
  long long value = 0;  // at most 12 digits: no overflow
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return PaperAnswer::NotNumber;
    value = value * 10 + (s[i] - '0');
  }
  if (negative) value = -value;
  if (value < MinPaperLength || value > MaxPaperLength) return PaperAnswer::OutOfRange;
  paperLength = static_cast<std::int16_t>(value);
  return PaperAnswer::Accepted;
}

int PrintLineReader::Peek(int& code) {
  if (failure_ != dos::Success) {
    code = failure_;
    return -2;
  }
  if (ended_) return -1;
  if (position_ == filled_) {
    position_ = 0;
    filled_ = 0;
    int result = source_(buffer_, sizeof buffer_, filled_);
    if (result != dos::Success) {
      failure_ = code = result;
      filled_ = 0;
      return -2;
    }
    if (filled_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  return buffer_[position_];
}

bool PrintLineReader::AtEnd(int& code) {
  int c = Peek(code);
  return c < 0 || c == 0x1A;
}

std::string PrintLineReader::NextLine(int& code) {
  std::string line;
  for (;;) {
    int c = Peek(code);
    if (c < 0 || c == 0x1A) return line;  // the Ctrl-Z stays: the file ends there
    Take();
    if (c == '\n') return line;  // the line end of the host's own text files
    if (c == '\r') {
      if (Peek(code) == '\n') Take();
      return line;
    }
    if (line.size() < MaxPrintedLine) line += static_cast<char>(c);
  }
}
