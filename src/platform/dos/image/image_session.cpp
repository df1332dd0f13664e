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

#include "platform/dos/image/image_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/backend/cp437.h"
#include "platform/busy.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/fat/fat_check.h"
#include "platform/dos/fat/fat_io.h"
#include "platform/dos/image/image_devices.h"
#include "platform/dos/image/image_drive.h"
#include "platform/utf8.h"
#include "platform/waiting.h"

namespace dos::image {

using namespace dos::internal;

// Control characters, which could move the terminal's cursor or worse, become "?", as
// ls shows them.
std::string ShownPath(const std::string& text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (c < 0x20 || c == 0x7F || c1) {
      shown += '?';
      i += c1 ? 1 : 0;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

namespace {

// One image file or device, whichever letters name it: one descriptor, so that its
// lock is one lock for the whole program.
struct ImageFile {
  std::string path;
  Storage storage;
  bool device = false;    // a block device
  bool writable = false;  // a letter on it may write (no DOS_READONLY_<L>=1)
  int fd = -1;
  bool readOnly = false;            // opened read-only, or the image has no write permission
  std::string inUse;                // why it is read-only: someone else has the device (or a loop device over the file)
  std::vector<int> guards;          // loop devices over the file, held exclusively while it is open
  std::uint32_t sectorBytes = 512;  // the unit of its partition table
  int held = 0;                     // LOCK_SH or LOCK_EX while held, else 0
  bool unlockable = false;          // flock failed: write-protected, read without the lock
  std::string lockProblem;          // the host's words for why
};

// One volume: an image file and a partition of it.
struct VolumeState {
  int file = -1;
  int partition = 0;
  bool mounted = false;
  bool current = false;  // read from the image since the lock was taken
  int mountCode = Success;
  fat::Volume volume;
  unsigned generation = 0;
  unsigned changes = 0;
};

struct Letter {
  bool used = false;
  std::string path;
  int partition = 0;            // DOS_PARTITION_<L>, 0 for the first FAT one, -1 for none
  bool forcedReadOnly = false;  // DOS_READONLY_<L>=1
  Storage storage;              // where its path's bytes lie
  bool placed = false;          // its volume was found at registration, at `at`
  std::uint64_t at = 0;         // the volume's first byte in `storage`'s file or disk
  int file = -1;                // the image file it is read through: its volume's
  int volume = -1;
  std::string refused;  // why it refused a change, for the end of the program
};

// A letter's file and volume live in the slot of the first letter that named them.
std::array<Letter, DriveCount> letters;
std::array<ImageFile, DriveCount> imageFiles;
std::array<VolumeState, DriveCount> volumes;

constexpr int OpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// The devices that drives of ours hold open, and so exclusively where they may write.
std::vector<dev_t> OwnDevices() {
  std::vector<dev_t> own;
  for (const ImageFile& f : imageFiles) {
    struct stat st {};
    if (f.fd >= 0 && f.device && fstat(f.fd, &st) == 0) own.push_back(st.st_rdev);
  }
  return own;
}

// A loop device held as the guard of a file of ours gives way to a letter that names
// it: held by the letter, it is as safe from a mount. True when one did.
bool LetGoOfGuard(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return false;
  for (ImageFile& f : imageFiles) {
    for (auto guard = f.guards.begin(); guard != f.guards.end(); ++guard) {
      struct stat st {};
      if (fstat(*guard, &st) != 0 || st.st_rdev != device.st_rdev) continue;
      close(*guard);
      f.guards.erase(guard);
      return true;
    }
  }
  return false;
}

// Opens the image (read-write when a letter may write it), or keeps it open. A device
// is written only while nobody else has it: its exclusive open is refused while the
// kernel has it mounted or another program holds it so, and is kept to the end, so
// that nothing mounts it meanwhile. A file is written only while no loop device over
// it is in use.
int OpenImage(ImageFile& f) {
  if (f.fd >= 0) return Success;
  const int writeFlags = O_RDWR | OpenFlags | (f.device ? O_EXCL : 0);
  int fd = f.writable ? open(f.path.c_str(), writeFlags) : -1;
  if (fd < 0 && errno == EBUSY && f.writable && f.device && LetGoOfGuard(f.path)) fd = open(f.path.c_str(), writeFlags);
  const bool busy = fd < 0 && f.writable && f.device && errno == EBUSY;
  bool readOnly = fd < 0;
  if (fd < 0) fd = open(f.path.c_str(), O_RDONLY | OpenFlags);
  if (fd < 0) return DriveNotReady;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    close(fd);
    return DriveNotReady;
  }
  if (busy) f.inUse = DeviceInUse(st.st_rdev);
  if (!readOnly && S_ISREG(st.st_mode)) f.inUse = LoopOverFileInUse(st, f.guards, OwnDevices());
  if (!readOnly && !f.inUse.empty()) {
    // Not even a stray write may reach it.
    close(fd);
    readOnly = true;
    fd = open(f.path.c_str(), O_RDONLY | OpenFlags);
    if (fd < 0) return DriveNotReady;
  }
  // An image without write permission is write-protected also for root.
  if (!(st.st_mode & 0222)) readOnly = true;
  std::uint64_t bytes = 0;
  MediumOf(fd, st, bytes, f.sectorBytes);
  f.fd = fd;
  f.readOnly = readOnly;
  return Success;
}

std::uint64_t ImageBytes(int fd) {
  struct stat st {};
  std::uint64_t bytes = 0;
  std::uint32_t sectorBytes = 0;
  if (fstat(fd, &st) == 0) MediumOf(fd, st, bytes, sectorBytes);
  return bytes;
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

// Where the letter's bytes and its volume lie, read once from its image: two letters
// whose volumes lie at the same place are one volume, however they are named (a loop
// device and its backing file; a partition by its number and as the one found).
void Locate(Letter& l, const struct stat& st) {
  int fd = open(l.path.c_str(), O_RDONLY | OpenFlags);
  l.storage = StorageOf(st, fd);
  if (fd < 0) return;
  struct stat now {};
  std::uint64_t bytes = 0;
  std::uint32_t sectorBytes = 512;
  fat::Volume volume;
  if (fstat(fd, &now) == 0) MediumOf(fd, now, bytes, sectorBytes);
  if (l.partition >= 0 && bytes > 0 && fat::Mount(fd, bytes, l.partition, volume, sectorBytes) == Success) {
    l.placed = true;
    l.at = l.storage.start + volume.layout.base;
  }
  close(fd);
}

// The slots of letter `index`: the volume of an earlier letter at the same place, or
// the image file of one on the same bytes (another partition), else its own.
void ShareSlots(int index, const struct stat& st) {
  Letter& l = letters[static_cast<std::size_t>(index)];
  l.file = l.volume = index;
  for (int other = 0; other < index; ++other) {
    const Letter& o = letters[static_cast<std::size_t>(other)];
    if (!o.used || o.file < 0) continue;
    const bool sameFile = imageFiles[static_cast<std::size_t>(o.file)].storage == l.storage;
    const bool samePlace =
        l.placed && o.placed ? l.storage.SameBytes(o.storage) && l.at == o.at : sameFile && o.partition == l.partition;
    if (samePlace) {
      l.volume = o.volume;
      l.file = o.file;
      break;
    }
    if (sameFile && l.file == index) l.file = o.file;
  }
  ImageFile& f = imageFiles[static_cast<std::size_t>(l.file)];
  if (l.file == index) {
    f.path = l.path;
    f.storage = l.storage;
    f.device = S_ISBLK(st.st_mode);
  }
  f.writable = f.writable || !l.forcedReadOnly;
  if (l.volume == index) {
    VolumeState& s = volumes[static_cast<std::size_t>(l.volume)];
    s.file = l.file;
    s.partition = l.partition;
  }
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
  const std::uint64_t bytes = ImageBytes(f.fd);
  s.mountCode = bytes == 0 ? DriveNotReady : fat::Mount(f.fd, bytes, s.partition, s.volume, f.sectorBytes);
  s.mounted = true;
  s.current = true;
}

// The words of damage for the terminal: the DOS names in them are code page 437 bytes.
std::string Utf8Words(std::string_view words) {
  std::string out;
  for (char c : words) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) out += c;
    else utf8::Append(out, cp437::ToUnicode(byte));
  }
  return out;
}

// A path as a shell takes it back, quoted where it must be.
std::string Quoted(const std::string& path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./+-:,@%=") == std::string::npos;
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "drive D: disk.img, partition 5"
std::string Where(int index) {
  const Letter& l = letters[static_cast<std::size_t>(index)];
  std::string where = std::string("drive ") + static_cast<char>('A' + index) + ": " + ShownPath(l.path);
  if (l.partition > 0) where += ", partition " + std::to_string(l.partition);
  return where;
}

// What mends the damage of a letter's volume: fsck.fat on the image or device, or on
// a device of the partition.
std::string Mend(int index) {
  const Letter& l = letters[static_cast<std::size_t>(index)];
  const fat::Volume& v = volumes[static_cast<std::size_t>(l.volume)].volume;
  // From the start of the letter's own image or device, which may be another's window.
  const std::uint64_t base = l.placed ? l.at - l.storage.start : v.layout.base;
  if (base == 0) return "fsck.fat -a " + ShownPath(Quoted(l.path)) + " mends it";
  struct stat st {};
  if (stat(l.path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
    if (std::string node = PartitionNode(st.st_rdev, base); !node.empty()) return "fsck.fat -a " + node + " mends it";
  }
  return "fsck.fat -a mends it on a loop device of the partition (losetup --find --show --offset " +
         std::to_string(base) + " --sizelimit " + std::to_string(v.roomEnd - v.layout.base) + " " +
         ShownPath(Quoted(l.path)) + ")";
}

// Why a letter refuses changes, with what the user can do, for the end of the program;
// "" where the user asked for it (DOS_READONLY_<L>=1) or the image is not writable.
std::string WhyProtected(int index) {
  const Letter& l = letters[static_cast<std::size_t>(index)];
  const ImageFile& f = imageFiles[static_cast<std::size_t>(l.file)];
  const fat::Volume& v = volumes[static_cast<std::size_t>(l.volume)].volume;
  const std::string protectedWords = ", so it is write-protected; ";
  if (!f.inUse.empty()) {
    return Where(index) + ": " + ShownPath(f.inUse) + protectedWords +
           "unmount it (or end the program that holds it), then start again";
  }
  if (f.unlockable) return WhyNotLocked(index) + "; copy it to a file system that takes locks to change it";
  if (l.forcedReadOnly || f.readOnly || !v.damaged) return {};
  const std::string what = v.damage.Empty() ? std::string("damage was found") : Utf8Words(v.damage.View());
  return Where(index) + ": " + what + protectedWords + Mend(index);
}

}  // namespace

void Forget() {
  for (ImageFile& f : imageFiles) {
    if (f.fd >= 0) close(f.fd);
    for (int guard : f.guards) close(guard);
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
  Locate(l, st);
  ShareSlots(index, st);
  return true;
}

bool IsImage(int index) { return index >= 0 && index < DriveCount && letters[static_cast<std::size_t>(index)].used; }

int VolumeOf(int index) { return letters[static_cast<std::size_t>(index)].volume; }

std::string WhyNotReady(int index) {
  const Letter& l = letters[static_cast<std::size_t>(index)];
  if (!l.used) return {};
  std::string partitionVariable = std::string("DOS_PARTITION_") + static_cast<char>('A' + index);
  const char* partitionText = std::getenv(partitionVariable.c_str());
  const std::string where = Where(index);
  if (l.partition < 0) {
    return where + ": " + partitionVariable + "=" + ShownPath(partitionText) + " is no partition number";
  }
  {
    // The mount of a reading session, which the first listing then finds done.
    Session session(index, false);
    if (session.code == Success) return {};
  }
  // Only a drive that is not ready is looked at again, for the words of why.
  int fd = open(l.path.c_str(), O_RDONLY | OpenFlags);
  if (fd < 0) return where + ": cannot be opened (" + std::strerror(errno) + ")";
  std::string reason;
  struct stat st {};
  fat::Volume volume;
  std::uint64_t bytes = 0;
  std::uint32_t sectorBytes = 512;
  if (fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
  } else {
    MediumOf(fd, st, bytes, sectorBytes);
    const int code = fat::Mount(fd, bytes, l.partition, volume, sectorBytes);
    if (code == ReadFault) reason = "cannot be read (read fault)";
    else if (code != Success) reason = fat::WhyNoVolume(fd, bytes, l.partition, sectorBytes).View();
  }
  close(fd);
  return reason.empty() ? reason : where + ": " + reason;
}

std::string WhyNotLocked(int index) {
  const Letter& l = letters[static_cast<std::size_t>(index)];
  if (!l.used) return {};
  const ImageFile& f = imageFiles[static_cast<std::size_t>(l.file)];
  if (!f.unlockable) return {};
  return std::string("drive ") + static_cast<char>('A' + index) + ": " + ShownPath(l.path) + ": cannot be locked (" +
         f.lockProblem + "), so it is write-protected";
}

std::string WhyRefused(int index) {
  if (index < 0 || index >= DriveCount) return {};
  return letters[static_cast<std::size_t>(index)].refused;
}

// ---- Session ----

Session::Session(int index, bool writing) : index_(index), volume_(letters[static_cast<std::size_t>(index)].volume) {
  platform::Busy();
  const Letter& l = letters[static_cast<std::size_t>(index)];
  if (l.partition < 0) {
    code = DriveNotReady;
    return;
  }
  ImageFile& f = imageFiles[static_cast<std::size_t>(l.file)];
  code = OpenImage(f);
  if (code != Success) return;
  bool protectedHere = f.readOnly || l.forcedReadOnly;
  Lock(l.file, writing && !protectedHere);
  VolumeState& s = volumes[static_cast<std::size_t>(volume_)];
  if (!s.current) Refresh(s, f);
  code = s.mountCode;
  if (code != Success) return;
  fat::Volume& v = s.volume;
  v.readOnly = protectedHere || f.unlockable;
  // Before the first change since the volume was read, the structures the change
  // relies on are checked: damage no read has met yet must not spread.
  if (writing && !v.readOnly && !v.damaged && !v.checked) {
    v.checked = true;
    if (!fat::CheckVolume(v)) v.damaged = true;
  }
  if (writing && (v.readOnly || v.damaged)) code = Refused();
}

int Session::Refused() {
  Letter& l = letters[static_cast<std::size_t>(index_)];
  if (l.refused.empty()) l.refused = WhyProtected(index_);
  return WriteProtected;
}

fat::Volume& Session::volume() { return volumes[static_cast<std::size_t>(volume_)].volume; }

unsigned Session::generation() const { return volumes[static_cast<std::size_t>(volume_)].generation; }

unsigned Session::changes() const { return volumes[static_cast<std::size_t>(volume_)].changes; }

// The words are found by a walk of the tree, once: a damaged directory is met again at
// every path through it.
void FileDamaged(fat::Volume& v, std::uint64_t entry) {
  if (!v.damaged || v.damage.Empty()) fat::MarkDamaged(v, fat::BrokenChain(v, entry));
}

void DirectoryDamaged(fat::Volume& v, std::uint32_t directory) {
  if (!v.damaged || v.damage.Empty()) fat::MarkDamaged(v, fat::BrokenDirectory(v, directory));
}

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
