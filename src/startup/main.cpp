// Program entry: no arguments are read; everything comes from the environment.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "nntp/url.h"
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
  // A news server that cannot be used, or a spool root that cannot be listed, is a failure
  // told before the terminal is taken over.
  static std::unique_ptr<nntp::ServerSource> server;
  startup::ServerStart server_start;
  if (nntp::is_server_url(dir)) {
    std::string failure;
    server = startup::open_news_server(dir, server_start, failure);
    if (!server) {
      std::fprintf(stderr, "orvane: %s\n", failure.c_str());
      return 1;
    }
  } else if (const std::string failure = startup::spool_root_failure(dir); !failure.empty()) {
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
  startup::run_program(dir, std::getenv("PATH"), server ? &server_start : nullptr);
}
