/*
 * Checks what keyscript::Parse makes of key scripts. Pairs turns the parsed items into one line of
 * text, which tables of cases compare with the expected keys; scripts with mistakes must give an
 * error instead.
 */
#include "platform/backend/headless/keyscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A key becomes its character and scan code in hex, with + in front when typed ahead, and a dump
// becomes S: "<Ahead>x<Screen>y" gives "+782D S 7915".
std::string Pairs(std::string_view script) {
  std::vector<keyscript::Item> items;
  std::string error;
  if (!keyscript::Parse(script, items, error)) return "error: " + error;
  std::string out;
  char text[16];
  for (const auto& item : items) {
    if (item.kind == keyscript::Item::Kind::Screen) {
      out += "S ";
      continue;
    }
    std::snprintf(text, sizeof text, "%s%02X%02X ", item.ahead ? "+" : "", item.key.character, item.key.scanCode);
    out += text;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(KeyScript, NamesAndCharactersGiveTheBiosPairs) {
  struct Case {
    const char* script;
    const char* pairs;
  };
  // The cases also fix that line breaks type nothing and that a character without a key of its
  // own, such as é, gets scan code 00.
  const Case cases[] = {
      {"aA1 ", "611E 411E 3102 2039"},
      {"<Enter><Esc><Tab><Bksp>", "0D1C 1B01 090F 080E"},
      {"<Up><Down><Left><Right>", "0048 0050 004B 004D"},
      {"<Home><End><PgUp><PgDn><Ins><Del>", "0047 004F 0049 0051 0052 0053"},
      {"<F1><F5><F10>", "003B 003F 0044"},
      {"<Ctrl-A><Ctrl-D><Ctrl-S><Ctrl-Z>", "011E 0420 131F 1A2C"},
      {"<Alt-A><Alt-N><Alt-Z>", "001E 0031 002C"},
      {"<<>>", "3C33 3E34"},
      {"a\nb\r\nc", "611E 6230 632E"},
      {"<Screen><Screen>x", "S S 782D"},
      {"<Ahead>x<Ahead><F1>y", "+782D +003B 7915"},
      {"é░", "8200 B000"},
      {"\xE9", "E900"},  // a byte that is not UTF-8 types itself
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Pairs(c.script), c.pairs) << c.script;
}

TEST(KeyScript, MistakesAreReported) {
  const char* cases[] = {
      "<Foo>",   "<F11>",    "<F0>",     "<F010>", "<F99999999999>", "<F-1>", "<Ctrl-1>",
      "<Alt-a>", "ab<Enter", "x<Ahead>", "<>",     "\xE2\x82\xAC"};  // the euro sign: no key of code page 437
  // Only the start of the text is compared, so the wording of the messages is left open.
  for (const char* c : cases) EXPECT_EQ(Pairs(c).rfind("error: ", 0), 0u) << c;
}

}  // namespace
