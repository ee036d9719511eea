// What the terminal backend sends for one grid cell: the CP437 glyph of a byte cell, or the
// character of a cell that holds one, placed by the same column widths that cut the rows
// (ui/unicode.h). What the terminal's locale cannot show (no UTF-8, or a width the C library
// sees otherwise, so that curses would place it elsewhere) goes out as '?' or, for a
// box-drawing character of CP437, as the line-drawing fallback byte cells use.
#pragma once

#include <cwchar>

#include "ui/screen.h"

namespace ui {

struct CellGlyph {
  enum Kind {
    kText,   // text (wide characters): one character and its marks, zero-terminated
    kAscii,  // ascii: a plain character, or with line_drawing the VT100 line-drawing letter
    kSkip,   // nothing: the right half of a wide character drawn in the cell before
  };
  Kind kind = kAscii;
  wchar_t text[kMaxMarks + 2] = {};
  char ascii = '?';
  bool line_drawing = false;
};

// The glyph of cell col of row on a screen cols wide; utf8 when the terminal takes UTF-8 and
// the C library's character type is set up for it. A wide character goes out whole only with
// its right half next to it on the screen; either half alone shows as one column ('?' for the
// left, a blank for the right).
CellGlyph cell_glyph(const Row& row, int col, int cols, bool utf8);

}  // namespace ui
