// Tones and pauses counted in ticks of 1/18.2 s, as the time-of-day tick count gives them.
#include "ui/sound.h"

#include <ctime>

#include "ui/screen.h"

namespace ui {
namespace {
// Plays notes on one installed device and times them by counting its ticks. A melody passes note
// by note through tone, which switches the speaker on, waits and switches it off. With no device
// set, waits and speaker calls return at once.
SoundDevice* device = nullptr;
bool melody_first_note = false;
}  // namespace

const Note alert_melody[] = {
    {450, 10}, {850, 10}, {500, 8}, {800, 8}, {550, 6},
    {750, 6},  {600, 4},  {700, 4}, {650, 2}, {0, 0},
};

void set_sound_device(SoundDevice* d) { device = d; }

std::int64_t monotonic_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::int64_t milliseconds_now() {
  return device ? device->milliseconds() : monotonic_milliseconds();
}

std::uint32_t hundredths_to_ticks(std::uint16_t n) {
  // Widened first, so 65535 * 182 fits. 10 gives 1820 / 1000 = 1 tick, 5 gives 0.
  return static_cast<std::uint32_t>(n) * 182u / 1000u;
}

void delay_hundredths(std::uint16_t n) {
  const std::uint32_t ticks = hundredths_to_ticks(n);
  if (!device || ticks == 0) return;
  flush();
  std::uint32_t previous = device->read_ticks().count;
  std::uint32_t elapsed = 0;
  while (elapsed < ticks) {
    device->idle();
    TickRead now = device->read_ticks();
    // The count restarts at midnight: the plain difference would wrap to a huge unsigned value, so
    // such a read counts as one tick.
    elapsed += now.midnight ? 1u : now.count - previous;
    previous = now.count;
  }
}

void speaker_on(std::uint16_t divisor) {
  if (!device) return;
  flush();
  device->speaker_on(divisor, melody_first_note);
  melody_first_note = false;
}

void speaker_off() {
  if (device) device->speaker_off();
}

void tone(std::uint16_t frequency, std::uint16_t duration) {
  if (frequency == 0) return;
  // 450 Hz gives 2651. The quotient fits 16 bits from 19 Hz up.
  speaker_on(static_cast<std::uint16_t>(1193180u / frequency));
  delay_hundredths(duration);
  speaker_off();
}

void play_melody(const Note* table) {
  melody_first_note = true;
  for (const Note* n = table; n->duration != 0; ++n) {
    if (n->frequency != 0)
      tone(n->frequency, n->duration);
    else
      delay_hundredths(n->duration);
  }
  // A table of rests alone leaves the mark set; a later tone must not inherit it.
  melody_first_note = false;
}

void play_alert() { play_melody(alert_melody); }

}  // namespace ui
