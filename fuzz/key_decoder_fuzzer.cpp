// Decodes arbitrary wgetch values, each with or without a following key, taken four bytes at a
// time from the input. Checked: no key decodes to the code 0, which no table holds; only ESC
// ever takes the following key, and only when one was waiting; a plain byte is its own code.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_support.h"
#include "ui/keys.h"

namespace {

int int_from(fuzz::Input& in) {
  std::uint32_t raw = 0;
  for (int i = 0; i < 4; ++i) raw = raw << 8 | in.byte();
  return static_cast<int>(raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  while (!in.empty()) {
    const std::uint8_t form = in.byte();
    // Small values hit the byte range and the curses key range more often than 32 random bits.
    int value = int_from(in);
    if (form & 1) value = static_cast<int>(static_cast<unsigned>(value) % 0x400) - 2;
    std::optional<int> next;
    if (form & 2) {
      next = int_from(in);
      if (form & 4) *next = static_cast<int>(static_cast<unsigned>(*next) % 0x200) - 2;
    }
    const ui::DecodedKey decoded = ui::decode_key(value, next);
    fuzz::check(!decoded.key || *decoded.key != 0, "no key decodes to 0");
    fuzz::check(!decoded.used_next || (value == 27 && next), "only ESC takes the next key");
    if (value == 27 && !decoded.used_next)
      fuzz::check(decoded.key == ui::key::kEsc, "ESC alone is ESC");
    if (value > 0 && value <= 0xFF && value != 27 && value != 8 && value != 127 && value != 10 &&
        value != 13)
      fuzz::check(decoded.key == static_cast<ui::KeyCode>(value), "a plain byte is its own code");
  }
  return 0;
}
