// Tick arithmetic of pauses and the alert melody, on a fake clock.
#include "ui/sound.h"

#include <gtest/gtest.h>

#include "testutil/memory_backend.h"

namespace ui {
namespace {

TEST(Sound, HundredthsToTicks) {
  const std::pair<std::uint16_t, std::uint32_t> cases[] = {
      {0, 0}, {5, 0}, {6, 1}, {10, 1}, {100, 18}, {500, 91}, {65535, 11927},
  };
  for (auto [n, ticks] : cases) EXPECT_EQ(hundredths_to_ticks(n), ticks) << n;
}

TEST(Sound, DelayWaitsForItsTickBoundaries) {
  TestScreen screen;
  delay_hundredths(5);
  EXPECT_EQ(screen.sound.reads(), 0);
  delay_hundredths(500);
  // One read to start, then one per tick passed.
  EXPECT_EQ(screen.sound.reads(), 92);
}

TEST(Sound, DelayAcrossMidnightEnds) {
  TestScreen screen;
  FakeSound near_midnight(1573035);  // just before the count goes back to 0
  near_midnight.set_midnight_at(1573040);
  set_sound_device(&near_midnight);
  delay_hundredths(100);  // 18 ticks
  EXPECT_EQ(near_midnight.reads(), 19);
}

TEST(Sound, AlertMelodyNotesInOrderAndSpeakerLeftOff) {
  TestScreen screen;
  play_alert();
  // The timer divisors of 450, 850, 500, 800, 550, 750, 600, 700 and 650 Hz.
  const std::uint16_t divisors[] = {2651, 1403, 2386, 1491, 2169, 1590, 1988, 1704, 1835};
  ASSERT_EQ(screen.sound.events().size(), 18u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(screen.sound.events()[2 * i].divisor, divisors[i]);
    EXPECT_EQ(screen.sound.events()[2 * i].first_of_melody, i == 0);
    EXPECT_FALSE(screen.sound.events()[2 * i + 1].on);
  }
  EXPECT_FALSE(screen.speaker_sounding());
  // Six notes of one tick, three of none.
  EXPECT_EQ(screen.sound.events().back().tick - screen.sound.events().front().tick, 12u);
}

TEST(Sound, RestsAndTheEndOfATable) {
  TestScreen screen;
  const Note table[] = {{0, 10}, {440, 0}, {880, 10}};
  play_melody(table);
  EXPECT_TRUE(screen.sound.events().empty());
  EXPECT_EQ(screen.sound.reads(), 2);  // the rest waited one tick
}

}  // namespace
}  // namespace ui
