// Drives the text-screen layer with a script of operations read from the input: windows of
// both kinds and program windows opened at arbitrary corners, closed last in first out (or all
// at once, or out of turn, which the layer refuses), text printed, put in a row and written as
// lines with any mode (as bytes and as decoded characters), rectangles scrolled and copied out
// and back. The screen starts filled with a pattern. Checked: every close gives back the screen
// as it was before that window opened (with the border of the window under it drawn double
// again), unless some output landed outside every window that would have restored it; a copy
// out and back leaves the screen as it was; text put in a row changes nothing past its last
// column nor any other row; each window is closed by the id it was handed, the ids of open
// windows are distinct and name open windows, an id once closed names none again, and an
// operation on an id that names no window changes nothing; the layer's count and the program
// window stack's depth and ids follow the stack.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "testutil/memory_backend.h"
#include "ui/screen.h"

namespace {

constexpr std::size_t kMaxOps = 64;
constexpr std::size_t kMaxLayerWindows = 20;  // the layer's capacity
constexpr std::size_t kMaxRecords = 10;       // the program window stack's
constexpr std::size_t kMaxText = 100;

struct Rect {
  int top, left, bottom, right;
  bool contains(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
};

// One open window as the script knows it.
struct Open {
  int id;     // as the layer handed it out
  Rect rect;  // clamped as the layer clamps
  bool border;
  bool record;  // opened with open_window
  std::uint8_t attr;
  ui::Grid before;       // the screen just before it opened
  bool escaped = false;  // output landed where closing it cannot undo it
};

int clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// A coordinate around the screen's range, now and then far outside it.
int coord(std::uint8_t b, int span) {
  if (b == 0xFF) return 1000;
  if (b == 0xFE) return -1000;
  return b % (span + 8) - 4;
}

Rect rect_from(fuzz::Input& in) {
  const int top = coord(in.byte(), ui::kRows);
  const int left = coord(in.byte(), ui::kCols);
  const int bottom = coord(in.byte(), ui::kRows);
  const int right = coord(in.byte(), ui::kCols);
  return {top, left, bottom, right};
}

Rect clamped(const Rect& r) {
  return {clamp(r.top, ui::kRows - 1), clamp(r.left, ui::kCols - 1), clamp(r.bottom, ui::kRows - 1),
          clamp(r.right, ui::kCols - 1)};
}

// Decoded text of up to n characters: a byte below 0x80 is that character, any other starts
// a code point of any plane made with the next two bytes (marks, wide characters, surrogates,
// noncharacters and unassigned ones alike).
std::u32string chars_from(fuzz::Input& in, std::size_t n) {
  std::u32string text;
  for (std::size_t i = 0; i < n && !in.empty(); ++i) {
    const std::uint8_t b = in.byte();
    if (b < 0x80) {
      text.push_back(b);
      continue;
    }
    const auto plane = static_cast<char32_t>((b & 0x7F) % 17);
    const char32_t high = in.byte(), low = in.byte();
    text.push_back(plane << 16 | high << 8 | low);
  }
  return text;
}

// Whether the cells that differ between before and now all lie in row between columns first
// and last.
bool changes_within(const ui::Grid& before, int row, int first, int last) {
  const ui::Grid& now = ui::grid();
  for (int r = 0; r < ui::kRows; ++r)
    for (int c = 0; c < ui::kCols; ++c) {
      const auto rr = static_cast<std::size_t>(r), cc = static_cast<std::size_t>(c);
      if (before[rr][cc] != now[rr][cc] && (r != row || c < first || c > last)) return false;
    }
  return true;
}

// The double-line border of w drawn onto g, as the layer draws it on the window under a closed one.
void draw_double_border(ui::Grid& g, const Open& w) {
  const Rect& r = w.rect;
  if (r.top > r.bottom || r.left > r.right) return;
  auto put = [&](int row, int col, std::uint8_t ch) {
    g[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = ui::Cell{ch, w.attr};
  };
  for (int c = r.left + 1; c < r.right; ++c) {
    put(r.top, c, 0xCD);
    put(r.bottom, c, 0xCD);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    put(row, r.left, 0xBA);
    put(row, r.right, 0xBA);
  }
  put(r.top, r.left, 0xC9);
  put(r.top, r.right, 0xBB);
  put(r.bottom, r.left, 0xC8);
  put(r.bottom, r.right, 0xBC);
}

// Fills the screen with distinct cells, so that a cell put back in the wrong place shows.
void fill_pattern() {
  for (int r = 0; r < ui::kRows; ++r) {
    ui::scr_set_color(r % 16, (r / 2) % 8);
    ui::scr_goto(r, 0);
    std::string text;
    for (int c = 0; c < ui::kCols - (r == ui::kRows - 1 ? 1 : 0); ++c)
      text.push_back(static_cast<char>('!' + (r * 7 + c) % 90));
    ui::tw_print_glyphs(text);
  }
  ui::scr_set_color(7, 0);
}

class Script {
 public:
  void open(const Rect& r, std::uint8_t attr, bool border, bool record) {
    Open w{-1, clamped(r), border, record, attr, ui::grid()};
    if (record) {
      ui::open_window(r.top, r.left, r.bottom, r.right, attr);
      w.id = ui::current_window().id;
    } else {
      w.id = border ? ui::tw_open(r.top, r.left, r.bottom, r.right, attr)
                    : ui::tw_open_plain(r.top, r.left, r.bottom, r.right, attr);
    }
    // The owning handles take a negative id for a closed window.
    fuzz::check(w.id >= 0, "a window's id is not negative");
    fuzz::check(!handed_out(w.id), "a new window's id was never handed out before");
    stack_.push_back(std::move(w));
    check_ids();
  }

  void close() {
    if (stack_.empty()) return;
    const Open w = std::move(stack_.back());
    stack_.pop_back();
    if (w.record)
      ui::close_window();
    else
      ui::tw_close(w.id);
    closed_.push_back(w.id);
    check_ids();
    if (w.escaped) return;
    ui::Grid want = w.before;
    if (!stack_.empty() && stack_.back().border) draw_double_border(want, stack_.back());
    fuzz::check(ui::grid() == want, "closing a window gives back the screen it covered");
  }

  // Closes every window at once, the plain ones between the records too.
  void close_all() {
    if (stack_.empty()) return;
    const bool escaped = stack_.front().escaped;
    const ui::Grid want = stack_.front().before;
    ui::close_all_windows();
    for (const Open& w : stack_) closed_.push_back(w.id);
    stack_.clear();
    check_ids();
    if (!escaped) fuzz::check(ui::grid() == want, "closing all windows gives back the screen");
  }

  // tw_close on an id other than that of the top window: one that names no window is left
  // alone, an open one under the top is refused; neither changes anything.
  void close_other(int id) {
    if (!stack_.empty() && stack_.back().id == id) return;
    const ui::Grid before = ui::grid();
    bool refused = false;
    try {
      ui::tw_close(id);
    } catch (const std::logic_error&) {
      refused = true;
    }
    fuzz::check(refused == ui::window_open(id), "only an open window under the top is refused");
    fuzz::check(ui::grid() == before, "closing a window that is not the top one changes nothing");
    check_ids();
  }

  // The id an operation names, from one byte: that of an open window by its place in the
  // stack, or one that names no window (a closed window's, or -1).
  int pick_id(std::uint8_t b) const {
    const std::size_t k = b % (stack_.size() + 2);
    if (k >= 1 && k <= stack_.size()) return stack_[k - 1].id;
    if (k == 0 && !closed_.empty()) return closed_[b / (stack_.size() + 2) % closed_.size()];
    return -1;
  }

  // Marks the windows that cannot undo the changes the last operation made to the screen.
  void note_changes(const ui::Grid& before) {
    const ui::Grid& now = ui::grid();
    for (int r = 0; r < ui::kRows; ++r) {
      for (int c = 0; c < ui::kCols; ++c) {
        const auto rr = static_cast<std::size_t>(r), cc = static_cast<std::size_t>(c);
        if (before[rr][cc] == now[rr][cc]) continue;
        // Windows above the highest one that covers the cell leave the change behind.
        std::size_t k = stack_.size();
        while (k > 0 && !stack_[k - 1].rect.contains(r, c)) --k;
        for (std::size_t j = k; j < stack_.size(); ++j) stack_[j].escaped = true;
      }
    }
  }

  std::size_t size() const { return stack_.size(); }
  std::size_t records() const {
    std::size_t n = 0;
    for (const Open& w : stack_) n += w.record ? 1 : 0;
    return n;
  }

 private:
  bool handed_out(int id) const {
    for (const Open& w : stack_)
      if (w.id == id) return true;
    for (int c : closed_)
      if (c == id) return true;
    return false;
  }

  // The layer's and the program window stack's view of the windows against the script's.
  void check_ids() const {
    for (const Open& w : stack_) fuzz::check(ui::window_open(w.id), "an open window's id is open");
    for (int c : closed_) fuzz::check(!ui::window_open(c), "a closed window's id names no window");
    fuzz::check(ui::layer_window_count() == static_cast<int>(stack_.size()),
                "the layer counts the open windows");
    fuzz::check(ui::depth() == static_cast<int>(records()) - 1, "depth follows the records");
    int depth = 0;
    for (const Open& w : stack_) {
      if (!w.record) continue;
      fuzz::check(ui::window_at(depth++).id == w.id, "a window record holds its window's id");
    }
  }

  std::vector<Open> stack_;
  std::vector<int> closed_;  // ids of the windows closed so far
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  ui::TestScreen screen;
  fill_pattern();
  Script script;

  for (std::size_t n = 0; n < kMaxOps && !in.empty(); ++n) {
    const std::uint8_t op = in.byte();
    const ui::Grid before = ui::grid();
    const int id = script.pick_id(in.byte());
    const bool id_open = ui::window_open(id);
    switch (op % 16) {
      case 0:
      case 1:
      case 2: {
        const Rect r = rect_from(in);
        const std::uint8_t attr = in.byte();
        const bool record = op % 16 == 2;
        if (script.size() < kMaxLayerWindows && (!record || script.records() < kMaxRecords))
          script.open(r, attr, op % 16 != 1, record);
        continue;
      }
      case 3:
        script.close();
        continue;
      case 4: {
        const int row = coord(in.byte(), ui::kRows);
        const int col = coord(in.byte(), ui::kCols);
        const int cursor_row = ui::cursor_row(), cursor_col = ui::cursor_col();
        ui::tw_goto(id, row, col);
        fuzz::check(id_open || (ui::cursor_row() == cursor_row && ui::cursor_col() == cursor_col),
                    "a move in a window that is not open leaves the cursor");
        break;
      }
      case 5:
        ui::tw_print(in.take(in.byte() % kMaxText));
        break;
      case 6: {
        const int mode = in.byte() % 5;
        ui::tw_write_line(id, in.take(in.byte() % kMaxText), mode);
        fuzz::check(id_open || ui::grid() == before, "a line for a window not open is dropped");
        break;
      }
      case 7: {
        const Rect r = rect_from(in);
        ui::scr_scroll_rect(r.top, r.left, r.bottom, r.right, in.byte() % 2);
        break;
      }
      case 8: {
        const Rect r = rect_from(in);
        std::vector<ui::Cell> saved;
        ui::scr_copy_rect(r.top, r.left, r.bottom, r.right, saved, 0);
        ui::scr_set_color(in.byte(), in.byte());
        ui::scr_fill_rect(r.top, r.left, r.bottom, r.right);
        ui::scr_copy_rect(r.top, r.left, r.bottom, r.right, saved, 1);
        fuzz::check(ui::grid() == before, "a rectangle copied out and back is as it was");
        break;
      }
      case 9:
        ui::tw_clear(id);
        fuzz::check(id_open || ui::grid() == before, "clearing a window not open changes nothing");
        break;
      case 11:
        script.close_other(id);
        continue;
      case 12:
        script.close_all();
        continue;
      case 13:
      case 14: {
        // Untrusted text in one row: nothing past last_col, no wrap, no scroll.
        const int last_col = coord(in.byte(), ui::kCols);
        const std::size_t length = in.byte() % kMaxText;
        const int row = ui::cursor_row(), col = ui::cursor_col();
        if (op % 16 == 13)
          ui::tw_print_in_row(in.take(length), last_col);
        else
          ui::tw_print_in_row(chars_from(in, length), last_col);
        fuzz::check(ui::cursor_row() == row, "text put in a row keeps the cursor on the row");
        fuzz::check(changes_within(before, row, col, clamp(last_col, ui::kCols - 1)),
                    "text put in a row changes only that row up to its last column");
        break;
      }
      case 15: {
        const int mode = in.byte() % 5;
        ui::tw_write_line(id, chars_from(in, in.byte() % kMaxText), mode);
        fuzz::check(id_open || ui::grid() == before, "a line for a window not open is dropped");
        break;
      }
      default: {
        const char ch = static_cast<char>(in.byte());
        ui::tw_print(std::string_view(&ch, 1));
        break;
      }
    }
    script.note_changes(before);
  }
  while (script.size() > 0) script.close();
  return 0;
}
