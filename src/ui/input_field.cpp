// The prompt windows and the one-line editor that runs in them.
#include "ui/input_field.h"

#include <algorithm>
#include <cstddef>

#include "ui/screen.h"
#include "ui/status.h"

namespace ui {
namespace {

// Writes text from the caller's buffer; every byte shows as its glyph.
void write_text(std::string_view text) { tw_print_glyphs(text); }

}  // namespace

void top_window_goto(int row, int column) { tw_goto(current_window().id, row, column); }

int edit_line(std::string& buffer, int width, int column) {
  const std::size_t room = width > 0 ? static_cast<std::size_t>(width) : 0;

  // The field shows room characters of the text from shown_from on. A text longer than the
  // field (one the caller gave) scrolls within it so that the cursor stays visible: on the
  // character it stands before, or on the spare cell after the field when it is at the end.
  std::size_t pos = buffer.size();
  std::size_t shown_from = 0;
  auto follow_cursor = [&] {
    if (buffer.size() <= room) {
      shown_from = 0;
      return;
    }
    shown_from = std::min(shown_from, buffer.size() - room);
    if (pos < shown_from)
      shown_from = pos;
    else if (pos == buffer.size())
      shown_from = buffer.size() - room;
    else if (room > 0 && pos >= shown_from + room)
      shown_from = pos - room + 1;
  };
  auto draw_field = [&] {
    std::string cells = buffer.substr(std::min(shown_from, buffer.size()), room);
    cells.resize(room, ' ');
    top_window_goto(1, column);
    write_text(cells);
  };

  scr_show_cursor();
  top_window_goto(1, column);
  scr_reverse_on();
  const std::string edit_backup = buffer;  // what ESC puts back
  follow_cursor();
  draw_field();

  int result = 1;
  for (bool editing = true; editing;) {
    top_window_goto(1, column + static_cast<int>(pos - shown_from));
    scr_sync_cursor();
    const KeyCode k = wait_key();
    switch (k) {
      case key::kEsc:
        buffer = edit_backup;
        result = 0;
        editing = false;
        break;
      case key::kEnter:
        editing = false;
        break;
      case key::kDelChar:
      case key::kBackspace:
        if (pos > 0) {
          --pos;
          buffer.erase(pos, 1);
        }
        break;
      case key::kTab:
        buffer.clear();
        pos = 0;
        break;
      case key::kHome:
        pos = 0;
        break;
      case key::kEnd:
        pos = buffer.size();
        break;
      case key::kLeft:
        if (pos > 0) --pos;
        break;
      case key::kRight:
        if (pos < buffer.size()) ++pos;
        break;
      case key::kDel:
        if (pos < buffer.size()) buffer.erase(pos, 1);
        break;
      default:
        if (k >= 0x20 && k <= 0x7E && buffer.size() < room) {
          buffer.insert(pos, 1, static_cast<char>(k));
          ++pos;
        }
        break;
    }
    if (editing) {
      follow_cursor();
      draw_field();
    }
  }

  scr_reverse_off();
  scr_hide_cursor();
  return result;
}

int prompt_input(std::string_view prompt, std::string& buffer, int width, int top, int left) {
  const int length = static_cast<int>(prompt.size());
  Window window(top, left, top + 2, left + length + width + 2,
                color_scheme()[kPromptColors].attribute());
  top_window_goto(1, 1);
  tw_print(prompt);
  return edit_line(buffer, width, length + 1);
}

int prompt_input_hint(std::string_view prompt, std::string& buffer, int width, int top, int left) {
  const int length = static_cast<int>(prompt.size());
  Window window(top, left, top + 3, left + length + width + 2,
                color_scheme()[kPromptColors].attribute());
  top_window_goto(2, 8);
  tw_print(editing_hint);
  top_window_goto(1, 1);
  tw_print(prompt);
  return edit_line(buffer, width, length + 1);
}

}  // namespace ui
