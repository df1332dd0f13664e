// Reads the data area of the floppy image of drive A through the BIOS disk service,
// track by track, over and over, while another program writes to it, and reports any
// sector that is not one byte repeated (the tests fill every sector they write so).
// Usage: sector_watch STOPFILE MAXROUNDS. It ends when STOPFILE exists or after
// MAXROUNDS passes. Prints "rounds R torn T values V" (V: the distinct bytes seen in
// data sectors) and, for the first torn sector, "torn sector L: XX at 0, YY at N";
// exits 1 when a sector was torn or the image could not be read, else 0. Between two
// data tracks it reads the first track again, which holds the start of both FATs: a
// writer updates both copies under one lock, so one read must find them the same
// ("fats differ F" counts the reads that did not).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/disk.h"
#include "platform/dos/fat/fat_bytes.h"
#include "platform/dos/fat/fat_entry_fields.h"
#include "platform/dos/fat/fat_fields.h"

namespace {

constexpr int SectorBytes = 512;

bool Exists(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sector_watch STOPFILE MAXROUNDS\n");
    return 2;
  }
  const char* stopFile = argv[1];
  long maxRounds = std::atol(argv[2]);
  std::uint8_t boot[SectorBytes];
  if (disk::ReadSectors(0, 0, 0, 1, 1, boot).carry) {
    std::printf("boot sector unreadable\n");
    return 1;
  }
  namespace bpb = dos::fat::bpb;
  using dos::fat::Read;
  unsigned reserved = Read(boot, bpb::ReservedSectors), fats = Read(boot, bpb::FatCount);
  unsigned rootEntries = Read(boot, bpb::RootEntries);
  unsigned totalSectors = Read(boot, bpb::TotalSectors16), fatSectors = Read(boot, bpb::FatSectors16);
  unsigned perTrack = Read(boot, bpb::SectorsPerTrack), heads = Read(boot, bpb::Heads);
  if (Read(boot, bpb::BytesPerSector) != SectorBytes || perTrack == 0 || perTrack > 36 || heads == 0 || heads > 2) {
    std::printf("not a floppy boot sector\n");
    return 1;
  }
  unsigned dataStart = reserved + fats * fatSectors + rootEntries * dos::fat::dir::Bytes / SectorBytes;
  unsigned tracks = totalSectors / (perTrack * heads);
  std::vector<std::uint8_t> track(perTrack * SectorBytes);
  // The sectors of each FAT copy that the first track holds whole, both copies.
  unsigned fatOnFirstTrack = 0;
  if (fats >= 2 && reserved + 2 * fatSectors <= perTrack) fatOnFirstTrack = fatSectors;
  else if (fats >= 2 && reserved + fatSectors < perTrack) fatOnFirstTrack = perTrack - reserved - fatSectors;
  long fatsDiffer = 0;
  auto CompareFats = [&] {
    if (fatOnFirstTrack == 0) return true;
    if (disk::ReadSectors(0, 0, 0, 1, static_cast<std::uint8_t>(perTrack), track.data()).carry) return false;
    const std::uint8_t* first = track.data() + reserved * SectorBytes;
    const std::uint8_t* second = first + fatSectors * SectorBytes;
    for (unsigned i = 0; i < fatOnFirstTrack * SectorBytes; ++i) {
      if (first[i] != second[i]) {
        ++fatsDiffer;
        break;
      }
    }
    return true;
  };
  std::set<int> values;
  long rounds = 0, torn = 0;
  while (rounds < maxRounds && !Exists(stopFile)) {
    ++rounds;
    for (unsigned t = 0; t < tracks; ++t) {
      for (unsigned h = 0; h < heads; ++h) {
        unsigned first = (t * heads + h) * perTrack;
        if (first + perTrack <= dataStart) continue;
        if (!CompareFats()) {
          std::printf("first track unreadable\n");
          return 1;
        }
        disk::ReadResult r = disk::ReadSectors(0, static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(t), 1,
                                               static_cast<std::uint8_t>(perTrack), track.data());
        if (r.carry) {
          std::printf("read failed at track %u head %u: status %02X\n", t, h, r.status);
          return 1;
        }
        for (unsigned s = 0; s < perTrack; ++s) {
          if (first + s < dataStart) continue;
          const std::uint8_t* sector = track.data() + s * SectorBytes;
          values.insert(sector[0]);
          for (int i = 1; i < SectorBytes; ++i) {
            if (sector[i] == sector[0]) continue;
            if (torn++ == 0) std::printf("torn sector %u: %02X at 0, %02X at %d\n", first + s, sector[0], sector[i], i);
            break;
          }
        }
      }
    }
  }
  std::printf("rounds %ld torn %ld values %zu fats differ %ld\n", rounds, torn, values.size(), fatsDiffer);
  return torn || fatsDiffer ? 1 : 0;
}
