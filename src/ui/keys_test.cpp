#include "ui/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace ui {
namespace {

struct DecodeCase {
  int value;
  std::optional<int> next;
  std::optional<KeyCode> key;
  bool used_next;
};

// What the decoder makes of curses' key values, against the codes of a PC keyboard. The keys
// that typed sequences reach on a real terminal are in terminal_test.cpp; these are the ones
// that only some terminfo entries send, and the decoder's own rules.
TEST(Keys, DecodesToPcKeyCodes) {
  const DecodeCase cases[] = {
      // Bytes stand for themselves, but for the several that terminals send for Enter and
      // Backspace, and NUL, which is Ctrl-@: the BIOS code of Ctrl-2.
      {'a', std::nullopt, 0x0061, false},
      {3, std::nullopt, 0x0003, false},  // Ctrl-C in raw mode is just a key
      {0x82, std::nullopt, 0x0082, false},
      {0xFF, std::nullopt, 0x00FF, false},
      {10, std::nullopt, 0x000D, false},
      {13, std::nullopt, 0x000D, false},
      {KEY_ENTER, std::nullopt, 0x000D, false},
      {8, std::nullopt, 0x0008, false},
      {127, std::nullopt, 0x0008, false},
      {KEY_BACKSPACE, std::nullopt, 0x0008, false},
      {0, std::nullopt, 0x0300, false},
      // Keys of some terminfo entries only: F11, F12, the keypad's corners and centre, the
      // editing keys under their other names, Shift-Tab.
      {KEY_F(11), std::nullopt, 0x8500, false},
      {KEY_F(12), std::nullopt, 0x8600, false},
      {KEY_A1, std::nullopt, 0x4700, false},
      {KEY_A3, std::nullopt, 0x4900, false},
      {KEY_B2, std::nullopt, 0x4C00, false},
      {KEY_C1, std::nullopt, 0x4F00, false},
      {KEY_C3, std::nullopt, 0x5100, false},
      {KEY_FIND, std::nullopt, 0x4700, false},
      {KEY_SELECT, std::nullopt, 0x4F00, false},
      {KEY_BTAB, std::nullopt, 0x0F00, false},
      // ESC with a letter or digit right behind it is Alt with that key; with anything else,
      // or alone, it is ESC and the key behind it is read on its own.
      {27, 'a', 0x1E00, true},
      {27, 'A', 0x1E00, true},
      {27, 'q', 0x1000, true},
      {27, 'm', 0x3200, true},
      {27, 'z', 0x2C00, true},
      {27, '1', 0x7800, true},
      {27, '9', 0x8000, true},
      {27, '0', 0x8100, true},
      {27, std::nullopt, 0x001B, false},
      {27, '[', 0x001B, false},
      {27, 27, 0x001B, false},
      {27, KEY_UP, 0x001B, false},
      {27, ' ', 0x001B, false},
      // Keys the program has no code for are skipped.
      {KEY_MOUSE, std::nullopt, std::nullopt, false},
      {KEY_F(20), std::nullopt, std::nullopt, false},
      {-1, std::nullopt, std::nullopt, false},
  };
  for (const DecodeCase& c : cases) {
    const DecodedKey decoded = decode_key(c.value, c.next);
    EXPECT_EQ(decoded.key, c.key) << "value " << c.value << " next " << c.next.value_or(-1);
    EXPECT_EQ(decoded.used_next, c.used_next) << "value " << c.value;
  }
}

// The BIOS table gives every letter its own Alt code; a slip in it would make two letters equal.
TEST(Keys, AltLettersAndDigitsAreDistinctScanCodes) {
  std::set<KeyCode> seen;
  for (int ch : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) {
    const DecodedKey decoded = decode_key(27, ch);
    ASSERT_TRUE(decoded.key.has_value()) << char(ch);
    EXPECT_EQ(*decoded.key & 0xFF, 0) << char(ch);
    EXPECT_TRUE(seen.insert(*decoded.key).second) << char(ch);
  }
}

// Each variant gives a key the decoder knows, and no sequence is listed twice.
TEST(Keys, VariantsDecodeAndAreUnique) {
  std::set<std::string> sequences;
  for (const KeySequence& variant : key_variants()) {
    const std::string bytes = variant.bytes;
    EXPECT_EQ(bytes.front(), '\033') << bytes.substr(1);
    EXPECT_TRUE(sequences.insert(bytes).second) << bytes.substr(1);
    EXPECT_TRUE(decode_key(variant.value, std::nullopt).key.has_value()) << bytes.substr(1);
  }
}

}  // namespace
}  // namespace ui
