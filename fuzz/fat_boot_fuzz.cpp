// The boot sector, MBR, extended boot record and GUID partition table readers on any
// first sectors: a layout they accept always fits the room it was given, a partition
// they pick lies inside the image, and the words for a boot sector's fault are given
// exactly when the reader refuses it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/fat/fat_bytes.h"
#include "platform/dos/fat/fat_fields.h"
#include "platform/dos/fat/fat_gpt.h"
#include "platform/dos/fat/fat_partition.h"
#include "platform/dos/fat/fat_volume.h"

namespace {

// Makes the CRC32s of the GPT header at `at` (and of its entry array, when it lies in
// the image) hold, so that the fuzzer gets past them to what they guard.
void SealGpt(std::vector<std::uint8_t>& image, std::size_t at) {
  namespace header = dos::fat::gpt::header;
  if (at + 512 > image.size() || !dos::fat::Holds(&image[at], header::Signature, "EFI PART")) return;
  std::uint8_t* h = &image[at];
  const std::uint64_t lba = dos::fat::Read(h, header::EntriesLba);
  const std::uint64_t array = lba * 512;
  const std::uint64_t arrayBytes =
      static_cast<std::uint64_t>(dos::fat::Read(h, header::EntryCount)) * dos::fat::Read(h, header::EntryBytes);
  if (lba <= 0xFFFFFFFF && array <= image.size() && arrayBytes <= image.size() - array) {
    dos::fat::Write(h, header::EntriesCrc, dos::fat::Crc32(&image[array], static_cast<std::size_t>(arrayBytes)));
  }
  const std::uint32_t size = dos::fat::Read(h, header::HeaderBytes);
  if (size < header::LeastBytes || size > 512) return;
  dos::fat::Write(h, header::HeaderCrc, 0);
  dos::fat::Write(h, header::HeaderCrc, dos::fat::Crc32(h, size));
}

void CheckBootSector(const std::vector<std::uint8_t>& sector, std::uint64_t room) {
  dos::fat::Layout layout;
  bool taken = dos::fat::ParseBootSector(sector.data(), sector.size(), room, layout);
  if (taken) {
    if (layout.dataSector * layout.bytesPerSector > room) std::abort();
    if (!layout.ValidCluster(2) || layout.ClusterBytes() == 0) std::abort();
  }
  if (taken != dos::fat::BootSectorFault(sector.data(), sector.size(), room).Empty()) std::abort();
  dos::fat::ParseMediaByte(room, sector[0], layout);
}

// The input as a whole image: the chains of extended boot records and the GUID
// partition table in it are read.
void CheckTables(int fd, const std::vector<std::uint8_t>& image, int partition) {
  const std::uint64_t imageBytes = image.size();
  dos::fat::Extent extent;
  if (dos::fat::PickPartition(fd, image.data(), imageBytes, partition, extent)) {
    if (extent.offset >= imageBytes || extent.bytes > imageBytes - extent.offset) std::abort();
  }
  dos::fat::WhyNoVolume(fd, imageBytes, partition);
  dos::fat::GptTable table;
  std::string why;
  if (dos::fat::ReadGpt(fd, imageBytes, table, why)) {
    for (const dos::fat::GptPartition& p : table.used) {
      if (p.number < 1 || static_cast<std::uint32_t>(p.number) > table.entryCount) std::abort();
    }
  }
}

}  // namespace

// The first 8 bytes: the room the volume has; the ninth: which partition is asked for
// (bits 2-7) and which GPT headers are sealed (bit 0 the primary, bit 1 the backup);
// the rest: the first sectors of a disk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  std::uint64_t room = 0;
  for (int i = 0; i < 8; ++i) room = (room << 8) | data[i];
  room %= 1ull << 40;
  const std::uint8_t mode = data[8];
  std::vector<std::uint8_t> image(data + 9, data + size);
  image.resize(std::max<std::size_t>(image.size(), 512), 0);
  CheckBootSector(image, room);
  if (mode & 1) SealGpt(image, 512);
  if ((mode & 2) && image.size() >= 1024) SealGpt(image, image.size() / 512 * 512 - 512);
  int fd = memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size())) {
    CheckTables(fd, image, (mode >> 2) % 12);
  }
  close(fd);
  return 0;
}
