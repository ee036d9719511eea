// The test doubles of the screen, the speaker and the program's exit.
#include "testutil/memory_backend.h"

#include "ui/terminate.h"

namespace ui {

namespace {
// Copies the view into the exception, so the message still reads well once terminate's caller has
// unwound.
[[noreturn]] void throw_program_exit(int status, std::string_view message) {
  throw ProgramExit{status, std::string(message)};
}
}  // namespace

ExitThrows::ExitThrows() { set_exit_function(throw_program_exit); }
ExitThrows::~ExitThrows() { set_exit_function(nullptr); }

void MemoryBackend::push_keys(std::initializer_list<KeyCode> keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void MemoryBackend::push_keys(const std::vector<KeyCode>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void MemoryBackend::push_text(std::string_view text) {
  // Going through unsigned char keeps a high byte from sign-extending where char is signed: 0xE9
  // is queued as 233.
  for (char ch : text) keys_.push_back(static_cast<KeyCode>(static_cast<unsigned char>(ch)));
}

void MemoryBackend::present(const Grid& grid, int cursor_row, int cursor_col, bool cursor_visible) {
  presented_ = grid;
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  cursor_visible_ = cursor_visible;
  ++presents_;
}

void MemoryBackend::push_resize(int rows, int cols) {
  // Key and size wait in two queues matched only by order, so the first kResize taken gets the
  // first size.
  keys_.push_back(key::kResize);
  resizes_.push_back({rows, cols});
}

KeyCode MemoryBackend::read_key() {
  ++reads_;
  // Runs before the empty check, so it is called for the read that throws too, and keys it queues
  // can still be returned by this read.
  if (hook_) hook_();
  if (keys_.empty()) throw NoMoreKeys{};
  return take_key();
}

std::optional<KeyCode> MemoryBackend::poll_key() {
  if (keys_.empty()) return std::nullopt;
  return take_key();
}

KeyCode MemoryBackend::take_key() {
  const KeyCode key = keys_.front();
  keys_.pop_front();
  // The size changes only as its key is taken; a kResize with no size queued leaves it alone.
  if (key == key::kResize && !resizes_.empty()) {
    size_ = resizes_.front();
    resizes_.pop_front();
  }
  return key;
}

void RecordingBackend::present(const Grid& grid, int cursor_row, int cursor_col,
                               bool cursor_visible) {
  MemoryBackend::present(grid, cursor_row, cursor_col, cursor_visible);
  shots.push_back({grid, cursor_row, cursor_col, cursor_visible});
}

KeyCode RecordingBackend::read_key() {
  // Copies the layer's grid, presented or not, before the base class can throw for want of keys.
  at_key.push_back(ui::grid());
  return MemoryBackend::read_key();
}

TickRead FakeSound::read_ticks() {
  ++reads_;
  TickRead read{next_, wrapped_};
  wrapped_ = false;
  ++next_;
  // With a wrap at 7, the read returning 6 sets the count to 0 and raises the flag for the next
  // read.
  if (wrap_ && next_ >= *wrap_) {
    next_ = 0;
    wrapped_ = true;
  }
  return read;
}

void FakeSound::speaker_on(std::uint16_t divisor, bool first_of_melody) {
  events_.push_back(SoundEvent{true, divisor, first_of_melody, next_});
}

void FakeSound::speaker_off() { events_.push_back(SoundEvent{false, 0, false, next_}); }

TestScreen::TestScreen() {
  reset_layer();
  set_backend(&backend);
  set_sound_device(&sound);
}

TestScreen::~TestScreen() {
  set_backend(nullptr);
  set_sound_device(nullptr);
}

}  // namespace ui
