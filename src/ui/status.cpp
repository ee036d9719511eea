// Status line, alerts, menu bars and the text-fitting helpers.
#include "ui/status.h"

#include "ui/sound.h"

namespace ui {

void show_status(std::string_view message) {
  std::string line = " ";
  line.append(message);
  pad_right(line, 78);
  tw_goto(window_at(0).id, 5, 1);
  scr_reverse_on();
  tw_print(line);
  scr_reverse_off();
}

void alert_status(std::string_view message) {
  play_alert();
  show_status(message);
}

void pad_right(std::string& text, std::size_t width) { text.resize(width, ' '); }

void blank_rows(const WindowRecord& win, int first_row, int end_row) {
  const int width = win.right - win.left - 1;
  if (width <= 0) return;
  const std::string blanks(static_cast<std::size_t>(width), ' ');
  for (int row = first_row; row < end_row; ++row) {
    tw_goto(win.id, row, 1);
    tw_print(blanks);
  }
}

void draw_menu_bar(const MenuEntry* table) {
  const int id = current_window().id;
  for (const MenuEntry* e = table; e->row != 0; ++e) {
    tw_goto(id, e->row, e->col);
    tw_print(e->text);
  }
}

std::string shorten_dotted_name(std::string_view name, std::size_t width) {
  // Drops whole leading components; a last component longer than width is kept whole
  // rather than cut, so the name stays recognisable.
  while (name.size() > width) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return std::string(name);
}

KeyCode wait_key() {
  if (depth() == 0) tw_goto(window_at(0).id, 5, 1);
  const KeyCode k = get_key();
  if (depth() == 0) show_status("");
  return k;
}

}  // namespace ui
