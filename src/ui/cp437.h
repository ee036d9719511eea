// The glyphs of code page 437: every cell byte 0x00-0xFF as the Unicode code point of its IBM PC
// glyph (control bytes and 0x7F included), and a plain-ASCII form for terminals whose locale is not
// UTF-8, where the box-drawing bytes use the terminal's line-drawing set. Every byte shown on the
// terminal goes through one of these tables, so no cell byte ever reaches the terminal as it
// stands.
#pragma once

#include <cstdint>

namespace ui {

// The Unicode code point of the CP437 glyph of byte; always printable and one column wide.
char32_t cp437_to_unicode(std::uint8_t byte);

// How a byte is shown without UTF-8: a printable ASCII character, or, when line_drawing is set,
// the VT100 line-drawing letter (the index into curses' ACS map: 'l' is the upper-left corner,
// 'q' the horizontal line, 'a' the checkerboard, ...).
struct AsciiGlyph {
  char ch = '?';
  bool line_drawing = false;
};

AsciiGlyph cp437_to_ascii(std::uint8_t byte);

}  // namespace ui
