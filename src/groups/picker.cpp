// Highlight picker over the sub-newsgroup names.
#include "groups/picker.h"

#include <algorithm>
#include <cctype>

#include "ui/status.h"

namespace groups {
namespace {

// One call's state: the names, where they go, which name is in cell 0 and which cell is lit.
struct Picker {
  const std::vector<std::string>& names;
  const ui::WindowRecord& win;
  PickerLayout lay;
  long count;
  long first_shown = 0;
  long highlight = 0;

  bool has_name(long cell) const { return first_shown + cell >= 0 && first_shown + cell < count; }

  void draw_cell(long cell, bool lit) const {
    const std::string& name = names[static_cast<std::size_t>(first_shown + cell)];
    ui::tw_goto(win.id, lay.cell_row(static_cast<int>(cell)), lay.cell_col(static_cast<int>(cell)));
    if (lit) ui::scr_reverse_on();
    ui::tw_print_glyphs(
        std::string_view(name).substr(0, static_cast<std::size_t>(lay.shown_width)));
    ui::scr_reverse_off();
  }

  // Draws the old cell plain and the new one lit, leaving the cursor at the new one.
  void move_highlight(long old_cell, long new_cell) {
    draw_cell(old_cell, false);
    draw_cell(new_cell, true);
    ui::tw_goto(win.id, lay.cell_row(static_cast<int>(new_cell)),
                lay.cell_col(static_cast<int>(new_cell)));
    highlight = new_cell;
  }

  void scroll_band(int direction) const {
    ui::scr_scroll_rect(win.top + lay.top_margin + 1, win.left + 1,
                        win.top + lay.top_margin + lay.page_rows, win.right - 1, direction);
  }

  void blank_band() const {
    ui::blank_rows(win, lay.top_margin + 1, lay.top_margin + 1 + lay.page_rows);
  }

  void forward(long step) {
    long target = highlight + step;
    if (!has_name(target)) {
      target = highlight + 1;
      if (!has_name(target)) return;
    }
    if (target < lay.page_size) return move_highlight(highlight, target);
    first_shown += lay.columns;
    highlight -= lay.columns;
    target -= lay.columns;
    scroll_band(0);
    for (long i = highlight; i < lay.page_size; ++i)
      if (has_name(i)) draw_cell(i, false);
    move_highlight(highlight, target);
  }

  void backward(long step) {
    long target = highlight - step;
    if (first_shown + target < 0) {
      target = highlight - 1;
      if (first_shown + target < 0) return;
    }
    if (target >= 0) return move_highlight(highlight, target);
    first_shown -= lay.columns;
    highlight += lay.columns;
    target += lay.columns;
    scroll_band(1);
    for (long i = highlight; i >= 0; --i) draw_cell(i, false);
    move_highlight(highlight, target);
  }

  long row_of(long index) const { return index / lay.columns; }
  long last_row() const { return row_of(count - 1); }
  // The band's first name when it shows as much of the list's end as it can.
  long last_first_shown() const {
    return std::max(last_row() - (lay.page_rows - 1), 0L) * lay.columns;
  }

  // Moves the band so that its first cell holds name new_first (a row's first name), row by
  // row as the arrow keys scroll it; a move of a page or more draws the band afresh, which
  // leaves the same cells.
  void show_from(long new_first) {
    const long rows = (new_first - first_shown) / lay.columns;
    if (rows >= lay.page_rows || -rows >= lay.page_rows) {
      first_shown = new_first;
      blank_band();
      for (long i = 0; i < lay.page_size && has_name(i); ++i) draw_cell(i, false);
      return;
    }
    while (first_shown < new_first) {
      scroll_band(0);
      first_shown += lay.columns;
      for (long i = lay.page_size - lay.columns; i < lay.page_size; ++i)
        if (has_name(i)) draw_cell(i, false);
    }
    while (first_shown > new_first) {
      scroll_band(1);
      first_shown -= lay.columns;
      for (long i = 0; i < lay.columns; ++i)
        if (has_name(i)) draw_cell(i, false);
    }
  }

  // Highlights name target with the band starting at name new_first, which puts it on the page.
  void go_to(long target, long new_first) {
    if (new_first == first_shown) return move_highlight(highlight, target - first_shown);
    draw_cell(highlight, false);
    show_from(new_first);
    highlight = target - first_shown;
    draw_cell(highlight, true);
  }

  // The band start that brings target onto the page by scrolling as little as possible.
  long nearest_first(long target) const {
    if (target < first_shown) return row_of(target) * lay.columns;
    if (target >= first_shown + lay.page_size)
      return (row_of(target) - (lay.page_rows - 1)) * lay.columns;
    return first_shown;
  }

  void home() { go_to(0, 0); }
  void end() { go_to(count - 1, nearest_first(count - 1)); }

  // A page down: the highlight goes as many rows on as the page has, in its column (to the
  // last name when the list ends before), and the band moves as far, up to the list's end.
  void page_down() {
    const long index = first_shown + highlight;
    const long row = std::min(row_of(index) + lay.page_rows, last_row());
    const long target = std::min(row * lay.columns + index % lay.columns, count - 1);
    const long new_first = std::min(first_shown + lay.page_size, last_first_shown());
    go_to(target, std::max(new_first, first_shown));
  }

  // A page up: the highlight goes as many rows back as the page has, in its column, up to the
  // first row, and the band moves as far, up to the list's start.
  void page_up() {
    const long index = first_shown + highlight;
    const long row = std::max(row_of(index) - lay.page_rows, 0L);
    const long target = row * lay.columns + index % lay.columns;
    go_to(target, std::max(first_shown - lay.page_size, 0L));
  }

  void jump(unsigned char typed) {
    const long start = first_shown + highlight;
    long match = -1;
    for (long k = 1; k <= count; ++k) {
      long i = (start + k) % count;
      const std::string& name = names[static_cast<std::size_t>(i)];
      if (!name.empty() && std::toupper(static_cast<unsigned char>(name[0])) == typed) {
        match = i;
        break;
      }
    }
    if (match < 0) return;
    if (match >= first_shown && match < first_shown + lay.page_size)
      return move_highlight(highlight, match - first_shown);
    draw_cell(highlight, false);
    if (match < first_shown) {
      while (match < first_shown) {
        scroll_band(1);
        first_shown -= lay.columns;
        for (long i = 0; i < lay.columns; ++i)
          if (has_name(i)) draw_cell(i, false);
      }
    } else {
      while (match >= first_shown + lay.page_size) {
        scroll_band(0);
        first_shown += lay.columns;
        for (long i = lay.page_size - lay.columns; i < lay.page_size; ++i)
          if (has_name(i)) draw_cell(i, false);
      }
    }
    highlight = match - first_shown;
    draw_cell(highlight, true);
  }
};

}  // namespace

PickerLayout picker_layout(const std::vector<std::string>& names, int top_margin, int bottom_margin,
                           const ui::WindowRecord& win) {
  PickerLayout lay;
  lay.top_margin = top_margin;
  for (const std::string& n : names) lay.widest = std::max(lay.widest, static_cast<int>(n.size()));
  const int width = win.right - win.left - 1;
  const int height = win.bottom - win.top - 1;
  lay.columns = width / (lay.widest + 2);
  lay.shown_width = lay.widest;
  if (lay.columns < 1) {
    // A name wider than the window: one column, names cut to what the row holds.
    lay.columns = 1;
    lay.shown_width = std::max(width - 2, 1);
  }
  lay.gap = lay.columns > 1 ? (width - lay.columns * lay.widest - 2) / (lay.columns - 1) : 0;
  lay.page_rows = std::max(height - top_margin - bottom_margin, 1);
  lay.page_size = lay.page_rows * lay.columns;
  return lay;
}

long highlight_picker(std::size_t current, const std::vector<std::string>& names, int top_margin,
                      int bottom_margin, const ui::WindowRecord& win, PickerPlace* place) {
  if (names.empty()) return -static_cast<long>(ui::key::kEsc);
  Picker p{names, win, picker_layout(names, top_margin, bottom_margin, win),
           static_cast<long>(names.size())};
  long cur = std::min(static_cast<long>(std::min<std::size_t>(current, names.size())), p.count - 1);
  const long given_first =
      place && place->first_shown < names.size() ? static_cast<long>(place->first_shown) : -1;
  if (given_first >= 0 && given_first % p.lay.columns == 0 && given_first <= cur &&
      cur < given_first + p.lay.page_size) {
    p.first_shown = given_first;
  } else if (cur >= p.lay.page_size) {
    // Bring a name beyond the first page into view on the page's last row, as scrolling
    // down to it would have left it.
    p.first_shown = (cur / p.lay.columns - (p.lay.page_rows - 1)) * p.lay.columns;
  }
  p.highlight = cur - p.first_shown;

  p.blank_band();
  for (long i = 0; i < p.lay.page_size && p.has_name(i); ++i) p.draw_cell(i, i == p.highlight);

  // Every way out reports where the picker stood and leaves the band blank.
  auto leave = [&](long result) {
    if (place) {
      place->highlighted = static_cast<std::size_t>(p.first_shown + p.highlight);
      place->first_shown = static_cast<std::size_t>(p.first_shown);
    }
    p.blank_band();
    return result;
  };

  for (;;) {
    const int lit = static_cast<int>(p.highlight);
    ui::tw_goto(win.id, p.lay.cell_row(lit), p.lay.cell_col(lit));
    const ui::KeyCode k = ui::wait_key();
    switch (k) {
      case ui::key::kDown:
        p.forward(p.lay.columns);
        continue;
      case ui::key::kRight:
        p.forward(1);
        continue;
      case ui::key::kUp:
        p.backward(p.lay.columns);
        continue;
      case ui::key::kLeft:
        p.backward(1);
        continue;
      case ui::key::kHome:
        p.home();
        continue;
      case ui::key::kEnd:
        p.end();
        continue;
      case ui::key::kPgUp:
        p.page_up();
        continue;
      case ui::key::kPgDn:
        p.page_down();
        continue;
      case ui::key::kEnter:
        return leave(p.first_shown + p.highlight);
      case 0:
        continue;  // no key at all: nothing to report
      default:
        break;
    }
    if (k < 0x80 && std::isalnum(k)) {
      p.jump(static_cast<unsigned char>(std::toupper(k)));
      continue;
    }
    return leave(-static_cast<long>(k));
  }
}

}  // namespace groups
