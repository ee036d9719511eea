// The progress of a long piece of work (a thread pass, a search, a count): after a moment it is
// shown, and from then on ESC stops the work. Until it shows, no key is looked at, so the keys
// typed meanwhile wait for the screen that follows; once it shows, keys typed before ESC are
// dropped, as the notice asks for ESC alone, and those after it are left for what follows.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace ui {

// How long work runs before its progress shows: a notice drawn and gone within the same moment
// tells nothing. Tests set it to 0 and put it back.
std::chrono::milliseconds& progress_after();

class Progress {
 public:
  // show writes the progress text where the screen at hand has its status line.
  explicit Progress(std::function<void(std::string_view)> show);

  // Called as the work goes on; text gives the progress to show (asked for only when it is
  // shown, at most every 100 ms). True when ESC was typed: the work is to stop.
  bool stopped(const std::function<std::string()>& text);
  // Whether the progress was shown at all.
  bool shown() const { return shown_; }

 private:
  using Clock = std::chrono::steady_clock;
  std::function<void(std::string_view)> show_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_shown_{};
  Clock::time_point last_look_{};
  bool shown_ = false;
};

}  // namespace ui
