#include "ui/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string>

namespace ui {
namespace {

// The terminal type as it can be shown on the terminal: control bytes and bytes from 0x80 on
// as \xNN, a backslash doubled, so that nothing in TERM drives the terminal it is shown on.
std::string shown_type(const char* term) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char* p = term; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace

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
                                  shown_type(term) + "\" cannot be driven."
                            : "The terminal type \"" + shown_type(term) +
                                  "\" (from TERM) is not known to terminfo.";
    return probe;
  }
  const char* cup = tigetstr("cup");
  const bool has_cup = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  const int color_count = tigetnum("colors");
  const bool paper_only = tigetflag("hc") > 0;
  del_curterm(cur_term);
  set_curterm(previous);
  if (!has_cup || paper_only) {
    probe.why = "The terminal type \"" + shown_type(term) +
                "\" (from TERM) has no cursor addressing, so a full screen cannot be shown.";
    return probe;
  }
  probe.usable = true;
  probe.colors = color_count > 0 ? color_count : 0;
  return probe;
}

}  // namespace ui
