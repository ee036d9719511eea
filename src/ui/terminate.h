// The one way out of the program once the screen is taken over: every window closed, the
// screen given back, a message line printed, the process ended with a status.
#pragma once

#include <functional>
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

// What a screen keeps when a signal from outside (a hang-up, SIGTERM) ends the program: while
// one is alive, the terminal backend runs its action once before it gives the terminal back,
// in the program's own flow (the signal handler only sets a flag), with the ending signals
// blocked so that a second one cannot cut it short. The one made last is run; each puts back
// the one before it when it goes.
class SignalExitAction {
 public:
  explicit SignalExitAction(std::function<void()> action);
  ~SignalExitAction();
  SignalExitAction(const SignalExitAction&) = delete;
  SignalExitAction& operator=(const SignalExitAction&) = delete;

 private:
  friend void run_signal_exit_action();
  std::function<void()> action_;
  SignalExitAction* previous_;
};

// Runs the action of the SignalExitAction made last, if any; then none is left to run until
// another is made or the one before it comes back.
void run_signal_exit_action();

}  // namespace ui
