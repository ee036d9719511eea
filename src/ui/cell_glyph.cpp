#include "ui/cell_glyph.h"

#include <wchar.h>

#include <array>

#include "ui/cp437.h"
#include "ui/unicode.h"

namespace ui {
namespace {

// The CP437 byte whose glyph is cp, or -1.
int cp437_byte_of(char32_t cp) {
  static const auto table = [] {
    std::array<std::pair<char32_t, int>, 256> pairs{};
    for (int b = 0; b < 256; ++b)
      pairs[static_cast<std::size_t>(b)] = {cp437_to_unicode(static_cast<std::uint8_t>(b)), b};
    return pairs;
  }();
  for (const auto& [glyph, byte] : table)
    if (glyph == cp) return byte;
  return -1;
}

CellGlyph byte_glyph(std::uint8_t byte, bool utf8) {
  CellGlyph g;
  if (utf8) {
    g.kind = CellGlyph::kText;
    g.text[0] = static_cast<wchar_t>(cp437_to_unicode(byte));
  } else {
    const AsciiGlyph ascii = cp437_to_ascii(byte);
    g.ascii = ascii.ch;
    g.line_drawing = ascii.line_drawing;
  }
  return g;
}

// '?', or the ASCII form of the CP437 glyph cp is.
CellGlyph fallback(char32_t cp) {
  const int byte = cp437_byte_of(cp);
  if (byte < 0) return CellGlyph{};
  return byte_glyph(static_cast<std::uint8_t>(byte), false);
}

bool is_wide_left(const Row& row, int col) {
  const Cell& c = row[static_cast<std::size_t>(col)];
  return c.uc != 0 && c.uc != kWideRight && char_columns(c.uc) == 2;
}

// Whether the wide character at col goes out as itself: its right half is next to it, the
// terminal takes UTF-8 and the C library gives it two columns too.
bool wide_drawn(const Row& row, int col, int cols, bool utf8) {
  return utf8 && col + 1 < cols && row[static_cast<std::size_t>(col) + 1].uc == kWideRight &&
         ::wcwidth(static_cast<wchar_t>(row[static_cast<std::size_t>(col)].uc)) == 2;
}

// Puts the combining marks of cell that the C library gives no column of their own after the
// character in g's text.
void add_marks(CellGlyph& g, const Cell& cell) {
  std::size_t n = 1;
  for (char32_t mark : cell.marks)
    if (mark != 0 && ::wcwidth(static_cast<wchar_t>(mark)) == 0)
      g.text[n++] = static_cast<wchar_t>(mark);
}

}  // namespace

CellGlyph cell_glyph(const Row& row, int col, int cols, bool utf8) {
  const Cell& cell = row[static_cast<std::size_t>(col)];
  if (cell.uc == 0) {
    // A byte cell: the program's own texts, or a character below 0x80 of decoded text, which
    // may carry the marks that followed it.
    CellGlyph g = byte_glyph(cell.ch, utf8);
    if (g.kind == CellGlyph::kText) add_marks(g, cell);
    return g;
  }
  if (cell.uc == kWideRight) {
    if (col > 0 && is_wide_left(row, col - 1) && wide_drawn(row, col - 1, cols, utf8))
      return CellGlyph{CellGlyph::kSkip};
    CellGlyph blank;
    blank.ascii = ' ';
    return blank;
  }
  const int columns = char_columns(cell.uc);
  if (columns == 2 && !wide_drawn(row, col, cols, utf8)) return CellGlyph{};
  if (!utf8) return fallback(cell.uc);
  if (columns != 2 && ::wcwidth(static_cast<wchar_t>(cell.uc)) != 1) return fallback(cell.uc);
  CellGlyph g;
  g.kind = CellGlyph::kText;
  g.text[0] = static_cast<wchar_t>(cell.uc);
  add_marks(g, cell);
  return g;
}

}  // namespace ui
