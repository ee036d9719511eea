// Progress notices and ESC during long work.
#include "ui/progress.h"

#include <optional>
#include <utility>

#include "ui/screen.h"

namespace ui {
namespace {

constexpr auto kShowEvery = std::chrono::milliseconds(100);
// How often the keyboard is looked at once the progress shows: each look reads the terminal.
constexpr auto kLookEvery = std::chrono::milliseconds(10);

}  // namespace

std::chrono::milliseconds& progress_after() {
  static std::chrono::milliseconds after{100};
  return after;
}

Progress::Progress(std::function<void(std::string_view)> show) : show_(std::move(show)) {}

bool Progress::stopped(const std::function<std::string()>& text) {
  const Clock::time_point now = Clock::now();
  if (now - start_ < progress_after()) return false;
  if (!shown_ || now - last_shown_ >= kShowEvery) {
    show_(text());
    flush();
    shown_ = true;
    last_shown_ = now;
  }
  if (now - last_look_ < kLookEvery) return false;
  last_look_ = now;
  // Up to ESC: keys typed after it are the next screen's.
  while (const std::optional<KeyCode> key = poll_key()) {
    if (*key == key::kEsc) return true;
  }
  return false;
}

}  // namespace ui
