// The row list's moves: a move within the page redraws the two rows concerned, a move past its
// edge scrolls the band one row and draws the row that comes in, larger moves draw the page.
#include "ui/row_list.h"

#include <algorithm>

#include "ui/status.h"

namespace ui {
namespace {

// A height below 1 counts as one row, so page moves still advance and the unsigned arithmetic
// built on it cannot wrap.
std::size_t page(int height) { return static_cast<std::size_t>(std::max(height, 1)); }

// The largest top that leaves no blank rows: 30 rows in a band of 23 give 7, and a list that fits
// gives 0. Comparing first keeps the unsigned subtraction from wrapping.
std::size_t last_top(std::size_t count, int height) {
  return count > page(height) ? count - page(height) : 0;
}

}  // namespace

ListBand full_screen_band() { return {kListTitleRow + 1, screen_rows() - 2}; }

int list_status_row() { return screen_rows() - 1; }

void draw_list_bar(int row, std::string left, std::string_view right) {
  pad_right(left, static_cast<std::size_t>(screen_cols()));
  // Overwrites the end of the padded text, so the length stays the same. A right text as long as
  // that or longer is left out whole.
  if (right.size() < left.size()) left.replace(left.size() - right.size(), right.size(), right);
  scr_reverse_on();
  scr_goto(row, 0);
  tw_print_in_row(left, screen_cols() - 1);
  scr_reverse_off();
}

void fit_list_place(ListPlace& place, std::size_t count, int height) {
  if (count == 0) {
    place = {};
    return;
  }
  // The order matters: lit is brought into the list first, then top, and only then is top moved to
  // show lit. With 30 rows and a height of 23, top 90 and lit 95 become 7 and 29.
  place.lit = std::min(place.lit, count - 1);
  place.top = std::min(place.top, last_top(count, height));
  if (place.lit < place.top) place.top = place.lit;
  if (place.lit >= place.top + page(height)) place.top = place.lit - page(height) + 1;
}

void draw_list(const ListBand& band, std::size_t count, const ListPlace& place,
               const DrawListRow& draw) {
  for (int r = 0; r < band.height; ++r) {
    const std::size_t index = place.top + static_cast<std::size_t>(r);
    if (index < count) {
      draw(index, band.first_row + r, index == place.lit);
    } else {
      scr_fill_rect(band.first_row + r, 0, band.first_row + r, screen_cols() - 1);
    }
  }
}

KeyCode run_list(const std::function<ListBand()>& band_now, std::size_t count, ListPlace& place,
                 const DrawListRow& draw, const std::function<void()>& moved) {
  ListBand band = band_now();
  fit_list_place(place, count, band.height);
  draw_list(band, count, place, draw);
  // Reads band and place by reference, so it follows later changes to both. The index must not be
  // above place.top, or the unsigned subtraction wraps.
  auto row_of = [&](std::size_t index) {
    return band.first_row + static_cast<int>(index - place.top);
  };
  // Moves the highlight to target, scrolling one row or drawing the page as needed.
  auto go_to = [&](std::size_t target, std::size_t new_top) {
    if (new_top != place.top) {
      const bool one_down = new_top == place.top + 1, one_up = new_top + 1 == place.top;
      if (one_down || one_up) {
        // The old row loses its highlight before the scroll, while place.top still matches the
        // screen; otherwise its lit copy would be carried along with the band.
        draw(place.lit, row_of(place.lit), false);
        scr_scroll_rect(band.first_row, 0, band.first_row + band.height - 1, screen_cols() - 1,
                        one_down ? 0 : 1);
        place.top = new_top;
        place.lit = target;
        const std::size_t coming = one_down ? new_top + page(band.height) - 1 : new_top;
        if (coming < count) draw(coming, row_of(coming), coming == target);
        if (coming != target) draw(target, row_of(target), true);
      } else {
        place = {new_top, target};
        draw_list(band, count, place, draw);
      }
    } else if (target != place.lit) {
      draw(place.lit, row_of(place.lit), false);
      place.lit = target;
      draw(target, row_of(target), true);
    }
  };
  if (moved) moved();
  for (;;) {
    const KeyCode key = get_key();
    // get_key handles a resize itself and returns only the next other key, so the band may have
    // changed during the wait.
    band = band_now();
    fit_list_place(place, count, band.height);  // the window's redraw has placed it, if laid out
    // An empty list hands back even the move keys, which also keeps count - 1 below from wrapping.
    if (count == 0) return key;
    const std::size_t rows = page(band.height);
    ListPlace want = place;
    switch (key) {
      case key::kDown:
        want.lit = std::min(place.lit + 1, count - 1);
        break;
      case key::kUp:
        want.lit = place.lit > 0 ? place.lit - 1 : 0;
        break;
      case key::kPgDn:
        want.lit = std::min(place.lit + rows, count - 1);
        // Top and lit advance by the same amount, so the highlight keeps its screen row until the
        // end is near: with 100 rows and a page of 23, top 0 and lit 4 become 23 and 27.
        want.top = std::min(place.top + rows, last_top(count, band.height));
        break;
      case key::kPgUp:
        want.lit = place.lit >= rows ? place.lit - rows : 0;
        want.top = place.top >= rows ? place.top - rows : 0;
        break;
      case key::kHome:
        want = {0, 0};
        break;
      case key::kEnd:
        want = {last_top(count, band.height), count - 1};
        break;
      default:
        return key;
    }
    // Up and Down change only lit, and this step derives the new top. In a band of 23, Down from
    // top 0 and lit 22 wants lit 23, so top becomes 1 and go_to scrolls one row.
    fit_list_place(want, count, band.height);
    go_to(want.lit, want.top);
    if (moved) moved();
  }
}

}  // namespace ui
