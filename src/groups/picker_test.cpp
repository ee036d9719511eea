// The highlight picker on the base window's band (rows 8 to 20).
#include "groups/picker.h"

#include <gtest/gtest.h>

#include "testutil/memory_backend.h"

namespace groups {
namespace {

using ui::key::kDown;
using ui::key::kEnter;
using ui::key::kEsc;
using ui::key::kLeft;
using ui::key::kRight;
using ui::key::kUp;

std::vector<std::string> numbered(int n, const char* prefix = "group") {
  std::vector<std::string> v;
  char buf[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%s%03d", prefix, i);
    v.push_back(buf);
  }
  return v;
}

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::open_window(0, 0, 24, 79, 0x17); }

  // Runs the picker on names with the keys given, ending with the last key's result.
  long pick(std::size_t current, const std::vector<std::string>& names,
            std::initializer_list<ui::KeyCode> keys) {
    screen.backend.push_keys(keys);
    return highlight_picker(current, names, 7, 3, ui::window_at(0));
  }

  // The reverse-video text in the band, and where it starts.
  struct Lit {
    std::string text;
    int row = -1, col = -1;
  };
  static Lit lit() {
    Lit l;
    for (int r = 8; r <= 20; ++r)
      for (int c = 1; c <= 78; ++c)
        if (ui::cell_at(r, c).attr == 0x71) {
          if (l.row < 0) l.row = r, l.col = c;
          l.text.push_back(static_cast<char>(ui::cell_at(r, c).ch));
        }
    return l;
  }
  static bool band_blank() {
    for (int r = 8; r <= 20; ++r)
      if (ui::row_text(r).substr(1, 78) != std::string(78, ' ')) return false;
    return true;
  }
  // Stops the picker at the next wait and reports what was lit then.
  Lit lit_after(std::size_t current, const std::vector<std::string>& names,
                std::initializer_list<ui::KeyCode> keys) {
    screen.backend.push_keys(keys);
    try {
      highlight_picker(current, names, 7, 3, ui::window_at(0));
    } catch (const ui::NoMoreKeys&) {
    }
    return lit();
  }

  ui::TestScreen screen;
};

TEST_F(PickerTest, LayoutOfShortAndTwelveCharacterNames) {
  PickerLayout a = picker_layout({"comp", "misc12ab"}, 7, 3, ui::window_at(0));
  EXPECT_EQ(a.columns, 7);
  EXPECT_EQ(a.gap, 3);
  EXPECT_EQ(a.page_rows, 13);
  EXPECT_EQ(a.page_size, 91);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(a.cell_col(i), 2 + 11 * i);
  EXPECT_EQ(a.cell_row(0), 8);
  EXPECT_EQ(a.cell_row(90), 20);
  PickerLayout b = picker_layout({"abcdefghijkl"}, 7, 3, ui::window_at(0));
  EXPECT_EQ(b.columns, 5);
  EXPECT_EQ(b.gap, 4);
  EXPECT_EQ(b.cell_col(4), 66);
  // A name wider than the window gets one column, cut to what the row holds.
  PickerLayout c = picker_layout({std::string(200, 'z')}, 7, 3, ui::window_at(0));
  EXPECT_EQ(c.columns, 1);
  EXPECT_EQ(c.shown_width, 76);
}

TEST_F(PickerTest, DrawsNamesInColumnsWithTheFirstLit) {
  Lit l = lit_after(0, {"alt", "comp", "misc"}, {});
  EXPECT_EQ(l.text, "alt");
  EXPECT_EQ(l.row, 8);
  EXPECT_EQ(l.col, 2);
  EXPECT_EQ(ui::row_text(8).substr(2, 15), "alt   comp  mis");  // 13 columns, gap 2
}

TEST_F(PickerTest, OneNameArrowsDoNothingEnterGivesZero) {
  EXPECT_EQ(pick(0, {"only"}, {kUp, kDown, kLeft, kRight, kEnter}), 0);
  EXPECT_TRUE(band_blank());
}

TEST_F(PickerTest, MovesWithoutWrapping) {
  const auto names = numbered(10);  // rows of 7: g000-g006, g007-g009
  struct Case {
    std::size_t start;
    std::initializer_list<ui::KeyCode> keys;
    long expected;
  } cases[] = {
      {0, {kRight, kRight, kEnter}, 2},
      {9, {kRight, kEnter}, 9},  // Right on the last name
      {9, {kDown, kEnter}, 9},   // Down on the last name
      {8, {kDown, kEnter}, 9},   // Down on the last row: the next name
      {0, {kLeft, kEnter}, 0},   // Left on the first name
      {3, {kUp, kEnter}, 2},     // Up on the first row moves one left
      {0, {kUp, kEnter}, 0},     // and does nothing on name 0
      {4, {kDown, kEnter}, 5},   // nothing below: the next name instead
      {2, {kDown, kEnter}, 9},
      {9, {kUp, kEnter}, 2},
      {7, {kLeft, kEnter}, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(pick(c.start, names, c.keys), c.expected) << c.start;
}

TEST_F(PickerTest, ScrollsRowByRowPastThePage) {
  const auto names = numbered(100);
  // Right from the last cell of the page scrolls up one row.
  Lit l = lit_after(90, names, {kRight});
  EXPECT_EQ(l.text, "group091");
  EXPECT_EQ(l.row, 20);
  EXPECT_EQ(l.col, 2);
  EXPECT_EQ(ui::row_text(8).substr(2, 8), "group007");
  EXPECT_EQ(ui::row_text(20).substr(13, 8), "group092");
  EXPECT_EQ(ui::row_text(20).substr(68, 8), "group097");
  // Up on the top row then scrolls back down.
  ui::reset_layer();
  ui::open_window(0, 0, 24, 79, 0x17);
  l = lit_after(90, names,
                {kRight, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp});
  EXPECT_EQ(l.text, "group000");
  EXPECT_EQ(ui::row_text(8).substr(2, 8), "group000");
  EXPECT_EQ(ui::row_text(20).substr(2, 8), "group084");
  EXPECT_EQ(pick(90, names, {kRight, kDown, kEnter}), 98);
}

TEST_F(PickerTest, CurrentBeyondTheFirstPageIsBroughtIntoView) {
  const auto names = numbered(300);
  Lit l = lit_after(250, names, {});
  EXPECT_EQ(l.text, "group250");
  EXPECT_EQ(l.row, 20);
  EXPECT_EQ(pick(250, names, {kEnter}), 250);
  EXPECT_EQ(pick(299, names, {kLeft, kEnter}), 298);
  EXPECT_EQ(pick(5000, names, {kEnter}), 299);
}

TEST_F(PickerTest, TypedLetterJumpsInACircle) {
  const std::vector<std::string> names = {"Alpha", "beta", "Bravo", "charlie", "2600", "486"};
  struct Case {
    std::size_t start;
    std::initializer_list<ui::KeyCode> keys;
    long expected;
  } cases[] = {
      {0, {'b', kEnter}, 1}, {0, {'B', 'b', kEnter}, 2},  // either case
      {2, {'b', kEnter}, 1},                              // wraps around
      {3, {'c', kEnter}, 3},                              // only itself: stays
      {0, {'4', kEnter}, 5}, {5, {'2', kEnter}, 4},
      {0, {'z', kEnter}, 0}, {0, {'a', kEnter}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pick(c.start, names, c.keys), c.expected) << c.start;
}

TEST_F(PickerTest, JumpBelowThePageLeavesTheMatchOnTheBottomRow) {
  auto names = numbered(200, "aaaaa");
  names[150] = "zulu";
  Lit l = lit_after(0, names, {'z'});
  EXPECT_EQ(l.text, "zulu");
  EXPECT_EQ(l.row, 20);
  EXPECT_EQ(l.col, 2 + 11 * (150 % 7));
  // And wrapping back above the page leaves it on the top row.
  ui::reset_layer();
  ui::open_window(0, 0, 24, 79, 0x17);
  names[3] = "yank";
  l = lit_after(0, names, {'z', 'y'});
  EXPECT_EQ(l.text, "yank");
  EXPECT_EQ(l.row, 8);
  EXPECT_EQ(ui::row_text(8).substr(2, 8), "aaaaa000");
  EXPECT_EQ(pick(0, names, {'z', 'y', kEnter}), 3);
}

TEST_F(PickerTest, OtherKeysComeBackNegatedAndLeaveTheBandBlank) {
  const auto names = numbered(120);
  const std::pair<ui::KeyCode, long> cases[] = {
      {kEsc, -27},       {ui::key::kF1, -0x3B00},       {' ', -32},
      {0x8100, -0x8100}, {ui::key::kCtrlPgUp, -0x8400}, {'#', -'#'},
  };
  for (auto [k, expected] : cases) {
    EXPECT_EQ(pick(95, names, {kDown, k}), expected);
    EXPECT_TRUE(band_blank());
  }
}

TEST_F(PickerTest, EscapeBytesInNamesShowAsGlyphs) {
  const std::vector<std::string> names = {"\x1b]0;x\a", "a\rb\n"};
  Lit l = lit_after(0, names, {});
  EXPECT_EQ(l.text, "\x1b]0;x\a");
  EXPECT_EQ(ui::row_text(8).substr(10, 4), "a\rb\n");
  ui::flush();
  EXPECT_EQ(screen.backend.bell_count(), 0);
}

}  // namespace
}  // namespace groups
