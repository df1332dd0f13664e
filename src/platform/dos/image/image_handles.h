#pragma once
// Shared by the sources of image file handles (image_files.cpp opens and reads,
// image_writes.cpp writes and settles): an open file's state and the checks every
// service on it makes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/fat/fat_directory.h"
#include "platform/dos/image/image_session.h"

namespace dos::image {

constexpr std::uint64_t MaxFileBytes = 0xFFFFFFFFull;

// What an open file is to the image: one that was there (Open, OpenInPlace), a new
// one (Create of a free name: its entry marked deleted until it is settled), or one
// that replaces another (Create of an existing name: the old entry and clusters stay
// until the new entry is written).
enum class FileKind { Existing, New, Replacement };

struct OpenFile {
  int drive = 0;
  int access = ReadAccess;
  FileKind kind = FileKind::Existing;
  fat::Entry entry;                   // as it is written at the next settle
  std::vector<std::uint32_t> chain;   // the file's clusters
  fat::ChainWalk walk;                // how far they were followed, for one opened to be read
  bool chainBroken = false;           // the chain on the image ends before the data
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  bool written = false;               // data changed since the entry was written
  bool stamped = false;               // the date and time were set: they stay
  bool dirty = false;                 // the entry must be written again
  std::uint16_t time = 0, date = 0;
  unsigned generation = 0;            // of the volume when its clusters were taken
  bool failed = false;                // given up (a write failed, or its clusters were): it writes no more
  unsigned seen = 0;                  // the volume's change count when last checked
  std::uint8_t onDisk[fat::EntryBytes] = {};  // the entry's bytes on the image, as last seen
  std::size_t diskClusters = 0;       // how much of the chain the image's FAT holds
  bool stale = false;                 // its entry or chain became another file's
  bool unfinished = false;            // its entry is still marked deleted
  std::uint32_t directory = 0;        // the directory of its entry
  bool replacing = false;             // the old entry and clusters stay until the new entry
  std::vector<fat::Entry> oldEntries;   // the replaced file's long name and entry, as they were
  std::vector<std::uint32_t> oldChain;  // the replaced file's clusters
  bool oldLetGo = false;              // the old entry went to give the new file its room
  std::size_t reusedFrom = 0;         // the chain from here may be the old file's clusters
  bool oldOverwritten = false;        // a write went into them: the old file cannot come back
  std::vector<fat::Entry> longEntries;  // its long name, written after its entry
  std::string longName;               // the long name of its entry, "" when none
  bool nameless = false;              // its entry went (RemoveName): clusters kept until Close
  bool overwritten = false;           // data went into the clusters of a file that was there
};

OpenFile* Lookup(int handle);
void ForgetHandle(int handle);

// After the volume was read again: true while the entry on the image is the one this
// handle saw and its chain runs through the same clusters. A handle that lost its file
// never acts on what took its place.
bool StillOwn(Session& session, OpenFile& f);
// The chain followed to its end: a file opened for reading has it only as far as it read.
void FollowWholeChain(const fat::Volume& v, OpenFile& f);
// The code of a handle that lost its file.
int LostCode(const OpenFile& f);
// A service that only reads the handle's own state still checks that its file is its own.
int CheckOwn(OpenFile& f);

// The volume where the file's data ends: damage, so nothing more is written.
int Damaged(fat::Volume& v, std::uint64_t entry);

// Runs of consecutive clusters of a file as (first chain index, image offset, byte
// index, bytes) for a range; false when a piece fails or the chain ends first.
template <typename Piece>
bool ForRuns(const fat::Volume& v, const OpenFile& f, std::uint64_t position, std::size_t bytes, Piece piece) {
  const std::uint64_t cb = v.layout.ClusterBytes();
  std::size_t done = 0;
  while (done < bytes) {
    std::uint64_t at = position + done;
    std::size_t k = static_cast<std::size_t>(at / cb);
    if (k >= f.chain.size()) return false;
    std::uint64_t within = at % cb;
    std::size_t j = k + 1;
    while (j < f.chain.size() && f.chain[j] == f.chain[j - 1] + 1 && (j - k) * cb < within + (bytes - done)) ++j;
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>((j - k) * cb - within, bytes - done));
    if (!piece(k, v.layout.ClusterOffset(f.chain[k]) + within, done, length)) return false;
    done += length;
  }
  return true;
}

}  // namespace dos::image
