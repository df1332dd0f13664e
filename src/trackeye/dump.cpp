// The dump: the sector buffer, the two line tables built from it once, and the
// raw-character writer of the character panel.

#include <algorithm>

#include "platform/video.h"
#include "trackeye/trackeye.h"

namespace trackeye {

std::uint8_t SectorBuffer[SectorBufferSize] = {};
HexLine HexLines[MaxLines + 1];
CharLine CharLines[MaxLines + 1];
int LineCount = 1;
int BottomLine = PanelRows;

std::string HexByte(std::uint8_t byte) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  return {Digits[byte >> 4], Digits[byte & 0x0F]};
}

int BytesToShow(int sectorSize, int count) {
  long bytes = static_cast<long>(std::max(sectorSize, 0)) * std::max(count, 0);
  return static_cast<int>(std::min<long>(bytes, MaxBytesShown));
}

void BuildDumpLines(int byteCount) {
  byteCount = std::clamp(byteCount, 0, MaxBytesShown);
  for (int n = 0; n <= MaxLines; ++n) {
    HexLines[n].Clear();
    CharLines[n].Clear();
  }
  int n = 1;
  int position = 1;
  for (int i = 0; i < byteCount; ++i) {
    std::uint8_t byte = SectorBuffer[i];
    // Sixteen bytes a line, 48 and 16 characters: within both limits.
    HexLines[n].AppendCut(HexByte(byte)).AppendCut(' ');
    CharLines[n].AppendCut(static_cast<char>(byte));
    if (++position > BytesPerLine) {
      ++n;  // the new line starts empty
      position = 1;
    }
  }
  LineCount = n;
}

void ShowCharLine(int panelRow, const CharLine& line) {
  std::uint8_t* cell = video::Buffer() + video::CellOffset(56, panelRow + ScreenRowOfPanel);
  for (std::size_t i = 0; i < line.Length(); ++i) cell[i * 2] = static_cast<std::uint8_t>(line[i]);
}

}  // namespace trackeye
