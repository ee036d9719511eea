// Program entry: no arguments are read; everything comes from the environment.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "startup/startup.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/terminal.h"

int main() {
  const char* dir = std::getenv("ORVANEDIR");
  if (dir == nullptr) {
    startup::show_setup_help();
    return 1;
  }
  // A spool root that cannot be listed is a failure, told before the terminal is taken over.
  if (const std::string failure = startup::spool_root_failure(dir); !failure.empty()) {
    std::fprintf(stderr, "orvane: %s\n", failure.c_str());
    return 1;
  }
  std::string why;
  if (!ui::TerminalBackend::terminal_usable(why)) {
    std::fprintf(stderr, "orvane: %s\n", why.c_str());
    return 1;
  }
  static ui::TerminalBackend terminal;
  static ui::TerminalSound sound(terminal);
  if (!terminal.start(why)) {
    std::fprintf(stderr, "orvane: %s\n", why.c_str());
    return 1;
  }
  ui::set_backend(&terminal);
  ui::set_sound_device(&sound);
  startup::run_program(dir, std::getenv("PATH"));
}
