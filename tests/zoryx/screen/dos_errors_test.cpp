#include <gtest/gtest.h>

#include <string>

#include "zoryx/screen/screen.h"

namespace {

TEST(DosErrorMessage, ReasonPerCode) {
  const struct {
    int code;
    std::string reason;
  } cases[] = {
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {6, "Invalid file handle"},
      {8, "Not enough memory"},
      {10, "Invalid environment"},
      {11, "Invalid format"},
      {15, "Invalid drive specification"},
      {16, "Cannot remove current directory"},
      {17, "Not same device"},
      {100, "Disk read error"},
      {101, "Disk write error"},
      {0, "Please check your disk / drive"},
      {1, "Please check your disk / drive"},
      {7, "Please check your disk / drive"},
      {18, "Please check your disk / drive"},
      {150, "Please check your disk / drive"},
      {-1, "Please check your disk / drive"},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorMessage(c.code).Str(), "ERROR: " + c.reason) << c.code;
}

TEST(DosErrorMessage, SameCodeSameTextWhateverCameBefore) {
  DosErrorMessage(2);
  EXPECT_EQ(DosErrorMessage(18).Str(), "ERROR: Please check your disk / drive");
  EXPECT_EQ(DosErrorMessage(16).Length(), 38u);
}

}  // namespace
