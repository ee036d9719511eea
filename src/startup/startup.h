// Start-up in its fixed order and the search along PATH. The paths and names it fills in are
// in util/names.h; the way out of the program is ui::terminate.
#pragma once

#include <string>
#include <string_view>

namespace startup {

// Looks for name in the current directory, then in each element of names::search_path.
// On success out holds the path found and the result is 0; otherwise out is empty and -1.
int find_on_path(std::string& out, std::string_view name);

// The text that explains how to set ORVANEDIR.
std::string setup_help_text();
// Writes the setup help on standard output (the screen has not been taken over).
void show_setup_help();

// Start-up once ORVANEDIR is known and the screen backend is running: the screen, the title,
// the read-state and help files, the newsgroup level at the spool root, then terminate(0).
// path is the value of PATH, or null when it is not set.
[[noreturn]] void run_program(std::string_view orvanedir, const char* path);

}  // namespace startup
