// The check before a first change, on volumes mkfs.fat made and mtools filled, patched
// by a few bytes: each kind of damage is found and told with the DOS paths of its
// entries, and a chain longer than its file is no damage, on FAT12, 16 and 32: the
// drive stays writable, and the surplus goes with its file.

#include "platform/dos/fat/fat_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "files.h"
#include "images.h"
#include "platform/dos/fat/fat_bytes.h"
#include "platform/dos/fat/fat_entry_fields.h"
#include "platform/dos/fat/fat_fields.h"
#include "platform/dos/fat/fat_volume.h"

namespace {

struct Kind {
  const char* what;
  long long kilobytes;
  const char* options;
};
// A volume's cluster count decides its FAT type: FAT16 starts at 4085 clusters and FAT32 at 65525.
// The sizes here leave room for that, as 64 MB are 131072 sectors of 512 bytes. A smaller image
// may not hold enough clusters for its kind.
const Kind kinds[] = {{"FAT12", 1440, "-F 12"}, {"FAT16", 32LL * 1024, "-F 16"}, {"FAT32", 64LL * 1024, "-F 32"}};

// The volume's mount and check, as an image drive does them before a first change.
struct Checked {
  bool mounted = false;
  bool passed = false;
  std::string damage;  // what the check said
  dos::fat::Layout layout;
};

// Mounts the image read-only from the file as it is now, so a patch made just before is seen. An
// image that cannot be opened or mounted comes back with `mounted` and `passed` false and no
// damage text, which is why callers look at `mounted` first where it matters.
Checked Check(const std::string& image, int partition = 0) {
  Checked c;
  int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return c;
  dos::fat::Volume v;
  c.mounted = dos::fat::Mount(fd, static_cast<std::uint64_t>(lseek(fd, 0, SEEK_END)), partition, v) == 0;
  if (c.mounted) {
    c.layout = v.layout;
    // Damage the mount has already found stops the check from running, so the text told is the
    // mount's own. The volume size test below relies on this.
    c.passed = !v.damaged && dos::fat::CheckVolume(v);
    // Copied into a string of its own, since `v` ends with this function.
    c.damage = std::string(v.damage.View());
  }
  close(fd);
  return c;
}

// An entry's size field as it lies on the disk.
std::string SizeBytes(std::uint32_t size) {
  // The four bytes are little-endian as FAT fields are: 9000 is 0x2328 and lies on the disk as 28
  // 23 00 00.
  std::uint8_t bytes[4];
  dos::fat::Write32(bytes, 0, size);
  return std::string(bytes, bytes + sizeof bytes);
}

// The image offset of the short entry named `fcb` with the attribute byte `attribute`.
std::size_t EntryAt(const std::string& image, const std::string& fcb, char attribute) {
  // A short entry begins with its name, eight and three characters padded with blanks, and the
  // attribute byte follows as the twelfth. The match is therefore the start of the entry, and
  // field offsets can be added to it. The first match in the image is taken, npos if there is
  // none.
  return ReadFile(image).find(fcb + std::string(1, attribute));
}

// A volume of every kind with files in the root and two directories down.
struct Volume {
  std::string image;
  // Cluster numbers in chain order, read while the volume is whole. They are not read again after
  // a patch, so the cases can name the old first, second or last cluster of a file whose chain
  // they have changed.
  std::vector<unsigned> a, b, in;
  unsigned last = 0;  // the highest cluster number of the volume
  unsigned root = 0;  // FAT32: the root directory's first cluster

  // Builds the volume from nothing and succeeds only if the check passes it, so damage found later
  // comes from the patch of the case.
  bool Make(const std::string& path, const Kind& kind) {
    image = path;
    if (!MakeImage(image, kind.kilobytes, kind.options)) return false;
    if (!PutImageFile(image, "::A.BIN", Varied(9000)) || !PutImageFile(image, "::B.BIN", Varied(5000))) return false;
    if (!Mtools(image, "mmd", "::SUB").ok || !Mtools(image, "mmd", "::SUB/DEEP").ok) return false;
    if (!PutImageFile(image, "::SUB/DEEP/IN.TXT", Varied(700))) return false;
    a = ClustersOf(image, "::A.BIN");
    b = ClustersOf(image, "::B.BIN");
    in = ClustersOf(image, "::SUB/DEEP/IN.TXT");
    Checked c = Check(image);
    // Clusters are numbered from 2, so a volume of 100 clusters has 2 to 101, and the highest
    // number is the count plus 1.
    last = c.layout.clusterCount + 1;
    root = c.layout.rootCluster;
    // The cases patch `a[1]` as a cluster inside the chain, which needs one before it and one
    // after it. 9000 bytes give three clusters even at 4096 bytes a cluster.
    return c.passed && a.size() >= 3 && !b.empty() && !in.empty();
  }
};

TEST(FatCheck, EachDamageIsToldWithThePathsOfItsEntries) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  using V = const Volume&;
  struct Case {
    const char* what;
    std::function<bool(V)> patch;
    // Called after the patch, with the volume as Make recorded it. The expected text is put
    // together from cluster numbers, because these differ from one FAT type to the next.
    std::function<std::string(V)> told;
    // On FAT32 the root directory is a cluster chain like any other. On FAT12 and FAT16 it lies in
    // a fixed area before the clusters, so no file's chain can run into it.
    bool fat32Only = false;
  };
  auto n = [](unsigned cluster) { return std::to_string(cluster); };
  const Case cases[] = {
      {"a chain runs into another file's", [](V v) { return SetFatEntry(v.image, v.a.back(), v.b.front()); },
       [&](V v) { return "cluster " + n(v.b.front()) + " is in the chains of \\A.BIN and \\B.BIN"; }},
      {"a file two directories down runs into a file of the root",
       [](V v) { return SetFatEntry(v.image, v.in.back(), v.a.front()); },
       [&](V v) { return "cluster " + n(v.a.front()) + " is in the chains of \\A.BIN and \\SUB\\DEEP\\IN.TXT"; }},
      {"a directory's entry names a file's first cluster",
       [](V v) { return SetRootEntryCluster(v.image, "SUB        ", v.a.front()); },
       [&](V v) { return "cluster " + n(v.a.front()) + " is in the chains of \\A.BIN and \\SUB"; }},
      {"a surplus cluster is in another file's chain as well",
       [](V v) {
         // A.BIN gets one more cluster than its size needs, and B.BIN's last cluster is then led
         // to it. The surplus alone would pass, so the damage here is the sharing.
         std::vector<unsigned> surplus = LengthenChain(v.image, "::A.BIN", 1);
         return !surplus.empty() && SetFatEntry(v.image, v.b.back(), surplus.front());
       },
       [&](V v) {
         // The chain is read again because `v.a` was recorded before it was lengthened. Its last
         // cluster is now the surplus one.
         return "cluster " + n(ClustersOf(v.image, "::A.BIN").back()) + " is in the chains of \\A.BIN and \\B.BIN";
       }},
      {"a chain loops", [](V v) { return SetFatEntry(v.image, v.a.back(), v.a.front()); },
       [&](V v) { return "the chain of \\A.BIN runs back into itself at cluster " + n(v.a.front()); }},
      {"a cluster inside a chain is marked free", [](V v) { return SetFatEntry(v.image, v.a[1], 0); },
       [&](V v) { return "cluster " + n(v.a[1]) + " of the chain of \\A.BIN is marked free"; }},
      {"a cluster inside a chain is marked bad", [](V v) { return SetFatEntry(v.image, v.a[1], 0x0FFFFFF7); },
       [&](V v) { return "cluster " + n(v.a[1]) + " of the chain of \\A.BIN is marked bad"; }},
      {"a chain leaves the volume", [](V v) { return SetFatEntry(v.image, v.a[1], v.last + 10); },
       [&](V v) {
         // The target has to be a plain number outside the volume, not one of the marks. On the
         // floppy there are at most 2880 clusters, so `last` + 10 is at most 2891, well below
         // FAT12's bad mark 0xFF7 (4087).
         return "the chain of \\A.BIN leads from cluster " + n(v.a[1]) + " to " + n(v.last + 10) +
                ", outside the volume (2 to " + n(v.last) + ")";
       }},
      {"a file starts outside the volume", [](V v) { return SetRootEntryCluster(v.image, "A       BIN", v.last + 10); },
       [&](V v) {
         return "\\A.BIN starts at cluster " + n(v.last + 10) + ", outside the volume (2 to " + n(v.last) + ")";
       }},
      {"a chain shorter than its file", [](V v) { return SetFatEntry(v.image, v.a[1], EndMark); },
       [&](V v) { return "\\A.BIN holds 2 clusters, its size of 9000 bytes needs " + n(v.a.size()); }},
      {"a file with a size and no clusters", [](V v) { return SetRootEntryCluster(v.image, "A       BIN", 0); },
       [](V) { return std::string("\\A.BIN has no clusters for its size of 9000 bytes"); }},
      {"a directory with a size",
       [](V v) {
         std::size_t at = EntryAt(v.image, "SUB        ", 0x10);
         // Without this test npos plus the field's offset would wrap round to a small number, and
         // the patch would land in the boot sector.
         if (at == std::string::npos) return false;
         PatchFile(v.image, at + dos::fat::dir::FileSize.offset, SizeBytes(512));
         return true;
       },
       [](V) { return std::string("the directory \\SUB has a size (512 bytes)"); }},
      {"a file's chain runs into the root directory's", [](V v) { return SetFatEntry(v.image, v.a.back(), v.root); },
       [&](V v) { return "cluster " + n(v.root) + " is in the chains of the root directory and \\A.BIN"; }, true},
  };
  TempDir dir;
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      if (c.fat32Only && std::string(kind.what) != "FAT32") continue;
      SCOPED_TRACE(std::string(kind.what) + ": " + c.what);
      Volume v;
      // The image is made anew for each case, so no damage is left over from the case before.
      ASSERT_TRUE(v.Make(dir / "disk.img", kind));
      ASSERT_TRUE(c.patch(v));
      std::string report;
      // fsck.fat has to object as well, which shows that the patch did real damage and that the
      // check is not complaining about a sound volume.
      ASSERT_FALSE(FsckClean(v.image, &report)) << "fsck.fat sees no damage";
      Checked checked = Check(v.image);
      // These kinds of damage do not keep a volume from being mounted; it is the check that
      // refuses it.
      ASSERT_TRUE(checked.mounted);
      EXPECT_FALSE(checked.passed);
      EXPECT_EQ(checked.damage, c.told(v)) << report;
    }
  }
}

// Damage a read meets first (a copy off the image, a path through a directory) is told
// in the words the check would find for it, with the same paths.
TEST(FatCheck, DamageAReadMetIsToldInTheWordsOfTheCheck) {
  // The expected words are not written here but taken from the check on the same image. The test
  // above pins the wording, this one pins that both ways of finding the damage agree.
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  using V = const Volume&;
  struct Case {
    const char* what;
    std::function<bool(V)> patch;
    bool directory;  // the chain of SUB\DEEP, else of A.BIN
  };
  const Case cases[] = {
      {"a file's chain loops", [](V v) { return SetFatEntry(v.image, v.a.back(), v.a.front()); }, false},
      {"a file's chain reaches a free cluster", [](V v) { return SetFatEntry(v.image, v.a[1], 0); }, false},
      {"a file's chain leaves the volume", [](V v) { return SetFatEntry(v.image, v.a[1], v.last + 10); }, false},
      {"a file's chain is shorter than the file", [](V v) { return SetFatEntry(v.image, v.a[1], EndMark); }, false},
      {"a file starts outside the volume", [](V v) { return SetRootEntryCluster(v.image, "A       BIN", v.last + 10); },
       false},
      {"a directory's chain loops",
       [](V v) {
         std::vector<unsigned> deep = ClustersOf(v.image, "::SUB/DEEP");
         // This works for a directory of one cluster too: first and last are then the same, and
         // the cluster names itself.
         return !deep.empty() && SetFatEntry(v.image, deep.back(), deep.front());
       },
       true},
      {"a directory's chain reaches a bad cluster",
       [](V v) {
         std::vector<unsigned> deep = ClustersOf(v.image, "::SUB/DEEP");
         // One value serves all three types, since its low 12, 16 and 28 bits are the bad marks
         // 0xFF7, 0xFFF7 and 0x0FFFFFF7.
         return !deep.empty() && SetFatEntry(v.image, deep.back(), 0x0FFFFFF7);
       },
       true},
  };
  TempDir dir;
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.what) + ": " + c.what);
      Volume v;
      ASSERT_TRUE(v.Make(dir / "disk.img", kind));
      // The directory's first cluster and the place of A.BIN's entry are looked up while the
      // volume is whole. The patches change FAT entries or an entry's cluster field, so both still
      // hold afterwards.
      const std::vector<unsigned> deep = ClustersOf(v.image, "::SUB/DEEP");
      const std::size_t entry = EntryAt(v.image, "A       BIN", 0x20);
      ASSERT_FALSE(deep.empty());
      ASSERT_NE(entry, std::string::npos);
      ASSERT_TRUE(c.patch(v));
      Checked checked = Check(v.image);
      ASSERT_FALSE(checked.passed);
      int fd = open(v.image.c_str(), O_RDONLY | O_CLOEXEC);
      dos::fat::Volume mounted;
      ASSERT_EQ(dos::fat::Mount(fd, static_cast<std::uint64_t>(lseek(fd, 0, SEEK_END)), 0, mounted), dos::Success);
      // A directory is named by its first cluster, a file by the image offset of its entry. The
      // paths in the text have to be found from that alone.
      const dos::fat::DamageText met =
          c.directory ? dos::fat::BrokenDirectory(mounted, deep.front()) : dos::fat::BrokenChain(mounted, entry);
      close(fd);
      EXPECT_EQ(std::string(met.View()), checked.damage);
    }
  }
}

TEST(FatCheck, AChainLongerThanItsFileIsNoDamage) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  using V = const Volume&;
  struct Case {
    const char* what;
    std::function<bool(V)> patch;
  };
  const Case cases[] = {
      {"one cluster past the end, as DOSBox leaves it",
       [](V v) { return !LengthenChain(v.image, "::A.BIN", 1).empty(); }},
      {"many clusters, as a crash while a file grows leaves them",
       [](V v) { return !LengthenChain(v.image, "::SUB/DEEP/IN.TXT", 7).empty(); }},
      {"an empty file that holds a cluster",
       [](V v) {
         std::size_t at = EntryAt(v.image, "B       BIN", 0x20);
         if (at == std::string::npos) return false;
         PatchFile(v.image, at + dos::fat::dir::FileSize.offset, SizeBytes(0));
         // B.BIN now has size 0 and a chain of one cluster. Clusters that followed it stay taken
         // in the FAT but belong to no file, and the check has to let that pass as well.
         return SetFatEntry(v.image, v.b.front(), EndMark);
       }},
  };
  TempDir dir;
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.what) + ": " + c.what);
      Volume v;
      ASSERT_TRUE(v.Make(dir / "disk.img", kind));
      ASSERT_TRUE(c.patch(v));
      std::string report;
      ASSERT_FALSE(FsckClean(v.image, &report));
      // fsck.fat would cut the chain, and says so.
      EXPECT_NE(report.find("cluster chain length is >"), std::string::npos) << report;
      Checked checked = Check(v.image);
      EXPECT_TRUE(checked.passed) << checked.damage;
      EXPECT_EQ(checked.damage, "");
    }
  }
}

TEST(FatCheck, AVolumeLargerThanItsRoomIsToldAtTheMount) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  TempDir dir;
  const std::string image = dir / "floppy.img";
  ASSERT_TRUE(MakeImage(image, 1440));
  // 1440 KB are 2880 sectors, which the boot sector still claims after the file is cut to 2000.
  ASSERT_EQ(truncate(image.c_str(), 2000LL * 512), 0);
  Checked floppy = Check(image);
  ASSERT_TRUE(floppy.mounted);
  EXPECT_FALSE(floppy.passed);
  EXPECT_EQ(floppy.damage, "the boot sector gives the volume 2880 sectors, the image holds 2000");

  const std::string disk = dir / "disk.img";
  long long second = 0;
  // 2048 KB are 4096 sectors. The second partition lies behind the first, so the image is long
  // enough for the 4120 sectors claimed below, and only the partition's own length can show that
  // they do not fit. The poked bytes 18 10 read as 0x1018, which is 4120.
  ASSERT_TRUE(MakeTwoPartitionImage(disk, 2048, 2048, "-F 12", second));
  // 4096 sectors become 4120.
  PokeImage(disk, PartitionSector * 512 + dos::fat::bpb::TotalSectors16.offset, {0x18, 0x10});
  Checked first = Check(disk, 1);
  ASSERT_TRUE(first.mounted);
  EXPECT_FALSE(first.passed);
  EXPECT_EQ(first.damage, "the boot sector gives the volume 4120 sectors, its partition holds 4096");
}

// Through the DOS services of an image drive: the file whose chain is too long is
// deleted, cut, replaced or grown, or another file is written beside it.
class SurplusFile : public ::testing::Test {
 public:
  TempDir dir;
  std::string image = dir / "disk.img";
  const std::string content = Varied(9000);
  std::vector<unsigned> chain;  // A.BIN's clusters with the surplus

  // The variables are cleared before the restart, so the drive of an image about to be deleted is
  // not set up again for the next test.
  void TearDown() override {
    ClearDosVariables();
    dos::Restart();
  }
  // Called again for each kind and case on the same path. The restart comes last, once the image
  // is complete and the variable names it, so the drive starts from the new image with nothing
  // kept from the one before.
  bool Make(const Kind& kind) {
    if (!MakeImage(image, kind.kilobytes, kind.options) || !PutImageFile(image, "::A.BIN", content)) return false;
    if (!PutImageFile(image, "::KEEP.TXT", "kept")) return false;
    if (LengthenChain(image, "::A.BIN", 2).empty()) return false;
    chain = ClustersOf(image, "::A.BIN");
    ClearDosVariables();
    setenv("DOS_DRIVE_A", image.c_str(), 1);
    dos::Restart();
    return true;
  }
  // Gives the first failure, or else what Close returned, so an error met only at closing is not
  // lost. Empty `bytes` still make a write: in DOS a write of no bytes sets the file's size to the
  // current position. The count is 16 bits wide, so `bytes` may hold at most 65535.
  static int WriteAt(const char* name, std::int32_t at, const std::string& bytes, bool create = false) {
    int h = -1;
    int code = create ? dos::Create(name, dos::Archive, h) : dos::Open(name, dos::ReadWriteAccess, h);
    if (code != dos::Success) return code;
    std::int32_t position = 0;
    std::uint16_t n = 0;
    code = dos::Seek(h, at, 0, position);
    if (code == dos::Success) code = dos::Write(h, bytes.data(), static_cast<std::uint16_t>(bytes.size()), n);
    int closed = dos::Close(h);
    return code != dos::Success ? code : closed;
  }
};

TEST_F(SurplusFile, GoesWhenItsFileIsDeletedCutOrReplacedAndStaysWhenNot) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  struct Case {
    const char* what;
    std::function<int(const SurplusFile&)> change;
    std::string after;  // A.BIN's content afterwards ("-": gone)
    // True where the file's size is not set anew: writing over bytes 100 to 103, or writing a
    // different file, must leave the surplus alone.
    bool surplusStays;
  };
  const std::string cut = content.substr(0, 4000);
  const Case cases[] = {
      {"deleted", [](const SurplusFile&) { return dos::Delete("A:\\A.BIN"); }, "-", false},
      {"cut inside", [](const SurplusFile&) { return WriteAt("A:\\A.BIN", 4000, ""); }, cut, false},
      {"cut at its end",
       [](const SurplusFile& t) { return WriteAt("A:\\A.BIN", static_cast<std::int32_t>(t.content.size()), ""); },
       content, false},
      {"replaced", [](const SurplusFile&) { return WriteAt("A:\\A.BIN", 0, "new", true); }, "new", false},
      {"written over in place", [](const SurplusFile&) { return WriteAt("A:\\A.BIN", 100, "over"); },
       content.substr(0, 100) + "over" + content.substr(104), true},
      {"another file written", [](const SurplusFile&) { return WriteAt("A:\\NEW.TXT", 0, "new", true); }, content,
       true},
  };
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.what) + ": " + c.what);
      ASSERT_TRUE(Make(kind));
      // What fsck.fat says before the change is kept whole. If a new file took a surplus cluster,
      // the findings afterwards would differ from it.
      const std::string before = FsckFindings(image);
      ASSERT_NE(before.find("/A.BIN\n  File size is 9000 bytes, cluster chain length is >"), std::string::npos)
          << before;
      EXPECT_EQ(c.change(*this), dos::Success);
      // The drive is restarted before the image file is read directly, so the result is what
      // reached the image and not what the drive still held.
      dos::Restart();
      EXPECT_EQ(ImageFile(image, "::A.BIN"), c.after == "-" ? "" : c.after);
      EXPECT_EQ(ImageFile(image, "::KEEP.TXT"), "kept");
      // fsck.fat finds nothing new: the surplus it would cut, or nothing at all.
      EXPECT_EQ(FsckFindings(image), c.surplusStays ? before : "") << "before:\n" << before;
    }
  }
}

// Growing into the surplus takes no new cluster: the chain is the file's already.
TEST_F(SurplusFile, IsWhereItsFileGrowsFirst) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    ASSERT_TRUE(Make(kind));
    Checked layout = Check(image);
    // With clusters of 512 bytes, 9000 bytes need 18 and the surplus makes 20. That is 10240
    // bytes, which leaves room for 1240 more.
    const std::size_t room = chain.size() * layout.layout.ClusterBytes() - content.size();
    // Exactly `room` bytes, so the file ends where its last cluster ends. One byte more would need
    // a new cluster, and fewer might leave a surplus one unused.
    const std::string more = Varied(room + 9000).substr(9000);
    ASSERT_EQ(WriteAt("A:\\A.BIN", static_cast<std::int32_t>(content.size()), more), dos::Success);
    dos::Restart();
    // The same clusters in the same order: nothing was added, and the surplus was not freed and
    // taken again elsewhere.
    EXPECT_EQ(ClustersOf(image, "::A.BIN"), chain);
    EXPECT_EQ(ImageFile(image, "::A.BIN"), content + more);
    std::string report;
    // The size now needs the whole chain, so the complaint about its length is gone.
    EXPECT_TRUE(FsckClean(image, &report)) << report;
  }
}

}  // namespace
