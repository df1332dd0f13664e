#pragma once
// The two banner texts: the title line of the browser's frame and the attribution line
// of the start-up notice. Their checksums are fixed here; a build in which either text
// was changed without its checksum stops at compile time, so a program that runs always
// carries the texts it was released with.

#include <cstdint>
#include <string_view>

constexpr std::string_view TitleLine = "   >> ZORYX 1.2 File Manager - by the ZORYX developers <<   ";
constexpr std::string_view AttributionLine = "ZORYX Version 1.2  -  written by the ZORYX developers";

constexpr std::uint32_t BannerChecksum(std::string_view text) {
  std::uint32_t sum = 2166136261u;  // FNV-1a
  for (char c : text) {
    sum ^= static_cast<std::uint8_t>(c);
    sum *= 16777619u;
  }
  return sum;
}

constexpr std::uint32_t TitleLineChecksum = 0xDCC7E87Bu;
constexpr std::uint32_t AttributionLineChecksum = 0x41722BF7u;

constexpr bool BannerTextsIntact() {
  return TitleLine.size() == 60 && AttributionLine.size() <= 72 &&
         BannerChecksum(TitleLine) == TitleLineChecksum &&
         BannerChecksum(AttributionLine) == AttributionLineChecksum;
}
static_assert(BannerTextsIntact(), "a banner text changed: update its checksum with it");
