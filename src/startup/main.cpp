// Program entry: no arguments are read; everything comes from the environment.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "startup/startup.h"
#include "ui/screen.h"
#include "ui/sound.h"
#if __has_include("ui/terminal.h")
#include "ui/terminal.h"
#define ORVANE_HAVE_TERMINAL 1
#endif

int main() {
  const char* dir = std::getenv("ORVANEDIR");
  if (dir == nullptr) {
    startup::show_setup_help();
    return 1;
  }
#ifndef ORVANE_HAVE_TERMINAL
  std::fprintf(stderr, "orvane: built without a terminal backend\n");
  return 1;
#else
  std::string why;
  if (!ui::TerminalBackend::terminal_usable(why)) {
    std::fprintf(stderr, "orvane: %s\n", why.c_str());
    return 1;
  }
  static ui::TerminalBackend terminal;
  static ui::TerminalSound sound;
  terminal.start();
  ui::set_backend(&terminal);
  ui::set_sound_device(&sound);
  startup::run_program(dir, std::getenv("PATH"));
#endif
}
