#pragma once
// The fixture of the image drive tests: an image made by mkfs.fat (or a partitioned
// disk) as drive A and a host directory as drive C, through the DOS services in this
// process, with mtools and fsck.fat to judge.

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "images.h"
#include "platform/dos.h"

// Bytes that differ at every offset and between seeds.
inline std::string Pattern(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + i / 256 + static_cast<std::size_t>(seed) * 7) & 0xFF);
  return bytes;
}

// How many entries a plain search finds.
inline int TestSearch(const std::string& pattern) {
  int found = 0;
  dos::SearchRecord r;
  for (int code = dos::FindFirst(pattern, 0, r); code == dos::Success; code = dos::FindNext(r)) ++found;
  return found;
}

// Runs `check` in a child process in which every call of system call `number` fails
// with `error` (a seccomp filter): a fault made real for the DOS services of this
// process. True when the child held, that is `check` returned true.
inline bool InChildWhereCallFails(long number, int error, const std::function<bool()>& check) {
  pid_t pid = fork();
  if (pid == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      _exit(2);
    }
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Kind {
  const char* what;
  long long kilobytes;
  std::string options;
  bool partitioned = false;
};

class ImageDrive : public ::testing::Test {
 protected:
  TempDir tree;
  std::string image = tree / "disk.img";
  long long offset = 0;

  void SetUp() override {
    if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
    MakeDirs(tree / "c");
  }
  void TearDown() override {
    ClearDosVariables();
    unsetenv("DOS_READONLY_A");
    unsetenv("DOS_PARTITION_A");
    dos::Restart();
  }
  bool Make(const Kind& kind) {
    offset = kind.partitioned ? PartitionSector * 512 : 0;
    return kind.partitioned ? MakePartitionedImage(image, kind.kilobytes, 0x06, kind.options)
                            : MakeImage(image, kind.kilobytes, kind.options);
  }
  void Map() {
    ClearDosVariables();
    setenv("DOS_DRIVE_A", image.c_str(), 1);
    setenv("DOS_DRIVE_C", (tree / "c").c_str(), 1);
    dos::Restart();
  }
  Captured M(const std::string& command, const std::string& args) const { return Mtools(image, command, args, offset); }
  std::string OnImage(const std::string& path) const { return ImageFile(image, path, offset); }
  bool Clean(std::string* report) const { return FsckClean(image, report, offset); }

  struct Listed {
    std::string name;
    std::uint8_t attribute;
    std::int32_t size;
    std::uint16_t time, date;
  };
  static std::vector<Listed> Search(const std::string& pattern, std::uint16_t attribute) {
    std::vector<Listed> out;
    dos::SearchRecord r;
    for (int code = dos::FindFirst(pattern, attribute, r); code == dos::Success; code = dos::FindNext(r)) {
      out.push_back({r.name, r.attribute, r.size, r.time, r.date});
    }
    return out;
  }
  static std::string ReadAll(const std::string& name) {
    int h;
    if (dos::Open(name, dos::ReadAccess, h) != dos::Success) return "<cannot open>";
    std::string out;
    char buffer[20480];
    std::uint16_t n = 0;
    while (dos::Read(h, buffer, sizeof buffer, n) == 0 && n > 0) out.append(buffer, n);
    static_cast<void>(dos::Close(h));
    return out;
  }
  static int WriteAll(const std::string& name, const std::string& bytes) {
    int h;
    if (int code = dos::Create(name, dos::Archive, h); code != dos::Success) return code;
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::uint16_t n = 0;
      std::uint16_t want = static_cast<std::uint16_t>(std::min<std::size_t>(20480, bytes.size() - done));
      if (int code = dos::Write(h, bytes.data() + done, want, n); code != dos::Success) {
        static_cast<void>(dos::Close(h));
        return code;
      }
      done += n;
      if (n < want) {
        static_cast<void>(dos::Close(h));
        return dos::ShortWrite;
      }
    }
    return dos::Close(h);
  }
};
