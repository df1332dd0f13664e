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

// The clusters that hold `bytes` bytes of a file.
inline std::size_t ClustersFor(const fat::Volume& v, std::uint64_t bytes) {
  const std::uint64_t cb = v.layout.ClusterBytes();
  return static_cast<std::size_t>((bytes + cb - 1) / cb);
}

// What an open file is to the image: one that was there (Open, OpenInPlace), a new
// one (Create of a free name: its entry marked deleted until it is settled), or one
// that replaces another (Create of an existing name: the old entry and clusters stay
// until the new entry is written).
enum class FileKind { Existing, New, Replacement };

// Where an open file's entry is in its life on the image, from Open or Create to Close.
enum class Stage {
  Settled,         // the entry on the image is the file's own, as last written
  Unfinished,      // a new file: its entry (and long name) marked deleted until it is settled
  Replacing,       // the old entry and clusters stay until the new entry is written
  OldLetGo,        // a replacement that did not fit beside the old file: the old entry went,
                   // its clusters are the new file's to take, and it comes back if this one is
                   // given up; the new entry is marked deleted until it is settled
  OldOverwritten,  // the same, but a write went into the old clusters: it cannot come back
  Nameless,        // its entry went (RemoveName): its clusters are kept until Close
};

struct OpenFile {
  int drive = 0;
  int access = ReadAccess;
  FileKind kind = FileKind::Existing;
  fat::Entry entry;                  // as it is written at the next settle
  std::vector<std::uint32_t> chain;  // the file's clusters
  fat::ChainWalk walk;               // how far they were followed, for one opened to be read
  bool chainBroken = false;          // the chain on the image ends before the data
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  bool written = false;  // data changed since the entry was written
  bool stamped = false;  // the date and time were set: they stay
  bool dirty = false;    // the entry must be written again
  std::uint16_t time = 0, date = 0;
  unsigned generation = 0;       // of the volume when its clusters were taken
  bool failed = false;           // given up (a write failed, or its clusters were): it writes no more
  unsigned seen = 0;             // the volume's change count when last checked
  fat::Entry onDisk;             // the entry on the image, as last seen
  std::size_t diskClusters = 0;  // how much of the chain the image's FAT holds
  bool stale = false;            // its entry or chain became another file's
  Stage stage = Stage::Settled;
  std::uint32_t directory = 0;          // the directory of its entry
  std::vector<fat::Entry> oldEntries;   // the replaced file's long name and entry, as they were
  std::vector<std::uint32_t> oldChain;  // the replaced file's clusters
  std::size_t reusedFrom = 0;           // once the old file went: the chain from here may be its clusters
  std::vector<fat::Entry> longEntries;  // its long name, written after its entry
  std::string longName;                 // the long name of its entry, "" when none
  bool overwritten = false;             // data went into the clusters of a file that was there
};

// Its entry on the image is still marked deleted (a new file, or a replacement whose
// old file went).
inline bool MarkedDeleted(const OpenFile& f) {
  return f.stage == Stage::Unfinished || f.stage == Stage::OldLetGo || f.stage == Stage::OldOverwritten;
}
// Its new entry is not on the image yet: given up, the image holds what it held before.
inline bool Unsettled(const OpenFile& f) { return MarkedDeleted(f) || f.stage == Stage::Replacing; }
// A replacement whose old file went to give it room.
inline bool OldGone(const OpenFile& f) { return f.stage == Stage::OldLetGo || f.stage == Stage::OldOverwritten; }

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
