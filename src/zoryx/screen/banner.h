#pragma once
// The two banner texts: the title line of the browser's frame and the attribution line
// of the start-up notice. The checksums of their wording are fixed here; a build in
// which the wording was changed without its checksum stops at compile time, so a
// program that runs always carries the texts it was released with. The version in them
// comes from the build (version.h) and is not part of the checksum.

#include <cstdint>
#include <string_view>

#include "version.h"

constexpr std::string_view ProgramVersion = ZORYX_VERSION;

constexpr std::string_view TitleBefore = ">> ZORYX ";
constexpr std::string_view TitleAfter = " File Manager - by the ZORYX developers <<";
constexpr std::string_view AttributionBefore = "ZORYX Version ";
constexpr std::string_view AttributionAfter = "  -  written by the ZORYX developers";

constexpr int TitleWidth = 60;       // the title box of the frame
constexpr int AttributionRoom = 72;  // columns 7-78 of the notice

// A banner text with the version between its two parts, in a fixed-size store; the
// title is centred in its width (an odd blank goes to the right).
struct BannerText {
  char text[TitleWidth + AttributionRoom] = {};
  std::size_t length = 0;
  constexpr std::string_view View() const { return {text, length}; }
};

constexpr BannerText JoinBanner(std::string_view before, std::string_view after, std::size_t width) {
  BannerText out;
  std::size_t used = before.size() + ProgramVersion.size() + after.size();
  std::size_t left = width > used ? (width - used) / 2 : 0;
  auto put = [&out](std::string_view part) {
    for (char c : part) out.text[out.length++] = c;
  };
  for (std::size_t i = 0; i < left; ++i) put(" ");
  put(before);
  put(ProgramVersion);
  put(after);
  while (out.length < width) put(" ");
  return out;
}

inline constexpr BannerText TitleStore = JoinBanner(TitleBefore, TitleAfter, TitleWidth);
inline constexpr BannerText AttributionStore = JoinBanner(AttributionBefore, AttributionAfter, 0);
constexpr std::string_view TitleLine = TitleStore.View();
constexpr std::string_view AttributionLine = AttributionStore.View();

constexpr std::uint32_t BannerChecksum(std::string_view text, std::uint32_t sum = 2166136261u) {
  for (char c : text) {  // FNV-1a
    sum ^= static_cast<std::uint8_t>(c);
    sum *= 16777619u;
  }
  return sum;
}

constexpr std::uint32_t TitleWordingChecksum = 0x0AC238FAu;
constexpr std::uint32_t AttributionWordingChecksum = 0xA8457126u;

constexpr bool BannerTextsIntact() {
  return TitleLine.size() == TitleWidth && AttributionLine.size() <= AttributionRoom &&
         BannerChecksum(TitleAfter, BannerChecksum(TitleBefore)) == TitleWordingChecksum &&
         BannerChecksum(AttributionAfter, BannerChecksum(AttributionBefore)) == AttributionWordingChecksum;
}
static_assert(TitleBefore.size() + ProgramVersion.size() + TitleAfter.size() <= TitleWidth,
              "the version is too long for the title line");
static_assert(BannerTextsIntact(), "a banner text changed: update its checksum with it");
