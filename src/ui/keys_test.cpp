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

TEST(Keys, DecodeTable) {
  const DecodeCase cases[] = {
      // Plain bytes, and the several bytes terminals send for Enter and Backspace.
      {'a', std::nullopt, 0x0061, false},
      {'Z', std::nullopt, 0x005A, false},
      {' ', std::nullopt, key::kSpace, false},
      {3, std::nullopt, 0x0003, false},  // Ctrl-C in raw mode is just a key
      {9, std::nullopt, key::kTab, false},
      {10, std::nullopt, key::kEnter, false},
      {13, std::nullopt, key::kEnter, false},
      {KEY_ENTER, std::nullopt, key::kEnter, false},
      {8, std::nullopt, key::kBackspace, false},
      {127, std::nullopt, key::kBackspace, false},
      {KEY_BACKSPACE, std::nullopt, key::kBackspace, false},
      {0x82, std::nullopt, 0x0082, false},
      {0xFF, std::nullopt, 0x00FF, false},
      {0, std::nullopt, 0x0300, false},
      // Function and cursor keys.
      {KEY_F(1), std::nullopt, key::kF1, false},
      {KEY_F(2), std::nullopt, key::kF2, false},
      {KEY_F(5), std::nullopt, key::kF5, false},
      {KEY_F(9), std::nullopt, key::kF9, false},
      {KEY_F(10), std::nullopt, key::kF10, false},
      {KEY_UP, std::nullopt, key::kUp, false},
      {KEY_DOWN, std::nullopt, key::kDown, false},
      {KEY_LEFT, std::nullopt, key::kLeft, false},
      {KEY_RIGHT, std::nullopt, key::kRight, false},
      {KEY_HOME, std::nullopt, key::kHome, false},
      {KEY_END, std::nullopt, key::kEnd, false},
      {KEY_FIND, std::nullopt, key::kHome, false},
      {KEY_SELECT, std::nullopt, key::kEnd, false},
      {KEY_PPAGE, std::nullopt, key::kPgUp, false},
      {KEY_NPAGE, std::nullopt, key::kPgDn, false},
      {KEY_IC, std::nullopt, key::kIns, false},
      {KEY_DC, std::nullopt, key::kDel, false},
      {KEY_A1, std::nullopt, key::kHome, false},
      {KEY_C3, std::nullopt, key::kPgDn, false},
      // Ctrl keys, by the values our variants are registered with.
      {curses_key::kCtrlLeft, std::nullopt, key::kCtrlLeft, false},
      {curses_key::kCtrlRight, std::nullopt, key::kCtrlRight, false},
      {curses_key::kCtrlHome, std::nullopt, key::kCtrlHome, false},
      {curses_key::kCtrlEnd, std::nullopt, key::kCtrlEnd, false},
      {curses_key::kCtrlPgUp, std::nullopt, key::kCtrlPgUp, false},
      {curses_key::kCtrlPgDn, std::nullopt, key::kCtrlPgDn, false},
      // ESC alone, and ESC with a key right behind it.
      {27, std::nullopt, key::kEsc, false},
      {27, 'a', 0x1E00, true},
      {27, 'A', 0x1E00, true},
      {27, 'q', 0x1000, true},
      {27, 'p', 0x1900, true},
      {27, 'l', 0x2600, true},
      {27, 'z', 0x2C00, true},
      {27, 'm', 0x3200, true},
      {27, 'x', 0x2D00, true},
      {27, '1', 0x7800, true},
      {27, '9', 0x8000, true},
      {27, '0', 0x8100, true},
      {27, '[', key::kEsc, false},
      {27, 27, key::kEsc, false},
      {27, KEY_UP, key::kEsc, false},
      {27, ' ', key::kEsc, false},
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
