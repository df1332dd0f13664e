// ZORYX under tmux scrolling its list: the terminal is sent its own scroll of the list's
// rows, and after scrolls down and up, in one column and in two, it shows what the
// headless twin shows for the same keys, glyphs and colours, with nothing beside or
// below the screen; in a terminal made larger from 80x24 and in a large one.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files.h"
#include "tmux.h"
#include "utf8.h"
#include "zoryx.h"

namespace {

// A cell as tmux's capture-pane -e shows it: the glyph and the background (-1: the
// terminal's own).
struct PaneCell {
  char32_t glyph = U' ';
  int bg = -1;
};

// The pane's cells from capture-pane -e -N: SGR sequences change the background, every
// other code point is one cell; the cells after the last one tmux kept were never
// written (blank, the terminal's own colours).
std::vector<std::vector<PaneCell>> PaneCells(const std::string& captured, int width) {
  std::vector<std::vector<PaneCell>> rows;
  int bg = -1;
  std::size_t start = 0;
  while (start <= captured.size()) {
    std::size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    std::u32string line = DecodeUtf8(captured.substr(start, end - start));
    std::vector<PaneCell> row;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != 0x1B) {
        row.push_back(PaneCell{line[i], bg});
        continue;
      }
      std::size_t k = i + 2;
      std::string params;
      while (k < line.size() && ((line[k] >= '0' && line[k] <= '9') || line[k] == ';'))
        params += static_cast<char>(line[k++]);
      if (k < line.size() && line[k] == 'm') {
        std::vector<int> numbers;
        std::size_t p = 0;
        while (p <= params.size()) {
          std::size_t q = params.find(';', p);
          if (q == std::string::npos) q = params.size();
          numbers.push_back(q > p ? std::stoi(params.substr(p, q - p)) : 0);
          p = q + 1;
        }
        for (std::size_t n = 0; n < numbers.size(); ++n) {
          int v = numbers[n];
          if (v == 0 || v == 49) bg = -1;
          else if (v >= 40 && v <= 47) bg = v - 40;
          else if (v >= 100 && v <= 107) bg = v - 100 + 8;
          else if ((v == 38 || v == 48) && n + 1 < numbers.size()) {
            int skip = numbers[n + 1] == 5 ? 2 : 4;
            if (v == 48 && numbers[n + 1] == 5 && n + 2 < numbers.size()) bg = numbers[n + 2];
            n += static_cast<std::size_t>(skip);
          }
        }
      }
      i = k;
    }
    while (static_cast<int>(row.size()) < width) row.push_back(PaneCell{});
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

// Empty when the pane shows the screen in its top-left corner (the same glyphs, and one
// background for each background of the screen's attributes) and only blanks in the
// terminal's own colours elsewhere; else what differs.
std::string Differences(const std::string& captured, const ScreenDump& screen, int width, int height) {
  std::vector<std::vector<PaneCell>> pane = PaneCells(captured, width);
  std::map<int, int> bgOf, nibbleOf;  // screen background nibble <-> pane background
  std::string wrong;
  for (int r = 0; r < height && wrong.size() < 400; ++r) {
    for (int c = 0; c < width; ++c) {
      PaneCell cell =
          r < static_cast<int>(pane.size()) && c < static_cast<int>(pane[r].size()) ? pane[r][c] : PaneCell{};
      std::string where = "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
      if (r >= 25 || c >= 80) {
        if (cell.glyph != U' ' || cell.bg != -1) wrong += where + ": outside the screen not blank\n";
        continue;
      }
      char32_t glyph = screen.rows[r][static_cast<std::size_t>(c)];
      if (glyph != cell.glyph) {
        wrong += where + ": glyph differs\n";
        continue;
      }
      int nibble = (screen.attributes[r][c] >> 4) & 7;
      auto [seen, fresh] = bgOf.emplace(nibble, cell.bg);
      auto [back, freshBack] = nibbleOf.emplace(cell.bg, nibble);
      if (seen->second != cell.bg || back->second != nibble) wrong += where + ": background differs\n";
    }
  }
  return wrong;
}

class ZoryxTerminalScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names and sizes of every length, so that a scrolled row shares few cells with
    // the row it replaces.
    for (int i = 0; i < 90; ++i) {
      std::string name = std::string(1 + i % 8, static_cast<char>('A' + i % 26)) + std::to_string(i);
      if (name.size() > 8) name.resize(8);
      if (i % 3 != 0) name += "." + std::string(1 + i % 3, static_cast<char>('K' + i % 11));
      WriteFile(zoryx / name, std::string(static_cast<std::size_t>(i * 977 % 5000), 'x'));
    }
  }

  // The steps: one key each (the terminal compared after every key, so that each scroll
  // goes out on its own), then bursts of keys read before one update.
  static std::vector<std::string> Steps() {
    std::vector<std::string> steps;
    auto add = [&](const std::string& key, int times) {
      for (int i = 0; i < times; ++i) steps.push_back(key);
    };
    add("Down", 30), add("Up", 25), add("A", 1), add("Down", 40), add("Up", 30);
    add("Down Down Down", 3), add("Up Up", 3);
    return steps;
  }
  static std::string ScriptKeys(const std::string& step) {
    std::string keys;
    for (std::size_t at = 0; at < step.size();) {
      std::size_t end = step.find(' ', at);
      if (end == std::string::npos) end = step.size();
      std::string key = step.substr(at, end - at);
      keys += key.size() == 1 ? key : "<" + key + ">";
      at = end + 1;
    }
    return keys;
  }

  void ScrollAndCompare(int startWidth, int startHeight, int width, int height) {
    const std::vector<std::string> steps = Steps();
    std::string script;
    for (const std::string& step : steps) script += ScriptKeys(step) + "<Screen>";
    RunResult twin = zoryx.Run(script);
    ASSERT_EQ(twin.exitCode, 3) << twin.stderrText;
    ASSERT_EQ(twin.screens.size(), steps.size() + 1);

    Tmux tmux("scroll");
    std::string command = "cd '" + zoryx.C() + "' && LANG=C.UTF-8 LC_ALL=C.UTF-8 DOS_DRIVE_C='" + zoryx.C() +
                          "' DOS_LPT1=/dev/null " + ZORYX_BIN + "; sleep 30";
    ASSERT_EQ(tmux.Run("new-session -d -s t -x " + std::to_string(startWidth) + " -y " + std::to_string(startHeight) +
                       " \"" + command + "\""),
              0);
    if (startWidth != width || startHeight != height) {
      tmux.WaitFor("Please make the terminal at least 80 x 25.", 1);
      tmux.Run("resize-window -t t -x " + std::to_string(width) + " -y " + std::to_string(height));
    }
    tmux.WaitFor("Press any key to continue...");
    tmux.Keys("x");
    tmux.WaitFor("Files Found :  90");
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("after " + steps[i] + " (step " + std::to_string(i + 1) + ")");
      tmux.Keys(steps[i]);
      std::string last;
      bool same = tmux.WaitUntil([&](const std::string&) {
        last = Differences(tmux.Output("capture-pane -p -e -N -t t"), twin.screens[i], width, height);
        return last.empty();
      });
      ASSERT_TRUE(same) << last << tmux.Pane() << "\nwanted:\n" << twin.screens[i].Picture();
    }
  }

  Zoryx zoryx;
};

TEST_F(ZoryxTerminalScroll, ScrolledListsMatchTheTwinInATerminalMadeLargerFrom80x24) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  ScrollAndCompare(80, 24, 97, 31);
}

TEST_F(ZoryxTerminalScroll, ScrolledListsMatchTheTwinInALargeTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  ScrollAndCompare(132, 50, 132, 50);
}

}  // namespace
