/*
 * Host-side helpers for the tests: scratch directories and small tmpfs mounts that their
 * destructors remove, whole-file reads and writes, file times and shell commands. PatchFile
 * changes a file by reading it whole and writing it back, and MakeFile and MakeSparse also start
 * from WriteFile. A scratch directory that cannot be made aborts the run, while WriteFile and
 * MakeDirs report no failure to the caller.
 */
#include "files.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
std::string MakeTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp writes the final name over the six X's in place. An empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zoryx-test-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}
}  // namespace

TempDir::TempDir() : path_(MakeTempDirectory()) {}

TempDir::~TempDir() {
  // Tests may leave immutable files or read-only directories behind on purpose.
  std::string clear = "chattr -R -i '" + path_ + "' >/dev/null 2>&1; chmod -R u+rwx '" + path_ + "' >/dev/null 2>&1";
  // Immutable flags go before the modes, as chmod is refused on an immutable file. A failure here
  // is let pass, and the removal is tried anyway.
  if (std::system(clear.c_str()) != 0) {}
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

void WriteFile(const std::string& path, std::string_view bytes) {
  fs::path p(path);
  if (p.has_parent_path()) MakeDirs(p.parent_path().string());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  // In blocks, not a character at a time: images of 64 MiB are read whole, twice a run.
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  // The last read usually fails short, yet gcount still holds its bytes: 70000 bytes arrive as
  // 65536, then 4464. A file that cannot be opened gives "".
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, so a dangling symlink counts as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

void MakeDirs(const std::string& path) {
  std::error_code ignored;
  fs::create_directories(path, ignored);
}

SmallDisk::SmallDisk(int kilobytes) : path_(MakeTempDirectory()) {
  std::string options = "size=" + std::to_string(kilobytes) + "k";
  ok_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // Detaching works even while files on the mount are still open; only then is the bare mount
  // point removed.
  if (ok_) umount2(path_.c_str(), MNT_DETACH);
  std::error_code ignored;
  fs::remove(path_, ignored);
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime decide whether summer time applies on that date.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

bool RunningAsRoot() { return geteuid() == 0; }

std::string ToolPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string directories = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  std::size_t start = 0;
  // The last part sets start to size + 1, which ends the loop.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    std::string candidate = directory + "/" + std::string(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

void MakeFile(const std::string& path, std::size_t size, const std::string& stamp) {
  WriteFile(path, std::string(size, 'x'));
  if (!Shell("touch -m -t " + stamp + " '" + path + "'")) std::abort();
}

std::time_t StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

void SetStamp(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = LocalTime(year, month, day, hour, minute, second);
  times[0].tv_usec = times[1].tv_usec = 0;
  utimes(path.c_str(), times);
}

std::string Varied(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 256 term makes neighbouring 256-byte blocks differ: byte 0 is 0, byte 256 is 1. The
  // pattern repeats after 64 KiB.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

void PatchFile(const std::string& path, std::size_t offset, std::string_view bytes) {
  std::string content = ReadFile(path);
  // Bytes running past the end lengthen the file; an offset beyond the end throws.
  content.replace(offset, bytes.size(), bytes);
  WriteFile(path, content);
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool MakeSparse(const std::string& path, std::string_view head, std::int64_t size) {
  WriteFile(path, head);
  // Growing leaves a hole that reads as zeros; a size below the head's length cuts the head.
  return truncate(path.c_str(), size) == 0;
}
