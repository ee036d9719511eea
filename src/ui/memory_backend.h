// A backend and a sound device that live in memory, for tests: keys come from a queue,
// the grid is read straight from the layer, and time advances one tick per read.
#pragma once

#include <deque>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "ui/screen.h"
#include "ui/sound.h"

namespace ui {

class MemoryBackend : public Backend {
 public:
  void present(const Grid&, int, int, bool) override { ++presents; }
  // The next queued key; throws when the queue is empty, so a test that runs out fails.
  KeyCode read_key() override;
  void bell() override { ++bells; }
  int video_mode() override { return mode; }
  void stop() override { ++stops; }

  void push_keys(std::initializer_list<KeyCode> keys) { queue.insert(queue.end(), keys); }
  void push_text(std::string_view text);
  std::size_t keys_left() const { return queue.size(); }

  std::deque<KeyCode> queue;
  int mode = 3;
  int presents = 0;
  int bells = 0;
  int stops = 0;
};

class FakeSound : public SoundDevice {
 public:
  struct Event {
    std::uint16_t divisor;  // 0 for speaker off
    bool first;
    std::uint32_t at_tick;
  };
  TickRead read_ticks() override;
  void idle() override { ++idles; }
  void speaker_on(std::uint16_t divisor, bool first_of_melody) override {
    events.push_back({divisor, first_of_melody, ticks});
    on = true;
  }
  void speaker_off() override {
    events.push_back({0, false, ticks});
    on = false;
  }

  std::uint32_t ticks = 0;
  std::uint32_t wrap_at = 0;  // when nonzero the count goes back to 0 here, with the flag
  int reads = 0;
  int idles = 0;
  bool on = false;
  std::vector<Event> events;
};

// Resets the layer and installs a fresh memory backend and fake sound for one test.
struct TestScreen {
  MemoryBackend backend;
  FakeSound sound;
  TestScreen();
  ~TestScreen();
};

}  // namespace ui
