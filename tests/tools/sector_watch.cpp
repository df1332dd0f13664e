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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/disk.h"
#include "platform/dos/fat/fat_bytes.h"
#include "platform/dos/fat/fat_entry_fields.h"
#include "platform/dos/fat/fat_fields.h"

namespace {

constexpr int SectorBytes = 512;

// The bytes of a run of sectors.
std::size_t Bytes(unsigned sectors) { return static_cast<std::size_t>(sectors) * SectorBytes; }

bool Exists(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0;
}

struct Layout {
  unsigned reserved, fatSectors, perTrack, heads, dataStart, tracks;
  unsigned fatOnFirstTrack;  // the sectors of each FAT copy that the first track holds whole, both copies
};

struct Watch {
  std::set<int> values;
  long rounds = 0, torn = 0, fatsDiffer = 0;
};

// The layout from drive A's boot sector; the message to print when there is none.
const char* ReadLayout(Layout& layout) {
  std::uint8_t boot[SectorBytes];
  if (disk::ReadSectors(0, 0, 0, 1, 1, boot).carry) return "boot sector unreadable";
  namespace bpb = dos::fat::bpb;
  using dos::fat::Read;
  unsigned reserved = Read(boot, bpb::ReservedSectors), fats = Read(boot, bpb::FatCount);
  unsigned rootEntries = Read(boot, bpb::RootEntries);
  unsigned totalSectors = Read(boot, bpb::TotalSectors16), fatSectors = Read(boot, bpb::FatSectors16);
  unsigned perTrack = Read(boot, bpb::SectorsPerTrack), heads = Read(boot, bpb::Heads);
  if (Read(boot, bpb::BytesPerSector) != SectorBytes || perTrack == 0 || perTrack > 36 || heads == 0 || heads > 2) {
    return "not a floppy boot sector";
  }
  unsigned dataStart = reserved + fats * fatSectors + rootEntries * dos::fat::dir::Bytes / SectorBytes;
  unsigned tracks = totalSectors / (perTrack * heads);
  layout = Layout{reserved, fatSectors, perTrack, heads, dataStart, tracks, 0};
  if (fats >= 2 && reserved + 2 * fatSectors <= perTrack) layout.fatOnFirstTrack = fatSectors;
  else if (fats >= 2 && reserved + fatSectors < perTrack) layout.fatOnFirstTrack = perTrack - reserved - fatSectors;
  return nullptr;
}

// Reads the first track and counts it when its two FAT copies differ; false when it
// cannot be read.
bool CompareFats(const Layout& layout, std::vector<std::uint8_t>& track, Watch& watch) {
  if (layout.fatOnFirstTrack == 0) return true;
  if (disk::ReadSectors(0, 0, 0, 1, static_cast<std::uint8_t>(layout.perTrack), track.data()).carry) return false;
  const std::uint8_t* first = track.data() + Bytes(layout.reserved);
  const std::uint8_t* second = first + Bytes(layout.fatSectors);
  for (unsigned i = 0; i < layout.fatOnFirstTrack * SectorBytes; ++i) {
    if (first[i] != second[i]) {
      ++watch.fatsDiffer;
      break;
    }
  }
  return true;
}

// The data sectors of a track read whole, its first sector numbered `first`.
void CheckTrack(const Layout& layout, const std::uint8_t* track, unsigned first, Watch& watch) {
  for (unsigned s = 0; s < layout.perTrack; ++s) {
    if (first + s < layout.dataStart) continue;
    const std::uint8_t* sector = track + Bytes(s);
    watch.values.insert(sector[0]);
    for (int i = 1; i < SectorBytes; ++i) {
      if (sector[i] == sector[0]) continue;
      if (watch.torn++ == 0) std::printf("torn sector %u: %02X at 0, %02X at %d\n", first + s, sector[0], sector[i], i);
      break;
    }
  }
}

// One pass over the data tracks, the first track again before each; false, said, when
// a read failed.
bool WatchRound(const Layout& layout, std::vector<std::uint8_t>& track, Watch& watch) {
  for (unsigned t = 0; t < layout.tracks; ++t) {
    for (unsigned h = 0; h < layout.heads; ++h) {
      unsigned first = (t * layout.heads + h) * layout.perTrack;
      if (first + layout.perTrack <= layout.dataStart) continue;
      if (!CompareFats(layout, track, watch)) {
        std::printf("first track unreadable\n");
        return false;
      }
      disk::ReadResult r = disk::ReadSectors(0, static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(t), 1,
                                             static_cast<std::uint8_t>(layout.perTrack), track.data());
      if (r.carry) {
        std::printf("read failed at track %u head %u: status %02X\n", t, h, r.status);
        return false;
      }
      CheckTrack(layout, track.data(), first, watch);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sector_watch STOPFILE MAXROUNDS\n");
    return 2;
  }
  const char* stopFile = argv[1];
  long maxRounds = std::atol(argv[2]);
  Layout layout{};
  if (const char* problem = ReadLayout(layout)) {
    std::printf("%s\n", problem);
    return 1;
  }
  std::vector<std::uint8_t> track(Bytes(layout.perTrack));
  Watch watch;
  while (watch.rounds < maxRounds && !Exists(stopFile)) {
    ++watch.rounds;
    if (!WatchRound(layout, track, watch)) return 1;
  }
  std::printf("rounds %ld torn %ld values %zu fats differ %ld\n", watch.rounds, watch.torn, watch.values.size(),
              watch.fatsDiffer);
  return watch.torn || watch.fatsDiffer ? 1 : 0;
}
