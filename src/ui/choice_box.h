// A small box that offers a few choices, each picked by one key: it shows a title and the
// choices, reads one key and closes again.
#pragma once

namespace ui {

// One choice of a choice box; an entry with key 0 ends the table and holds the box's title.
struct ChoiceEntry {
  char key;
  const char* text;
};

// Shows the box at (top, left), reads one key and closes the box. Returns the index of the
// first choice whose key is the key read (upper-case letters folded), or fallback.
int choose_option(const ChoiceEntry* table, int fallback, int top, int left);

}  // namespace ui
