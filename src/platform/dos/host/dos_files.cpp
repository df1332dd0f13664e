// DOS file handles, delete, rename, directories and attributes over host files, with
// the DOS rules the host does not have: read-only honoured also for root, rename that
// never replaces, entries that are neither files nor directories never opened.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/busy.h"
#include "platform/dos.h"
#include "platform/dos/dos_rules.h"
#include "platform/dos/host/host_drive.h"

namespace dos {
namespace internal {

int CodeFromErrno(int error, bool writing) {
  switch (error) {
    case 0: return Success;
    case ENOENT: return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return PathNotFound;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EINVAL:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EMLINK: return AccessDenied;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    case EBADF: return InvalidHandle;
    case ENOMEM: return NotEnoughMemory;
    case EXDEV: return NotSameDevice;
    case EROFS: return WriteProtected;
    case EIO: return writing ? WriteFault : ReadFault;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN: return DriveNotReady;
    default: return GeneralFailure;
  }
}

namespace {

struct Handle {
  int fd = -1;
  bool written = false;  // data written since open
  bool stamped = false;  // the date and time were set
  bool restamp = false;  // written after they were set
  timespec stamp{};
  std::string hostName;  // the entry's host name when it was opened or made
  std::string hostDir;   // its directory, and its DOS name there
  std::string dosName;
  bool nameRemoved = false;  // RemoveName took its name away
  off_t dataUntil = -1;      // a copy's source: where the data at its position ends
  // A file written before it takes its name: where it lies meanwhile, and whether it
  // replaces the file of that name (whose inode was seen at the Create).
  bool pending = false;
  Pending where;
  bool replaces = false;
  dev_t oldDevice = 0;
  ino_t oldInode = 0;
  bool oldMayGo = false;  // the new content fits in the old file's place only
  bool oldGone = false;   // the replaced file let go for want of room
  std::string Path() const { return HostChild(hostDir, hostName); }
};
// The open host files, by the number the kernel knows each by. The kernel hands out
// no more handles than there are slots here.
constexpr int HandleCount = 64;
std::vector<Handle> handles(HandleCount);

Handle* Lookup(int handle) {
  if (handle < 0 || handle >= HandleCount || handles[handle].fd < 0) return nullptr;
  return &handles[handle];
}

int TakeSlot(int& handle) {
  for (int i = 0; i < HandleCount; ++i) {
    if (handles[i].fd < 0) {
      handles[i] = Handle();
      handle = i;
      return i;
    }
  }
  return -1;
}

Handle* Allocate(int fd, const std::string& hostName, int& handle) {
  int i = TakeSlot(handle);
  if (i < 0) {
    close(fd);
    return nullptr;
  }
  handles[i].fd = fd;
  handles[i].hostName = hostName;
  return &handles[i];
}

// The handle of an entry of a host directory, which knows where its name is.
int AllocateEntry(int fd, const Resolved& r, const std::string& hostName, int& handle) {
  Handle* h = Allocate(fd, hostName, handle);
  if (!h) return TooManyOpenFiles;
  h->hostDir = r.hostDir;
  h->dosName = r.DosName();
  return Success;
}

// stat that also sees a dangling symbolic link.
bool StatEntry(const std::string& path, struct stat& st) {
  return stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0;
}

bool ReadOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

// Opens an existing regular file without ever waiting on it: a FIFO or device found
// at the last moment is refused after the non-blocking open.
int OpenRegular(const std::string& path, int flags, int& fd) {
  fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return CodeFromErrno(errno, (flags & O_ACCMODE) != O_RDONLY);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    fd = -1;
    return AccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Success;
}

// Resolves the DOS name of an existing entry (not a drive's root) and reads its host
// status: Success, or the DOS code of what is wrong.
int ExistingEntry(int drive, std::string_view name, Resolved& r, std::string& path, struct stat& st) {
  if (int code = Resolve(drive, name, false, r); code != Success) return code;
  if (!r.hasName) return AccessDenied;
  if (!r.exists) return FileNotFound;
  path = r.HostPath();
  if (!StatEntry(path, st)) return CodeFromErrno(errno);
  return Success;
}

void ApplyNewAttributes(int fd, std::uint8_t attribute) {
  // Stored bits first: the read-only bit may take the write permission away.
  StoreAttributesOf(fd, static_cast<std::uint8_t>((attribute & (Hidden | System)) | Archive));
  if (attribute & ReadOnly) {
    struct stat st {};
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
  }
}

// The permission bits of the file `st`, and its owner and group where the process may
// give them. Owner first: a change of owner clears the set-id bits that the mode then
// sets. A process that may not give the file away keeps it, and then drops the set-id
// bits, which would otherwise run as itself.
int TakeModeAndOwner(int fd, const struct stat& st) {
  mode_t mode = st.st_mode & 07777;
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    struct stat own {};
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0 || fstat(fd, &own) != 0 || own.st_uid != st.st_uid) {
      mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
  }
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

// How a new host file is made: its permission bits (the umask still applies) and the
// host name it takes when that name is free beside the DOS name's own.
struct NewFile {
  mode_t mode = 0666;
  std::string preferredHost;
  bool namedAtOnce = false;  // seen under its name from the start (a visible temporary file)
  std::int64_t size = 0;     // the length it will have, where known (0: unknown)
};

// The host name that a copy under the same DOS name may take: the model's own, when
// that name is free in the directory and reads back as this DOS name there.
std::string FreeHostName(const std::string& hostDir, const std::string& dosName, const std::string& wanted) {
  if (wanted.empty() || wanted.find('/') != std::string::npos) return std::string();
  // A name DOS could hold itself is taken only as that very name: a host README.TXT
  // never stands for READM~1.TXT.
  if (IsValidShortName(wanted) && UpperCaseText(wanted) != dosName) return std::string();
  struct stat st {};
  std::string path = HostChild(hostDir, wanted);
  if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return std::string();
  NameTable* table = Names(hostDir);
  if (!table) return std::string();
  // The DOS name must not be held by another host entry, nor reserved for one.
  std::string holder = HostNameOf(*table, dosName);
  if (!holder.empty() && holder != wanted) return std::string();
  return wanted;
}

// Create over an existing file: the new content goes to a file of its own, with the old
// one's mode and owner, that takes the old one's place at Close; until then the old file
// stays as it was. Where no file can be made beside it (a directory that takes no new
// entry), or the name is a link, the old file is cut and written over as DOS does.
int ReplaceExisting(const Resolved& r, std::uint8_t attribute, std::int64_t size, int& handle) {
  const std::string path = r.HostPath();
  struct stat st {};
  if (!StatEntry(path, st)) return CodeFromErrno(errno);
  if (!S_ISREG(st.st_mode) || ReadOnlyFile(st)) return AccessDenied;
  // A file that may not be written (immutable, on a read-only mount) may not be replaced.
  int old;
  if (int code = OpenRegular(path, O_RDWR, old); code != Success) return code;
  struct stat link {};
  Pending where;
  int fd = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? -1 : OpenPending(r.hostDir, 0600, where);
  if (fd >= 0 && TakeModeAndOwner(fd, st) != 0) {
    close(fd);
    DropPending(where);
    fd = -1;
  }
  if (fd < 0) {
    if (ftruncate(old, 0) != 0) {
      int code = CodeFromErrno(errno, true);
      close(old);
      return code;
    }
    ApplyNewAttributes(old, attribute);
    return AllocateEntry(old, r, r.hostName, handle);
  }
  close(old);
  ApplyNewAttributes(fd, attribute);
  if (int code = AllocateEntry(fd, r, r.hostName, handle); code != Success) {
    DropPending(where);
    return code;
  }
  Handle& h = *Lookup(handle);
  h.pending = true;
  h.where = where;
  h.replaces = true;
  h.oldDevice = st.st_dev;
  h.oldInode = st.st_ino;
  struct statvfs vfs {};
  if (size > 0 && fstatvfs(fd, &vfs) == 0) {
    const std::int64_t free = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
    h.oldMayGo = size >= free && size < free + static_cast<std::int64_t>(st.st_blocks) * 512;
  }
  return Success;
}

int CreateFile(int drive, std::string_view name, std::uint8_t attribute, bool onlyNew, const NewFile& how,
               int& handle) {
  handle = -1;
  Resolved r;
  if (int code = Resolve(drive, name, false, r); code != Success) return code;
  if (!r.hasName) return onlyNew ? FileExists : AccessDenied;
  if (r.exists) return onlyNew ? FileExists : ReplaceExisting(r, attribute, how.size, handle);
  std::string dosName = r.DosName();
  std::string host = FreeHostName(r.hostDir, dosName, how.preferredHost);
  if (host.empty()) host = HostNameForNew(r.hostDir, dosName);
  std::string path = HostChild(r.hostDir, host);
  // A new file takes its name when it is whole (at Close), unless it must be seen at once.
  Pending where;
  struct stat there {};
  int fd = -1;
  if (how.namedAtOnce) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, how.mode);
  } else if (lstat(path.c_str(), &there) == 0) {
    errno = EEXIST;
  } else {
    fd = OpenPending(r.hostDir, how.mode, where);
  }
  if (fd < 0) {
    if (errno == EEXIST) return onlyNew ? FileExists : AccessDenied;
    return CodeFromErrno(errno, true);
  }
  if (how.namedAtOnce) Assign(r.hostDir, host, dosName);
  ApplyNewAttributes(fd, attribute);
  if (int code = AllocateEntry(fd, r, host, handle); code != Success) {
    DropPending(where);
    return code;
  }
  Handle& h = *Lookup(handle);
  h.pending = !how.namedAtOnce;
  h.where = where;
  return Success;
}

// A pending file takes its name: a replacement reaches the disk first, since the old
// file goes in the same step. Success or the DOS code of the failure.
int Place(Handle& h) {
  if (h.replaces && fsync(h.fd) != 0 && errno != EINVAL) return CodeFromErrno(errno, true);
  if (int error = PlacePending(h.fd, h.where, h.hostDir, h.Path(), h.replaces)) return CodeFromErrno(error, true);
  h.pending = false;
  Assign(h.hostDir, h.hostName, h.dosName);
  return Success;
}

// A replacement that finds the disk full lets the old file go, so that the copy can
// take its room, as DOS would have cut it: from here on a crash leaves no file of the
// name. Only while the name still reaches the file that was there at the Create.
bool LetOldGo(Handle& h) {
  if (!h.pending || !h.replaces || !h.oldMayGo || h.oldGone) return false;
  struct stat named {};
  const std::string path = h.Path();
  if (lstat(path.c_str(), &named) != 0 || named.st_dev != h.oldDevice || named.st_ino != h.oldInode) return false;
  if (unlink(path.c_str()) != 0) return false;
  h.oldGone = true;
  Invalidate(h.hostDir);
  return true;
}

}  // namespace

void ForgetOpenFiles() {
  for (Handle& h : handles) {
    if (h.fd >= 0) close(h.fd);
    h = Handle();
  }
}

}  // namespace internal

using namespace internal;

namespace {
int OpenEntry(int drive, std::string_view name, int accessMode, bool refuseLink, int& handle) {
  handle = -1;
  int access = accessMode & 7;
  Resolved r;
  if (int code = Resolve(drive, name, false, r); code != Success) return code;
  if (!r.hasName) return AccessDenied;
  if (!r.exists) return FileNotFound;
  std::string path = r.HostPath();
  struct stat st {};
  if (!StatEntry(path, st)) return CodeFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return AccessDenied;
  if (access != ReadAccess && ReadOnlyFile(st)) return AccessDenied;
  int flags = access == ReadAccess ? O_RDONLY : access == WriteAccess ? O_WRONLY : O_RDWR;
  if (refuseLink) flags |= O_NOFOLLOW;
  int fd;
  int code = OpenRegular(path, flags, fd);
  if (code != Success) return code == PathNotFound && refuseLink ? AccessDenied : code;
  return AllocateEntry(fd, r, r.hostName, handle);
}
}  // namespace

int HostDrive::Open(int drive, std::string_view name, int accessMode, int& handle) {
  return OpenEntry(drive, name, accessMode, false, handle);
}

int HostDrive::OpenInPlace(int drive, std::string_view name, int& handle) {
  return OpenEntry(drive, name, ReadWriteAccess, true, handle);
}

int HostDrive::Create(int drive, std::string_view name, std::uint8_t attribute, bool onlyNew, int& handle) {
  return CreateFile(drive, name, attribute, onlyNew, NewFile(), handle);
}

int HostDrive::CreateReplacement(int drive, std::string_view name, std::int64_t size, int& handle) {
  NewFile how;
  how.size = size;
  return CreateFile(drive, name, 0, false, how, handle);
}

int HostDrive::CreateNewPrivate(int drive, std::string_view name, int& handle) {
  NewFile how;
  how.mode = S_IRUSR | S_IWUSR;
  how.namedAtOnce = true;
  return CreateFile(drive, name, 0, true, how, handle);
}

int HostDrive::CreateNewCopyOf(int drive, std::string_view name, int model, int& handle) {
  handle = -1;
  Handle* from = Lookup(model);
  if (!from) return InvalidHandle;
  struct stat st {};
  if (fstat(from->fd, &st) != 0) return CodeFromErrno(errno);
  NewFile how;
  // cp without --preserve: the permission bits less the umask, never set-id bits.
  how.mode = st.st_mode & 0777;
  how.preferredHost = from->hostName;
  return CreateFile(drive, name, 0, true, how, handle);
}

int HostDrive::GetCopyName(int handle, std::string& hostName) {
  hostName.clear();
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  hostName = h->hostName;
  return Success;
}

// A copy from an image: its long name, where that name is free here.
int HostDrive::CreateNewNamed(int drive, std::string_view name, std::string_view hostName, int& handle) {
  NewFile how;
  how.preferredHost = std::string(hostName);
  return CreateFile(drive, name, 0, true, how, handle);
}

int HostDrive::GetFileLength(int handle, std::int64_t& length) {
  length = 0;
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  struct stat st {};
  if (fstat(h->fd, &st) != 0) return CodeFromErrno(errno);
  length = st.st_size;
  return Success;
}

int HostDrive::PassHole(int source, int target, std::uint16_t& count) {
  Handle* from = Lookup(source);
  Handle* to = Lookup(target);
  if (!from || !to) return InvalidHandle;
  off_t here = lseek(from->fd, 0, SEEK_CUR);
  if (here < 0) return CodeFromErrno(errno);
  if (here >= from->dataUntil) {
    off_t data = lseek(from->fd, here, SEEK_DATA);
    struct stat st {};
    // Only a hole up to the end: the target takes the source's length, and both are there.
    if (data < 0 && errno == ENXIO && fstat(from->fd, &st) == 0) data = st.st_size;
    // A file system that knows no holes, or a source that changed: read as it comes.
    if (data < here) return lseek(from->fd, here, SEEK_SET) < 0 ? CodeFromErrno(errno) : Success;
    off_t hole = lseek(from->fd, data, SEEK_HOLE);
    from->dataUntil = hole < data ? data : hole;
    if (lseek(from->fd, data, SEEK_SET) < 0) return CodeFromErrno(errno);
    if (data > here) {
      off_t at = lseek(to->fd, data - here, SEEK_CUR);
      if (at < 0) return CodeFromErrno(errno, true);
      struct stat mine {};
      if (fstat(to->fd, &mine) == 0 && mine.st_size < at && ftruncate(to->fd, at) != 0)
        return CodeFromErrno(errno, true);
      to->written = true;
    }
  }
  // The block ends where the data does: a hole that follows is passed at the next call.
  off_t now = lseek(from->fd, 0, SEEK_CUR);
  if (now >= 0 && from->dataUntil - now < count)
    count = static_cast<std::uint16_t>(std::max<off_t>(from->dataUntil - now, 0));
  return Success;
}

int HostDrive::KeepHostProperties(int model, int handle, HostProperties what) {
  Handle* from = Lookup(model);
  Handle* to = Lookup(handle);
  if (!from || !to) return InvalidHandle;
  struct stat st {};
  if (fstat(from->fd, &st) != 0) return CodeFromErrno(errno);
  if (what == HostProperties::ExactTime) {
    timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (futimens(to->fd, times) != 0) return CodeFromErrno(errno, true);
    to->stamped = true;
    to->restamp = false;
    to->stamp = st.st_mtim;
    return Success;
  }
  if (int error = TakeModeAndOwner(to->fd, st)) return CodeFromErrno(error, true);
  return Success;
}

int HostDrive::Read(int handle, void* buffer, std::uint16_t count, std::uint16_t& bytesRead) {
  bytesRead = 0;
  platform::Busy();
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  char* out = static_cast<char*>(buffer);
  while (bytesRead < count) {
    ssize_t n = read(h->fd, out + bytesRead, count - bytesRead);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesRead > 0) return Success;
      return errno == EBADF ? AccessDenied : CodeFromErrno(errno, false);
    }
    if (n == 0) break;
    bytesRead = static_cast<std::uint16_t>(bytesRead + n);
  }
  return Success;
}

int HostDrive::Write(int handle, const void* buffer, std::uint16_t count, std::uint16_t& bytesWritten) {
  bytesWritten = 0;
  platform::Busy();
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  if (count == 0) {
    // As in DOS, writing nothing cuts the file at the current position.
    off_t here = lseek(h->fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(h->fd, here) != 0)
      return errno == EBADF || errno == EINVAL ? AccessDenied : CodeFromErrno(errno, true);
    h->written = true;
    return Success;
  }
  const char* in = static_cast<const char*>(buffer);
  while (bytesWritten < count) {
    ssize_t n = write(h->fd, in + bytesWritten, count - bytesWritten);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk takes fewer bytes; the caller sees the short count.
      if ((errno == ENOSPC || errno == EDQUOT) && LetOldGo(*h)) continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      if (bytesWritten > 0) break;
      return errno == EBADF ? AccessDenied : CodeFromErrno(errno, true);
    }
    if (n == 0) break;
    bytesWritten = static_cast<std::uint16_t>(bytesWritten + n);
  }
  if (bytesWritten > 0) {
    h->written = true;
    if (h->stamped) h->restamp = true;
  }
  return Success;
}

int HostDrive::Seek(int handle, std::int32_t offset, int origin, std::int32_t& position) {
  position = 0;
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return InvalidFunction;
  off_t at = lseek(h->fd, offset, whence);
  if (at < 0) return errno == EINVAL ? SeekError : CodeFromErrno(errno);
  position = static_cast<std::int32_t>(std::min<off_t>(at, INT32_MAX));
  return Success;
}

int HostDrive::Close(int handle) {
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  if (h->written) {
    // Writing sets the archive bit, as DOS does.
    char text[64];
    ssize_t n = fgetxattr(h->fd, "user.DOSATTRIB", text, sizeof text - 1);
    if (n > 0) {
      text[n] = '\0';
      long value = std::strtol(text, nullptr, 16);
      if (!(value & Archive)) {
        int length = std::snprintf(text, sizeof text, "0x%lx", (value | Archive) & 0x27);
        fsetxattr(h->fd, "user.DOSATTRIB", text, static_cast<std::size_t>(length), 0);
      }
    }
  }
  if (h->restamp) {
    timespec times[2] = {{0, UTIME_OMIT}, h->stamp};
    futimens(h->fd, times);
  }
  if (h->pending) {
    if (int code = Place(*h); code != Success) {
      static_cast<void>(Abandon(handle));  // the code above is the one to report
      return code;
    }
  }
  int rc = close(h->fd);
  int error = errno;
  *h = Handle();
  if (rc != 0 && error != EINTR) return CodeFromErrno(error, true);
  return Success;
}

int HostDrive::Abandon(int handle) {
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  if (!h->pending) return Close(handle);
  // Nothing of it has a name but a hidden one of its own, which goes.
  DropPending(h->where);
  close(h->fd);
  *h = Handle();
  return Success;
}

int HostDrive::RemoveName(int handle) {
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  if (h->pending || h->nameRemoved || h->hostDir.empty()) return AccessDenied;
  // Only while the name still reaches this very file: never another one put there since.
  struct stat mine {
  }, named{};
  const std::string path = h->Path();
  if (fstat(h->fd, &mine) != 0) return CodeFromErrno(errno);
  if (lstat(path.c_str(), &named) != 0) return CodeFromErrno(errno);
  if (named.st_dev != mine.st_dev || named.st_ino != mine.st_ino) return AccessDenied;
  if (unlink(path.c_str()) != 0) return CodeFromErrno(errno, true);
  h->nameRemoved = true;
  RememberTunnel(h->hostDir, h->dosName, h->hostName);
  Invalidate(h->hostDir);
  return Success;
}

int HostDrive::Commit(int handle) {
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  if (fsync(h->fd) != 0 && errno != EINVAL) return CodeFromErrno(errno, true);
  return Success;
}

int HostDrive::GetFileDateTime(int handle, std::uint16_t& time, std::uint16_t& date) {
  time = date = 0;
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  struct stat st {};
  if (fstat(h->fd, &st) != 0) return CodeFromErrno(errno);
  PackDateTime(st.st_mtime, time, date);
  return Success;
}

int HostDrive::SetFileDateTime(int handle, std::uint16_t time, std::uint16_t date) {
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  timespec stamp{UnpackDateTime(time, date), 0};
  timespec times[2] = {{0, UTIME_OMIT}, stamp};
  if (futimens(h->fd, times) != 0) return CodeFromErrno(errno, true);
  h->stamped = true;
  h->restamp = false;
  h->stamp = stamp;
  return Success;
}

int HostDrive::Delete(int drive, std::string_view name) {
  Resolved r;
  std::string path;
  struct stat st {};
  if (int code = ExistingEntry(drive, name, r, path, st); code != Success) return code;
  if (S_ISDIR(st.st_mode) || ReadOnlyFile(st)) return AccessDenied;
  if (unlink(path.c_str()) != 0) return CodeFromErrno(errno, true);
  RememberTunnel(r.hostDir, r.DosName(), r.hostName);
  Invalidate(r.hostDir);
  return Success;
}

int HostDrive::Rename(int drive, std::string_view oldName, std::string_view newName) {
  Resolved from;
  std::string fromPath;
  struct stat st {};
  if (int code = ExistingEntry(drive, oldName, from, fromPath, st); code != Success) return code;
  Resolved to;
  if (int code = Resolve(newName, false, to); code != Success) return code;
  if (to.drive != from.drive) return NotSameDevice;
  if (!to.hasName || to.exists) return AccessDenied;
  // Directories are renamed where they are, never moved, as in DOS.
  if (S_ISDIR(st.st_mode) && to.hostDir != from.hostDir) return AccessDenied;
  std::string dosName = to.DosName();
  std::string host = HostNameForNew(to.hostDir, dosName);
  std::string toPath = HostChild(to.hostDir, host);
  if (renameat2(AT_FDCWD, fromPath.c_str(), AT_FDCWD, toPath.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return CodeFromErrno(errno, true);
    // A file system without the no-replace rename: look first.
    struct stat existing {};
    if (lstat(toPath.c_str(), &existing) == 0) return AccessDenied;
    if (rename(fromPath.c_str(), toPath.c_str()) != 0) return CodeFromErrno(errno, true);
  }
  RememberTunnel(from.hostDir, from.DosName(), from.hostName);
  Invalidate(from.hostDir);
  Assign(to.hostDir, host, dosName);
  return Success;
}

int HostDrive::MakeDirectory(int drive, std::string_view path) {
  Resolved r;
  if (int code = Resolve(drive, path, false, r); code != Success) return code;
  if (!r.hasName || r.exists) return AccessDenied;
  std::string dosName = r.DosName();
  std::string host = HostNameForNew(r.hostDir, dosName);
  std::string hostPath = HostChild(r.hostDir, host);
  if (mkdir(hostPath.c_str(), 0777) != 0) return CodeFromErrno(errno, true);
  Assign(r.hostDir, host, dosName);
  return Success;
}

int HostDrive::RemoveDirectory(int drive, std::string_view path) {
  Resolved r;
  if (int code = Resolve(drive, path, false, r); code != Success) return code;
  if (!r.hasName) return r.isRoot ? AccessDenied : PathNotFound;
  if (!r.exists) return PathNotFound;
  std::string hostPath = r.HostPath();
  struct stat st {};
  if (lstat(hostPath.c_str(), &st) != 0) return CodeFromErrno(errno);
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    return stat(hostPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode) ? AccessDenied : PathNotFound;
  }
  if (!S_ISDIR(st.st_mode)) return PathNotFound;
  std::vector<std::string> parts = r.dirParts;
  parts.push_back(r.hostName);
  if (DriveAt(r.drive).current == parts) return RemoveCurrentDirectory;
  if (rmdir(hostPath.c_str()) != 0) return CodeFromErrno(errno, true);
  RememberTunnel(r.hostDir, r.DosName(), r.hostName);
  Invalidate(r.hostDir);
  return Success;
}

int HostDrive::GetAttributes(int drive, std::string_view name, std::uint16_t& attribute) {
  attribute = 0;
  Resolved r;
  if (int code = Resolve(drive, name, false, r); code != Success) return code;
  if (!r.hasName) {
    attribute = Directory;
    return Success;
  }
  if (!r.exists) return FileNotFound;
  std::string path = r.HostPath();
  struct stat st {};
  if (!StatEntry(path, st)) return CodeFromErrno(errno);
  attribute = AttributesOf(path, r.hostName, st);
  return Success;
}

namespace {

// Puts an entry back as it was before a change that could not be finished.
void UndoAttributeChange(const std::string& path, const StoredValue& stored, bool storedChanged, mode_t mode) {
  if (storedChanged) RestoreStored(path, stored);
  chmod(path.c_str(), mode & 07777);
}

}  // namespace

int HostDrive::SetAttributes(int drive, std::string_view name, std::uint16_t attribute) {
  Resolved r;
  std::string path;
  struct stat st {};
  if (int code = ExistingEntry(drive, name, r, path, st); code != Success) return code;
  if (attribute & ~(ReadOnly | Hidden | System | Archive)) return AccessDenied;
  const bool directory = S_ISDIR(st.st_mode);
  if (!directory && !S_ISREG(st.st_mode)) return AccessDenied;
  // What the host cannot hold is refused before anything changes: a dot name is
  // always hidden, and a directory has no read-only bit.
  if (!(attribute & Hidden) && !r.hostName.empty() && r.hostName[0] == '.') return AccessDenied;
  if (directory && (attribute & ReadOnly)) return AccessDenied;

  const std::uint8_t stored = static_cast<std::uint8_t>(attribute & (Hidden | System | Archive));
  const bool storeNeeded = StoredOrDefault(path, directory) != stored;
  const mode_t before = st.st_mode & 07777;
  mode_t after = before;
  if (!directory) after = (attribute & ReadOnly) ? (before & 07555) : (before | S_IWUSR);
  // Storing needs write permission on the entry, which the owner of a read-only entry
  // gives himself for the moment.
  mode_t during = storeNeeded ? (before | S_IWUSR) : before;
  if (during != before && chmod(path.c_str(), during) != 0) return CodeFromErrno(errno, true);
  StoredValue previous = storeNeeded ? SaveStored(path) : StoredValue();
  if (storeNeeded) {
    if (int error = StoreAttributes(path, directory, stored)) {
      if (during != before) chmod(path.c_str(), before);
      return error == ENOTSUP ? AccessDenied : CodeFromErrno(error, true);
    }
  }
  if (after != during && chmod(path.c_str(), after) != 0) {
    int code = CodeFromErrno(errno, true);
    UndoAttributeChange(path, previous, storeNeeded, before);
    return code;
  }
  // Nothing counts as done that the entry does not show afterwards.
  struct stat now {};
  std::uint8_t expected = static_cast<std::uint8_t>(attribute | (directory ? Directory : 0));
  if (!StatEntry(path, now) || AttributesOf(path, r.hostName, now) != expected) {
    UndoAttributeChange(path, previous, storeNeeded, before);
    return AccessDenied;
  }
  return Success;
}

bool HostDrive::SameFile(int drive, std::string_view a, std::string_view b) {
  Resolved ra, rb;
  if (Resolve(drive, a, false, ra) != Success || Resolve(b, false, rb) != Success) return false;
  if ((ra.hasName && !ra.exists) || (rb.hasName && !rb.exists)) return false;
  struct stat sa {
  }, sb{};
  if (stat(ra.HostPath().c_str(), &sa) != 0 || stat(rb.HostPath().c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace dos

namespace dos {

int HostDrive::OpenProgram(std::string_view hostPath, int& handle) {
  handle = -1;
  int fd;
  if (int code = OpenRegular(std::string(hostPath), O_RDONLY, fd); code != Success) return code;
  return Allocate(fd, std::string(), handle) ? Success : TooManyOpenFiles;
}

int HostDrive::GetHostName(int drive, std::string_view name, std::string& hostName) {
  Resolved r;
  if (int code = Resolve(drive, name, false, r); code != Success) return code;
  if (!r.hasName) return AccessDenied;
  if (!r.exists) return FileNotFound;
  hostName = r.hostName;
  return Success;
}

int HostDrive::DosNameForHostName(int drive, std::string_view directory, std::string_view hostName,
                                  std::string& dosName) {
  if (hostName.empty() || hostName.find('/') != std::string_view::npos || hostName == "." || hostName == "..") {
    return FileNotFound;
  }
  // Any name in the directory resolves it; only the directory is looked at.
  Resolved r;
  if (int code = Resolve(drive, std::string(directory) + "*.*", true, r); code != Success) return code;
  NameTable* table = Names(r.hostDir);
  if (!table) return CodeFromErrno(errno);
  dosName = DosNameFor(*table, std::string(hostName));
  return dosName.empty() ? AccessDenied : 0;
}

int HostDrive::GetLinkCount(int handle, int& links) {
  links = 1;
  Handle* h = Lookup(handle);
  if (!h) return InvalidHandle;
  struct stat st {};
  if (fstat(h->fd, &st) != 0) return CodeFromErrno(errno);
  links = static_cast<int>(st.st_nlink);
  return Success;
}

}  // namespace dos
