// Where a row of text ends: the one rule by which the pager's rows, going down and going up,
// and the header summary's pieces are cut. A row takes the characters of a line while they fit
// its width in display columns: in CP437 and the other single-byte charsets every byte is a
// character of one column; in UTF-8 each character takes the columns of ui/unicode.h (a wide
// one two, a combining mark none when a character before it in the row carries it, else one for
// the no-break space it is shown on, a byte that begins no valid sequence one). A wide character
// that does not fit starts the next row, but a row takes at least one character; marks after a
// full row still belong to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/charset.h"

namespace pager {

// How far the cut of a row has come, carried from one run of bytes to the next when a row is cut
// from several (CR bytes between them, the end of a buffer).
struct RowCut {
  int col = 0;        // columns the row holds
  bool base = false;  // its last character carries combining marks
  int marks = 0;      // the marks on that character so far
};

// Combining marks kept on one character, as a screen cell holds them; the row drops the rest, so
// that a character followed by millions of marks makes a row of a few bytes.
inline constexpr int kMostMarks = 2;

// What bytes below 0x20 are. kText, as in the rows of a text: LF and CR end the run of bytes (the
// caller passes over them, a LF ending the line) and TAB goes on to the next multiple of 8, or to
// the width. kGlyphs, as the header summary measures its pieces: every byte is a character of one
// column.
enum class Controls { kText, kGlyphs };

struct CutResult {
  std::size_t taken = 0;  // bytes of the run the row takes
  bool full = false;      // the row ends before bytes[taken]: what stands there does not fit
  bool rebuilt = false;   // the row is not the bytes it took: a TAB became spaces, or marks
                          // beyond kMostMarks were dropped
};

// Cuts a row: takes from bytes, a run of one line's bytes, the characters that fit after those
// the row holds already (cut, which it advances), and appends them to row (TABs as spaces).
// Stops when the row is full, at a LF or CR (kText), at the end of bytes, and in UTF-8 before a
// character whose bytes a CR splits (kText) or, with more (the line may go on after bytes), that
// the end of bytes cuts short: the caller completes that character, and passes it in a run of its
// own, without more. Without more a sequence cut short is one bad byte. With row null nothing is
// appended, and the cut stops before a TAB that fits or a mark it drops (rebuilt set), so that
// the caller can build the row from there; until then the row is the bytes taken.
CutResult cut_row(std::string_view bytes, int width, text::Charset charset, RowCut& cut,
                  std::string* row, bool more = false, Controls controls = Controls::kText);

// The last row of line, a line's bytes without LF or CR, into row; returns the bytes of line taken
// by the rows before it (0 when the line fits one row).
std::size_t cut_last_row(std::string_view line, int width, std::string& row, text::Charset charset);

}  // namespace pager
