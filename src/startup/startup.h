// Process-wide paths and names, the search along PATH, start-up and the one way out of the
// program. Only the newsgroup level changes group_path and group_name once start-up set them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace startup {

extern std::string group_path;   // directory of the current newsgroup; the spool root at start
extern std::string group_name;   // dotted newsgroup name; empty at the spool root
extern std::string search_path;  // value of PATH, or empty
extern std::string newsrc_path;  // where ORVANERC.DAT was found or created
extern std::string help_path;    // where ORVANE.HLP was found; empty when not
extern bool help_missing;
extern int saved_video_mode;

// Looks for name in the current directory, then in each element of search_path.
// On success out holds the path found and the result is 0; otherwise out is empty and -1.
int find_on_path(std::string& out, std::string_view name);

// Restores the screen, gives the terminal back, prints message and a newline on standard
// output and ends the process with status.
[[noreturn]] void terminate(int status, std::string_view message);
[[noreturn]] void fatal_exit(std::string_view message);
[[noreturn]] void out_of_memory();
// size bytes from the heap; ends the program through out_of_memory when there are none.
std::unique_ptr<std::uint8_t[]> checked_alloc(std::size_t size);

// The text that explains how to set ORVANEDIR.
std::string setup_help_text();
// Writes the setup help on standard output (the screen has not been taken over).
void show_setup_help();

// Start-up once ORVANEDIR is known and the screen backend is running: the screen, the title,
// the read-state and help files, the newsgroup level at the spool root, then terminate(0).
// path is the value of PATH, or null when it is not set.
[[noreturn]] void run_program(std::string_view orvanedir, const char* path);

// Tests make terminate throw this instead of ending the process.
struct ProgramExit {
  int status;
  std::string message;
};
void set_terminate_throws(bool throws);

}  // namespace startup
