#pragma once
// Shared by the image drive sources: the image files and volumes behind the drive
// letters, the lock held while the program works, and DOS paths resolved inside a
// volume.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/fat/fat_directory.h"
#include "platform/dos/fat/fat_volume.h"

namespace dos::image {

// Holds the image locked (shared to read, exclusive to write) from the first service
// until the program next waits (LetGo), and gives the volume as the image holds it:
// whatever was cached before the lock was taken, or turned from shared to exclusive,
// is read again. `code` is Success when the volume can be used, else the DOS code of
// what is wrong (a writing session on a write-protected or damaged volume, or on an
// image that cannot be locked, gets WriteProtected).
class Session {
 public:
  Session(int index, bool writing);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  int code = Success;
  fat::Volume& volume();
  // A change refused for damage or protection: the drive keeps why, for the line at the
  // end of the program. Returns WriteProtected.
  int Refused();
  // Counts the times clusters taken here were given up (the image was read again
  // while the FAT held changes not yet written).
  unsigned generation() const;
  // Counts the times the volume was read again: open files check their entry then.
  unsigned changes() const;

 private:
  int index_ = 0;
  int volume_ = 0;
};

// The volume a drive letter is on: two letters of the same image file (or device)
// and partition share one.
int VolumeOf(int index);

// Lets go of every image's lock: the program waits for a key, starts another
// program or sleeps.
void LetGo();

// Damage a read met: in the chain of the file whose entry lies at image offset
// `entry`, or of directory `directory` (a first cluster, or fat::RootDirectory). The
// volume refuses changes from now on, and keeps the words of what was found.
void FileDamaged(fat::Volume& v, std::uint64_t entry);
void DirectoryDamaged(fat::Volume& v, std::uint32_t directory);

// Makes the written bytes durable (fdatasync); false on failure.
[[nodiscard]] bool Sync(const fat::Volume& v);

// A DOS path resolved inside a volume.
struct Place {
  std::vector<std::string> dirNames;             // DOS names from the root to the parent
  std::vector<std::uint32_t> dirClusters;        // first cluster of each directory on the way, root first
  std::uint32_t directory = fat::RootDirectory;  // the parent
  std::vector<fat::Entry> entries;               // the parent's entries
  bool brokenDirectory = false;                  // the parent's chain is damaged
  char fcb[11] = {};
  bool hasName = false;
  int index = -1;  // entry of the last component, or -1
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
  return session.code != Success ? session.code : Resolve(session, index, dosPath, wild, out);
}

void ForgetHandles();
// The entries of the volume of drive `index` that open files of ours hold while still
// unfinished: free on the image, but no other new entry may take them.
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
[[nodiscard]] bool WriteLongName(const fat::Volume& v, const std::vector<fat::Entry>& entries, bool placeholder);

// How a change of entries ended: on the disk; taken back after a write that failed
// (the entries as they were); or written, but neither flushed nor taken back.
enum class Changed { Done, TakenBack, Unsure };
// Entry `index` of `entries` (with its long name) written as `now` and flushed; a write
// or flush that fails writes them back as they were.
Changed ChangeEntry(const fat::Volume& v, const std::vector<fat::Entry>& entries, std::size_t index,
                    const fat::Entry& now);
// Entry `index` and its long name written back as `entries` holds them, and flushed as
// far as that goes; false when they could not be written.
bool TakeBack(const fat::Volume& v, const std::vector<fat::Entry>& entries, std::size_t index);
fat::Entry Deleted(const fat::Entry& e);
// After the entry of a file or directory went: its clusters go too, at worst as lost
// clusters when the FAT cannot be written.
void FreeAfterEntry(fat::Volume& v, std::uint32_t cluster);

// The DOS date and time of now, packed.
void Now(std::uint16_t& time, std::uint16_t& date);

}  // namespace dos::image
