// The course of a TRACKEYE run: prompts, checks, one read, the dump and the scrolling
// loop.

#include "trackeye/trackeye.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace trackeye {

namespace {

// The BIOS reads sectors of this size; it stands in when DOS cannot say.
constexpr int BiosSectorSize = 512;

// BIOS disk status codes (AH after INT 13h) that a read of an image gives.
constexpr std::uint8_t BiosSectorNotFound = 0x04;
constexpr std::uint8_t BiosNotReady = 0x80;

[[nodiscard]] int FailedRead() {
  console::ClrScr();
  console::Write('\a');
  console::Write(">>> Error <<<");
  console::WriteLn();
  return 1;
}

// Reads keys until the last character read is Esc; an extended key's scan code
// counts as the last character read.
void ViewDump() {
  keyboard::KeyPair key;
  do {
    key = console::ReadKey();
    if (key.IsExtended() && key.scanCode == scancode::Down) ScrollDown();
    if (key.IsExtended() && key.scanCode == scancode::Up) ScrollUp();
  } while (key.Code() != key::Esc);
}

}  // namespace

int GetSectorSize() {
  std::uint16_t bytesPerSector = 0;
  std::uint8_t sectorsPerCluster = 0;
  std::uint16_t clusters = 0;
  if (dos::GetAllocationInfo(0, bytesPerSector, sectorsPerCluster, clusters) != dos::Success) return BiosSectorSize;
  return bytesPerSector;
}

bool LoadSectors(char driveLetter, int side, int track, int sector, int& count, std::uint8_t* buffer,
                 std::uint8_t& status, long long& imageBytes) {
  disk::ReadResult result = disk::ReadSectors(
      static_cast<std::uint8_t>(driveLetter - 'A'), static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(track),
      static_cast<std::uint8_t>(sector), static_cast<std::uint8_t>(count), buffer);
  count = result.sectorsRead;
  status = result.status;
  imageBytes = result.imageBytes;
  return !result.carry && result.sectorsRead != 0;
}

ReasonText ReadFailure(const Request& r, std::uint8_t status, int read, const disk::ImageSource& source,
                       long long imageBytes) {
  char drive[2] = {r.driveLetter, '\0'};
  std::string where = "side " + std::to_string(r.side) + ", track " + std::to_string(r.track);
  std::string why;
  switch (status) {
    case BiosNotReady:
      if (source.variable.empty()) {
        why = std::string("no image for the drive (DOS_DISK_") + drive + " is not set)";
      } else if (imageBytes < 0) {
        why = "no image for the drive: " + source.variable + " names " + source.path +
              ", which cannot be read as a disk image";
      } else {
        why = "no floppy in the drive: " + source.variable + " names " + source.path + ", of " +
              std::to_string(imageBytes) + " bytes (none of the floppy sizes 160 KiB to 2880 KiB)";
      }
      break;
    case BiosSectorNotFound:
      why = read > 0 ? "past the end of the track: " + std::to_string(read) + " of " + std::to_string(r.count) +
                           " sectors read from " + where + ", sector " + std::to_string(r.sector)
                     : "sector not found: " + where + ", sector " + std::to_string(r.sector);
      break;
    case 0: why = "no sector read"; break;
    default: why = "the read failed";
  }
  char code[32];
  std::snprintf(code, sizeof code, " (BIOS status %02Xh)", status);
  // Only shown.
  return ReasonText::Cut(std::string("cannot read drive ") + drive + ": " + why + code);
}

int TrackEye(ReasonText& reason) {
  std::memset(SectorBuffer, 0, sizeof SectorBuffer);
  BuildDumpLines(0);

  ShowStartScreen();
  Request request;
  AskRequest(request);
  reason = RefusedAnswers(request);
  if (!reason.Empty()) return 1;
  console::WriteLn();
  console::Write("Please wait...");
  console::WriteLn();

  int sectorSize = GetSectorSize();
  int count = static_cast<int>(request.count);
  std::uint8_t status = 0;
  long long imageBytes = -1;
  if (!LoadSectors(request.driveLetter, static_cast<int>(request.side), static_cast<int>(request.track),
                   static_cast<int>(request.sector), count, SectorBuffer, status, imageBytes)) {
    disk::ImageSource source = disk::SourceOf(static_cast<std::uint8_t>(request.driveLetter - 'A'));
    reason = ReadFailure(request, status, count, source, imageBytes);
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

}  // namespace trackeye
