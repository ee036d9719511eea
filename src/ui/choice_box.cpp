// The choice box, in the choice box colours of the colour scheme.
#include "ui/choice_box.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "ui/input_field.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace ui {

int choose_option(const ChoiceEntry* table, int fallback, int top, int left) {
  int entries = 0;
  std::size_t longest = 0;
  const ChoiceEntry* entry = table;
  // The entry with key 0 is counted and measured too, as its text is the title; a table without
  // one would be read past its end.
  for (;; ++entry) {
    ++entries;
    longest = std::max(longest, std::string_view(entry->text).size());
    if (entry->key == 0) break;
  }
  const ChoiceEntry* title = entry;
  const int width = static_cast<int>(longest);

  // With "Yes", "No" and the title "Sure?" at (3, 10), entries is 3 and width 5, so the corners
  // are (3, 10) and (7, 20).
  Window box(top, left, top + entries + 1, left + width + 5,
             color_scheme()[kChoiceColors].attribute());
  top_window_goto(1, 1);
  tw_print(title->text);
  for (int k = 0; table[k].key != 0; ++k) {
    top_window_goto(k + 2, 3);
    tw_print(table[k].text);
  }
  top_window_goto(1, width + 2);
  KeyCode key = wait_key();
  box.close();

  // Letters in the table must be lower case: a key 'Y' there would never match, as the key read is
  // already 'y'.
  if (key >= 'A' && key <= 'Z') key = static_cast<KeyCode>(key + 0x20);
  for (int k = 0; table[k].key != 0; ++k)
    if (static_cast<unsigned char>(table[k].key) == key) return k;
  return fallback;
}

}  // namespace ui
