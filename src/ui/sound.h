// Speaker tones, timed pauses and the alert melody, over a small device interface so that
// tests run them without waiting and see the notes played.
#pragma once

#include <cstdint>

namespace ui {

// The time-of-day tick count (18.2 ticks a second since local midnight) and its midnight flag.
struct TickRead {
  std::uint32_t count = 0;
  bool midnight = false;
};

// What makes sound and tells time. The terminal one rings the bell; tests use a fake.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  virtual TickRead read_ticks() = 0;
  // Called between two reads of the tick count in a wait; may sleep briefly.
  virtual void idle() = 0;
  // A square wave of 1193180 / divisor Hz; first_of_melody marks the first note of a melody.
  virtual void speaker_on(std::uint16_t divisor, bool first_of_melody) = 0;
  virtual void speaker_off() = 0;
  // Milliseconds on a clock that only goes forward, for how long work has gone on.
  virtual std::int64_t milliseconds() = 0;
};

void set_sound_device(SoundDevice* device);  // not owned; null means silent and instant

// The system's monotonic clock in milliseconds.
std::int64_t monotonic_milliseconds();
// The device's milliseconds(); the system's monotonic clock when there is no device.
std::int64_t milliseconds_now();
// How long work may go on before a notice says that it is in progress ("Reading file"): a
// notice drawn and overwritten sooner tells the user nothing and costs a screen update.
inline constexpr std::int64_t kNoticeDelayMilliseconds = 100;

struct Note {
  std::uint16_t frequency;  // Hz; 0 is a rest
  std::uint16_t duration;   // hundredths of a second; 0 ends a table
};

extern const Note alert_melody[];

// Ticks that delay_hundredths(n) waits: floor(n * 182 / 1000).
std::uint32_t hundredths_to_ticks(std::uint16_t n);
void delay_hundredths(std::uint16_t n);
void speaker_on(std::uint16_t divisor);
void speaker_off();
void tone(std::uint16_t frequency, std::uint16_t duration);
void play_melody(const Note* table);
void play_alert();

}  // namespace ui
