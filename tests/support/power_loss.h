#pragma once
// The states a power loss can leave a disk image in, from the writes and flushes one run
// of ZORYX made on it, recorded by the recorder preloaded into the run
// (tests/tools/image_write_log): whatever went before a flush is on the disk; of the
// writes after the last flush any subset may be there, and a write of several sectors
// may be there in part, cut at a sector boundary (a torn write). A single sector is
// written whole or not at all, as disks write them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One write of the run: its image offset and bytes.
struct ImageWrite {
  std::uint64_t offset = 0;
  std::string bytes;
};

// The writes of a run between its flushes: epoch k went to the image after flush k (the
// first before any) and before flush k + 1.
struct WriteLog {
  std::vector<std::vector<ImageWrite>> epochs;
  std::size_t flushes = 0;
  std::size_t Writes() const;
};

// Reads the recorder's log; false when it is missing, cut short, or holds a write the
// recorder could not place (a vectored one).
bool ReadWriteLog(const std::string& path, WriteLog& log);

// The environment that preloads the recorder into a run on `image` (a sanitizer build's
// program, too), logging to `log`.
std::map<std::string, std::string> RecorderEnvironment(const std::string& image, const std::string& log);

// One state a power loss can leave: every epoch before `epoch` on the disk, and of
// epoch `epoch` the writes marked in `written`, and `torn` (when not -1) in part: the
// bytes before `cut` (an image offset at a sector boundary inside it) when `front`,
// else the bytes from `cut` on.
struct CrashState {
  std::size_t epoch = 0;
  std::vector<bool> written;
  int torn = -1;
  std::uint64_t cut = 0;
  bool front = true;
  std::string Describe(const WriteLog& log) const;
};

// How far the enumeration goes. Every state up to each flush is there, and the state at
// the end of the run.
struct CrashBudget {
  std::size_t everySubsetUpTo = 10;     // an epoch of at most 2^this subsets: every one of them
  std::size_t sample = 1024;            // of a larger epoch, this many subsets drawn with a fixed seed
  bool torn = true;                     // writes of several sectors cut at each sector boundary
  std::size_t tornWithSubsetsUpTo = 6;  // beside a torn write: every subset of the others up to
                                        // this many, else none, those before it, and all of them
  std::size_t everyCutUpTo = 8;         // a torn write of at most this many sectors: cut at every boundary
  std::size_t cutsOfLongWrites = 3;     // a longer one (data): at this many, spread over it
};

// The states of the run, in the order a power loss could leave them.
std::vector<CrashState> CrashStates(const WriteLog& log, const CrashBudget& budget, std::size_t sectorBytes = 512);

// Puts a copy of the image the run began with into one crash state after another. Only
// the bytes some write of the run covers are rewritten each time.
class CrashImage {
 public:
  // `base`: the image as the run found it; `work`: the copy the states are written to.
  CrashImage(const std::string& base, const std::string& work, const WriteLog& log);
  // Writes the state to the work image; false when it could not. `fingerprint` tells
  // states apart by the bytes they leave: two states of one fingerprint are one image.
  bool Put(const CrashState& state, std::size_t& fingerprint);
  const std::string& Work() const { return work_; }

 private:
  struct Span {
    std::uint64_t offset = 0;  // in the image
    std::size_t at = 0;        // in bytes_
    std::size_t length = 0;
  };
  void Apply(const ImageWrite& w, std::uint64_t from, std::uint64_t to, std::string& bytes) const;

  const WriteLog& log_;
  std::string work_;
  std::vector<Span> spans_;  // every range some write covers, merged, in order
  std::string base_;         // the base image's bytes over the spans, one after another
  bool ok_ = false;
};
