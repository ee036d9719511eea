// The status line of the base window (row 5), the drawing of a screen's key labels (each screen
// keeps its own table), and the small text routines that keep text inside the room it is
// written into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/screen.h"

namespace ui {

struct MenuEntry {
  std::uint8_t row;  // 0 ends a table
  std::uint8_t col;
  const char* text;
};

// Writes " " + message on the status line in reverse video, padded or cut to 78 columns.
void show_status(std::string_view message);
// The alert melody, then the message.
void alert_status(std::string_view message);
// Pads text with blanks, or cuts it, to exactly width characters.
void pad_right(std::string& text, std::size_t width);
// Blanks window rows first..end-1 of the record's window across its interior width.
void blank_rows(const WindowRecord& win, int first_row, int end_row);
// Draws every label of the table in the current window, erasing nothing.
void draw_menu_bar(const MenuEntry* table);
// Waits for a key; with only the base window open, parks the cursor on the status line first
// and blanks the status line after the key, so a message stays until the next key press.
KeyCode wait_key();
// The dotted name less whole leading components while it is longer than width.
std::string shorten_dotted_name(std::string_view name, std::size_t width);

}  // namespace ui
