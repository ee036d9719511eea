// The highlight picker: names laid out in columns in a band of rows of a window, a
// reverse-video highlight moved by the arrow keys, Home, End, PgUp and PgDn or by typing a
// first letter, scrolling row by row. It returns the index chosen with Enter, or any other key
// negated.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/screen.h"

namespace groups {

// Layout of the names in the band, worked out once per call.
struct PickerLayout {
  int widest = 1;
  int columns = 1;
  int gap = 0;
  int page_rows = 1;
  int page_size = 1;
  int top_margin = 0;
  int shown_width = 1;  // characters of a name drawn (names longer than a row are cut)
  int cell_row(int cell) const { return top_margin + 1 + cell / columns; }
  int cell_col(int cell) const { return 2 + (cell % columns) * (widest + gap); }
};

PickerLayout picker_layout(const std::vector<std::string>& names, int top_margin, int bottom_margin,
                           const ui::WindowRecord& win);

// Where the picker stood: the name highlighted and the name in the band's first cell.
struct PickerPlace {
  std::size_t highlighted = 0;
  std::size_t first_shown = 0;
};

// Index (0 or more) of the name chosen with Enter, or the negated code of any key the
// picker does not handle itself. The band is blank again on return.
// With place given, the picker fills it in on every return; and on entry, when it holds a
// first name that puts current on the page (as it does when given back unchanged), the band
// starts there, so that it looks as it did. Otherwise a current beyond the first page is
// shown on the page's last row.
long highlight_picker(std::size_t current, const std::vector<std::string>& names, int top_margin,
                      int bottom_margin, const ui::WindowRecord& win, PickerPlace* place = nullptr);

}  // namespace groups
