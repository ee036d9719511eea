/*
 * Checks through terminfo whether TERM names a terminal that can show a full screen, and takes a
 * started curses screen through one end and refresh.
 */
#include "ui/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string>

#include "util/printable.h"

namespace ui {

TerminfoProbe probe_terminfo(int out_fd) {
  TerminfoProbe probe;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    probe.why = "The TERM environment variable is not set, so the terminal cannot be driven.";
    return probe;
  }
  // With an error pointer given, setupterm reports instead of printing. It replaces the current
  // terminal, which is put back afterwards in case curses is running.
  TERMINAL* const previous = cur_term;
  int error = 0;
  if (setupterm(term, out_fd, &error) != OK) {
    set_curterm(previous);
    probe.why = error == -1 ? "The terminfo database cannot be found, so the terminal of type \"" +
                                  util::printable(term) + "\" cannot be driven."
                            : "The terminal type \"" + util::printable(term) +
                                  "\" (from TERM) is not known to terminfo.";
    return probe;
  }
  const char* cup = tigetstr("cup");
  // tigetstr gives null for a capability the entry lacks and -1 for a name that is no string
  // capability; neither can move the cursor.
  const bool has_cup = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  const int color_count = tigetnum("colors");
  const bool paper_only = tigetflag("hc") > 0;
  // Frees the entry loaded here, so the capabilities are read before this; cup itself must not be
  // used afterwards, just has_cup.
  del_curterm(cur_term);
  set_curterm(previous);
  if (!has_cup || paper_only) {
    probe.why = "The terminal type \"" + util::printable(term) +
                "\" (from TERM) has no cursor addressing, so a full screen cannot be shown.";
    return probe;
  }
  probe.usable = true;
  // tigetnum answers a missing number with a negative value, which becomes 0 here.
  probe.colors = color_count > 0 ? color_count : 0;
  return probe;
}

void settle_curses_output() {
  endwin();
  doupdate();
}

}  // namespace ui
