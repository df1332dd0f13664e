#pragma once
// The run fixture of the scenarios on an image drive: a ZORYX tree whose drive A is a
// fresh 1.44 MB floppy image made by mkfs.fat, and the checks they share.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "images.h"
#include "zoryx.h"

class ImageTree : public ::testing::Test {
 protected:
  Zoryx tree;
  std::string image = tree.dir / "floppy.img";

  void SetUp() override;
  // ZORYX with drive A on the image, listing `listed` first, the keys then Quit.
  RunResult Run(const std::string& keys, const std::string& listed, std::map<std::string, std::string> env = {});
  // fsck.fat -n finds nothing; `after` says after what.
  void ExpectClean(const std::string& after = "");
  // mdir -a of a directory of the image.
  std::string Mdir(const std::string& dir = "::") { return Mtools(image, "mdir -a", dir).out; }
};

// The names in a host directory, sorted.
std::vector<std::string> HostNames(const std::string& dir);

// What fsck says after a kill between the writes of the two FAT copies (the first is
// the newer one and is used) is no fault; beyond that, only lost clusters.
bool OnlyLostClustersOrFatCopiesApart(std::string report);
