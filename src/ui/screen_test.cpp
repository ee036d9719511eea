// The grid operations: windows and their save areas, borders, text output and its control
// bytes, line writing, scrolling, copying, reverse video, the cursor and key reading.
#include "ui/screen.h"

#include <gtest/gtest.h>

#include "testutil/memory_backend.h"
#include "ui/status.h"

namespace ui {
namespace {

std::string text_at(int row, int col, std::size_t n) { return row_text(row).substr(col, n); }

class ScreenTest : public ::testing::Test {
 protected:
  TestScreen screen;
};

TEST_F(ScreenTest, PopupTurnsBorderSingleAndCloseRestoresEveryCell) {
  open_window(0, 0, 24, 79, 0x17);
  tw_goto(0, 3, 2);
  tw_print("under the popup");
  const Grid before = grid();
  EXPECT_EQ(cell_at(0, 0), (Cell{0xC9, 0x17}));
  EXPECT_EQ(cell_at(24, 79), (Cell{0xBC, 0x17}));
  EXPECT_EQ(cell_at(0, 5), (Cell{0xCD, 0x17}));
  EXPECT_EQ(cell_at(5, 0), (Cell{0xBA, 0x17}));

  open_window(2, 5, 6, 30, 0x47);
  EXPECT_EQ(cell_at(0, 0).ch, 0xDA);
  EXPECT_EQ(cell_at(0, 79).ch, 0xBF);
  EXPECT_EQ(cell_at(24, 0).ch, 0xC0);
  EXPECT_EQ(cell_at(24, 79).ch, 0xD9);
  EXPECT_EQ(cell_at(10, 0).ch, 0xB3);
  EXPECT_EQ(cell_at(0, 40).ch, 0xC4);
  EXPECT_EQ(cell_at(2, 5), (Cell{0xC9, 0x47}));
  EXPECT_EQ(cell_at(3, 6), (Cell{' ', 0x47}));
  EXPECT_EQ(current_attribute(), 0x47);

  close_window();
  EXPECT_EQ(grid(), before);
  EXPECT_EQ(current_attribute(), 0x17);
  EXPECT_EQ(depth(), 0);
}

TEST_F(ScreenTest, PlainWindowKeepsBorderUnderItAndItsOwnWhenCovered) {
  open_window(0, 0, 24, 79, 0x17);
  const int plain = tw_open_plain(1, 0, 23, 79, 0x17);
  EXPECT_EQ(cell_at(0, 0).ch, 0xDA);  // the base window went single when the plain one opened
  open_window(6, 15, 17, 64, 0x30);
  EXPECT_EQ(cell_at(0, 0).ch, 0xDA);  // unchanged: the window under the help window has none
  EXPECT_EQ(cell_at(6, 15).ch, 0xC9);
  close_window();
  tw_close(plain);
  EXPECT_EQ(cell_at(0, 0).ch, 0xC9);
}

TEST_F(ScreenTest, CloseAllWindowsRestoresScreenBeforeBaseWindow) {
  scr_set_color(7, 0);
  scr_clear();
  tw_print("before");
  const Grid before = grid();
  open_window(0, 0, 24, 79, 0x17);
  open_window(20, 1, 23, 78, 0x47);
  close_all_windows();
  EXPECT_EQ(depth(), -1);
  EXPECT_EQ(grid(), before);
}

// Corners that cross once clamped make a window of no cells: opening and closing it, bordered
// or not, leaves every cell as it was, and the window under it gets its border back.
TEST_F(ScreenTest, WindowWithCrossedCornersLeavesTheScreenAlone) {
  struct Case {
    int top, left, bottom, right;
  };
  const Case cases[] = {
      {6, 6, -4, -4},   // both crossed, the far corner clamped to the screen's
      {10, 5, 3, 40},   // rows crossed
      {3, 40, 10, 5},   // columns crossed
      {30, 90, 24, 0},  // crossed only after clamping: rows 24 and 24, columns 79 and 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << "," << c.left << "," << c.bottom << "," << c.right);
    reset_layer();
    open_window(2, 2, 20, 70, 0x17);
    tw_goto(0, 1, 1);
    tw_print("under the window");
    const Grid before = grid();
    for (bool plain : {false, true}) {
      const int id = plain ? tw_open_plain(c.top, c.left, c.bottom, c.right, 0x47)
                           : tw_open(c.top, c.left, c.bottom, c.right, 0x47);
      tw_close(id);
      EXPECT_EQ(grid(), before);
    }
    open_window(c.top, c.left, c.bottom, c.right, 0x47);
    EXPECT_EQ(cell_at(2, 2).ch, 0xDA);  // the window under it went single all the same
    close_window();
    EXPECT_EQ(grid(), before);
  }
}

TEST_F(ScreenTest, GotoClampsToScreenAndMovesOnlyTheLayerCursor) {
  open_window(0, 0, 24, 79, 0x17);
  tw_goto(0, 30, 100);
  EXPECT_EQ(cursor_row(), 24);
  EXPECT_EQ(cursor_col(), 79);
  tw_goto(0, 3, 4);
  EXPECT_EQ(cursor_row(), 3);
  EXPECT_EQ(cursor_col(), 4);
  const int vr = visible_cursor_row(), vc = visible_cursor_col();
  EXPECT_FALSE(vr == 3 && vc == 4);
  scr_sync_cursor();
  EXPECT_EQ(visible_cursor_row(), 3);
  EXPECT_EQ(visible_cursor_col(), 4);
  // Windows without border count (1, 1) from their top-left corner.
  const int plain = tw_open_plain(1, 0, 23, 79, 0x17);
  tw_goto(plain, 1, 1);
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_col(), 0);
}

TEST_F(ScreenTest, PrintRunsOverBordersAndWrapsAndScrollsTheScreen) {
  open_window(0, 0, 24, 79, 0x17);
  tw_goto(0, 3, 70);
  tw_print("0123456789abcdef");
  EXPECT_EQ(text_at(3, 70, 10), "0123456789");
  EXPECT_EQ(text_at(4, 0, 6), "abcdef");
  EXPECT_EQ(visible_cursor_row(), 4);
  EXPECT_EQ(visible_cursor_col(), 6);

  scr_goto(24, 78);
  tw_print("XYZ");
  EXPECT_EQ(text_at(23, 78, 2), "XY");
  EXPECT_EQ(text_at(24, 0, 1), "Z");
  EXPECT_EQ(text_at(3, 0, 6), "abcdef");  // everything moved up one row
}

TEST_F(ScreenTest, ControlBytesActOnTheGrid) {
  struct Case {
    std::string text;
    int row, col;       // cursor afterwards, starting at (2, 10)
    std::string shown;  // row 2 from column 8
  } cases[] = {
      {"ab\rc", 2, 1, "  ab    "},
      {"ab\bc", 2, 12, "  ac    "},
      {"\b\b\b\b\b\b\b\b\b\b\b\bq", 2, 1, "        "},
      {"a\tb", 2, 17, "  a     "},
      {"a\nb", 3, 1, "  a     "},
      {"a\x0b"
       "b",
       3, 1, "  a     "},
      {"a\x0c"
       "b",
       3, 1, "  a     "},
      {"a\x7f"
       "b",
       2, 12, "  ab    "},
      {"\x1b[2J", 2, 14, "  \x1b[2J  "},
  };
  for (const Case& c : cases) {
    scr_set_color(7, 0);
    scr_clear();
    scr_goto(2, 10);
    tw_print(c.text);
    EXPECT_EQ(cursor_row(), c.row) << c.text;
    EXPECT_EQ(cursor_col(), c.col) << c.text;
    EXPECT_EQ(text_at(2, 8, 8), c.shown) << c.text;
  }
  scr_goto(0, 76);
  tw_print("\t");
  EXPECT_EQ(cursor_col(), 79);
}

TEST_F(ScreenTest, BellIsRungOnceWhenTheScreenIsNextShown) {
  tw_print("\a\a\a");
  EXPECT_EQ(screen.backend.bell_count(), 0);
  flush();
  EXPECT_EQ(screen.backend.bell_count(), 1);
  EXPECT_EQ(cell_at(0, 0).ch, ' ');
}

TEST_F(ScreenTest, GlyphPrintShowsControlBytesAsGlyphs) {
  scr_goto(1, 0);
  tw_print_glyphs(std::string("\x1b]0;x\a\r\n\b", 9));
  EXPECT_EQ(row_text(1).substr(0, 9), std::string("\x1b]0;x\a\r\n\b", 9));
  EXPECT_EQ(cursor_col(), 9);
  flush();
  EXPECT_EQ(screen.backend.bell_count(), 0);
}

// Untrusted text in one row: from (3, 10) up to column 40, over rows of dots. Each byte that
// would move the cursor elsewhere or ring is shown as its glyph; TAB and DEL act as in tw_print.
TEST_F(ScreenTest, PrintInRowKeepsEveryByteInItsRowUpToTheLastColumn) {
  // Row 3 from column 8 to 42: the text given, then dots.
  auto row3 = [](std::string s) {
    s.resize(35, '.');
    return s;
  };
  struct Case {
    std::string text;
    std::string shown;
    int col;  // cursor afterwards
  } cases[] = {
      {"ab\rc", row3("..ab\rc"), 14},
      {"ab\nc", row3("..ab\nc"), 14},
      {"ab\bc", row3("..ab\bc"), 14},
      {"a\x0b\x0c\ab", row3("..a\x0b\x0c\ab"), 15},
      {std::string("\x1b]0;x\x07\x00\x9b", 8), row3(std::string("..\x1b]0;x\x07\x00\x9b", 10)), 18},
      {"a\x7f"
       "b",
       row3("..ab"), 12},
      {"a\tb\tc", row3("..a.....b.......c"), 25},
      {"\t\t\t\t", row3(""), 40},
      {"\t\t\t\tx", row3("................................x"), 41},
      {"\t\t\tx\t", row3("........................x"), 40},
      {"\t\t\t\t\tx", row3(""), 48},
      {std::string(40, 'z'), row3(".." + std::string(31, 'z')), 41},
  };
  for (const Case& c : cases) {
    scr_set_color(7, 0);
    for (int r = 2; r <= 4; ++r) {
      scr_goto(r, 0);
      tw_print_glyphs(std::string(80, '.'));
    }
    scr_goto(3, 10);
    tw_print_in_row(c.text, 40);
    EXPECT_EQ(text_at(3, 8, 35), c.shown) << c.text;
    EXPECT_EQ(cursor_row(), 3) << c.text;
    EXPECT_EQ(cursor_col(), c.col) << c.text;
    EXPECT_EQ(row_text(2), std::string(80, '.')) << c.text;
    EXPECT_EQ(row_text(4), std::string(80, '.')) << c.text;
  }
  flush();
  EXPECT_EQ(screen.backend.bell_count(), 0);
}

TEST_F(ScreenTest, PrintInRowStopsAtTheScreenEdgeWithoutScrolling) {
  scr_goto(24, 75);
  tw_print_in_row("abcdefgh", 200);
  EXPECT_EQ(text_at(24, 75, 5), "abcde");
  EXPECT_EQ(cursor_row(), 24);
  EXPECT_EQ(cursor_col(), 79);
  EXPECT_EQ(text_at(23, 0, 80), std::string(80, ' '));
  scr_goto(5, 70);
  tw_print_in_row("\tx", 79);
  EXPECT_EQ(text_at(5, 72, 1), "x");
  scr_goto(5, 76);
  tw_print_in_row("\ty", 79);
  EXPECT_EQ(text_at(5, 76, 4), "    ");
  EXPECT_EQ(text_at(6, 0, 80), std::string(80, ' '));
}

TEST_F(ScreenTest, WriteLineModes) {
  open_window(0, 0, 24, 79, 0x17);
  const int w = tw_open_plain(1, 0, 23, 79, 0x17);
  tw_goto(w, 1, 1);
  for (int i = 0; i < 23; ++i) tw_write_line(w, "row" + std::to_string(i), 0);
  EXPECT_EQ(text_at(1, 0, 4), "row0");
  EXPECT_EQ(text_at(23, 0, 5), "row22");
  // The stored row is one past the last: the next mode-0 line scrolls first.
  tw_write_line(w, "row23", 0);
  EXPECT_EQ(text_at(1, 0, 4), "row1");
  EXPECT_EQ(text_at(23, 0, 5), "row23");
  EXPECT_EQ(row_text(0)[0], static_cast<char>(0xDA));  // outside the window: untouched

  tw_write_line(w, "bottom", 1);
  EXPECT_EQ(text_at(23, 0, 6), "bottom");
  EXPECT_EQ(text_at(22, 0, 5), "row23");
  tw_write_line(w, "top", 3);
  EXPECT_EQ(text_at(1, 0, 3), "top");
  EXPECT_EQ(text_at(2, 0, 4), "row2");
  EXPECT_EQ(text_at(23, 0, 5), "row23");

  tw_write_line(w, std::string(100, 'x'), 1);
  EXPECT_EQ(row_text(23), std::string(80, 'x'));
  EXPECT_EQ(text_at(24, 0, 1), std::string(1, static_cast<char>(0xC0)));

  tw_write_line(w, "nothing", 2);
  EXPECT_EQ(row_text(23), std::string(80, 'x'));

  // A bordered window: only the interior width is written.
  open_window(6, 15, 17, 64, 0x30);
  tw_write_line(window_at(1).id, std::string(60, 'y'), 1);
  EXPECT_EQ(text_at(16, 16, 48), std::string(48, 'y'));
  EXPECT_EQ(cell_at(16, 64).ch, 0xBA);
}

// Rows of article and help text: VT and FF show as their glyphs and stay in their row, in every
// mode, on the window's last row too; BS and BEL keep their effects, which stay in the row.
TEST_F(ScreenTest, WriteLineKeepsVerticalTabAndFormFeedInTheirRow) {
  open_window(0, 0, 24, 79, 0x17);
  const int w = tw_open_plain(1, 0, 23, 79, 0x17);
  scr_goto(24, 0);
  tw_print_glyphs("status row");
  tw_goto(w, 1, 1);
  // std::string("L") rather than the literal on the left: GCC 12 at -O3 reports a false
  // -Wrestrict inside libstdc++ for a literal plus a temporary string.
  for (int i = 1; i <= 22; ++i) tw_write_line(w, std::string("L") + std::to_string(i), 0);
  tw_write_line(w, "L23 a\fb\vc", 0);
  EXPECT_EQ(text_at(1, 0, 3), "L1 ");
  EXPECT_EQ(text_at(23, 0, 9), "L23 a\fb\vc");
  EXPECT_EQ(text_at(24, 0, 10), "status row");
  EXPECT_EQ(cell_at(0, 0).ch, 0xDA);  // the screen did not scroll

  tw_write_line(w, "\v\f", 1);
  EXPECT_EQ(text_at(23, 0, 3), "\v\f ");
  EXPECT_EQ(text_at(22, 0, 9), "L23 a\fb\vc");
  tw_write_line(w, "x\fy", 3);
  EXPECT_EQ(text_at(1, 0, 4), "x\fy ");
  EXPECT_EQ(text_at(24, 0, 10), "status row");

  tw_write_line(w, "ab\bc\a", 1);
  EXPECT_EQ(text_at(23, 0, 3), "ac ");
  flush();
  EXPECT_EQ(screen.backend.bell_count(), 1);
}

TEST_F(ScreenTest, ScrollRectMovesOnlyInsideAndBlanksInCurrentAttribute) {
  scr_set_color(7, 0);
  scr_clear();
  for (int r = 0; r < 5; ++r) {
    scr_goto(r, 0);
    tw_print(std::string(10, static_cast<char>('a' + r)));
  }
  scr_set_color(1, 2);
  scr_scroll_rect(1, 2, 3, 5, 0);
  EXPECT_EQ(row_text(1).substr(0, 10), "bbccccbbbb");
  EXPECT_EQ(row_text(2).substr(0, 10), "ccddddcccc");
  EXPECT_EQ(row_text(3).substr(0, 10), "dd    dddd");
  EXPECT_EQ(cell_at(3, 2).attr, 0x21);
  EXPECT_EQ(row_text(4).substr(0, 10), "eeeeeeeeee");
  scr_scroll_rect(1, 2, 3, 5, 1);
  EXPECT_EQ(row_text(1).substr(0, 10), "bb    bbbb");
  EXPECT_EQ(row_text(2).substr(0, 10), "cccccccccc");
  EXPECT_EQ(row_text(0).substr(0, 10), "aaaaaaaaaa");
}

TEST_F(ScreenTest, CopyRectSavesAndRestoresExactly) {
  open_window(0, 0, 24, 79, 0x17);
  tw_goto(0, 7, 3);
  tw_print("keep me");
  std::vector<Cell> saved;
  scr_copy_rect(6, 1, 23, 78, saved, 0);
  EXPECT_EQ(saved.size(), 18u * 78u);
  const Grid before = grid();
  scr_fill_rect(6, 1, 23, 78);
  tw_goto(0, 3, 3);
  tw_print("outside");
  tw_goto(0, 8, 3);
  tw_print("inside");
  scr_copy_rect(6, 1, 23, 78, saved, 1);
  for (int r = 6; r <= 23; ++r) {
    for (int c = 1; c <= 78; ++c) {
      ASSERT_EQ(cell_at(r, c), before[r][c]) << r << "," << c;
    }
  }
  EXPECT_EQ(text_at(3, 3, 7), "outside");
  // Corners are clamped to the screen first.
  std::vector<Cell> all;
  scr_copy_rect(-5, -5, 40, 100, all, 0);
  EXPECT_EQ(all.size(), 25u * 80u);
}

TEST_F(ScreenTest, ReverseVideoSwapsHalvesOnce) {
  scr_set_color(7, 1);
  scr_reverse_on();
  scr_reverse_on();
  EXPECT_EQ(current_attribute(), 0x71);
  scr_reverse_off();
  EXPECT_EQ(current_attribute(), 0x17);
  scr_reverse_off();
  EXPECT_EQ(current_attribute(), 0x17);
}

TEST_F(ScreenTest, CursorHideCount) {
  EXPECT_TRUE(cursor_shown());
  scr_hide_cursor();
  scr_hide_cursor();
  scr_show_cursor();
  EXPECT_FALSE(cursor_shown());
  scr_show_cursor();
  EXPECT_TRUE(cursor_shown());
}

TEST_F(ScreenTest, MonochromeModeIsSeenByOpen) {
  screen.backend.set_video_mode(7);
  EXPECT_EQ(scr_get_mode(), 7);
  scr_open();
  EXPECT_TRUE(mono_display());
  reset_layer();
  screen.backend.set_video_mode(3);
  scr_open();
  EXPECT_FALSE(mono_display());
  screen.backend.set_video_mode(7);
  scr_open();  // a second call does nothing
  EXPECT_FALSE(mono_display());
}

TEST_F(ScreenTest, WaitKeyBlanksStatusLineOnlyAtDepthZero) {
  open_window(0, 0, 24, 79, 0x17);
  show_status("a message");
  screen.backend.push_keys({key::kF1, 'a'});
  const int presents = screen.backend.present_count();
  EXPECT_EQ(wait_key(), key::kF1);
  EXPECT_GT(screen.backend.present_count(), presents);  // shown before the wait
  EXPECT_EQ(row_text(5).substr(1, 78), std::string(78, ' '));
  EXPECT_EQ(cell_at(5, 1).attr, 0x71);

  show_status("a message");
  open_window(20, 1, 23, 78, 0x47);
  EXPECT_EQ(wait_key(), 'a');
  EXPECT_EQ(text_at(5, 2, 9), "a message");
}

TEST_F(ScreenTest, PollKeyTakesAWaitingKeyAndNeverWaits) {
  EXPECT_EQ(poll_key(), std::nullopt);
  screen.backend.push_keys({key::kEsc, 'a'});
  const int presents = screen.backend.present_count();
  EXPECT_EQ(poll_key(), key::kEsc);
  EXPECT_EQ(poll_key(), KeyCode{'a'});
  EXPECT_EQ(poll_key(), std::nullopt);
  EXPECT_EQ(screen.backend.present_count(), presents);  // the caller shows what it wants seen
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(WindowOwnership, HandlesCloseLastInFirstOutAndCatchAnyOtherOrder) {
  TestScreen screen;
  open_window(0, 0, 24, 79, 0x17);
  const Grid base = grid();
  {
    Window outer(5, 5, 15, 40, 0x47);
    {
      PlainWindow inner(8, 8, 10, 30, 0x70);
      EXPECT_EQ(layer_window_count(), 3);
      EXPECT_THROW(outer.close(), std::logic_error);
      EXPECT_THROW(tw_close(window_at(0).id), std::logic_error);
      EXPECT_EQ(layer_window_count(), 3);  // nothing was closed by the refused closes
    }
    EXPECT_EQ(layer_window_count(), 2);
    EXPECT_EQ(depth(), 1);  // the refused close left the outer window to its handle
  }
  EXPECT_EQ(layer_window_count(), 1);
  EXPECT_EQ(grid(), base);
}

TEST(WindowOwnership, HandleOfAWindowClosedByCloseAllDoesNothing) {
  TestScreen screen;
  open_window(0, 0, 24, 79, 0x17);
  {
    Window box(5, 5, 15, 40, 0x47);
    PlainWindow text(1, 0, 23, 79, 0x17);
    close_all_windows();
    EXPECT_EQ(layer_window_count(), 0);
    open_window(0, 0, 24, 79, 0x17);  // a new window, whose id neither handle holds
  }
  EXPECT_EQ(layer_window_count(), 1);
  EXPECT_EQ(depth(), 0);
}

// On 24 rows the base screens' spare row is left out of what is shown, and the grid's last row
// while a screen window is up; the cursor goes with its row.
TEST(ScreenSize, TwentyFourRowsLeaveOutOneRow) {
  TestScreen screen;
  screen.backend.set_size(24, 80);
  follow_display_size();
  EXPECT_EQ(screen_rows(), 24);
  EXPECT_EQ(grid().rows(), kRows);
  open_window(0, 0, 24, 79, 0x17);
  for (int r = 1; r < 24; ++r) {
    tw_goto(0, r, 2);
    tw_print("row " + std::to_string(r));
  }
  scr_goto(20, 2);
  scr_sync_cursor();
  flush();
  const Grid& shown = screen.backend.presented();
  ASSERT_EQ(shown.rows(), 24);
  EXPECT_EQ(row_text(shown, 6), row_text(6));
  EXPECT_EQ(row_text(shown, 7), row_text(8));
  EXPECT_EQ(row_text(shown, 22), row_text(23));
  EXPECT_EQ(shown[23][79].ch, 0xBC);  // the bottom border on the last row
  EXPECT_EQ(screen.backend.presented_cursor_row(), 19);

  ScreenWindow pager(0, 0, 0x17);
  tw_goto(pager.id(), 1, 1);
  tw_print("pager's first row");
  scr_goto(23, 0);
  tw_print("pager's status");
  flush();
  ASSERT_EQ(screen.backend.presented().rows(), 24);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(row_text(screen.backend.presented(), r), row_text(r));
  EXPECT_EQ(screen.backend.presented_cursor_row(), 23);
}

// A resize takes the windows from the first screen window up off and puts them back: the screen
// window at the new size, drawn again by its owner, the window above it as it was; closing them
// all gives back the base screen, which never moved.
TEST(ScreenSize, ResizeLaysOutScreenWindowsAndKeepsTheOthers) {
  TestScreen screen;
  open_window(0, 0, 24, 79, 0x17);
  tw_goto(0, 3, 2);
  tw_print("base text");
  const Grid base = grid();
  ScreenWindow page(0, 0, 0x17);
  int redraws = 0;
  tw_set_redraw(page.id(), [&] {
    ++redraws;
    tw_goto(page.id(), 1, 1);
    tw_print("first row of " + std::to_string(screen_rows()));
    scr_goto(screen_rows() - 1, 0);
    tw_print("status row");
  });
  Window popup(6, 15, 17, 64, 0x30);
  tw_goto(popup.id(), 1, 1);
  tw_print("in the popup");
  scr_goto(9, 20);

  screen.backend.set_size(40, 120);
  follow_display_size();
  EXPECT_EQ(redraws, 1);
  ASSERT_EQ(grid().rows(), 40);
  ASSERT_EQ(grid().cols(), 120);
  EXPECT_EQ(text_at(0, 0, 15), "first row of 40");
  EXPECT_EQ(text_at(39, 0, 10), "status row");
  EXPECT_EQ(cell_at(38, 119), (Cell{' ', 0x17}));  // the window reaches the new corner
  EXPECT_EQ(text_at(7, 16, 12), "in the popup");
  EXPECT_EQ(cell_at(6, 15), (Cell{0xC9, 0x30}));
  EXPECT_EQ(cursor_row(), 9);
  EXPECT_EQ(cursor_col(), 20);
  EXPECT_EQ(current_attribute(), 0x30);

  screen.backend.set_size(20, 60);  // too small: laid out at 24 x 80, the least
  follow_display_size();
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(screen_rows(), 24);
  EXPECT_EQ(screen_cols(), 80);
  EXPECT_EQ(text_at(23, 0, 10), "status row");
  EXPECT_EQ(text_at(7, 16, 12), "in the popup");

  popup.close();
  page.close();
  EXPECT_EQ(grid(), base);
}

}  // namespace
}  // namespace ui
