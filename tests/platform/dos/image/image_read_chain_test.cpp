// A file opened for reading has its chain followed only as far as its reads go: damage
// far into the chain, met there or made by another program between two reads, gives
// exactly the file's own bytes before it, then a read fault and a volume that refuses
// changes; a change past what was followed is followed as it is; a file read in part
// is stamped and let go whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_fixture.h"
#include "platform/dos.h"
#include "platform/waiting.h"

namespace {

// FAT32 of one-sector clusters: a 300,000-byte file takes 586 of them, far more than
// the first read of 20,480 bytes follows.
const Kind Fat32{"FAT32", 40960, "-F 32 -s 1"};
constexpr std::size_t FileBytes = 300000;
constexpr std::size_t Damaged = 400;  // the chain index where the damage lies

class ImageReadChain : public ImageDrive {
 protected:
  std::vector<unsigned> clusters;
  const std::string bytes = Pattern(FileBytes, 3);

  void SetUp() override {
    ImageDrive::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(Make(Fat32));
    ASSERT_TRUE(PutImageFile(image, "::FILE.BIN", bytes));
    clusters = ClustersOf(image, "::FILE.BIN");
    ASSERT_EQ(clusters.size(), (FileBytes + 511) / 512);
  }
  // The first sector of cluster 2, from the boot sector.
  long long DataSector() const {
    const std::string boot = ReadFile(image).substr(0, 48);
    auto le = [&boot](std::size_t at, int width) {
      long long v = 0;
      for (int i = width - 1; i >= 0; --i)
        v = v * 256 + static_cast<unsigned char>(boot[at + static_cast<std::size_t>(i)]);
      return v;
    };
    return le(14, 2) + le(16, 1) * le(36, 4);
  }
  // Reads on until a read fails or ends; the bytes, and the code of the last read.
  static std::string ReadOn(int h, int& code) {
    std::string out;
    char buffer[BlockBytes];
    std::uint16_t n = 0;
    while ((code = dos::Read(h, buffer, sizeof buffer, n)) == dos::Success && n > 0) out.append(buffer, n);
    return out;
  }
  // Opens FILE.BIN to be read and reads its first block, as far as a change made after it
  // is then followed; "" when either fails.
  static std::string OpenAndReadFirstBlock(int& h) {
    std::string first;
    if (dos::Open("A:\\FILE.BIN", dos::ReadAccess, h) != dos::Success) return first;
    char buffer[BlockBytes];
    std::uint16_t n = 0;
    if (dos::Read(h, buffer, sizeof buffer, n) == dos::Success) first.assign(buffer, n);
    return first;
  }
  static constexpr std::size_t BlockBytes = 20480;
};

struct Damage {
  const char* what;
  unsigned entry;  // the new FAT entry of the cluster at Damaged: the cluster index, else a mark
  bool toIndex;    // `entry` is a chain index whose cluster it names
};
const Damage Damages[] = {
    {"a loop back into the part read first", 100, true},
    {"a free cluster", 0, false},
    {"a chain shorter than its file", EndMark, false},
};

TEST_F(ImageReadChain, DamageFarIntoTheChainGivesTheFileBeforeItThenAReadFault) {
  for (const Damage& d : Damages) {
    SCOPED_TRACE(d.what);
    ASSERT_TRUE(SetFatEntry(image, clusters[Damaged], d.toIndex ? clusters[d.entry] : d.entry));
    const std::string before = ReadFile(image);
    Map();
    std::int64_t length = 0;
    int h = -1;
    ASSERT_EQ(dos::Open("A:\\FILE.BIN", dos::ReadAccess, h), dos::Success);
    EXPECT_EQ(dos::GetFileLength(h, length), dos::Success);
    EXPECT_EQ(length, static_cast<std::int64_t>(FileBytes));
    int code = 0;
    const std::string read = ReadOn(h, code);
    EXPECT_EQ(code, dos::ReadFault);
    EXPECT_EQ(read.size(), (Damaged + 1) * 512);
    EXPECT_TRUE(read == bytes.substr(0, read.size()));
    static_cast<void>(dos::Close(h));
    // The damage met refuses every change from now on.
    EXPECT_NE(WriteAll("A:\\NEW.TXT", "x"), 0);
    EXPECT_EQ(ReadFile(image), before);
    ASSERT_TRUE(SetFatEntry(image, clusters[Damaged], clusters[Damaged + 1]));
    dos::Restart();
  }
}

TEST_F(ImageReadChain, DamageAnotherProgramMakesBetweenTwoReadsIsMetThere) {
  for (const Damage& d : Damages) {
    SCOPED_TRACE(d.what);
    Map();
    int h = -1;
    const std::string first = OpenAndReadFirstBlock(h);
    ASSERT_EQ(first.size(), BlockBytes);
    platform::Waiting();
    ASSERT_TRUE(SetFatEntry(image, clusters[Damaged], d.toIndex ? clusters[d.entry] : d.entry));
    int code = 0;
    const std::string read = first + ReadOn(h, code);
    EXPECT_EQ(code, dos::ReadFault);
    EXPECT_EQ(read.size(), (Damaged + 1) * 512);
    EXPECT_TRUE(read == bytes.substr(0, read.size()));
    static_cast<void>(dos::Close(h));
    ASSERT_TRUE(SetFatEntry(image, clusters[Damaged], clusters[Damaged + 1]));
    dos::Restart();
  }
}

// A change to the part of the chain already followed makes the file another one: the
// handle reads nothing more. The same change past it is a file read whole.
TEST_F(ImageReadChain, AChangeWhereTheReadsWentLosesTheFileOneFurtherOnIsFollowed) {
  Map();
  int h = -1;
  ASSERT_EQ(OpenAndReadFirstBlock(h).size(), BlockBytes);
  platform::Waiting();
  char buffer[BlockBytes];
  std::uint16_t n = 0;
  // Cluster 10 of the file now ends the chain.
  ASSERT_TRUE(SetFatEntry(image, clusters[10], EndMark));
  EXPECT_EQ(dos::Read(h, buffer, sizeof buffer, n), dos::ReadFault);
  EXPECT_EQ(dos::Close(h), dos::ReadFault);
  platform::Waiting();
  ASSERT_TRUE(SetFatEntry(image, clusters[10], clusters[11]));

  // Clusters 500 and on moved elsewhere, with their bytes, while the file was open.
  std::vector<unsigned> moved;
  for (unsigned c = clusters.back() + 1; moved.size() < clusters.size() - 500; ++c) moved.push_back(c);
  const std::string first = OpenAndReadFirstBlock(h);
  ASSERT_EQ(first.size(), BlockBytes);
  platform::Waiting();
  const long long data = DataSector();
  for (std::size_t k = 0; k < moved.size(); ++k) {
    const std::string piece = bytes.substr((500 + k) * 512, 512);
    PokeImage(image, (data + moved[k] - 2) * 512, std::vector<unsigned char>(piece.begin(), piece.end()));
    ASSERT_TRUE(SetFatEntry(image, moved[k], k + 1 < moved.size() ? moved[k + 1] : EndMark));
    ASSERT_TRUE(SetFatEntry(image, clusters[500 + k], 0));
  }
  ASSERT_TRUE(SetFatEntry(image, clusters[499], moved[0]));
  int code = 0;
  EXPECT_TRUE(first + ReadOn(h, code) == bytes);
  EXPECT_EQ(code, dos::Success);
  EXPECT_EQ(dos::Close(h), dos::Success);
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

// A handle that read only the start of its file still settles the whole of it: a date
// set names the file's first cluster, and a name let go frees every cluster.
TEST_F(ImageReadChain, AFileReadInPartIsStampedAndLetGoWhole) {
  Map();
  int h = -1;
  char buffer[20480];
  std::uint16_t n = 0;
  ASSERT_EQ(dos::Open("A:\\FILE.BIN", dos::ReadAccess, h), dos::Success);
  ASSERT_EQ(dos::SetFileDateTime(h, 0x6000, 0x5A21), dos::Success);  // 12:00, 2025-01-01
  int code = 0;
  EXPECT_TRUE(ReadOn(h, code) == bytes);
  EXPECT_EQ(dos::Close(h), dos::Success);
  EXPECT_TRUE(OnImage("::FILE.BIN") == bytes);
  EXPECT_NE(M("mdir", "::FILE.BIN").out.find("2025-01-01  12:00"), std::string::npos) << M("mdir", "::FILE.BIN").out;

  ASSERT_EQ(dos::Open("A:\\FILE.BIN", dos::ReadAccess, h), dos::Success);
  ASSERT_EQ(dos::Read(h, buffer, sizeof buffer, n), dos::Success);
  ASSERT_EQ(dos::RemoveName(h), dos::Success);
  EXPECT_EQ(dos::Close(h), dos::Success);
  EXPECT_EQ(M("mdir -b", "::").out, "");
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
}

}  // namespace
