/*
 * Checks the text DosErrorMessage gives for a code: one table covers codes with a reason of their
 * own and codes that share one general reason, and a second test makes calls in a row to show that
 * the result depends on the current code alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "zoryx/screen/screen.h"

namespace {

TEST(DosErrorMessage, ReasonPerCode) {
  const struct {
    int code;
    std::string reason;
  } cases[] = {
      {dos::FileNotFound, "File not found"},
      {dos::PathNotFound, "Path not found"},
      {dos::TooManyOpenFiles, "Too many open files"},
      {dos::AccessDenied, "File access denied"},
      {dos::InvalidHandle, "Invalid file handle"},
      {dos::NotEnoughMemory, "Not enough memory"},
      {dos::InvalidEnvironment, "Invalid environment"},
      {dos::InvalidFormat, "Invalid format"},
      {dos::InvalidDrive, "Invalid drive specification"},
      {dos::RemoveCurrentDirectory, "Cannot remove current directory"},
      {dos::NotSameDevice, "Not same device"},
      {dos::ShortRead, "Disk read error"},
      {dos::ShortWrite, "Disk write error"},
      {dos::Success, "Please check your disk / drive"},
      {dos::InvalidFunction, "Please check your disk / drive"},
      {7, "Please check your disk / drive"},
      {dos::NoMoreFiles, "Please check your disk / drive"},
      {dos::WriteProtected, "Please check your disk / drive"},
      {-1, "Please check your disk / drive"},
  };
  // The code is printed on failure because several rows share one reason, so the text alone would
  // not tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(DosErrorMessage(c.code).Str(), "ERROR: " + c.reason) << c.code;
}

TEST(DosErrorMessage, SameCodeSameTextWhateverCameBefore) {
  DosErrorMessage(dos::FileNotFound);
  EXPECT_EQ(DosErrorMessage(dos::NoMoreFiles).Str(), "ERROR: Please check your disk / drive");
  // 38 is 7 characters for "ERROR: " plus 31 for the reason.
  EXPECT_EQ(DosErrorMessage(dos::RemoveCurrentDirectory).Length(), 38u);
}

}  // namespace
