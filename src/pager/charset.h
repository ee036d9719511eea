// The character set an article's text is shown in, chosen once per article from the start of
// its file, and decoding from it. An article that declares charset=utf-8, iso-8859-1,
// iso-8859-15 or windows-1252 (us-ascii counts as windows-1252: such posts are mislabelled)
// in its Content-Type header is shown in that charset; one with no declaration whose first
// bytes are valid UTF-8 holding at least one multi-byte sequence is shown as UTF-8. All else
// (no declaration and not UTF-8, an unknown charset, and every text that is not an article)
// stays CP437: each byte is its CP437 glyph, as program texts are.
//
// In UTF-8 a byte that begins no valid sequence (a stray continuation byte, an overlong form,
// a surrogate, a value above U+10FFFF, a sequence cut short) is one replacement glyph on its
// own, and decoding goes on at the next byte. In the single-byte charsets every byte is one
// character of one column, so rows are cut there as in CP437.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pager {

enum class Charset { kCp437, kUtf8, kLatin1, kLatin9, kWindows1252 };

// Bytes of a file's start that the charset is chosen from: the header summary's first read and
// the first block of the pager's buffer.
inline constexpr std::size_t kCharsetProbe = 4096;

// The charset of an article whose file begins with head (its first kCharsetProbe bytes, or all
// of a shorter file). The declaration is looked for in the header lines within head: the first
// Content-Type header, folded lines included, parameter charset in any case, quoted or not.
// Undeclared UTF-8 is judged on head alone; a sequence cut by the end of head counts as valid.
Charset detect_charset(std::string_view head);

// The charset a charset= value names (any case), or kCp437 for one not listed above.
Charset charset_named(std::string_view name);

// One UTF-8 character at s, of which n bytes are at hand.
struct Utf8Char {
  enum Status { kOk, kBad, kShort };
  Status status;
  char32_t cp;  // kOk only
  int length;   // bytes: the sequence's for kOk, 1 for kBad; kShort: all n are a valid start
};
Utf8Char decode_utf8(const unsigned char* s, std::size_t n);

// Whether b is a UTF-8 continuation byte.
inline bool utf8_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// bytes in charset (not kCp437) as code points; a byte not valid there is U+FFFD.
std::u32string decode_text(std::string_view bytes, Charset charset);

// Row cutting of UTF-8 text by display columns (ui/unicode.h): passes over what the row takes
// of line, at most width columns, and appends it to row unless row is null; returns the bytes
// taken. TAB goes to the next multiple of 8 (or the width), every other byte below 0x80 takes
// one column, a bad byte one, a combining mark none when a character before it in the row
// carries it (else one, for the no-break space it is shown on), and marks after a row that is
// full still belong to it. A wide character that does not fit starts the next row; a row
// takes at least one character.
std::size_t take_utf8_row(std::string_view line, int width, std::string* row);

// State of a row cut that the row reader carries between runs of bytes.
struct RowCut {
  int col = 0;
  bool base = false;  // the last character put carries combining marks
};

// For the row reader: passes over the bytes of UTF-8 text at s (limit of them at hand) that
// the row takes without a look one at a time: bytes below 0x80 but LF, CR and TAB, and whole
// characters, as take_utf8_row counts them. Stops before LF, CR or TAB, before what does not
// fit, and before a sequence that is not whole within limit or has a CR in it (the caller
// completes it). Returns the bytes passed.
int utf8_run(const unsigned char* s, int limit, int width, RowCut& cut);

// The TABs of a row cut in place: where each stands among the row's bytes, and the spaces it
// becomes. A row with more is cut the general way.
struct RowTabs {
  static constexpr int kMost = 16;
  int count = 0;
  std::array<int, kMost> at;  // the first count are set
  std::array<int, kMost> spaces;
};

// What a TAB at byte at of a row cut in place does when the characters before it take col
// columns: it goes to the next multiple of 8 or the width, whichever comes first.
enum class TabInRow { kTaken, kRowFull, kTooMany };
inline TabInRow tab_in_row(int at, int width, int& col, RowTabs& tabs) {
  if (col >= width) return TabInRow::kRowFull;  // the TAB begins the next row
  if (tabs.count == RowTabs::kMost) return TabInRow::kTooMany;
  const int stop = std::min(width, (col / 8 + 1) * 8);
  tabs.at[static_cast<std::size_t>(tabs.count)] = at;
  tabs.spaces[static_cast<std::size_t>(tabs.count)] = stop - col;
  ++tabs.count;
  col = stop;  // the columns up to where the TAB ends
  return TabInRow::kTaken;
}

// What the row reader's common case in UTF-8 text knows of 64 bytes of text, bit i for byte i:
// the continuation bytes; the first bytes of the sequences whose columns their bytes tell (two
// bytes and one column, or three and wide), and of those the wide ones; and the bytes a row
// takes as they stand (printable ASCII, continuation bytes and those first bytes). A first
// byte's marks depend on the two bytes after it as well. Marking the text ahead, in bulk,
// takes the work of knowing its bytes out of the cut of each row.
struct Utf8Marks {
  std::uint64_t cont = 0;
  std::uint64_t lead = 0;
  std::uint64_t wide3 = 0;
  std::uint64_t known = 0;
};
// Marks the bytes of s from from (a multiple of 64) up to to into marks (entry k for bytes 64k
// to 64k+63); readable bytes of s may be looked at, and a byte past them counts as 0.
void mark_utf8(const unsigned char* s, int from, int to, int readable, Utf8Marks* marks);

// Marking takes thirty-two bytes at a time on processors that can (wide_row_scan is then
// true); tests turn that off to hold the sixteen-byte marking to the same rows.
extern bool wide_row_scan;
void allow_wide_row_scan(bool allowed);

// utf8_row's cut, with the processor's bit count and without it; row_popcount says whether the
// processor has one.
int marked_row_popcount(const unsigned char* s, const Utf8Marks* marks, int at, int limit,
                        int readable, int width, int& next, RowTabs& tabs);
int marked_row_plain(const unsigned char* s, const Utf8Marks* marks, int at, int limit,
                     int readable, int width, int& next, RowTabs& tabs);
extern const bool row_popcount;

// The row reader's common case in UTF-8 text: the row that begins at byte at of s, at the
// start of a row, when it holds only printable ASCII, TABs and characters whose columns their
// first bytes tell, and ends at the line's LF or CR LF or full before a whole character that
// does not fit (or a TAB). marks holds the marks of s up to at + limit, and has an entry past
// the one of that byte. Returns the row's bytes, sets next to the bytes the edge passes and
// tabs to the row's TABs; -2 when a CR that ends no line comes first (only the general cut
// takes it), or -1 when the row must be cut another way. limit bytes from at belong to the
// text; readable bytes from at may be looked at.
inline int utf8_row(const unsigned char* s, const Utf8Marks* marks, int at, int limit, int readable,
                    int width, int& next, RowTabs& tabs) {
  tabs.count = 0;
  if (width < 1) return -1;
  return row_popcount ? marked_row_popcount(s, marks, at, limit, readable, width, next, tabs)
                      : marked_row_plain(s, marks, at, limit, readable, width, next, tabs);
}

// Whether the UTF-8 character at s (at least four bytes readable, limit of them in the text)
// is whole, valid and too wide for a row cut at cut.col of width columns: the row ends before it.
bool utf8_ends_row(const unsigned char* s, int limit, int width, const RowCut& cut);

// Counts the columns of character cp (already decoded; U+FFFD for a bad byte) in a row cut:
// the columns it adds, or -1 when it does not fit and the row ends before it.
int utf8_columns(char32_t cp, int width, RowCut& cut);

}  // namespace pager
