// The text-screen layer: one grid of cells (a character, PC attribute) that every screen of the
// program writes into, the layer's own stack of overlapping windows, the program window stack on
// top of it, the colour scheme and key reading.
// The grid is the single source of truth; a Backend only shows it and reads the keyboard.
//
// Sizes: the base screens are laid out in 25 x 80 (kRows x kCols), at the grid's top left. The
// screen (what the display shows, at least 24 x 80) may be larger; the grid is then as large, and
// the pager lays itself out over the whole of it (screen windows, tw_open_screen). On a screen of
// 24 rows the grid keeps its 25: what is shown drops the base screens' spare row (kSpareRow),
// or, while a screen window is open, the grid's last row, which such a window leaves alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The size the base screens are laid out in.
inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
// The smallest screen the program draws on; below it the display shows a notice instead.
inline constexpr int kMinRows = 24;
inline constexpr int kMinCols = 80;
// The base screens' row that a 24-row screen leaves out: the blank row under the heading of the
// newsgroup level and the article number of the browser, which no window of theirs covers.
inline constexpr int kSpareRow = 7;

// What one cell shows. Program texts, names and texts in CP437 fill ch alone (uc 0): the cell
// shows ch's CP437 glyph. A character of an article in another charset is put in uc (with up to
// two combining marks on it); a wide one takes two cells, the second holding kWideRight.
inline constexpr char32_t kWideRight = 0xFFFFFFFF;
inline constexpr std::size_t kMaxMarks = 2;  // further marks on one character are dropped

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  char32_t uc = 0;
  std::array<char32_t, kMaxMarks> marks{};
  friend bool operator==(const Cell&, const Cell&) = default;
};

// One row of cells, kCols of them unless made wider.
class Row {
 public:
  Row() : cells_(kCols) {}
  explicit Row(int cols, const Cell& cell = Cell{})
      : cells_(static_cast<std::size_t>(cols), cell) {}
  Cell& operator[](std::size_t col) { return cells_[col]; }
  const Cell& operator[](std::size_t col) const { return cells_[col]; }
  std::vector<Cell>::iterator begin() { return cells_.begin(); }
  std::vector<Cell>::iterator end() { return cells_.end(); }
  std::vector<Cell>::const_iterator begin() const { return cells_.begin(); }
  std::vector<Cell>::const_iterator end() const { return cells_.end(); }
  std::size_t size() const { return cells_.size(); }
  void fill(const Cell& cell) { cells_.assign(cells_.size(), cell); }
  friend bool operator==(const Row&, const Row&) = default;

 private:
  std::vector<Cell> cells_;
};

// Rows of cells, kRows x kCols unless made larger; every row is as wide.
class Grid {
 public:
  Grid() : rows_(kRows) {}
  Grid(int rows, int cols, const Cell& cell = Cell{})
      : rows_(static_cast<std::size_t>(rows), Row(cols, cell)) {}
  Row& operator[](std::size_t row) { return rows_[row]; }
  const Row& operator[](std::size_t row) const { return rows_[row]; }
  std::vector<Row>::iterator begin() { return rows_.begin(); }
  std::vector<Row>::iterator end() { return rows_.end(); }
  std::vector<Row>::const_iterator begin() const { return rows_.begin(); }
  std::vector<Row>::const_iterator end() const { return rows_.end(); }
  std::size_t size() const { return rows_.size(); }
  int rows() const { return static_cast<int>(rows_.size()); }
  int cols() const { return rows_.empty() ? 0 : static_cast<int>(rows_.front().size()); }
  friend bool operator==(const Grid&, const Grid&) = default;

 private:
  std::vector<Row> rows_;
};

// Rows and columns of a display.
struct ScreenSize {
  int rows = kRows;
  int cols = kCols;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// A 16-bit PC key code: ASCII in the low byte, or a BIOS scan code in the high byte.
using KeyCode = std::uint16_t;

namespace key {
inline constexpr KeyCode kBackspace = 0x0008;
inline constexpr KeyCode kTab = 0x0009;
inline constexpr KeyCode kEnter = 0x000D;
inline constexpr KeyCode kEsc = 0x001B;
inline constexpr KeyCode kSpace = 0x0020;
inline constexpr KeyCode kDelChar = 0x007F;
inline constexpr KeyCode kF1 = 0x3B00;
inline constexpr KeyCode kF2 = 0x3C00;
inline constexpr KeyCode kF3 = 0x3D00;
inline constexpr KeyCode kF4 = 0x3E00;
inline constexpr KeyCode kF5 = 0x3F00;
inline constexpr KeyCode kF6 = 0x4000;
inline constexpr KeyCode kF7 = 0x4100;
inline constexpr KeyCode kF8 = 0x4200;
inline constexpr KeyCode kF9 = 0x4300;
inline constexpr KeyCode kF10 = 0x4400;
inline constexpr KeyCode kHome = 0x4700;
inline constexpr KeyCode kUp = 0x4800;
inline constexpr KeyCode kPgUp = 0x4900;
inline constexpr KeyCode kLeft = 0x4B00;
inline constexpr KeyCode kRight = 0x4D00;
inline constexpr KeyCode kEnd = 0x4F00;
inline constexpr KeyCode kDown = 0x5000;
inline constexpr KeyCode kPgDn = 0x5100;
inline constexpr KeyCode kIns = 0x5200;
inline constexpr KeyCode kDel = 0x5300;
inline constexpr KeyCode kCtrlEnd = 0x7500;
inline constexpr KeyCode kCtrlPgDn = 0x7600;
inline constexpr KeyCode kCtrlHome = 0x7700;
inline constexpr KeyCode kCtrlLeft = 0x7300;
inline constexpr KeyCode kCtrlRight = 0x7400;
inline constexpr KeyCode kCtrlPgUp = 0x8400;
// Not a key: a backend's read_key returns it when the display changed its size. get_key lays the
// screen out again and goes on waiting; no screen ever sees it.
inline constexpr KeyCode kResize = 0xFF00;
}  // namespace key

// What shows the grid and reads the keyboard. The layer calls present() before every
// wait (key read, delay, tone), so what the grid holds is on the display when the user looks.
class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the grid, with the visible cursor at (row, col) when cursor_visible. The grid is the
  // screen's size, as last asked of size().
  virtual void present(const Grid& grid, int cursor_row, int cursor_col, bool cursor_visible) = 0;
  // Waits for one key and returns its PC key code, or key::kResize after the display's size
  // changed.
  virtual KeyCode read_key() = 0;
  // The display's size now; it may be smaller than the program can draw on.
  virtual ScreenSize size() { return {}; }
  // The PC key code of a key already typed (or key::kResize), without waiting; none when no key
  // is waiting (and always none from a backend that cannot tell).
  virtual std::optional<KeyCode> poll_key() { return std::nullopt; }
  // Rings the terminal bell.
  virtual void bell() = 0;
  // 7 for a monochrome display, 3 for colour.
  virtual int video_mode() = 0;
  // Gives the display back as it was found (for a terminal: leaves the alternate screen).
  virtual void stop() {}
};

// The backend in use; the layer does nothing visible until one is set. Not owned.
void set_backend(Backend* backend);
Backend* current_backend();

// Cleared grid, cursor, attribute, both window stacks and the colour scheme: as at program start,
// on a screen of 25 x 80.
void reset_layer();
const Grid& grid();
// The screen's size: the display's, but at least 24 x 80. The grid has as many columns and at
// least 25 rows.
int screen_rows();
int screen_cols();
// Asks the backend for the display's size and lays the screen out again when it changed: the
// grid grows or shrinks at its bottom and right (the base screens keep their places), and every
// screen window is laid out at the new size and redrawn. Nothing is shown meanwhile.
void follow_display_size();
// The grid as the display shows it (the grid itself but on a screen of 24 rows), and the screen
// row a grid row shows on (-1 for the row left out).
const Grid& shown_grid();
int shown_row(int grid_row);
Cell cell_at(int row, int col);
// Text of one grid row as raw CP437 bytes (one a column); a cell holding a character beyond
// CP437 counts as its ch.
std::string row_text(int row);
std::string row_text(const Grid& grid, int row);
// What one cell shows as UTF-8: the CP437 glyph of ch, or uc with its marks; empty for the
// right half of a wide character.
std::string cell_utf8(const Cell& cell);
// The cells of one row as UTF-8, one after another.
std::string row_utf8(const Grid& grid, int row);
std::string row_utf8(int row);
// The visible (hardware) cursor and whether it shows.
int visible_cursor_row();
int visible_cursor_col();
bool cursor_shown();
// The layer's cursor, where the next character goes.
int cursor_row();
int cursor_col();
// Shows the grid now through the backend (done by every wait; rarely needed elsewhere).
void flush();

// ---- text-screen layer operations ----
int scr_get_mode();
void scr_set_mode(int mode);
void scr_open();
void scr_close();
void scr_hide_cursor();
void scr_show_cursor();
void scr_clear();
void scr_set_color(int foreground, int background);
void scr_reverse_on();
void scr_reverse_off();
std::uint8_t current_attribute();
bool mono_display();
// Direction 0 moves the rows up, 1 down; the freed row is blank in the current attribute.
void scr_scroll_rect(int top, int left, int bottom, int right, int direction);
void scr_fill_rect(int top, int left, int bottom, int right);
// Direction 0 copies the rectangle into buffer (resized to fit), 1 copies buffer back.
void scr_copy_rect(int top, int left, int bottom, int right, std::vector<Cell>& buffer,
                   int direction);
void scr_goto(int row, int col);
void scr_sync_cursor();

int tw_open(int top, int left, int bottom, int right, std::uint8_t attribute);
int tw_open_plain(int top, int left, int bottom, int right, std::uint8_t attribute);
// Closes the window id, which must be the top one (std::logic_error otherwise); a window that
// is no longer open is left alone.
void tw_close(int id);
// Whether the layer window id is open.
bool window_open(int id);
void tw_goto(int id, int row, int col);
void tw_print(std::string_view text);
// As tw_print, but every byte is shown as its glyph: for names and other untrusted text
// that must not move the cursor or ring the bell.
void tw_print_glyphs(std::string_view text);
// For untrusted text on the cursor's row up to screen column last_col: TAB moves on to the next
// multiple of 8 and DEL shows nothing, as tw_print does; every other byte (LF, CR, VT, FF, BS,
// BEL and ESC too) is shown as its glyph. What would go past last_col is dropped: no wrap, no
// scroll, no bell. The cursor stays on the row.
void tw_print_in_row(std::string_view text, int last_col);
// As tw_print_in_row, for decoded text: code points below 0x80 are handled as those bytes are,
// the others are put into cells by their columns (ui/unicode.h): a wide character takes two,
// a combining mark joins the character before it in the row (or sits on a no-break space when
// there is none), a character the terminal must not get shows as the replacement glyph. A
// character that does not fit before last_col is dropped, with everything after it.
void tw_print_in_row(std::u32string_view text, int last_col);
void tw_clear(int id);
// Writes a row of article or help text. Modes: 0 next line, 1 add at the bottom, 3 add at the
// top; others do nothing. Bytes act as in tw_print, but VT and FF show as their glyphs, so that
// the row stays in its place.
void tw_write_line(int id, std::string_view text, int mode);
// As tw_write_line for decoded text, put as tw_print_in_row puts it, up to the window's right
// edge; code points below 0x80 act as those bytes do in the byte form.
void tw_write_line(int id, std::u32string_view text, int mode);
int layer_window_count();

// ---- the program window stack ----
struct WindowRecord {
  int top = 0, left = 0, bottom = 0, right = 0;
  int id = 0;  // layer window id
};
void open_window(int top, int left, int bottom, int right, std::uint8_t attribute);
void close_window();
void close_all_windows();

// Owns one window of the program window stack: opened by the constructor, closed by close()
// or when it goes out of scope. Closing it while windows opened later are still open is a
// programming error (std::logic_error; std::terminate from the destructor). A window already
// closed by close_all_windows is left alone.
class Window {
 public:
  Window(int top, int left, int bottom, int right, std::uint8_t attribute);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  void close();
  int id() const { return id_; }

 private:
  int id_;
};

// Opens a borderless layer window that follows the screen's size: from row top to the screen's
// last row less bottom_inset, across the screen's width. When the screen is laid out again it is
// blank in its attribute at the new size and its redraw, when set, draws it again: called with
// the window on top (windows above it come back afterwards), it may draw anywhere in the rows the
// window spans and on rows 0 to the screen's last.
int tw_open_screen(int top, int bottom_inset, std::uint8_t attribute);
void tw_set_redraw(int id, std::function<void()> redraw);

// Owns one borderless layer window (not on the program window stack), as Window does.
class PlainWindow {
 public:
  PlainWindow(int top, int left, int bottom, int right, std::uint8_t attribute);
  ~PlainWindow();
  PlainWindow(const PlainWindow&) = delete;
  PlainWindow& operator=(const PlainWindow&) = delete;
  void close();
  int id() const { return id_; }

 private:
  int id_;
};
// Owns one screen window (tw_open_screen), as PlainWindow does.
class ScreenWindow {
 public:
  ScreenWindow(int top, int bottom_inset, std::uint8_t attribute);
  ~ScreenWindow();
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;
  void close();
  int id() const { return id_; }

 private:
  int id_;
};

// Index of the current window record; -1 before the base window opens.
int depth();
WindowRecord& window_at(int index);
WindowRecord& current_window();

// ---- colour scheme ----
struct ColorPair {
  std::uint8_t fg;
  std::uint8_t bg;  // already shifted into the high half
  std::uint8_t attribute() const { return static_cast<std::uint8_t>(fg + bg); }
};
enum ColorIndex : int {
  kPagerColors = 0,
  kBaseColors = 1,
  kPromptColors = 2,
  kHelpColors = 3,
  kChoiceColors = 4,
};
std::array<ColorPair, 5>& color_scheme();

// ---- keyboard ----
// Waits for a key (showing the grid first).
KeyCode get_key();
// A key already typed, taken without waiting and without showing the grid; none when no key is
// waiting. For a long piece of work that a key may cut short. A resize meanwhile lays the screen
// out again and shows it.
std::optional<KeyCode> poll_key();

}  // namespace ui
