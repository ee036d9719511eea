// How characters beyond the CP437 set take their place on the screen: the columns each takes
// (one table, used both for cutting rows and by the terminal backend when it places cells) and
// which are shown as the replacement glyph instead of themselves. The table is generated from
// Unicode data by scripts/gen_unicode_width.py and checked in.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Shown for a byte that is not valid in its text's charset and for a character that must not
// reach the terminal as it stands.
inline constexpr char32_t kReplacementChar = 0xFFFD;
// Put under a combining mark that has no character before it in its row.
inline constexpr char32_t kMarkCarrier = 0x00A0;

// Columns code point cp (0x20 or above, not 0x7F) takes on the screen: 0 for a combining mark,
// 2 for a wide (East Asian) character, 1 for everything else, the characters shown as the
// replacement glyph included. Any value above 0x10FFFF counts as a replacement glyph.
int char_columns(char32_t cp);

// What is put on the screen for cp: cp itself, or kReplacementChar for a C1 control, a format
// character (bidirectional controls, zero-width characters, ...) but the soft hyphen, a line or
// paragraph separator, a surrogate, an unassigned code point or a value above 0x10FFFF.
char32_t shown_char(char32_t cp);

// Whether a combining mark that follows cp in a row joins it: cp is a character that takes
// columns of its own (no control byte, no TAB, no mark).
inline bool carries_marks(char32_t cp) { return cp >= 0x20 && cp != 0x7F && char_columns(cp) > 0; }

}  // namespace ui

namespace ui {
// Appends cp to out as UTF-8 (a value above 0x10FFFF or a surrogate as U+FFFD).
void append_utf8(std::string& out, char32_t cp);
}  // namespace ui
