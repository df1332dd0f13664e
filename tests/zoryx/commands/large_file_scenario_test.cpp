// Files whose size does not fit the DOS size field (2 GiB and more), as sparse files:
// every command either handles the whole file or refuses it before changing anything,
// and the screen keeps the DOS caps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "zoryx.h"

namespace {

constexpr std::int64_t TwoGiB = std::int64_t{1} << 31;
constexpr std::int64_t FourGiB = std::int64_t{1} << 32;

// Marks at the start, across the 2 GiB and 4 GiB lines and at the end show which parts
// a command reached; the rest stays a hole.
struct Mark {
  std::int64_t at;
  std::string bytes;
};
std::vector<Mark> MarksFor(std::int64_t size) {
  std::vector<Mark> marks{{0, "START-OF-FILE"}, {TwoGiB - 4, "ACROSS-2-GIB"}, {size - 11, "END-OF-FILE"}};
  if (size > FourGiB) marks.push_back({FourGiB - 4, "ACROSS-4-GIB"});
  return marks;
}

bool MakeMarkedSparse(const std::string& path, std::int64_t size) {
  if (!MakeSparse(path, "", size)) return false;
  int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  bool ok = true;
  for (const Mark& m : MarksFor(size)) {
    ok = ok && pwrite(fd, m.bytes.data(), m.bytes.size(), m.at) == static_cast<ssize_t>(m.bytes.size());
  }
  return close(fd) == 0 && ok;
}

std::string BytesAt(const std::string& path, std::int64_t at, std::size_t count) {
  std::string bytes(count, '\0');
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "(cannot open)";
  ssize_t n = pread(fd, bytes.data(), count, at);
  close(fd);
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

std::int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A tree on a tmpfs with room for the biggest file written whole, where there is one:
// the writes then cost memory for a moment and no disk.
struct LargeTree {
  std::optional<Zoryx> tree;
  LargeTree() {
    struct statvfs vfs {};
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    bool roomy = statvfs("/dev/shm", &vfs) == 0 &&
                 static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize) > FourGiB * 3 / 2;
    if (roomy) setenv("TMPDIR", "/dev/shm", 1);
    tree.emplace();
    if (!roomy) return;
    if (old) {
      setenv("TMPDIR", saved.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
};

// RunZoryx with time for a few GiB.
RunResult RunLong(const Zoryx& tree, const std::string& keys) {
  return tree.Run(keys + "QY", {.env = {{"DOS_DRIVE_D", tree.dir / "d"}}, .timeoutSeconds = 600});
}

}  // namespace

TEST(LargeFileScenario, EveryCommandHandlesTheWholeFileOrRefusesItUntouched) {
  struct Case {
    const char* command;
    std::string keys;
    const char* refusal;  // empty: the command handles the whole file
  };
  const Case cases[] = {
      {"Copy", "CD<Enter>Y<Screen> ", ""},
      {"Wipe", "WY<Screen> ", ""},
      // The DOS free-space figure stays below 2 GiB: such a file never fits.
      {"Encrypt", "<Esc>Epw<Enter>pw<Enter>Y<Screen> ", "Insufficient disk space"},
      {"Decrypt", "<Esc>Dpw<Enter>Y<Screen> ", "Insufficient disk space"},
      {"Delete", "DY<Screen> ", ""},
      {"ReName", "<Esc>Nnew.dat<Enter>Y<Screen> ", ""},
  };
  for (std::int64_t size : {TwoGiB + 12345, FourGiB + 12345}) {
    for (const auto& c : cases) {
      LargeTree large;
      const Zoryx& tree = *large.tree;
      MakeDirs(tree.dir / "d");
      const std::string big = tree.File("big.dat");
      ASSERT_TRUE(MakeMarkedSparse(big, size));
      // A second name outside the drive shows what the file's own blocks hold after
      // the command deleted or replaced its name.
      const std::string kept = tree.dir / "kept";
      ASSERT_EQ(link(big.c_str(), kept.c_str()), 0);
      const std::time_t stamp = StampOf(big);
      const std::string what = std::string(c.command) + " of " + std::to_string(size) + " bytes";

      RunResult run = RunLong(tree, "<Screen>" + c.keys);
      ASSERT_FALSE(run.screens.empty()) << what;
      // The listing and the panel show the DOS caps.
      EXPECT_TRUE(AnyScreenShows(run, "2147483647")) << what << Pictures(run);
      std::string refusal = c.refusal;
      if (!refusal.empty()) {
        EXPECT_TRUE(AnyScreenShows(run, refusal)) << what << Pictures(run);
        EXPECT_EQ(SizeOf(big), size) << what;
        EXPECT_EQ(StampOf(big), stamp) << what;
        for (const Mark& m : MarksFor(size)) EXPECT_EQ(BytesAt(big, m.at, m.bytes.size()), m.bytes) << what;
        EXPECT_FALSE(FileExists(tree.File("{temp}"))) << what;
        continue;
      }
      EXPECT_FALSE(AnyScreenShows(run, "ERROR")) << what << Pictures(run);
      EXPECT_FALSE(AnyScreenShows(run, "Insufficient")) << what << Pictures(run);
      const std::string command = c.command;
      if (command == "Copy") {
        const std::string copy = tree.dir / "d/big.dat";
        EXPECT_EQ(SizeOf(copy), size) << what;
        for (const Mark& m : MarksFor(size)) EXPECT_EQ(BytesAt(copy, m.at, m.bytes.size()), m.bytes) << what;
        EXPECT_EQ(BytesAt(copy, TwoGiB + 100, 4), std::string(4, '\0')) << what;
        EXPECT_EQ(SizeOf(big), size) << what;
      } else if (command == "Wipe") {
        EXPECT_FALSE(FileExists(big)) << what;
        EXPECT_EQ(SizeOf(kept), size) << what;
        for (const Mark& m : MarksFor(size)) {
          EXPECT_EQ(BytesAt(kept, m.at, m.bytes.size()), std::string(m.bytes.size(), ' ')) << what << " at " << m.at;
        }
        EXPECT_EQ(BytesAt(kept, size - 1, 1), " ") << what;
      } else if (command == "Delete") {
        EXPECT_FALSE(FileExists(big)) << what;
        EXPECT_EQ(SizeOf(kept), size) << what;
      } else {
        EXPECT_FALSE(FileExists(big)) << what;
        EXPECT_EQ(SizeOf(tree.File("new.dat")), size) << what;
      }
    }
  }
}
