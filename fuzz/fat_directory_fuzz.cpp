// A whole image from any bytes: mounted, checked as before a first change, its root
// read, every entry's chain walked and a name looked up, all inside the volume and
// without a hang.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dos/fat/fat_check.h"
#include "platform/dos/fat/fat_directory.h"
#include "platform/dos/fat/fat_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = memfd_create("image", 0);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  dos::fat::Volume v;
  if (dos::fat::Mount(fd, size, 0, v) == 0) {
    dos::fat::CheckVolume(v);
    std::vector<dos::fat::Entry> entries;
    bool broken = false;
    if (dos::fat::ReadDirectory(v, dos::fat::RootDirectory, entries, broken)) {
      for (const dos::fat::Entry& e : entries) {
        if (e.IsEnd()) break;
        if (!e.InUse() || e.IsLongName()) continue;
        std::vector<std::uint32_t> chain =
            dos::fat::Chain(v.layout, v.fat, e.FirstCluster(v.layout.type), v.layout.clusterCount, broken);
        if (e.Attributes() & 0x10) {
          std::vector<dos::fat::Entry> inner;
          dos::fat::ReadDirectory(v, e.FirstCluster(v.layout.type), inner, broken);
        }
      }
      const char name[11] = {'A', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'T', 'X', 'T'};
      dos::fat::FindEntry(entries, name);
    }
  }
  close(fd);
  return 0;
}
