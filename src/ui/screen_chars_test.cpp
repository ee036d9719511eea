// Decoded text on the grid: characters beyond CP437 in cells of their own, wide ones over two
// cells, combining marks on the character before them, and windows, save areas and scrolling
// over such cells.
#include <gtest/gtest.h>

#include "testutil/memory_backend.h"
#include "ui/screen.h"

namespace ui {
namespace {

class ScreenChars : public ::testing::Test {
 protected:
  TestScreen screen;
  int window = 0;
  void SetUp() override { window = tw_open_plain(1, 0, 23, 79, 0x17); }
  // Row r's cells as UTF-8, blanks at the end dropped.
  static std::string shown(int r) {
    std::string s = row_utf8(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(ScreenChars, CharactersWideCharactersAndMarks) {
  tw_goto(window, 1, 1);
  tw_write_line(window, U"a\u00E9\u4E2D\u0301b", 0);
  EXPECT_EQ(cell_at(1, 0), (Cell{'a', 0x17}));  // ASCII stays a byte cell
  EXPECT_EQ(cell_at(1, 1).uc, 0xE9u);
  EXPECT_EQ(cell_at(1, 2).uc, 0x4E2Du);
  EXPECT_EQ(cell_at(1, 2).marks[0], 0x0301u);
  EXPECT_EQ(cell_at(1, 3).uc, kWideRight);
  EXPECT_EQ(cell_at(1, 3).attr, 0x17);
  EXPECT_EQ(cell_at(1, 4), (Cell{'b', 0x17}));
  EXPECT_EQ(shown(1), "a\u00E9\u4E2D\u0301b");
  EXPECT_EQ(row_text(1).substr(0, 5),
            "a??\x20"
            "b");
}

TEST_F(ScreenChars, AsciiTextLeavesTheGridAsTheByteFormDoes) {
  tw_goto(window, 1, 1);
  tw_write_line(window,
                "ab\tc\x01\x08\x0B\x0C"
                "d\x1B",
                0);
  const Grid bytes = grid();
  tw_clear(window);
  tw_goto(window, 1, 1);
  tw_write_line(window,
                U"ab\tc\x01\x08\x0B\x0C"
                "d\x1B",
                0);
  EXPECT_EQ(grid(), bytes);
}

TEST_F(ScreenChars, WhatMustNotReachTheTerminalShowsAsTheReplacementGlyph) {
  tw_goto(window, 1, 1);
  tw_write_line(window, U"a\u0085b\u202Ec\u200Bd\uFEFF", 0);
  EXPECT_EQ(shown(1), "a\uFFFDb\uFFFDc\uFFFDd\uFFFD");
}

TEST_F(ScreenChars, MarkWithoutCharacterSitsOnANoBreakSpaceAndAThirdMarkIsDropped) {
  tw_goto(window, 1, 1);
  tw_write_line(window, U"\u0301x\u0301\u0302\u0303\ty\u0308", 0);
  EXPECT_EQ(cell_at(1, 0).uc, 0xA0u);
  EXPECT_EQ(cell_at(1, 0).marks[0], 0x0301u);
  EXPECT_EQ(shown(1), "\u00A0\u0301x\u0301\u0302      y\u0308");
}

TEST_F(ScreenChars, WideCharacterThatDoesNotFitTheRowIsDropped) {
  std::u32string text(79, U'x');
  text += U"\u4E2D";
  tw_goto(window, 1, 1);
  tw_write_line(window, text, 0);
  EXPECT_EQ(cell_at(1, 79), (Cell{' ', 0x17}));
  EXPECT_EQ(shown(2), "");
  // In a row: the wide character at the last column is dropped with what follows.
  scr_goto(5, 70);
  tw_print_in_row(U"\u4E2D\u4E2D\u4E2D\u4E2D\u4E2Dz", 78);
  EXPECT_EQ(row_utf8(5).substr(70), "\u4E2D\u4E2D\u4E2D\u4E2D  ");
  EXPECT_EQ(cursor_col(), 78);
}

TEST_F(ScreenChars, WindowsAndScrollingKeepEveryCell) {
  tw_goto(window, 3, 1);
  tw_write_line(window, U"\u4E2D\u6587 \u0416", 0);
  const Grid before = grid();
  {
    Window popup(2, 1, 6, 20, 0x47);  // its left edge cuts the first wide character
    EXPECT_EQ(cell_at(3, 1).ch, 0xBA);
  }
  EXPECT_EQ(grid(), before);
  scr_scroll_rect(1, 0, 23, 79, 1);
  EXPECT_EQ(shown(4), "\u4E2D\u6587 \u0416");
  scr_reverse_on();
  tw_goto(window, 1, 1);
  tw_write_line(window, U"\u4E2D", 0);
  EXPECT_EQ(cell_at(1, 0).attr, 0x71);
  EXPECT_EQ(cell_at(1, 1).attr, 0x71);
}

}  // namespace
}  // namespace ui
