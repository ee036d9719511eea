// The grid, the layer's window stack with its save areas, the program window stack, the
// colour scheme and key reading. Every operation changes the grid only; the backend is
// asked to show it before each wait.
#include "ui/screen.h"

#include <algorithm>
#include <stdexcept>

#include "ui/cp437.h"
#include "ui/unicode.h"

namespace ui {
namespace {

struct LayerWindow {
  int id;  // never reused until the layer is reset, so a stale id names no window
  int top, left, bottom, right;
  int cur_row = 1, cur_col = 1;
  std::uint8_t attr;
  bool border;
  std::vector<Cell> save;
  // A screen window (tw_open_screen): its bottom lies bottom_inset rows above the screen's last
  // and its right edge on the screen's; redraw fills it again after a new layout.
  bool follows_screen = false;
  int bottom_inset = 0;
  std::function<void()> redraw;
};

constexpr std::array<ColorPair, 5> kDefaultScheme = {{
    {0x07, 0x10},  // pager text
    {0x07, 0x10},  // base window
    {0x07, 0x40},  // prompts and input fields
    {0x00, 0x30},  // pager help window
    {0x00, 0x70},  // choice box
}};

// Border bytes in the order top-left, top-right, bottom-left, bottom-right, vertical, horizontal.
constexpr std::array<std::uint8_t, 6> kDoubleBorder = {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD};
constexpr std::array<std::uint8_t, 6> kSingleBorder = {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4};

// All the layer's state: one screen, one of it.
struct Layer {
  Grid grid{};
  int rows = kRows, cols = kCols;  // the screen's size
  Grid shown;                      // the grid as shown, on a screen of 24 rows
  bool laying_out = false;         // nothing is shown while the screen is laid out again
  std::uint8_t attr = 0x07;
  bool reversed = false;
  int row = 0, col = 0;          // the layer's cursor
  int vis_row = 0, vis_col = 0;  // the visible cursor
  int hide_count = 0;
  bool mono = false;
  bool opened = false;
  int mode = -1;  // -1: as the backend reports it
  bool bell_pending = false;
  std::vector<LayerWindow> windows;
  std::vector<WindowRecord> records;
  int next_id = 0;
  std::array<ColorPair, 5> scheme = kDefaultScheme;
};

Layer layer;
Backend* the_backend = nullptr;

int grid_rows() { return layer.grid.rows(); }
int grid_cols() { return layer.grid.cols(); }
int clamp_row(int r) { return std::clamp(r, 0, grid_rows() - 1); }
int clamp_col(int c) { return std::clamp(c, 0, grid_cols() - 1); }

void fill(int top, int left, int bottom, int right, std::uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) layer.grid[r][c] = Cell{' ', attr};
}

// A window whose corners cross once clamped covers no cell, so it has no border either: one
// drawn there would lie outside its save area and stay behind when it closes.
void draw_border(const LayerWindow& w, const std::array<std::uint8_t, 6>& b) {
  if (w.top > w.bottom || w.left > w.right) return;
  auto put = [&](int r, int c, std::uint8_t ch) { layer.grid[r][c] = Cell{ch, w.attr}; };
  for (int c = w.left + 1; c < w.right; ++c) {
    put(w.top, c, b[5]);
    put(w.bottom, c, b[5]);
  }
  for (int r = w.top + 1; r < w.bottom; ++r) {
    put(r, w.left, b[4]);
    put(r, w.right, b[4]);
  }
  put(w.top, w.left, b[0]);
  put(w.top, w.right, b[1]);
  put(w.bottom, w.left, b[2]);
  put(w.bottom, w.right, b[3]);
}

// Scrolls the whole grid up one row, as writing past its last row does.
void scroll_screen() {
  for (int r = 0; r + 1 < grid_rows(); ++r) layer.grid[r] = layer.grid[r + 1];
  for (auto& cell : layer.grid[grid_rows() - 1]) cell = Cell{' ', layer.attr};
}

void next_row() {
  layer.col = 0;
  if (++layer.row > grid_rows() - 1) {
    scroll_screen();
    layer.row = grid_rows() - 1;
  }
}

// Writes one byte at the layer's cursor with the control-byte effects of text output.
void put_byte(std::uint8_t ch) {
  switch (ch) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
      next_row();
      return;
    case 0x0D:
      layer.col = 0;
      return;
    case 0x08:
      if (layer.col > 0) --layer.col;
      return;
    case 0x09:
      layer.col = std::min((layer.col / 8 + 1) * 8, grid_cols() - 1);
      return;
    case 0x07:
      layer.bell_pending = true;
      return;
    case 0x7F:
      return;
    default:
      layer.grid[layer.row][layer.col] = Cell{ch, layer.attr};
      if (++layer.col > grid_cols() - 1) next_row();
  }
}

// Where the combining marks of decoded text go: the cell of the last character put that
// carries them, or none (row -1).
struct MarkBase {
  int row = -1, col = -1;
};

// Puts cp (0x80 or above) of decoded text into the cursor's row at col, by its columns, when
// it fits up to last_col, and moves col past it; false when it does not fit.
bool put_char(char32_t cp, int& col, int last_col, MarkBase& base) {
  const char32_t shown = shown_char(cp);
  const int width = char_columns(shown);
  if (width == 0 && base.row == layer.row) {
    for (char32_t& mark : layer.grid[base.row][base.col].marks) {
      if (mark == 0) {
        mark = shown;
        break;
      }
    }
    return true;  // a mark past the ones a cell keeps is dropped
  }
  const int columns = std::max(width, 1);
  if (col + columns - 1 > std::min(last_col, grid_cols() - 1)) return false;
  Cell cell{'?', layer.attr};
  cell.uc = width == 0 ? kMarkCarrier : shown;
  if (width == 0) cell.marks[0] = shown;
  layer.grid[layer.row][col] = cell;
  if (width == 2) layer.grid[layer.row][col + 1] = Cell{' ', layer.attr, kWideRight};
  base = MarkBase{layer.row, col};
  col += columns;
  return true;
}

// Interior of a window in screen coordinates.
struct Rect {
  int top, left, bottom, right;
};
Rect interior(const LayerWindow& w) {
  if (w.border) return {w.top + 1, w.left + 1, w.bottom - 1, w.right - 1};
  return {w.top, w.left, w.bottom, w.right};
}

LayerWindow* window_by_id(int id) {
  for (auto it = layer.windows.rbegin(); it != layer.windows.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}

// Whether a screen window is open: the pager's layout, which takes the screen's rows.
bool screen_window_open() {
  return std::any_of(layer.windows.begin(), layer.windows.end(),
                     [](const LayerWindow& w) { return w.follows_screen; });
}

// The grid row a 24-row screen leaves out, or -1 when every row is shown.
int left_out_row() {
  if (grid_rows() <= layer.rows) return -1;
  return screen_window_open() ? grid_rows() - 1 : kSpareRow;
}

// Copies the cells of w's rectangle out of the grid (direction 0) or back onto it (1).
void copy_window_rect(const LayerWindow& w, std::vector<Cell>& cells, int direction) {
  scr_copy_rect(w.top, w.left, w.bottom, w.right, cells, direction);
}

// The grid at a new size: the cells that still fit keep their places; new ones are blanks in
// light grey on black, as the cleared screen around the base screens is.
void resize_grid(int rows, int cols) {
  Grid resized(std::max(rows, kRows), cols);
  const int keep_rows = std::min(resized.rows(), grid_rows());
  const int keep_cols = std::min(resized.cols(), grid_cols());
  for (int r = 0; r < keep_rows; ++r)
    std::copy(layer.grid[r].begin(), layer.grid[r].begin() + keep_cols, resized[r].begin());
  layer.grid = std::move(resized);
  layer.rows = rows;
  layer.cols = cols;
}

// Lays the screen out at rows x cols. The windows from the first screen window up are taken off
// (each keeps what it showed), the grid changes its size, and they are put back in their order:
// a screen window at its new size, blank, then redrawn by its owner; any other window where it
// was, showing what it showed.
void lay_out(int rows, int cols) {
  std::size_t first = 0;
  while (first < layer.windows.size() && !layer.windows[first].follows_screen) ++first;
  std::vector<std::vector<Cell>> showing(layer.windows.size());
  for (std::size_t i = layer.windows.size(); i-- > first;) {
    copy_window_rect(layer.windows[i], showing[i], 0);
    copy_window_rect(layer.windows[i], layer.windows[i].save, 1);
  }
  resize_grid(rows, cols);

  const std::uint8_t attr = layer.attr;
  const bool reversed = layer.reversed;
  const int row = layer.row, col = layer.col, vis_row = layer.vis_row, vis_col = layer.vis_col;
  for (std::size_t i = first; i < layer.windows.size(); ++i) {
    LayerWindow& w = layer.windows[i];
    if (!w.follows_screen) {
      copy_window_rect(w, w.save, 0);
      copy_window_rect(w, showing[i], 1);
      continue;
    }
    w.bottom = clamp_row(rows - 1 - w.bottom_inset);
    w.right = clamp_col(cols - 1);
    copy_window_rect(w, w.save, 0);
    if (w.top <= w.bottom) fill(w.top, w.left, w.bottom, w.right, w.attr);
    if (w.redraw) {
      layer.attr = w.attr;
      layer.reversed = false;
      const std::function<void()> redraw = w.redraw;  // w may move if the stack changes
      redraw();
    }
  }
  layer.attr = attr;
  layer.reversed = reversed;
  layer.row = clamp_row(row);
  layer.col = clamp_col(col);
  layer.vis_row = clamp_row(vis_row);
  layer.vis_col = clamp_col(vis_col);
}

int open_layer_window(int top, int left, int bottom, int right, std::uint8_t attribute,
                      bool border) {
  top = clamp_row(top);
  bottom = clamp_row(bottom);
  left = clamp_col(left);
  right = clamp_col(right);
  if (!layer.windows.empty() && layer.windows.back().border)
    draw_border(layer.windows.back(), kSingleBorder);
  LayerWindow w{layer.next_id++, top,    left, bottom, right, 1, 1,
                attribute,       border, {},   false,  0,     {}};
  layer.attr = attribute;
  layer.reversed = false;
  scr_copy_rect(top, left, bottom, right, w.save, 0);
  fill(top, left, bottom, right, attribute);
  if (border) draw_border(w, kDoubleBorder);
  layer.windows.push_back(std::move(w));
  return layer.windows.back().id;
}

}  // namespace

void set_backend(Backend* backend) { the_backend = backend; }
Backend* current_backend() { return the_backend; }

void reset_layer() {
  layer = Layer{};
  for (auto& row : layer.grid) row.fill(Cell{});
}

int screen_rows() { return layer.rows; }
int screen_cols() { return layer.cols; }

void follow_display_size() {
  if (!the_backend || layer.laying_out) return;
  const ScreenSize display = the_backend->size();
  const int rows = std::max(display.rows, kMinRows);
  const int cols = std::max(display.cols, kMinCols);
  if (rows == layer.rows && cols == layer.cols) return;
  layer.laying_out = true;
  try {
    lay_out(rows, cols);
  } catch (...) {
    layer.laying_out = false;
    throw;
  }
  layer.laying_out = false;
}

const Grid& shown_grid() {
  const int left_out = left_out_row();
  if (left_out < 0) return layer.grid;
  if (layer.shown.rows() != grid_rows() - 1 || layer.shown.cols() != grid_cols())
    layer.shown = Grid(grid_rows() - 1, grid_cols());
  for (int r = 0, to = 0; r < grid_rows(); ++r)
    if (r != left_out) layer.shown[static_cast<std::size_t>(to++)] = layer.grid[r];
  return layer.shown;
}

int shown_row(int grid_row) {
  const int left_out = left_out_row();
  if (left_out < 0 || grid_row < left_out) return grid_row;
  return grid_row == left_out ? -1 : grid_row - 1;
}

const Grid& grid() { return layer.grid; }
Cell cell_at(int row, int col) { return layer.grid[clamp_row(row)][clamp_col(col)]; }

std::string row_text(int row) { return row_text(layer.grid, row); }

std::string row_text(const Grid& g, int row) {
  std::string s;
  for (const Cell& c : g[static_cast<std::size_t>(std::clamp(row, 0, g.rows() - 1))])
    s.push_back(static_cast<char>(c.ch));
  return s;
}

std::string cell_utf8(const Cell& cell) {
  std::string s;
  if (cell.uc == kWideRight) return s;
  append_utf8(s, cell.uc == 0 ? cp437_to_unicode(cell.ch) : cell.uc);
  for (char32_t mark : cell.marks)
    if (mark != 0) append_utf8(s, mark);
  return s;
}

std::string row_utf8(const Grid& g, int row) {
  std::string s;
  for (const Cell& c : g[static_cast<std::size_t>(std::clamp(row, 0, g.rows() - 1))])
    s += cell_utf8(c);
  return s;
}

std::string row_utf8(int row) { return row_utf8(layer.grid, row); }

int visible_cursor_row() { return layer.vis_row; }
int visible_cursor_col() { return layer.vis_col; }
bool cursor_shown() { return layer.hide_count <= 0; }
int cursor_row() { return layer.row; }
int cursor_col() { return layer.col; }

void flush() {
  if (!the_backend || layer.laying_out) return;
  if (layer.bell_pending) {
    layer.bell_pending = false;
    the_backend->bell();
  }
  const int row = shown_row(layer.vis_row);
  the_backend->present(shown_grid(), std::max(row, 0), layer.vis_col, cursor_shown() && row >= 0);
}

int scr_get_mode() {
  if (layer.mode >= 0) return layer.mode;
  return the_backend ? the_backend->video_mode() : 3;
}

void scr_set_mode(int mode) {
  layer.mode = mode;
  fill(0, 0, grid_rows() - 1, grid_cols() - 1, 0x07);
}

void scr_open() {
  if (layer.opened) return;
  layer.opened = true;
  follow_display_size();
  int mode = scr_get_mode();
  layer.mono = mode == 7 || mode == 15;
}

void scr_close() {
  layer.vis_row = layer.row;
  layer.vis_col = layer.col;
  layer.opened = false;
}

void scr_hide_cursor() { ++layer.hide_count; }
void scr_show_cursor() { --layer.hide_count; }

void scr_clear() { fill(0, 0, grid_rows() - 1, grid_cols() - 1, layer.attr); }

void scr_set_color(int foreground, int background) {
  layer.attr = static_cast<std::uint8_t>(((background & 15) << 4) | (foreground & 15));
}

static std::uint8_t swap_halves(std::uint8_t a) {
  return static_cast<std::uint8_t>(((a & 0x0F) << 4) | (a >> 4));
}

void scr_reverse_on() {
  if (layer.reversed) return;
  layer.attr = swap_halves(layer.attr);
  layer.reversed = true;
}

void scr_reverse_off() {
  if (!layer.reversed) return;
  layer.attr = swap_halves(layer.attr);
  layer.reversed = false;
}

std::uint8_t current_attribute() { return layer.attr; }
bool mono_display() { return layer.mono; }

void scr_scroll_rect(int top, int left, int bottom, int right, int direction) {
  top = clamp_row(top);
  bottom = clamp_row(bottom);
  left = clamp_col(left);
  right = clamp_col(right);
  if (top > bottom || left > right) return;
  if (left == 0 && right == grid_cols() - 1) {
    // Whole rows (the pager's text): the rows change places rather than their cells.
    const auto first = layer.grid.begin() + top, last = layer.grid.begin() + bottom + 1;
    if (direction == 0)
      std::rotate(first, first + 1, last);
    else
      std::rotate(first, last - 1, last);
    const int freed = direction == 0 ? bottom : top;
    fill(freed, left, freed, right, layer.attr);
    return;
  }
  auto move_row = [&](int to, int from) {
    std::copy(layer.grid[from].begin() + left, layer.grid[from].begin() + right + 1,
              layer.grid[to].begin() + left);
  };
  if (direction == 0) {
    for (int r = top; r < bottom; ++r) move_row(r, r + 1);
    fill(bottom, left, bottom, right, layer.attr);
  } else {
    for (int r = bottom; r > top; --r) move_row(r, r - 1);
    fill(top, left, top, right, layer.attr);
  }
}

void scr_fill_rect(int top, int left, int bottom, int right) {
  fill(clamp_row(top), clamp_col(left), clamp_row(bottom), clamp_col(right), layer.attr);
}

void scr_copy_rect(int top, int left, int bottom, int right, std::vector<Cell>& buffer,
                   int direction) {
  top = clamp_row(top);
  bottom = clamp_row(bottom);
  left = clamp_col(left);
  right = clamp_col(right);
  if (top > bottom || left > right) return;
  const std::size_t width = static_cast<std::size_t>(right - left + 1);
  const std::size_t cells = width * static_cast<std::size_t>(bottom - top + 1);
  if (direction == 0) {
    buffer.resize(cells);
    std::size_t i = 0;
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) buffer[i++] = layer.grid[r][c];
  } else {
    std::size_t i = 0;
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right && i < buffer.size(); ++c) layer.grid[r][c] = buffer[i++];
  }
}

void scr_goto(int row, int col) {
  layer.row = clamp_row(row);
  layer.col = clamp_col(col);
}

void scr_sync_cursor() {
  layer.vis_row = layer.row;
  layer.vis_col = layer.col;
}

int tw_open(int top, int left, int bottom, int right, std::uint8_t attribute) {
  return open_layer_window(top, left, bottom, right, attribute, true);
}

int tw_open_plain(int top, int left, int bottom, int right, std::uint8_t attribute) {
  return open_layer_window(top, left, bottom, right, attribute, false);
}

void tw_close(int id) {
  // A window already closed (by close_all_windows, say) is left alone; closing one that has
  // windows above it would give back cells those windows still cover.
  if (!window_by_id(id)) return;
  if (layer.windows.back().id != id) throw std::logic_error("window closed out of order");
  LayerWindow& w = layer.windows.back();
  scr_copy_rect(w.top, w.left, w.bottom, w.right, w.save, 1);
  layer.windows.pop_back();
  layer.reversed = false;
  if (!layer.windows.empty()) {
    LayerWindow& under = layer.windows.back();
    layer.attr = under.attr;
    if (under.border) draw_border(under, kDoubleBorder);
  }
}

void tw_goto(int id, int row, int col) {
  LayerWindow* w = window_by_id(id);
  if (!w) return;
  w->cur_row = row;
  w->cur_col = col;
  if (w->border)
    scr_goto(w->top + row, w->left + col);
  else
    scr_goto(w->top + row - 1, w->left + col - 1);
}

void tw_print(std::string_view text) {
  for (char ch : text) put_byte(static_cast<std::uint8_t>(ch));
  scr_sync_cursor();
}

void tw_print_glyphs(std::string_view text) {
  for (char ch : text) {
    layer.grid[layer.row][layer.col] = Cell{static_cast<std::uint8_t>(ch), layer.attr};
    if (++layer.col > grid_cols() - 1) next_row();
  }
  scr_sync_cursor();
}

void tw_print_in_row(std::string_view text, int last_col) {
  last_col = clamp_col(last_col);
  int col = layer.col;
  for (char ch : text) {
    if (col > last_col) break;
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte == 0x09) {
      col = (col / 8 + 1) * 8;
    } else if (byte != 0x7F) {
      layer.grid[layer.row][col++] = Cell{byte, layer.attr};
    }
  }
  layer.col = std::min(col, grid_cols() - 1);
  scr_sync_cursor();
}

namespace {

// Writes one byte of a row of article or help text: as put_byte, but VT and FF, which would
// move on to the next screen row, show as their glyphs so that the row never leaves its place.
void put_text_byte(std::uint8_t byte) {
  if (byte == 0x0B || byte == 0x0C) {
    layer.grid[layer.row][layer.col] = Cell{byte, layer.attr};
    if (++layer.col > grid_cols() - 1) next_row();
  } else {
    put_byte(byte);
  }
}

void print_text_row(std::string_view text) {
  for (char ch : text) put_text_byte(static_cast<std::uint8_t>(ch));
  scr_sync_cursor();
}

// Writes decoded text from the cursor: code points below 0x80 as print_text_row writes those
// bytes, the others as far as they fit before last_col.
void print_chars(std::u32string_view text, int last_col) {
  MarkBase base;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      const int row = layer.row, col = layer.col;
      put_text_byte(static_cast<std::uint8_t>(cp));
      base = carries_marks(cp) ? MarkBase{row, col} : MarkBase{};
    } else {
      int col = layer.col;
      if (put_char(cp, col, last_col, base)) {
        layer.col = col;
        if (layer.col > grid_cols() - 1) next_row();
      }
    }
  }
  scr_sync_cursor();
}

}  // namespace

void tw_print_in_row(std::u32string_view text, int last_col) {
  last_col = clamp_col(last_col);
  int col = layer.col;
  MarkBase base;
  for (char32_t cp : text) {
    if (col > last_col) break;
    if (cp >= 0x80) {
      if (!put_char(cp, col, last_col, base)) break;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(cp);
    base = MarkBase{};
    if (byte == 0x09) {
      col = (col / 8 + 1) * 8;
    } else if (byte != 0x7F) {
      if (carries_marks(cp)) base = MarkBase{layer.row, col};
      layer.grid[layer.row][col++] = Cell{byte, layer.attr};
    }
  }
  layer.col = std::min(col, grid_cols() - 1);
  scr_sync_cursor();
}

namespace {

// The line modes of tw_write_line, for either kind of text: print(room) writes the line at the
// cursor, room being the cells left in the row from there.
template <class Print>
void write_line_in_mode(int id, int mode, Print print) {
  LayerWindow* w = window_by_id(id);
  if (!w || (mode != 0 && mode != 1 && mode != 3)) return;
  const Rect in = interior(*w);
  const int width = in.right - in.left + 1;
  const int height = in.bottom - in.top + 1;
  if (width <= 0 || height <= 0) return;
  switch (mode) {
    case 0: {
      int r = w->cur_row;
      const int c = w->cur_col;
      if (r > height) {
        scr_scroll_rect(in.top, in.left, in.bottom, in.right, 0);
        r = height;
      }
      tw_goto(id, r, c);
      print(std::min(width, width - c + 1));
      w = window_by_id(id);
      w->cur_col = 1;
      w->cur_row = r < height ? r + 1 : height + 1;
      break;
    }
    case 1:
      scr_scroll_rect(in.top, in.left, in.bottom, in.right, 0);
      tw_goto(id, height, 1);
      print(width);
      window_by_id(id)->cur_row = height;
      window_by_id(id)->cur_col = 1;
      break;
    case 3:
      scr_scroll_rect(in.top, in.left, in.bottom, in.right, 1);
      tw_goto(id, 1, 1);
      print(width);
      window_by_id(id)->cur_row = 1;
      window_by_id(id)->cur_col = 1;
      break;
  }
}

}  // namespace

void tw_write_line(int id, std::u32string_view text, int mode) {
  const LayerWindow* w = window_by_id(id);
  if (!w) return;
  const int right = interior(*w).right;
  write_line_in_mode(id, mode, [&](int) { print_chars(text, right); });
}

void tw_clear(int id) {
  LayerWindow* w = window_by_id(id);
  if (!w) return;
  Rect in = interior(*w);
  if (in.top <= in.bottom && in.left <= in.right)
    fill(in.top, in.left, in.bottom, in.right, layer.attr);
}

void tw_write_line(int id, std::string_view text, int mode) {
  write_line_in_mode(id, mode, [&](int room) {
    print_text_row(text.substr(0, static_cast<std::size_t>(std::max(room, 0))));
  });
}

int layer_window_count() { return static_cast<int>(layer.windows.size()); }

void open_window(int top, int left, int bottom, int right, std::uint8_t attribute) {
  int id = tw_open(top, left, bottom, right, attribute);
  layer.records.push_back(WindowRecord{top, left, bottom, right, id});
}

void close_window() {
  if (layer.records.empty()) return;
  tw_close(layer.records.back().id);
  layer.records.pop_back();
}

bool window_open(int id) { return window_by_id(id) != nullptr; }

Window::Window(int top, int left, int bottom, int right, std::uint8_t attribute) {
  open_window(top, left, bottom, right, attribute);
  id_ = layer.records.back().id;
}

Window::~Window() { close(); }

void Window::close() {
  if (id_ < 0) return;
  if (window_open(id_)) {
    if (layer.records.empty() || layer.records.back().id != id_)
      throw std::logic_error("window closed out of order");
    close_window();
  }
  id_ = -1;
}

int tw_open_screen(int top, int bottom_inset, std::uint8_t attribute) {
  const int id =
      open_layer_window(top, 0, layer.rows - 1 - bottom_inset, layer.cols - 1, attribute, false);
  LayerWindow& w = layer.windows.back();
  w.follows_screen = true;
  w.bottom_inset = bottom_inset;
  return id;
}

void tw_set_redraw(int id, std::function<void()> redraw) {
  if (LayerWindow* w = window_by_id(id)) w->redraw = std::move(redraw);
}

ScreenWindow::ScreenWindow(int top, int bottom_inset, std::uint8_t attribute)
    : id_(tw_open_screen(top, bottom_inset, attribute)) {}

ScreenWindow::~ScreenWindow() { close(); }

void ScreenWindow::close() {
  if (id_ < 0) return;
  tw_close(id_);
  id_ = -1;
}

PlainWindow::PlainWindow(int top, int left, int bottom, int right, std::uint8_t attribute)
    : id_(tw_open_plain(top, left, bottom, right, attribute)) {}

PlainWindow::~PlainWindow() { close(); }

void PlainWindow::close() {
  if (id_ < 0) return;
  tw_close(id_);
  id_ = -1;
}

void close_all_windows() {
  // Every layer window, the plain ones between the records included, top first.
  while (!layer.windows.empty()) tw_close(layer.windows.back().id);
  layer.records.clear();
}

int depth() { return static_cast<int>(layer.records.size()) - 1; }

WindowRecord& window_at(int index) {
  if (index < 0 || index >= static_cast<int>(layer.records.size()))
    throw std::out_of_range("no window record at that depth");
  return layer.records[static_cast<std::size_t>(index)];
}

WindowRecord& current_window() { return window_at(depth()); }

std::array<ColorPair, 5>& color_scheme() { return layer.scheme; }

KeyCode get_key() {
  if (!the_backend) throw std::logic_error("no keyboard");
  for (;;) {
    flush();
    const KeyCode key = the_backend->read_key();
    if (key != key::kResize) return key;
    follow_display_size();
  }
}

std::optional<KeyCode> poll_key() {
  if (!the_backend) throw std::logic_error("no keyboard");
  for (;;) {
    const std::optional<KeyCode> key = the_backend->poll_key();
    if (key != key::kResize) return key;
    follow_display_size();
    flush();
  }
}

}  // namespace ui
