// Turning what curses' wgetch returns into the PC key codes of the program. The decoder is a pure
// function of the key value read and the key that followed it at once (if any), so that Alt (ESC
// followed at once by a letter or digit) is told from a lone ESC without a clock. The variant
// escape sequences that terminals send for the same keys are registered with curses at start.
#pragma once

#include <optional>
#include <span>

#include "ui/screen.h"

namespace ui {

// Curses key values of our own, given with define_key to the sequences of the Ctrl keys. They lie
// far above the values curses hands out to the keys of the terminfo entry.
namespace curses_key {
inline constexpr int kCtrlLeft = 0x3001;
inline constexpr int kCtrlRight = 0x3002;
inline constexpr int kCtrlHome = 0x3003;
inline constexpr int kCtrlEnd = 0x3004;
inline constexpr int kCtrlPgUp = 0x3005;
inline constexpr int kCtrlPgDn = 0x3006;
}  // namespace curses_key

// The result of decoding one wgetch value.
struct DecodedKey {
  std::optional<KeyCode> key;  // empty: a key the program has no code for; read the next one
  bool used_next = false;      // the following key was part of this one (Alt); else unread it
};

// Decodes the value wgetch returned; next is the key that was available at once after it
// (only looked at after ESC), empty when none was waiting.
DecodedKey decode_key(int value, std::optional<int> next);

// An escape sequence that some terminal sends, and the curses key value it is to give.
struct KeySequence {
  const char* bytes;
  int value;
};

// Every variant registered by register_key_variants.
std::span<const KeySequence> key_variants();

// Registers key_variants with curses' define_key; curses must be started.
void register_key_variants();

// Sets the ESC delay to 25 ms unless the user set ESCDELAY; curses must be started.
void set_escape_delay();

}  // namespace ui
