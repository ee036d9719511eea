// The one way out of the program once the screen is taken over: every window closed, the
// screen given back, a message line printed, the process ended with a status.
#pragma once

#include <string_view>

namespace ui {

// The video mode found at start, set again by terminate.
extern int saved_video_mode;

// Restores the screen, gives the terminal back, then hands status and message to the exit
// function: by default it prints message and a newline on standard output and ends the
// process with status.
[[noreturn]] void terminate(int status, std::string_view message);
[[noreturn]] void fatal_exit(std::string_view message);
[[noreturn]] void out_of_memory();

// What terminate does after the screen is given back. It must not return; when it does, the
// process ends with status all the same. Null puts back the default.
using ExitFunction = void (*)(int status, std::string_view message);
void set_exit_function(ExitFunction exit_function);

}  // namespace ui
