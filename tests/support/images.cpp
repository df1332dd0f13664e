// FAT images for tests, through dosfstools and mtools.

#include "images.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "files.h"

std::string MkfsFat() { return ToolPath("mkfs.fat"); }
std::string FsckFat() { return ToolPath("fsck.fat"); }

bool HaveImageTools() { return !MkfsFat().empty() && !FsckFat().empty() && !ToolPath("mcopy").empty(); }

Captured Capture(const std::string& command) {
  Captured result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = pclose(pipe);
  result.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

bool MakeImage(const std::string& path, long long kilobytes, const std::string& options) {
  unlink(path.c_str());
  return Capture(MkfsFat() + " -C " + options + " " + ShellQuote(path) + " " + std::to_string(kilobytes) + " >/dev/null 2>&1")
      .ok;
}

bool MakePartitionedImage(const std::string& path, long long kilobytes, unsigned char type, const std::string& options) {
  unlink(path.c_str());
  long long sectors = kilobytes * 2;
  long long partSectors = sectors - PartitionSector;
  {
    std::ofstream out(path, std::ios::binary);
    std::vector<unsigned char> mbr(512, 0);
    unsigned char* e = &mbr[446];
    e[4] = type;
    for (int i = 0; i < 4; ++i) {
      e[8 + i] = static_cast<unsigned char>(PartitionSector >> (8 * i));
      e[12 + i] = static_cast<unsigned char>(partSectors >> (8 * i));
    }
    // A CHS of "beyond 1024 cylinders", as partitioners write for LBA disks.
    e[1] = e[5] = 0xFE;
    e[2] = e[3] = e[6] = e[7] = 0xFF;
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    out.write(reinterpret_cast<const char*>(mbr.data()), 512);
    out.seekp(sectors * 512 - 1);
    out.put('\0');
    if (!out) return false;
  }
  return Capture(MkfsFat() + " " + options + " --offset=" + std::to_string(PartitionSector) + " " + ShellQuote(path) + " " +
                 std::to_string(partSectors / 2) + " >/dev/null 2>&1")
      .ok;
}

namespace {

void PutEntry(std::vector<unsigned char>& sector, int slot, unsigned char type, long long start, long long sectors) {
  unsigned char* e = &sector[446 + 16 * slot];
  e[4] = type;
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<unsigned char>(start >> (8 * i));
    e[12 + i] = static_cast<unsigned char>(sectors >> (8 * i));
  }
  e[1] = e[5] = 0xFE;
  e[2] = e[3] = e[6] = e[7] = 0xFF;
}

}  // namespace

bool WritePartitionTable(const std::string& path, long long sectors, const std::vector<PartitionEntry>& primary,
                         const std::vector<PartitionEntry>& logical, unsigned char extendedType) {
  unlink(path.c_str());
  std::ofstream out(path, std::ios::binary);
  auto put = [&](long long sector, std::vector<unsigned char>& bytes) {
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    out.seekp(sector * 512);
    out.write(reinterpret_cast<const char*>(bytes.data()), 512);
  };
  std::vector<unsigned char> mbr(512, 0);
  int slot = 0;
  for (const PartitionEntry& p : primary) PutEntry(mbr, slot++, p.type, p.start, p.sectors);
  if (!logical.empty()) {
    long long first = EbrSector(logical.front());
    long long end = logical.back().start + logical.back().sectors;
    PutEntry(mbr, slot, extendedType, first, end - first);
    for (std::size_t i = 0; i < logical.size(); ++i) {
      std::vector<unsigned char> ebr(512, 0);
      // The drive counts from its own record, the link from the extended partition's start.
      PutEntry(ebr, 0, logical[i].type, 1, logical[i].sectors);
      if (i + 1 < logical.size()) {
        PutEntry(ebr, 1, 0x05, EbrSector(logical[i + 1]) - first, logical[i + 1].sectors + 1);
      }
      put(EbrSector(logical[i]), ebr);
    }
  }
  put(0, mbr);
  out.seekp(sectors * 512 - 1);
  out.put('\0');
  return static_cast<bool>(out);
}

bool MakeVolumeIn(const std::string& image, const PartitionEntry& partition, const std::string& options) {
  return Capture(MkfsFat() + " " + options + " --offset=" + std::to_string(partition.start) + " " + ShellQuote(image) +
                 " " + std::to_string(partition.sectors / 2) + " >/dev/null 2>&1")
      .ok;
}

std::string MtoolsImage(const std::string& image, long long offset) {
  return "-i " + ShellQuote(offset ? image + "@@" + std::to_string(offset) : image);
}

Captured Mtools(const std::string& image, const std::string& command, const std::string& args, long long offset) {
  return Capture("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 " + command + " " + MtoolsImage(image, offset) + " " + args +
                 " 2>/dev/null");
}

std::string ImageFile(const std::string& image, const std::string& path, long long offset) {
  Captured c = Mtools(image, "mcopy -n", ShellQuote(path) + " -", offset);
  return c.ok ? c.out : std::string();
}

bool PutImageFile(const std::string& image, const std::string& path, const std::string& bytes, long long offset) {
  char name[] = "/tmp/imageXXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return false;
  close(fd);
  WriteFile(name, bytes);
  bool ok = Mtools(image, "mcopy -o", ShellQuote(name) + " " + ShellQuote(path), offset).ok;
  unlink(name);
  return ok;
}

bool FsckClean(const std::string& image, std::string* report, long long offset) {
  std::string target = image;
  std::string copy;
  if (offset) {
    copy = image + ".part";
    Capture("dd if=" + ShellQuote(image) + " of=" + ShellQuote(copy) + " bs=512 skip=" + std::to_string(offset / 512) +
            " status=none");
    target = copy;
  }
  Captured c = Capture(FsckFat() + " -n " + ShellQuote(target) + " 2>&1");
  if (report) *report = c.out;
  if (!copy.empty()) unlink(copy.c_str());
  return c.ok;
}

bool OnlyLostClusters(const std::string& report) {
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(start, end - start);
    start = end + 1;
    static const char* const harmless[] = {"fsck.fat ", "Reclaimed ", "Leaving filesystem unchanged",
                                           "Free cluster summary wrong", "  Auto-correcting", "  Fix?"};
    bool ok = line.empty() || line.find(" files, ") != std::string::npos;
    for (const char* h : harmless) ok = ok || line.rfind(h, 0) == 0;
    if (!ok) return false;
  }
  return true;
}
