// Image drives: which drive letters are images, the image files and volumes behind
// them (one of each however many letters name it), and the lock.
//
// The lock is flock on the one descriptor of each image file: shared while the
// program only reads, exclusive once it writes. It is taken at the first service and
// held until the program waits (a key, a child program, a pause), so that between the
// open and the close of a file no program that honours it can change the image. What
// the volume cached is never trusted across a wait: the first service after it reads
// the volume again from the image (its boot sector, FSInfo, the FAT as it is needed),
// and open files check their entry and chain against it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/busy.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/fat/fat_check.h"
#include "platform/dos/fat/fat_io.h"
#include "platform/dos/host/host_drive.h"
#include "platform/dos/image/image_drive.h"
#include "platform/dos/image/image_session.h"
#include "platform/waiting.h"

namespace dos::image {

using namespace dos::internal;

namespace {

// One image file or device, whichever letters name it: one descriptor, so that its
// lock is one lock for the whole program.
struct ImageFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  bool writable = false;     // a letter on it may write (no DOS_READONLY_<L>=1)
  int fd = -1;
  bool readOnly = false;     // opened read-only, or the image has no write permission
  int held = 0;              // LOCK_SH or LOCK_EX while held, else 0
  bool unlockable = false;   // flock failed: write-protected, read without the lock
  std::string lockProblem;   // the host's words for why
};

// One volume: an image file and a partition of it.
struct VolumeState {
  int file = -1;
  int partition = 0;
  bool mounted = false;
  bool current = false;      // read from the image since the lock was taken
  int mountCode = 0;
  fat::Volume volume;
  unsigned generation = 0;
  unsigned changes = 0;
};

struct Letter {
  bool used = false;
  std::string path;
  int partition = 0;          // DOS_PARTITION_<L>, 0 for the first FAT one, -1 for none
  bool forcedReadOnly = false;  // DOS_READONLY_<L>=1
  int file = -1;
  int volume = -1;
};

// A letter's file and volume live in the slot of the first letter that named them.
std::array<Letter, DriveCount> letters;
std::array<ImageFile, DriveCount> imageFiles;
std::array<VolumeState, DriveCount> volumes;

// Opens the image (read-write when a letter may write it), or keeps it open.
int OpenImage(ImageFile& f) {
  if (f.fd >= 0) return Success;
  int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  int fd = f.writable ? open(f.path.c_str(), O_RDWR | flags) : -1;
  bool readOnly = fd < 0;
  if (fd < 0) fd = open(f.path.c_str(), O_RDONLY | flags);
  if (fd < 0) return DriveNotReady;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    close(fd);
    return DriveNotReady;
  }
  // An image without write permission is write-protected also for root.
  if (!(st.st_mode & 0222)) readOnly = true;
  f.fd = fd;
  f.readOnly = readOnly;
  return Success;
}

std::uint64_t ImageBytes(int fd, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  off_t end = lseek(fd, 0, SEEK_END);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

// DOS_PARTITION_<L> as a partition number (1-4 primary, 5 and up logical), -1 when it is none.
int PartitionNumber(const char* text) {
  int n = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || n > 9999) return -1;
    n = n * 10 + (*c - '0');
  }
  return n >= 1 ? n : -1;
}

// The same file or device: a block device by its device number, a file by its inode.
void IdentityOf(const struct stat& st, dev_t& device, ino_t& inode) {
  device = S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev;
  inode = S_ISBLK(st.st_mode) ? 0 : st.st_ino;
}

// The slots of letter `index`: those of an earlier letter on the same image (and
// partition), else its own.
void ShareSlots(int index, const struct stat& st) {
  Letter& l = letters[static_cast<std::size_t>(index)];
  dev_t device;
  ino_t inode;
  IdentityOf(st, device, inode);
  l.file = l.volume = index;
  for (int other = index - 1; other >= 0; --other) {
    const Letter& o = letters[static_cast<std::size_t>(other)];
    if (!o.used || o.file < 0) continue;
    const ImageFile& f = imageFiles[static_cast<std::size_t>(o.file)];
    if (f.device != device || f.inode != inode) continue;
    l.file = o.file;
    if (o.partition == l.partition) l.volume = o.volume;
  }
  ImageFile& f = imageFiles[static_cast<std::size_t>(l.file)];
  if (l.file == index) {
    f.path = l.path;
    f.device = device;
    f.inode = inode;
  }
  f.writable = f.writable || !l.forcedReadOnly;
  VolumeState& s = volumes[static_cast<std::size_t>(l.volume)];
  s.file = l.file;
  s.partition = l.partition;
}

void MarkStale(int file) {
  for (VolumeState& s : volumes) {
    if (s.file == file) s.current = false;
  }
}

// Takes the lock of the image (exclusive for `exclusive`), keeps it when held as
// strongly already. A lock turned from shared to exclusive is let go in between
// (flock does not turn it in one step): what was read under it is read again.
void Lock(int file, bool exclusive) {
  ImageFile& f = imageFiles[static_cast<std::size_t>(file)];
  int want = exclusive ? LOCK_EX : LOCK_SH;
  if (f.unlockable || f.held == LOCK_EX || f.held == want) return;
  f.held = 0;
  MarkStale(file);
  while (flock(f.fd, want) != 0) {
    if (errno == EINTR) continue;
    // Some network and FUSE file systems take no lock: the image is read as it
    // comes, and never written. A shared lock that failed to turn exclusive may be
    // held still: it goes, since nothing would let it go later.
    f.unlockable = true;
    f.lockProblem = std::strerror(errno);
    static_cast<void>(flock(f.fd, LOCK_UN));
    return;
  }
  f.held = want;
}

// Reads the volume from the image again. Clusters that files of ours had taken in the
// FAT held here are given up with it (the generation tells their handles): they are
// never written over what the image holds now.
void Refresh(VolumeState& s, const ImageFile& f) {
  if (s.mounted && s.volume.fat.AnyDirty()) ++s.generation;
  if (s.mounted) ++s.changes;
  struct stat st {};
  s.mountCode = fstat(f.fd, &st) != 0 ? DriveNotReady : fat::Mount(f.fd, ImageBytes(f.fd, st), s.partition, s.volume);
  s.mounted = true;
  s.current = true;
}

}  // namespace

void Forget() {
  for (ImageFile& f : imageFiles) {
    if (f.fd >= 0) close(f.fd);
  }
  letters.fill(Letter());
  imageFiles.fill(ImageFile());
  volumes.fill(VolumeState());
  ForgetHandles();
  ForgetLongNames();
}

bool Register(int index, const std::string& hostPath) {
  struct stat st {};
  if (stat(hostPath.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return false;
  Letter& l = letters[static_cast<std::size_t>(index)];
  l = Letter();
  l.used = true;
  l.path = hostPath;
  char letter = static_cast<char>('A' + index);
  if (const char* v = std::getenv((std::string("DOS_PARTITION_") + letter).c_str()); v && *v) {
    l.partition = PartitionNumber(v);
  }
  if (const char* v = std::getenv((std::string("DOS_READONLY_") + letter).c_str()); v && std::strcmp(v, "1") == 0) {
    l.forcedReadOnly = true;
  }
  ShareSlots(index, st);
  return true;
}

bool IsImage(int index) { return index >= 0 && index < DriveCount && letters[static_cast<std::size_t>(index)].used; }

int VolumeOf(int index) { return letters[static_cast<std::size_t>(index)].volume; }

std::string WhyNotReady(int index) {
  const Letter& l = letters[static_cast<std::size_t>(index)];
  if (!l.used) return {};
  char letter = static_cast<char>('A' + index);
  std::string partitionVariable = std::string("DOS_PARTITION_") + letter;
  const char* partitionText = std::getenv(partitionVariable.c_str());
  std::string where = std::string("drive ") + letter + ": " + l.path;
  if (l.partition > 0) where += ", partition " + std::to_string(l.partition);
  if (l.partition < 0) return where + ": " + partitionVariable + "=" + partitionText + " is no partition number";
  {
    // The mount of a reading session, which the first listing then finds done.
    Session session(index, false);
    if (session.code == Success) return {};
  }
  // Only a drive that is not ready is looked at again, for the words of why.
  int fd = open(l.path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return where + ": cannot be opened (" + std::strerror(errno) + ")";
  std::string reason;
  struct stat st {};
  fat::Volume volume;
  if (fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
  } else if (int code = fat::Mount(fd, ImageBytes(fd, st), l.partition, volume); code == ReadFault) {
    reason = "cannot be read (read fault)";
  } else if (code != 0) {
    reason = fat::WhyNoVolume(fd, ImageBytes(fd, st), l.partition).View();
  }
  close(fd);
  return reason.empty() ? reason : where + ": " + reason;
}

std::string WhyNotLocked(int index) {
  const Letter& l = letters[static_cast<std::size_t>(index)];
  if (!l.used) return {};
  const ImageFile& f = imageFiles[static_cast<std::size_t>(l.file)];
  if (!f.unlockable) return {};
  return std::string("drive ") + static_cast<char>('A' + index) + ": " + l.path + ": cannot be locked (" +
         f.lockProblem + "), so it is write-protected";
}

// ---- Session ----

Session::Session(int index, bool writing) : volume_(letters[static_cast<std::size_t>(index)].volume) {
  platform::Busy();
  const Letter& l = letters[static_cast<std::size_t>(index)];
  if (l.partition < 0) {
    code = DriveNotReady;
    return;
  }
  ImageFile& f = imageFiles[static_cast<std::size_t>(l.file)];
  if ((code = OpenImage(f))) return;
  bool protectedHere = f.readOnly || l.forcedReadOnly;
  Lock(l.file, writing && !protectedHere);
  VolumeState& s = volumes[static_cast<std::size_t>(volume_)];
  if (!s.current) Refresh(s, f);
  if ((code = s.mountCode)) return;
  fat::Volume& v = s.volume;
  v.readOnly = protectedHere || f.unlockable;
  // Before the first change since the volume was read, the structures the change
  // relies on are checked: damage no read has met yet must not spread.
  if (writing && !v.readOnly && !v.damaged && !v.checked) {
    v.checked = true;
    if (!fat::CheckVolume(v)) v.damaged = true;
  }
  if (writing && (v.readOnly || v.damaged)) code = WriteProtected;
}

fat::Volume& Session::volume() { return volumes[static_cast<std::size_t>(volume_)].volume; }

unsigned Session::generation() const { return volumes[static_cast<std::size_t>(volume_)].generation; }

unsigned Session::changes() const { return volumes[static_cast<std::size_t>(volume_)].changes; }

void LetGo() {
  for (std::size_t i = 0; i < imageFiles.size(); ++i) {
    ImageFile& f = imageFiles[i];
    if (f.fd < 0) continue;
    // LOCK_UN of a lock this descriptor holds does not fail.
    if (f.held) static_cast<void>(flock(f.fd, LOCK_UN));
    f.held = 0;
    MarkStale(static_cast<int>(i));
  }
}

// The one barrier of every image flush (fat_io.h).
bool Sync(const fat::Volume& v) { return fat::Barrier(v.fd); }

void Now(std::uint16_t& time, std::uint16_t& date) { PackDateTime(std::time(nullptr), time, date); }

}  // namespace dos::image

namespace platform {

void Waiting() { dos::image::LetGo(); }

}  // namespace platform
