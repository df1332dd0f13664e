// The course of a TRACKEYE run: prompts, checks, one read, the dump and the scrolling
// loop.

#include "sectorview/sectorview.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace sectorview {

namespace {

constexpr char Esc = 0x1B;
constexpr char UpKey = 0x48;
constexpr char DownKey = 0x50;

// The BIOS reads sectors of this size; it stands in when DOS cannot say.
constexpr int BiosSectorSize = 512;

[[nodiscard]] int FailedRead() {
  console::ClrScr();
  console::Write('\a');
  console::Write(">>> Error <<<");
  console::WriteLn();
  return 1;
}

// Reads keys until the last character read is Esc; an extended key's second half
// counts as the last character read.
void ViewDump() {
  char c = 0;
  do {
    c = console::ReadKey();
    if (c == 0 && console::KeyPressed()) {
      c = console::ReadKey();
      if (c == DownKey) ScrollDown();
      if (c == UpKey) ScrollUp();
    }
  } while (c != Esc);
}

}  // namespace

int GetSectorSize() {
  std::uint16_t bytesPerSector = 0;
  std::uint8_t sectorsPerCluster = 0;
  std::uint16_t clusters = 0;
  if (dos::GetAllocationInfo(0, bytesPerSector, sectorsPerCluster, clusters) != 0) return BiosSectorSize;
  return bytesPerSector;
}

bool LoadSectors(char driveLetter, int side, int track, int sector, int& count,
                 std::uint8_t* buffer) {
  disk::ReadResult result = disk::ReadSectors(
      static_cast<std::uint8_t>(driveLetter - 'A'), static_cast<std::uint8_t>(side),
      static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(sector),
      static_cast<std::uint8_t>(count), buffer);
  count = result.sectorsRead;
  return !result.carry && result.sectorsRead != 0;
}

int TrackEye() {
  std::memset(SectorBuffer, 0, sizeof SectorBuffer);
  BuildDumpLines(0);

  ShowStartScreen();
  Request request;
  AskRequest(request);
  if (!RequestAccepted(request)) return 1;
  console::WriteLn();
  console::Write("Please wait...");
  console::WriteLn();

  int sectorSize = GetSectorSize();
  int count = static_cast<int>(request.count);
  if (!LoadSectors(request.driveLetter, static_cast<int>(request.side),
                   static_cast<int>(request.track), static_cast<int>(request.sector), count,
                   SectorBuffer)) {
    return FailedRead();
  }

  ShowHeader(request, count);
  BuildDumpLines(BytesToShow(sectorSize, count));
  ShowFirstPage();
  ViewDump();

  console::Window(1, 1, video::Columns, video::Rows);
  console::ClrScr();
  return 0;
}

}  // namespace sectorview
