// TRACKEYE on the image of a DOS drive: with no DOS_DISK_A, drive A's image from
// DOS_DRIVE_A is read, so the sectors shown are those of the floppy ZORYX lists.

#include <gtest/gtest.h>

#include <string>

#include "files.h"
#include "headless.h"
#include "images.h"

namespace {

TEST(TrackEyeImageDrive, ReadsTheImageOfTheDosDrive) {
  if (!HaveImageTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  TempDir dir;
  const std::string image = dir / "floppy.img";
  ASSERT_TRUE(MakeImage(image, 360, "-F 12 -f 2 -r 112 -s 2"));
  std::string text;
  for (int i = 0; i < 32; ++i) text += ("line " + std::to_string(100 + i) + " of the file....").substr(0, 16);
  ASSERT_TRUE(PutImageFile(image, "::LINES.TXT", text));
  RunOptions options;
  options.workingDirectory = dir.Path();
  options.env["DOS_DRIVE_C"] = dir.Path();
  options.env["DOS_DRIVE_A"] = image;
  // Cluster 2 is sector 12 of the disk: side 1, track 0, sector 4.
  RunResult result = RunHeadless(TRACKEYE_BIN, "a1<Enter>0<Enter>4<Enter>1<Enter><Screen><Esc>", options);
  ASSERT_GE(result.screens.size(), 1u) << result.stderrText;
  const ScreenDump& shown = result.screens.at(0);
  EXPECT_EQ(shown.Text(56, 9, 16), text.substr(0, 16)) << shown.Picture();
  EXPECT_EQ(shown.Text(56, 10, 16), text.substr(16, 16)) << shown.Picture();
}

}  // namespace
