// A recorder preloaded into ZORYX (LD_PRELOAD) by the power-loss tests: every write to
// the image named by IMAGE_WRITE_LOG_IMAGE and every flush of it goes, in order, to the
// log IMAGE_WRITE_LOG, the written bytes with it. The program itself is unchanged: the
// calls go on to the C library as they came.
//
// A record is a kind byte, then for a write its offset and length (8 bytes each, in the
// host's order) and its bytes: 'W' a write, 'B' a flush that succeeded (fsync,
// fdatasync, syncfs, sync), 'U' a write to the image the log cannot place (a vectored
// write), which the tests refuse.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int logFd = -1;
dev_t imageDevice = 0;
ino_t imageInode = 0;
bool watching = false;

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The log's own writes go straight to the kernel: they never pass through the wrappers.
void Append(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    long n = syscall(SYS_write, logFd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // a log with a hole would make the tests judge states that cannot be
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

__attribute__((constructor)) void Start() {
  const char* log = std::getenv("IMAGE_WRITE_LOG");
  const char* image = std::getenv("IMAGE_WRITE_LOG_IMAGE");
  struct stat s;
  if (!log || !image || stat(image, &s) != 0) return;
  logFd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (logFd < 0) return;
  imageDevice = s.st_dev;
  imageInode = s.st_ino;
  watching = true;
}

bool IsImage(int fd) {
  struct stat s;
  return watching && fd != logFd && fstat(fd, &s) == 0 && s.st_dev == imageDevice && s.st_ino == imageInode;
}

void LogWrite(std::uint64_t offset, const void* bytes, std::uint64_t count) {
  std::vector<std::uint8_t> record(1 + 16 + count);
  record[0] = 'W';
  std::memcpy(&record[1], &offset, 8);
  std::memcpy(&record[9], &count, 8);
  if (count > 0) std::memcpy(&record[17], bytes, count);
  Append(record.data(), record.size());
}

void LogKind(char kind) { Append(&kind, 1); }

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  ssize_t n = real(fd, buffer, count, offset);
  if (n > 0 && IsImage(fd)) LogWrite(static_cast<std::uint64_t>(offset), buffer, static_cast<std::uint64_t>(n));
  return n;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  ssize_t n = real(fd, buffer, count, offset);
  if (n > 0 && IsImage(fd)) LogWrite(static_cast<std::uint64_t>(offset), buffer, static_cast<std::uint64_t>(n));
  return n;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (!IsImage(fd)) return real(fd, buffer, count);
  off_t at = lseek(fd, 0, SEEK_CUR);
  ssize_t n = real(fd, buffer, count);
  if (n > 0) LogWrite(static_cast<std::uint64_t>(at), buffer, static_cast<std::uint64_t>(n));
  return n;
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  if (IsImage(fd)) LogKind('U');
  return real(fd, iov, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (IsImage(fd)) LogKind('U');
  return real(fd, iov, count);
}

int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  int r = real(fd);
  if (r == 0 && IsImage(fd)) LogKind('B');
  return r;
}

int fdatasync(int fd) {
  static auto real = Next<int (*)(int)>("fdatasync");
  int r = real(fd);
  if (r == 0 && IsImage(fd)) LogKind('B');
  return r;
}

int syncfs(int fd) {
  static auto real = Next<int (*)(int)>("syncfs");
  int r = real(fd);
  if (r == 0 && watching) LogKind('B');
  return r;
}

void sync() {
  static auto real = Next<void (*)()>("sync");
  real();
  if (watching) LogKind('B');
}

}  // extern "C"
