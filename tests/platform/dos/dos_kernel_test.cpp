// The kernel's handles: the files of both kinds of drive under one table, a full table
// refusing before anything is made, a closed handle reaching nothing.

#include <filesystem>
#include <string>
#include <vector>

#include "image/image_fixture.h"

namespace {

// The names in a host directory, hidden ones too.
std::vector<std::string> HostNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

std::string ReadSome(int handle) {
  char buffer[64];
  std::uint16_t n = 0;
  if (dos::Read(handle, buffer, sizeof buffer, n) != dos::Success) return "<read failed>";
  return std::string(buffer, n);
}

class Handles : public ImageDrive {
 protected:
  void SetUp() override {
    ImageDrive::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(MakeImage(image, 1440));
    ASSERT_TRUE(PutImageFile(image, "::IMAGE.TXT", "image bytes"));
    WriteFile(tree / "c/host.txt", "host bytes");
    Map();
  }
};

}  // namespace

TEST_F(Handles, BothKindsShareOneTableAndAFullOneRefusesBeforeMakingAnything) {
  std::vector<int> open;
  int code = dos::Success;
  while (code == dos::Success && open.size() < 200) {
    int h = -1;
    code = dos::Open(open.size() % 2 ? "A:\\IMAGE.TXT" : "C:\\HOST.TXT", dos::ReadAccess, h);
    if (code == dos::Success) open.push_back(h);
  }
  EXPECT_EQ(code, dos::TooManyOpenFiles);
  EXPECT_EQ(open.size(), 64u);
  for (std::size_t i = 0; i < open.size(); ++i) {
    EXPECT_EQ(ReadSome(open[i]), i % 2 ? "image bytes" : "host bytes") << "handle " << open[i];
  }

  // New files and a replacement, each of which a full table refuses before it is made.
  int h = -1;
  EXPECT_EQ(dos::Create("C:\\NEW.TXT", dos::Archive, h), dos::TooManyOpenFiles);
  EXPECT_EQ(dos::CreateNewPrivate("C:\\PRIVATE.TXT", h), dos::TooManyOpenFiles);
  EXPECT_EQ(dos::Create("C:\\HOST.TXT", dos::Archive, h), dos::TooManyOpenFiles);
  EXPECT_EQ(dos::Create("A:\\NEW.TXT", dos::Archive, h), dos::TooManyOpenFiles);
  EXPECT_EQ(dos::CreateReplacement("A:\\IMAGE.TXT", 10, h), dos::TooManyOpenFiles);
  EXPECT_EQ(h, -1);
  for (int each : open) EXPECT_EQ(dos::Close(each), dos::Success);

  EXPECT_EQ(HostNames(tree / "c"), std::vector<std::string>{"host.txt"});
  EXPECT_EQ(ReadFile(tree / "c/host.txt"), "host bytes");
  EXPECT_EQ(M("mdir", "-b ::").out, "::/IMAGE.TXT\n");
  EXPECT_EQ(OnImage("::IMAGE.TXT"), "image bytes");
  std::string report;
  EXPECT_TRUE(Clean(&report)) << report;
  // Every handle is free again.
  EXPECT_EQ(WriteAll("A:\\NEW.TXT", "new"), dos::Success);
  EXPECT_EQ(OnImage("::NEW.TXT"), "new");
}

TEST_F(Handles, AClosedHandleReachesNothingAndItsNumberOnlyTheFileOpenedNext) {
  int image = -1;
  ASSERT_EQ(dos::Open("A:\\IMAGE.TXT", dos::ReadWriteAccess, image), dos::Success);
  ASSERT_EQ(dos::Close(image), dos::Success);
  std::uint16_t n = 1;
  EXPECT_EQ(dos::Write(image, "x", 1, n), dos::InvalidHandle);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ReadSome(image), "<read failed>");
  EXPECT_EQ(dos::Close(image), dos::InvalidHandle);
  EXPECT_EQ(dos::Abandon(image), dos::InvalidHandle);
  // A copy of no open file is no file at all, on either kind.
  int copy = -1;
  EXPECT_EQ(dos::CreateNewCopyOf("A:\\COPY.TXT", image, copy), dos::InvalidHandle);
  EXPECT_EQ(dos::CreateNewCopyOf("C:\\COPY.TXT", image, copy), dos::InvalidHandle);
  EXPECT_EQ(copy, -1);

  int host = -1;
  ASSERT_EQ(dos::Open("C:\\HOST.TXT", dos::ReadAccess, host), dos::Success);
  EXPECT_EQ(host, image) << "the lowest free handle is taken";
  EXPECT_EQ(ReadSome(host), "host bytes");
  EXPECT_EQ(dos::Close(host), dos::Success);
  EXPECT_EQ(OnImage("::IMAGE.TXT"), "image bytes");
  EXPECT_EQ(M("mdir", "-b ::").out, "::/IMAGE.TXT\n");
  EXPECT_EQ(HostNames(tree / "c"), std::vector<std::string>{"host.txt"});
}
