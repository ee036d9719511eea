// Test doubles: MemoryBackend hands out keys from a queue and records what was presented and
// how often the bell rang; FakeSound advances its tick count by one on every read, without
// waiting, and logs the speaker's notes. Neither touches a terminal or a clock. ProgramExit and
// ExitThrows make terminate throw instead of ending the test process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/screen.h"
#include "ui/sound.h"

namespace ui {

// Thrown by MemoryBackend::read_key when its queue is empty; tests catch this type alone, so
// that no other error is mistaken for the end of the keys.
struct NoMoreKeys {};

// How terminate ended the program, thrown while an ExitThrows is alive.
struct ProgramExit {
  int status;
  std::string message;
};

// While alive, terminate throws ProgramExit instead of ending the process.
class ExitThrows {
 public:
  ExitThrows();
  ~ExitThrows();
  ExitThrows(const ExitThrows&) = delete;
  ExitThrows& operator=(const ExitThrows&) = delete;
};

class MemoryBackend : public Backend {
 public:
  // Queues keys, in order, for read_key.
  void push_keys(std::initializer_list<KeyCode> keys);
  void push_keys(const std::vector<KeyCode>& keys);
  void clear_keys() { keys_.clear(); }
  // Queues each byte of text as the key code of that byte.
  void push_text(std::string_view text);
  std::size_t keys_left() const { return keys_.size(); }
  // Called at every read_key before the key is taken from the queue (to look at the screen).
  void on_read_key(std::function<void()> hook) { hook_ = std::move(hook); }

  void present(const Grid& grid, int cursor_row, int cursor_col, bool cursor_visible) override;
  // The next queued key; throws NoMoreKeys when the queue is empty.
  KeyCode read_key() override;
  // The next queued key, or none when the queue is empty.
  std::optional<KeyCode> poll_key() override;
  void bell() override { ++bells_; }
  int video_mode() override { return video_mode_; }
  void set_video_mode(int mode) { video_mode_ = mode; }
  ScreenSize size() override { return size_; }
  // The display's size from now on (25 x 80 until set).
  void set_size(int rows, int cols) { size_ = {rows, cols}; }
  // Queues a resize: read_key changes the size to rows x cols and returns key::kResize.
  void push_resize(int rows, int cols);

  int present_count() const { return presents_; }
  int bell_count() const { return bells_; }
  int read_count() const { return reads_; }
  // The grid and cursor of the last present(); a cleared grid before the first.
  const Grid& presented() const { return presented_; }
  int presented_cursor_row() const { return cursor_row_; }
  int presented_cursor_col() const { return cursor_col_; }
  bool presented_cursor_visible() const { return cursor_visible_; }

 private:
  // Takes the first queued key (there is one); a resize changes the size as it goes.
  KeyCode take_key();

  std::deque<KeyCode> keys_;
  std::deque<ScreenSize> resizes_;  // the sizes of the kResize keys queued, in order
  std::function<void()> hook_;
  Grid presented_{};
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  bool cursor_visible_ = false;
  int presents_ = 0;
  int bells_ = 0;
  int reads_ = 0;
  int video_mode_ = 3;
  ScreenSize size_;
};

// One screen as a backend showed it: the grid and the visible cursor.
struct Shot {
  Grid grid;
  int row = 0, col = 0;
  bool cursor_visible = false;
};

// A memory backend that keeps every screen it showed and the grid at every key read.
class RecordingBackend : public MemoryBackend {
 public:
  void present(const Grid& grid, int cursor_row, int cursor_col, bool cursor_visible) override;
  KeyCode read_key() override;
  std::vector<Shot> shots;
  std::vector<Grid> at_key;
};

// One thing the fake speaker was told, at the tick count the next read would have returned.
struct SoundEvent {
  bool on = false;               // speaker_on; false for speaker_off
  std::uint16_t divisor = 0;     // speaker_on only
  bool first_of_melody = false;  // speaker_on only
  std::uint32_t tick = 0;
  friend bool operator==(const SoundEvent&, const SoundEvent&) = default;
};

class FakeSound : public SoundDevice {
 public:
  explicit FakeSound(std::uint32_t start = 0) : next_(start) {}
  // The count runs up to wrap - 1; the read after that returns 0 with the midnight flag.
  void set_midnight_at(std::uint32_t wrap) { wrap_ = wrap; }

  // Returns the count, then counts one tick on.
  TickRead read_ticks() override;
  void idle() override { ++idles_; }
  void speaker_on(std::uint16_t divisor, bool first_of_melody) override;
  void speaker_off() override;
  // A clock that stands still unless told to move step milliseconds at every look.
  std::int64_t milliseconds() override { return milliseconds_ += millisecond_step_; }
  void set_millisecond_step(std::int64_t step) { millisecond_step_ = step; }

  const std::vector<SoundEvent>& events() const { return events_; }
  int reads() const { return reads_; }
  int idles() const { return idles_; }
  // The tick count the next read returns.
  std::uint32_t now() const { return next_; }

 private:
  std::uint32_t next_;
  std::optional<std::uint32_t> wrap_;
  bool wrapped_ = false;  // the next read reports midnight
  std::vector<SoundEvent> events_;
  int reads_ = 0;
  int idles_ = 0;
  std::int64_t milliseconds_ = 0;
  std::int64_t millisecond_step_ = 0;
};

// Resets the layer and installs a fresh memory backend and fake sound for one test.
struct TestScreen {
  MemoryBackend backend;
  FakeSound sound;
  TestScreen();
  ~TestScreen();
  // Whether the speaker was left sounding.
  bool speaker_sounding() const { return !sound.events().empty() && sound.events().back().on; }
};

}  // namespace ui
