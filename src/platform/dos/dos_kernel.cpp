// The kernel's state and the drive table it starts from: drives over host directories
// or images (DOS_DRIVE_<L>, C: = / when none is set), the default drive, the handles
// of open files and the search records.

#include "platform/dos/dos_kernel.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"
#include "platform/dos/image/image_drive.h"

namespace dos {
namespace internal {
namespace {

constexpr int FirstHandle = 5;  // 0-4 are the standard devices
constexpr int HandleCount = 64;
constexpr int SearchSlots = 64;

// The entries found at Find First, handed out one by one.
struct Search {
  bool used = false;
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
  unsigned long long age = 0;
};

struct Kernel {
  bool started = false;
  std::array<Drive, DriveCount> drives;
  int defaultDrive = 2;
  std::array<OpenHandle, HandleCount> handles;
  std::vector<Search> searches = std::vector<Search>(SearchSlots);
  unsigned long long searchClock = 0;
};

// The one DOS of the program, and the two kinds of drive it calls.
Kernel kernel;
HostDrive hostDrive;
image::VolumeDrive volumeDrive;

// The names of a host path between its slashes.
std::vector<std::string> SplitHost(const std::string& path) { return SplitWords(path, "/"); }

// A mapping as a canonical host path without trailing slash ("" for the root).
std::string CanonicalRoot(const std::string& value) {
  std::string path = value;
  if (char* real = realpath(value.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Drive `index` from DOS_DRIVE_<L> (a directory or an image) and DOS_LABEL_<L>; true
// when it is mapped.
bool MapFromEnvironment(int index, Drive& d) {
  d = Drive();
  char letter = static_cast<char>('A' + index);
  std::string var = std::string("DOS_DRIVE_") + letter;
  if (const char* v = std::getenv(var.c_str()); v && *v) {
    d.mapped = true;
    d.root = CanonicalRoot(v);
    image::Register(index, d.root);
  }
  std::string labelVar = std::string("DOS_LABEL_") + letter;
  if (const char* v = std::getenv(labelVar.c_str()); v && *v) {
    std::string label = UpperCaseText(std::string(v).substr(0, 11));
    for (char& c : label) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '_';
    }
    d.label = label;
  }
  return d.mapped;
}

// The drive that holds the working directory `cwd` (the deepest mapping wins, the first
// letter among equals), or -1.
int DriveHolding(const std::string& cwd) {
  int holder = -1;
  std::size_t bestDepth = 0;
  for (int i = 0; i < DriveCount; ++i) {
    const Drive& d = kernel.drives[i];
    if (!d.mapped || cwd.empty()) continue;
    bool holds = d.root.empty() || cwd == d.root || cwd.compare(0, d.root.size() + 1, d.root + "/") == 0;
    if (!holds) continue;
    std::size_t depth = SplitHost(d.root).size();
    if (holder < 0 || depth > bestDepth) {
      holder = i;
      bestDepth = depth;
    }
  }
  return holder;
}

// The current directory of `d` is the rest of `cwd` below its root. Every directory on
// the way is read, so that the names are handed out as a listing would, and the walk
// stops where a directory cannot be read.
void EnterWorkingDirectory(Drive& d, const std::string& cwd) {
  std::vector<std::string> rest = SplitHost(cwd.substr(d.root.size()));
  std::vector<std::string> parts;
  for (const std::string& p : rest) {
    if (!Names(JoinHost(d.root, parts))) break;
    parts.push_back(p);
  }
  if (parts.size() == rest.size() && Names(JoinHost(d.root, parts))) d.current = parts;
}

// The default drive holds the working directory; else it is the first mapped one.
int DefaultFromWorkingDirectory() {
  std::string cwd;
  if (char* c = getcwd(nullptr, 0)) {
    cwd = c;
    std::free(c);
  }
  int holder = DriveHolding(cwd);
  if (holder >= 0) {
    EnterWorkingDirectory(kernel.drives[holder], cwd);
    return holder;
  }
  for (int i = 0; i < DriveCount; ++i) {
    if (kernel.drives[i].mapped) return i;
  }
  return -1;
}

void Start() {
  kernel.started = true;
  ForgetOpenFiles();
  ForgetNames();
  image::Forget();
  bool any = false;
  for (int i = 0; i < DriveCount; ++i) any = MapFromEnvironment(i, kernel.drives[i]) || any;
  if (!any) {
    kernel.drives[2].mapped = true;
    kernel.drives[2].root.clear();
  }
  kernel.defaultDrive = DefaultFromWorkingDirectory();
}

int TakeSearchSlot(const SearchRecord& record) {
  if (record.searchId >= 0 && record.searchId < SearchSlots) return record.searchId;
  int oldest = 0;
  for (int i = 0; i < SearchSlots; ++i) {
    if (!kernel.searches[i].used) return i;
    if (kernel.searches[i].age < kernel.searches[oldest].age) oldest = i;
  }
  return oldest;  // an abandoned search gives way
}

void Fill(SearchRecord& record, const FoundEntry& f) {
  record.attribute = f.attribute;
  record.time = f.time;
  record.date = f.date;
  record.size = f.size;
  std::memcpy(record.name, f.name, sizeof record.name);
}

}  // namespace

void EnsureStarted() {
  if (!kernel.started) Start();
}

Drive& DriveAt(int index) {
  EnsureStarted();
  return kernel.drives[index];
}

int DefaultIndex() {
  EnsureStarted();
  return kernel.defaultDrive;
}

DriveKind& KindOf(int drive) {
  if (image::IsImage(drive)) return volumeDrive;
  return hostDrive;
}

const OpenHandle* HandleAt(int handle) {
  const int i = handle - FirstHandle;
  if (i < 0 || i >= HandleCount || !kernel.handles[i].kind) return nullptr;
  return &kernel.handles[i];
}

int FreeHandle() {
  for (int i = 0; i < HandleCount; ++i) {
    if (!kernel.handles[i].kind) return FirstHandle + i;
  }
  return -1;
}

void FileUnder(int handle, DriveKind& kind, int file) { kernel.handles[handle - FirstHandle] = {&kind, file}; }

void ReleaseHandle(int handle) {
  const int i = handle - FirstHandle;
  if (i >= 0 && i < HandleCount) kernel.handles[i] = OpenHandle();
}

int BeginSearch(std::vector<FoundEntry> entries, SearchRecord& record) {
  int slot = TakeSearchSlot(record);
  record.searchId = -1;
  if (entries.empty()) {
    kernel.searches[slot] = Search();
    return NoMoreFiles;
  }
  Search& s = kernel.searches[slot];
  s.used = true;
  s.entries = std::move(entries);
  s.next = 1;
  s.age = ++kernel.searchClock;
  record.searchId = slot;
  Fill(record, s.entries[0]);
  return Success;
}

int ContinueSearch(SearchRecord& record) {
  if (record.searchId < 0 || record.searchId >= SearchSlots) return NoMoreFiles;
  Search& s = kernel.searches[record.searchId];
  if (!s.used || s.next >= s.entries.size()) {
    s = Search();
    record.searchId = -1;
    return NoMoreFiles;
  }
  s.age = ++kernel.searchClock;
  Fill(record, s.entries[s.next++]);
  return Success;
}

bool Started() { return kernel.started; }

}  // namespace internal

using namespace internal;

void Restart() {
  kernel = Kernel();
  Start();
}

int DefaultDrive() { return DefaultIndex(); }

int SelectDisk(int drive) {
  EnsureStarted();
  if (drive >= 0 && drive < DriveCount && kernel.drives[drive].mapped) kernel.defaultDrive = drive;
  return DriveCount;
}

int OpenProgramFile(std::string_view hostPath, int& handle) {
  EnsureStarted();
  return OpenUnderHandle(hostDrive, handle, [&](int& file) { return hostDrive.OpenProgram(hostPath, file); });
}

}  // namespace dos
