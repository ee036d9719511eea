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

int clamp_row(int r) { return std::clamp(r, 0, kRows - 1); }
int clamp_col(int c) { return std::clamp(c, 0, kCols - 1); }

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

// Scrolls the whole screen up one row, as writing past row 24 does.
void scroll_screen() {
  for (int r = 0; r + 1 < kRows; ++r) layer.grid[r] = layer.grid[r + 1];
  for (auto& cell : layer.grid[kRows - 1]) cell = Cell{' ', layer.attr};
}

void next_row() {
  layer.col = 0;
  if (++layer.row > kRows - 1) {
    scroll_screen();
    layer.row = kRows - 1;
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
      layer.col = std::min((layer.col / 8 + 1) * 8, kCols - 1);
      return;
    case 0x07:
      layer.bell_pending = true;
      return;
    case 0x7F:
      return;
    default:
      layer.grid[layer.row][layer.col] = Cell{ch, layer.attr};
      if (++layer.col > kCols - 1) next_row();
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
  if (col + columns - 1 > std::min(last_col, kCols - 1)) return false;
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

int open_layer_window(int top, int left, int bottom, int right, std::uint8_t attribute,
                      bool border) {
  top = clamp_row(top);
  bottom = clamp_row(bottom);
  left = clamp_col(left);
  right = clamp_col(right);
  if (!layer.windows.empty() && layer.windows.back().border)
    draw_border(layer.windows.back(), kSingleBorder);
  LayerWindow w{layer.next_id++, top, left, bottom, right, 1, 1, attribute, border, {}};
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

const Grid& grid() { return layer.grid; }
Cell cell_at(int row, int col) { return layer.grid[clamp_row(row)][clamp_col(col)]; }

std::string row_text(int row) { return row_text(layer.grid, row); }

std::string row_text(const Grid& g, int row) {
  std::string s;
  for (const Cell& c : g[clamp_row(row)]) s.push_back(static_cast<char>(c.ch));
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
  for (const Cell& c : g[clamp_row(row)]) s += cell_utf8(c);
  return s;
}

std::string row_utf8(int row) { return row_utf8(layer.grid, row); }

int visible_cursor_row() { return layer.vis_row; }
int visible_cursor_col() { return layer.vis_col; }
bool cursor_shown() { return layer.hide_count <= 0; }
int cursor_row() { return layer.row; }
int cursor_col() { return layer.col; }

void flush() {
  if (!the_backend) return;
  if (layer.bell_pending) {
    layer.bell_pending = false;
    the_backend->bell();
  }
  the_backend->present(layer.grid, layer.vis_row, layer.vis_col, cursor_shown());
}

int scr_get_mode() {
  if (layer.mode >= 0) return layer.mode;
  return the_backend ? the_backend->video_mode() : 3;
}

void scr_set_mode(int mode) {
  layer.mode = mode;
  fill(0, 0, kRows - 1, kCols - 1, 0x07);
}

void scr_open() {
  if (layer.opened) return;
  layer.opened = true;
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

void scr_clear() { fill(0, 0, kRows - 1, kCols - 1, layer.attr); }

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
    if (++layer.col > kCols - 1) next_row();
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
  layer.col = std::min(col, kCols - 1);
  scr_sync_cursor();
}

namespace {

// Writes one byte of a row of article or help text: as put_byte, but VT and FF, which would
// move on to the next screen row, show as their glyphs so that the row never leaves its place.
void put_text_byte(std::uint8_t byte) {
  if (byte == 0x0B || byte == 0x0C) {
    layer.grid[layer.row][layer.col] = Cell{byte, layer.attr};
    if (++layer.col > kCols - 1) next_row();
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
        if (layer.col > kCols - 1) next_row();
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
  layer.col = std::min(col, kCols - 1);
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
  flush();
  return the_backend->read_key();
}

std::optional<KeyCode> poll_key() {
  if (!the_backend) throw std::logic_error("no keyboard");
  return the_backend->poll_key();
}

}  // namespace ui
