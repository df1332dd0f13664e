/*
 * Gives each test a fresh floppy image as drive A of a program run, and holds the checks on the
 * image and on host directories that such tests share.
 */
#include "image_tree.h"

#include <algorithm>
#include <filesystem>

void ImageTree::SetUp() {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  ASSERT_TRUE(MakeImage(image, 1440));
}

RunResult ImageTree::Run(const std::string& keys, const std::string& listed, std::map<std::string, std::string> env) {
  // Replaces a DOS_DRIVE_A the caller may have passed.
  env["DOS_DRIVE_A"] = image;
  return tree.Run(keys + "QY", {.args = {"3" + listed}, .env = env});
}

void ImageTree::ExpectClean(const std::string& after) {
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << after << "\n" << report;
}

std::vector<std::string> HostNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool OnlyLostClustersOrFatCopiesApart(std::string report) {
  // Each text is erased with its newline, so OnlyLostClusters still gets whole lines to judge.
  for (const char* apart : {"FATs differ but appear to be intact.\n", "  Using first FAT.\n"}) {
    if (std::size_t at = report.find(apart); at != std::string::npos) report.erase(at, std::string(apart).size());
  }
  return OnlyLostClusters(report);
}
