/*
 * Checks the memory backend and the fake sound by themselves, without the layer they are installed
 * in. Each test builds its own double, drives it directly and compares what it hands out or has
 * recorded, so no state passes from one test to another.
 */
#include "testutil/memory_backend.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ui {
namespace {

TEST(MemoryBackend, HandsOutQueuedKeysThenFailsLoudly) {
  MemoryBackend backend;
  backend.push_keys({key::kF1, key::kDown});
  backend.push_text("ab");
  int hook_calls = 0;
  backend.on_read_key([&] { ++hook_calls; });
  EXPECT_EQ(backend.read_key(), key::kF1);
  EXPECT_EQ(backend.read_key(), key::kDown);
  EXPECT_EQ(backend.read_key(), 0x0061);
  EXPECT_EQ(backend.read_key(), 0x0062);
  EXPECT_THROW(backend.read_key(), NoMoreKeys);
  // Four keys and the read that threw: the hook runs before the queue is found empty.
  EXPECT_EQ(hook_calls, 5);
}

TEST(MemoryBackend, RecordsPresentsBellsAndMode) {
  MemoryBackend backend;
  EXPECT_EQ(backend.video_mode(), 3);
  backend.set_video_mode(7);
  EXPECT_EQ(backend.video_mode(), 7);
  Grid grid{};
  grid[2][3] = Cell{'x', 0x70};
  backend.present(grid, 5, 6, true);
  backend.bell();
  EXPECT_EQ(backend.present_count(), 1);
  EXPECT_EQ(backend.bell_count(), 1);
  EXPECT_EQ(backend.presented()[2][3], (Cell{'x', 0x70}));
  EXPECT_EQ(backend.presented_cursor_row(), 5);
  EXPECT_EQ(backend.presented_cursor_col(), 6);
  EXPECT_TRUE(backend.presented_cursor_visible());
}

TEST(FakeSound, CountsOneTickPerReadAndWrapsAtMidnight) {
  FakeSound sound(5);
  sound.set_midnight_at(7);
  // From 5 with the wrap at 7, the count goes 5, 6, 0; only the read that returns 0 carries the
  // flag.
  const TickRead expected[] = {{5, false}, {6, false}, {0, true}, {1, false}};
  for (const TickRead& want : expected) {
    const TickRead got = sound.read_ticks();
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.midnight, want.midnight);
  }
  EXPECT_EQ(sound.reads(), 4);
}

TEST(FakeSound, LogsNotesWithTheTickTheyCameAt) {
  FakeSound sound;
  sound.speaker_on(2651, true);
  sound.read_ticks();
  sound.speaker_off();
  // Logging a note takes no tick; the one read between the two calls moves the second to tick 1.
  const std::vector<SoundEvent> expected = {{true, 2651, true, 0}, {false, 0, false, 1}};
  EXPECT_EQ(sound.events(), expected);
}

}  // namespace
}  // namespace ui
