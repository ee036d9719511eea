// Memory backend and fake sound device for tests.
#include "ui/memory_backend.h"

#include <stdexcept>

namespace ui {

// Takes keys in the order they were pushed. The empty check comes first because front() on an
// empty deque is undefined.
KeyCode MemoryBackend::read_key() {
  if (queue.empty()) throw std::runtime_error("no more keys");
  KeyCode k = queue.front();
  queue.pop_front();
  return k;
}

void MemoryBackend::push_text(std::string_view text) {
  // Without the cast, bytes from 0x80 up would become negative key codes wherever char is signed.
  for (char c : text) queue.push_back(static_cast<unsigned char>(c));
}

TickRead FakeSound::read_ticks() {
  ++reads;
  TickRead r{ticks, false};
  ++ticks;
  // The wrap happens once: with wrap_at 5, the read that returns 4 resets both fields, and the
  // next read returns 0 with midnight set.
  if (wrap_at != 0 && ticks >= wrap_at) {
    ticks = 0;
    wrap_at = 0;
    r.midnight = false;
    return r;
  }
  if (reads > 1 && r.count == 0) r.midnight = true;
  return r;
}

TestScreen::TestScreen() {
  reset_layer();
  set_backend(&backend);
  set_sound_device(&sound);
}

TestScreen::~TestScreen() {
  // The members are destroyed after this body, so the global pointers to them are cleared first.
  set_backend(nullptr);
  set_sound_device(nullptr);
}

}  // namespace ui
