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

// Takes a just-started curses screen once through endwin and a refresh. Until that has happened
// curses flushes its output after every cursor move, so a screen goes out in dozens of writes;
// afterwards each update is one write. The alternate-screen switches are held back meanwhile,
// so the user's screen does not flash up.
void settle_curses_output();

}  // namespace ui
