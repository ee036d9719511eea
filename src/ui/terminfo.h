// The look-up of the terminal's type in the terminfo database before curses starts, so that a
// terminal curses cannot drive is refused before anything is written to it. Kept apart from the
// backend because the terminfo header defines capability names (bell, lines, ...) as macros.
#pragma once

#include <string>

namespace ui {

// What the terminfo entry of TERM says, as far as starting the screen needs it.
struct TerminfoProbe {
  bool usable = false;  // TERM is set, known and has cursor addressing
  std::string why;      // when not usable: the sentence to show the user
  int colors = 0;       // the entry's colour count; 0 when it has none
};

// Looks up TERM for the terminal on out_fd; writes nothing to it.
TerminfoProbe probe_terminfo(int out_fd);

}  // namespace ui
