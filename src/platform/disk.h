#pragma once
// The BIOS disk service (INT 13h 02h) over the images of DOS_DISK_<L>.

#include <cstdint>
#include <string>

namespace disk {

struct ReadResult {
  bool carry = true;             // set on failure
  std::uint8_t status = 0x80;    // BIOS status (AH): 0 ok, 04h sector not found, 80h not ready
  std::uint8_t sectorsRead = 0;  // AL
  long long imageBytes = -1;     // with 80h: the size of the image opened, -1 when none was
};

// The image the BIOS reads for a drive: DOS_DISK_<L>, else the image file or device that
// DOS_DRIVE_<L> names. `variable` is empty when there is none.
struct ImageSource {
  std::string variable;
  std::string path;
};
ImageSource SourceOf(std::uint8_t drive);

// Reads `count` 512-byte sectors of drive (0 = A, 1 = B ... from DOS_DISK_A ...) starting
// at (track, head, sector), sector 1-based, into buffer. A read stops at the end of the
// track; sectors asked beyond it are not read and the call fails with 04h. An image of
// no floppy size is no disk this BIOS knows: 80h.
ReadResult ReadSectors(std::uint8_t drive, std::uint8_t head, std::uint8_t track, std::uint8_t sector,
                       std::uint8_t count, std::uint8_t* buffer);

}  // namespace disk
