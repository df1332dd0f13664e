#pragma once
// Real files for tests: a temporary directory per test, removed afterwards, and small
// helpers to make and read files in it.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Sizes of test files in bytes, as `200 * KiB`.
constexpr std::size_t KiB = 1024;

class TempDir {
 public:
  TempDir();   // a fresh directory under $TMPDIR (or /tmp)
  ~TempDir();  // removes it and everything below (clears immutable flags first)
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path of a name below the directory ("a/b.txt").
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// Writes bytes to a file, making the directories on the way.
void WriteFile(const std::string& path, std::string_view bytes);
// Overwrites `bytes` at `offset` of an existing file (such as a disk image).
void PatchFile(const std::string& path, std::size_t offset, std::string_view bytes);
// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);
// A file of `size` bytes with the local modification time "YYYYMMDDhhmm".
void MakeFile(const std::string& path, std::size_t size, const std::string& stamp = "200001011200");
// A file that starts with `head` and is then a hole up to `size` bytes.
bool MakeSparse(const std::string& path, std::string_view head, std::int64_t size);
// Modification time of a host file (seconds), -1 when missing.
std::time_t StampOf(const std::string& path);
// Sets the modification time to a local time on an even second, as a DOS stamp holds it.
void SetStamp(const std::string& path, int year, int month, int day, int hour, int minute, int second);
// `size` bytes of every value, in a pattern that shifts every 256 bytes and repeats only
// after 64 KiB, so that a block written to the wrong place or twice shows.
std::string Varied(std::size_t size);
// Runs a shell command; true when it succeeded.
bool Shell(const std::string& command);
// Single-quotes text for sh.
std::string ShellQuote(const std::string& text);
// The moment a local date and time name, daylight saving as the zone has it then.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

// Whether the tests run as root, who passes every permission check (and may chattr and
// mount); a case that needs it skips otherwise, one that needs its absence skips as root.
bool RunningAsRoot();
// The full path of a host tool such as mkfs.fat, looked for on PATH and then in /usr/sbin
// and /sbin (not on an ordinary user's PATH); empty when it is not installed.
std::string ToolPath(std::string_view name);

// A small tmpfs mounted for the life of the object (root only); Ok() is false when the
// mount failed, and the test should then GTEST_SKIP.
class SmallDisk {
 public:
  explicit SmallDisk(int kilobytes);
  ~SmallDisk();
  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};
