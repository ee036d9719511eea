// terminate and the out-of-memory exit.
#include "ui/terminate.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ui/screen.h"

namespace ui {

// Ends the program by one path: fatal_exit and out_of_memory go through terminate, which closes
// the windows, resets the screen and calls a replaceable exit function. Beside it stands a chain
// of actions for an ending signal, with signal_exit_action as its head.
int saved_video_mode = 3;

namespace {

void exit_process(int status, std::string_view message) {
  // The backend stops before the write, so the message does not go out while it still holds the
  // terminal.
  if (Backend* b = current_backend()) b->stop();
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
  std::exit(status);
}

ExitFunction exit_function = exit_process;

SignalExitAction* signal_exit_action = nullptr;

}  // namespace

SignalExitAction::SignalExitAction(std::function<void()> action)
    : action_(std::move(action)), previous_(signal_exit_action) {
  signal_exit_action = this;
}

// Puts back the saved head without checking the present one, so these objects must go in the
// reverse order of their making.
SignalExitAction::~SignalExitAction() { signal_exit_action = previous_; }

void run_signal_exit_action() {
  // Taken out first, so that a signal check inside the action (a tone's wait) runs nothing.
  if (SignalExitAction* taken = std::exchange(signal_exit_action, nullptr)) taken->action_();
}

void set_exit_function(ExitFunction f) { exit_function = f ? f : exit_process; }

void terminate(int status, std::string_view message) {
  close_all_windows();
  scr_set_color(7, 0);
  scr_reverse_off();
  scr_clear();
  scr_show_cursor();
  scr_close();
  scr_set_mode(saved_video_mode);
  flush();
  exit_function(status, message);
  std::exit(status);
}

void fatal_exit(std::string_view message) { terminate(1, message); }

void out_of_memory() { fatal_exit("\nOut of Memory!!!!\n\n"); }

}  // namespace ui
