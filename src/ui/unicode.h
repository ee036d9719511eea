// How characters beyond the CP437 set take their place on the screen: the columns each takes
// (one table, used both for cutting rows and by the terminal backend when it places cells) and
// which are shown as the replacement glyph instead of themselves. The table is generated from
// Unicode data by scripts/gen_unicode_width.py and checked in.
#pragma once

#include <cstdint>
#include <string>

#include "ui/unicode_width_table.h"

namespace ui {

// Shown for a byte that is not valid in its text's charset and for a character that must not
// reach the terminal as it stands.
inline constexpr char32_t kReplacementChar = 0xFFFD;
// Put under a combining mark that has no character before it in its row.
inline constexpr char32_t kMarkCarrier = 0x00A0;

// The table's kind of cp: 0 one column, 1 a combining mark, 2 wide, 3 shown as the
// replacement glyph.
constexpr int width_kind(char32_t cp) {
  if (cp >= 0x110000) return 3;
  const unsigned block = width_table::kIndex[cp >> width_table::kBlockBits];
  const unsigned packed = width_table::kBlocks[block * 64 + ((cp & 0xFF) >> 2)];
  return static_cast<int>((packed >> ((cp & 3) * 2)) & 3);
}

// Columns code point cp (0x20 or above, not 0x7F) takes on the screen: 0 for a combining mark,
// 2 for a wide (East Asian) character, 1 for everything else, the characters shown as the
// replacement glyph included. Any value above 0x10FFFF counts as a replacement glyph.
constexpr int char_columns(char32_t cp) {
  // One nibble a kind, from kind 0: one column, none, two, one.
  return (0x1201 >> (width_kind(cp) * 4)) & 0xF;
}

// What is put on the screen for cp: cp itself, or kReplacementChar for a C1 control, a format
// character (bidirectional controls, zero-width characters, the soft hyphen, ...), a line or
// paragraph separator, a surrogate, an unassigned code point or a value above 0x10FFFF.
inline char32_t shown_char(char32_t cp) {
  return cp >= 0x80 && width_kind(cp) == 3 ? kReplacementChar : cp;
}

// Whether a combining mark that follows cp in a row joins it: cp is a character that takes
// columns of its own (no control byte, no TAB, no mark).
inline bool carries_marks(char32_t cp) { return cp >= 0x20 && cp != 0x7F && char_columns(cp) > 0; }

// Appends cp to out as UTF-8 (a value above 0x10FFFF or a surrogate as U+FFFD).
void append_utf8(std::string& out, char32_t cp);
}  // namespace ui
