#include "ui/keys.h"

#include <curses.h>

#include <array>
#include <cstdlib>

namespace ui {
namespace {

// BIOS scan codes of Alt with the letters a-z.
constexpr std::array<std::uint8_t, 26> kAltLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr KeyCode scan(unsigned code) { return static_cast<KeyCode>(code << 8); }

// The Alt key code of ch, or nothing when ch is not a letter or digit.
std::optional<KeyCode> alt_key(int ch) {
  if (ch >= 'a' && ch <= 'z') return scan(kAltLetterScan[static_cast<unsigned>(ch - 'a')]);
  if (ch >= 'A' && ch <= 'Z') return scan(kAltLetterScan[static_cast<unsigned>(ch - 'A')]);
  if (ch == '0') return scan(0x81);
  if (ch >= '1' && ch <= '9') return scan(0x78 + static_cast<unsigned>(ch - '1'));
  return std::nullopt;
}

// PC keys of the curses key values above the byte range; F1-F10 are worked out apart.
struct KeyMapping {
  int value;
  KeyCode key;
};
// clang-format off
constexpr KeyMapping kSpecialKeys[] = {
    {KEY_F(11), scan(0x85)},   {KEY_F(12), scan(0x86)},
    {KEY_UP, key::kUp},        {KEY_DOWN, key::kDown},
    {KEY_LEFT, key::kLeft},    {KEY_RIGHT, key::kRight},
    {KEY_HOME, key::kHome},    {KEY_A1, key::kHome},     {KEY_FIND, key::kHome},
    {KEY_END, key::kEnd},      {KEY_C1, key::kEnd},      {KEY_SELECT, key::kEnd},
    {KEY_PPAGE, key::kPgUp},   {KEY_A3, key::kPgUp},
    {KEY_NPAGE, key::kPgDn},   {KEY_C3, key::kPgDn},
    {KEY_B2, scan(0x4C)},      // the keypad's centre key
    {KEY_IC, key::kIns},       {KEY_DC, key::kDel},
    {KEY_BACKSPACE, key::kBackspace},
    {KEY_ENTER, key::kEnter},
    {KEY_BTAB, scan(0x0F)},    // Shift-Tab
    {curses_key::kCtrlLeft, key::kCtrlLeft},   {curses_key::kCtrlRight, key::kCtrlRight},
    {curses_key::kCtrlHome, key::kCtrlHome},   {curses_key::kCtrlEnd, key::kCtrlEnd},
    {curses_key::kCtrlPgUp, key::kCtrlPgUp},   {curses_key::kCtrlPgDn, key::kCtrlPgDn},
};
// clang-format on

std::optional<KeyCode> special_key(int value) {
  if (value >= KEY_F(1) && value <= KEY_F(10)) {
    return static_cast<KeyCode>(key::kF1 + scan(static_cast<unsigned>(value - KEY_F(1))));
  }
  for (const KeyMapping& mapping : kSpecialKeys) {
    if (mapping.value == value) return mapping.key;
  }
  return std::nullopt;
}

// clang-format off
constexpr KeySequence kVariants[] = {
    // F1-F4: VT100 application keys, the VT220 / rxvt forms, the Linux console's.
    {"\033OP", KEY_F(1)}, {"\033OQ", KEY_F(2)}, {"\033OR", KEY_F(3)}, {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
    {"\033[[A", KEY_F(1)}, {"\033[[B", KEY_F(2)}, {"\033[[C", KEY_F(3)}, {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},
    // F5-F10.
    {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
    // Home and End in both cursor-key modes and as editing keys.
    {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME}, {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME},
    {"\033[F", KEY_END}, {"\033OF", KEY_END}, {"\033[4~", KEY_END}, {"\033[8~", KEY_END},
    // Arrows in normal and application cursor-key mode.
    {"\033[A", KEY_UP}, {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP}, {"\033OB", KEY_DOWN}, {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},
    // The editing keypad.
    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE}, {"\033[2~", KEY_IC}, {"\033[3~", KEY_DC},
    // Ctrl with the cursor keys: xterm's modifier form, and rxvt's.
    {"\033[1;5D", curses_key::kCtrlLeft}, {"\033[1;5C", curses_key::kCtrlRight},
    {"\033[1;5H", curses_key::kCtrlHome}, {"\033[1;5F", curses_key::kCtrlEnd},
    {"\033[5;5~", curses_key::kCtrlPgUp}, {"\033[6;5~", curses_key::kCtrlPgDn},
    {"\033Od", curses_key::kCtrlLeft}, {"\033Oc", curses_key::kCtrlRight},
    {"\033[7^", curses_key::kCtrlHome}, {"\033[8^", curses_key::kCtrlEnd},
    {"\033[5^", curses_key::kCtrlPgUp}, {"\033[6^", curses_key::kCtrlPgDn},
};
// clang-format on

}  // namespace

DecodedKey decode_key(int value, std::optional<int> next) {
  if (value == 27) {
    if (next) {
      if (std::optional<KeyCode> alt = alt_key(*next)) return DecodedKey{alt, true};
    }
    return DecodedKey{key::kEsc, false};
  }
  if (value < 0) return DecodedKey{};
  if (value <= 0xFF) {
    if (value == 0) return DecodedKey{scan(0x03), false};  // Ctrl-@: the BIOS code of Ctrl-2
    if (value == 8 || value == 127) return DecodedKey{key::kBackspace, false};
    if (value == 10 || value == 13) return DecodedKey{key::kEnter, false};
    return DecodedKey{static_cast<KeyCode>(value), false};
  }
  return DecodedKey{special_key(value), false};
}

std::span<const KeySequence> key_variants() { return kVariants; }

void register_key_variants() {
  for (const KeySequence& variant : kVariants) define_key(variant.bytes, variant.value);
}

void set_escape_delay() {
  const char* user = std::getenv("ESCDELAY");
  if (user == nullptr || *user == '\0') set_escdelay(25);
}

}  // namespace ui
