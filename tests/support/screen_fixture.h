#pragma once
// Starts the platform afresh in-process, headless, with a key script, and reads the
// video buffer back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"
#include "platform/video.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }
  void TearDown() override { platform::Uninstall(); }

  // A fresh platform whose keyboard types `script` (at most until it runs out).
  void Start(std::string_view script) {
    std::string error;
    ASSERT_TRUE(platform::StartHeadless(script, "", error)) << error;
  }

  // Fills the whole screen with `c` in `attribute`, to see what a call touches.
  static void Fill(char c, std::uint8_t attribute = 0x07) {
    for (int i = 0; i < video::BufferSize; i += 2) {
      video::Buffer()[i] = static_cast<std::uint8_t>(c);
      video::Buffer()[i + 1] = attribute;
    }
  }

  // The characters of `length` cells from (column, row) of the screen.
  static std::string Chars(int column, int row, int length) {
    std::string s;
    for (int c = column; c < column + length; ++c) {
      s += static_cast<char>(video::Buffer()[video::CellOffset(c, row)]);
    }
    return s;
  }
  static std::string Row(int row) { return Chars(1, row, 80); }
  static std::uint8_t Attr(int column, int row) { return video::Buffer()[video::CellOffset(column, row) + 1]; }
};
