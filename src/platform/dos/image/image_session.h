#pragma once
// Shared by the image drive sources: the state of each image drive, the lock and
// refresh around every service, and DOS paths resolved inside a volume.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fat/fat_directory.h"
#include "platform/dos/fat/fat_volume.h"

namespace dos::image {

struct ImageDrive {
  bool used = false;
  std::string path;          // host path of the image
  int partition = 0;         // DOS_PARTITION_<L>, 0 for the first FAT one
  bool forcedReadOnly = false;  // DOS_READONLY_<L>=1
  int fd = -1;
  bool mounted = false;
  int mountCode = 0;
  fat::Volume volume;
  timespec mtime{};          // of the image when the caches were last right
  off_t size = -1;
  unsigned generation = 0;   // counts the times clusters taken here were given up
  unsigned changes = 0;      // counts the times another program's change was read in
};

// Holds the image locked for one service (shared to read, exclusive to write) and
// brings the cached volume up to date with the image first. `code` is 0 when the
// volume can be used, else the DOS code of what is wrong (a writing session on a
// write-protected or damaged volume gets 150).
class Session {
 public:
  Session(int index, bool writing);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  int code = 0;
  fat::Volume& volume() { return drive_.volume; }
  unsigned generation() const { return drive_.generation; }
  unsigned changes() const { return drive_.changes; }
  // After writing: the image's new stamp is the one the caches match.
  void Wrote() { wrote_ = true; }

 private:
  ImageDrive& drive_;
  bool locked_ = false;
  bool wrote_ = false;
};

// Makes the written bytes durable (fsync); false on failure.
bool Sync(const fat::Volume& v);

// A DOS path resolved inside a volume.
struct Place {
  std::vector<std::string> dirNames;      // DOS names from the root to the parent
  std::vector<std::uint32_t> dirClusters;  // first cluster of each directory on the way, root first
  std::uint32_t directory = fat::RootDirectory;  // the parent
  std::vector<fat::Entry> entries;         // the parent's entries
  bool brokenDirectory = false;            // the parent's chain is damaged
  char fcb[11] = {};
  bool hasName = false;
  int index = -1;                          // entry of the last component, or -1
  bool exists() const { return index >= 0; }
  const fat::Entry& entry() const { return entries[static_cast<std::size_t>(index)]; }
  // "NAME.EXT" of the existing entry, in its own bytes.
  std::string OwnName() const;
};

// Resolves a DOS path on image drive `index` with the session held. Returns Success,
// PathNotFound or the code of a fault.
int Resolve(Session& session, int index, std::string_view dosPath, bool wild, Place& out);
// The start of a service on a path: the session's own fault, else the path resolved.
inline int BeginAt(Session& session, int index, std::string_view dosPath, bool wild, Place& out) {
  return session.code ? session.code : Resolve(session, index, dosPath, wild, out);
}

void ForgetHandles();
// The entries of drive `index` that open files of ours hold while still unfinished:
// free on the image, but no other new entry may take them.
std::vector<std::uint64_t> ReservedSlots(int index);

// Long names kept across a delete, as Windows tunnels them: a file deleted and made
// again (or another renamed to its name) in its directory within seconds, as a
// program saving through a temporary file does, takes the deleted one's long name.
void RememberLongName(int index, std::uint32_t directory, const char fcb[11], const std::string& longName);
// The long name remembered for a new entry of that name, or "".
std::string TakeLongName(int index, std::uint32_t directory, const char fcb[11]);
void ForgetLongNames();

// The long-name entries `entries` (with their offsets) written for a short entry that
// is on the disk, each slot first checked to hold `expected` still (what was put there
// while the entry was unfinished): a slot another program took leaves the file with its
// 8.3 name only. `placeholder`: each is written marked deleted instead. False on a
// write fault.
bool WriteLongName(const fat::Volume& v, const std::vector<fat::Entry>& entries, bool placeholder);

// The DOS date and time of now, packed.
void Now(std::uint16_t& time, std::uint16_t& date);

}  // namespace dos::image
