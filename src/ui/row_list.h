// A list of rows in a band of screen rows, one row highlighted, moved by Up, Down, PgUp, PgDn,
// Home and End: the band scrolls a row at a time as the highlight passes its top or bottom, a
// page at a time with PgUp and PgDn. The caller draws the rows (only those the band shows, each
// when it comes into view) and acts on every other key. Keys are read with get_key, so nothing
// is written to the base window's status line: the band may cover it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ui/screen.h"

namespace ui {

// Where a list stands: the row shown at the band's top and the row highlighted, on the page.
struct ListPlace {
  std::size_t top = 0;
  std::size_t lit = 0;
};

// The band: screen rows first_row to first_row + height - 1, across the screen.
struct ListBand {
  int first_row = 0;
  int height = 1;
};

// Draws row index at screen row, highlighted (in reverse video) when lit, over the whole width.
using DrawListRow = std::function<void(std::size_t index, int screen_row, bool lit)>;

// Rows of a full-screen list, which follow the screen's size: a title on the first row, the
// list's band, a status row on the last.
inline constexpr int kListTitleRow = 0;
ListBand full_screen_band();
int list_status_row();

// A title or status row of a full-screen list: screen row row across the screen in reverse
// video, left from column 0 and right ending at the screen's last column (over left where they
// meet); every byte shown as its glyph.
void draw_list_bar(int row, std::string left, std::string_view right);

// place made to fit a list of count rows in a band of height rows: lit below count, top where
// it shows lit and as much of the list as can be, moved as little as it must.
void fit_list_place(ListPlace& place, std::size_t count, int height);

// Draws the band from place (rows past the list's end blank in the current attribute).
void draw_list(const ListBand& band, std::size_t count, const ListPlace& place,
               const DrawListRow& draw);

// Draws the band, then moves the highlight by the keys read until one that is not a move comes,
// and returns it; place is where the list stands then. band is asked again after every key, as
// the screen may have been laid out anew meanwhile (the list's window redraws it then). moved,
// when given, is called after the band is first drawn and after every move (to show where the
// highlight is).
KeyCode run_list(const std::function<ListBand()>& band, std::size_t count, ListPlace& place,
                 const DrawListRow& draw, const std::function<void()>& moved = {});

}  // namespace ui
