// The row list on the memory backend: moves, scrolling, pages past either end, and which rows it
// asks to be drawn (only those that come into view).
#include "ui/row_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testutil/memory_backend.h"
#include "testutil/text.h"

namespace ui {
namespace {

class RowListTest : public ::testing::Test {
 protected:
  RowListTest() : window(0, 0, 24, 79, 0x17) {}

  // Runs a list of count rows in screen rows 1-23 with keys; returns the key it gave back.
  KeyCode run(std::size_t count, std::vector<KeyCode> keys) {
    screen.backend.push_keys(keys);
    return run_list([this] { return band; }, count, place,
                    [this](std::size_t index, int row, bool lit) {
                      drawn.insert(index);
                      if (lit) scr_reverse_on();
                      scr_fill_rect(row, 0, row, kCols - 1);
                      scr_goto(row, 2);
                      tw_print_in_row("row " + std::to_string(index), kCols - 1);
                      scr_reverse_off();
                    });
  }
  // The text of screen row r from column 2, and whether it is lit.
  static std::string text(int r) { return testutil::trim_right(row_text(r).substr(2)); }
  static bool lit(int r) { return cell_at(r, 0).attr == 0x71; }
  // The screen row that is lit; -1 for none, -2 for more than one.
  static int lit_row() {
    int found = -1;
    for (int r = 1; r <= 23; ++r)
      if (lit(r)) found = found == -1 ? r : -2;
    return found;
  }

  TestScreen screen;
  PlainWindow window;
  ListBand band{1, 23};
  ListPlace place;
  std::set<std::size_t> drawn;
};

TEST_F(RowListTest, MovesScrollsAndPagesWithinTheList) {
  struct Case {
    const char* name;
    std::size_t count;
    ListPlace start;
    std::vector<KeyCode> keys;
    ListPlace end;
  };
  using namespace key;
  const Case cases[] = {
      {"down within the page", 100, {0, 0}, {kDown, kDown}, {0, 2}},
      {"down past the bottom scrolls", 100, {0, 22}, {kDown}, {1, 23}},
      {"up past the top scrolls", 100, {5, 5}, {kUp}, {4, 4}},
      {"up at the first row", 100, {0, 0}, {kUp}, {0, 0}},
      {"down at the last row", 30, {7, 29}, {kDown}, {7, 29}},
      {"page down keeps the highlight's place", 100, {0, 4}, {kPgDn}, {23, 27}},
      {"page down past the end", 30, {0, 4}, {kPgDn, kPgDn}, {7, 29}},
      {"page up past the start", 100, {10, 15}, {kPgUp}, {0, 0}},
      {"home and end", 100, {40, 50}, {kEnd, kHome}, {0, 0}},
      {"end", 100, {0, 3}, {kEnd}, {77, 99}},
      {"a list shorter than the band", 5, {0, 0}, {kPgDn, kEnd, kDown}, {0, 4}},
      {"a place outside the list is brought in", 30, {90, 95}, {}, {7, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place = c.start;
    std::vector<KeyCode> keys = c.keys;
    keys.push_back(kEnter);
    EXPECT_EQ(run(c.count, keys), kEnter);
    EXPECT_EQ(place.top, c.end.top);
    EXPECT_EQ(place.lit, c.end.lit);
    // The screen shows the page from top, the highlight alone lit, blanks past the end.
    for (int r = 1; r <= 23; ++r) {
      const std::size_t index = place.top + static_cast<std::size_t>(r - 1);
      EXPECT_EQ(text(r), index < c.count ? "row " + std::to_string(index) : "") << r;
    }
    EXPECT_EQ(lit_row(), 1 + static_cast<int>(place.lit - place.top));
  }
}

TEST_F(RowListTest, DrawsOnlyTheRowsThatComeIntoView) {
  run(1000000, {key::kDown, key::kPgDn, key::kUp, 'x'});
  // The first page, then one page on; Down and Up within them draw no other row.
  std::set<std::size_t> expected;
  for (std::size_t i = 0; i < 23 + 23; ++i) expected.insert(i);
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(place.top, 23u);
  EXPECT_EQ(place.lit, 23u);
}

TEST_F(RowListTest, GivesBackEveryOtherKeyAndAnEmptyListMovesNothing) {
  EXPECT_EQ(run(10, {'t'}), 't');
  EXPECT_EQ(run(10, {key::kEsc}), key::kEsc);
  place = {};
  EXPECT_EQ(run(0, {key::kDown}), key::kDown);
  EXPECT_EQ(lit_row(), -1);
}

}  // namespace
}  // namespace ui
