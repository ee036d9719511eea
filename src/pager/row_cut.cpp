// The row cut. Runs of bytes that take one column each and need no look of their own (every byte
// but LF, CR and TAB in a single-byte charset; printable ASCII in UTF-8) are passed over several
// bytes at a time; every other character is looked at alone.
#include "pager/row_cut.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(ORVANE_PORTABLE)
#include <emmintrin.h>
#endif

#include "ui/unicode.h"

namespace pager {
namespace {

constexpr unsigned char kLf = 0x0A, kCr = 0x0D, kTab = 0x09;
constexpr int kTabStop = 8;
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// Whether the cut must look at byte b on its own rather than pass it in a run.
template <bool kUtf8>
bool stops_run(unsigned char b) {
  if constexpr (kUtf8) return b < 0x20 || b > 0x7E;
  return b == kLf || b == kCr || b == kTab;
}

// The high bit of each of the eight bytes of w that may stop a run: every byte that does is
// flagged (and some that do not, past one that does or below 14).
template <bool kUtf8>
std::uint64_t run_stops(std::uint64_t w) {
  if constexpr (kUtf8) {
    const std::uint64_t del = w ^ (0x7F * kOnes);  // zero where a byte is DEL
    return (w | ((w - 0x20 * kOnes) & ~w) | ((del - kOnes) & ~del)) & kHigh;
  }
  return (w - 14 * kOnes) & ~w & kHigh;  // LF, CR and TAB lie below 14
}

// The length of the run of bytes at s, at most n, that take one column each and need no look.
// Eight bytes are looked at together, and one by one in a word that holds a flag; with SSE2,
// sixteen at a time first (the row cut's one fast path, compiled out in the portable build,
// ORVANE_PORTABLE).
template <bool kUtf8>
std::size_t plain_run(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__) && !defined(ORVANE_PORTABLE)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i stops;
    if constexpr (kUtf8) {  // below 0x20 or from 0x80 (negative as signed bytes), and DEL
      stops = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                           _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    } else {
      stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kLf)),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8(kCr))),
                           _mm_cmpeq_epi8(v, _mm_set1_epi8(kTab)));
    }
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, s + i, sizeof w);
    if (run_stops<kUtf8>(w) != 0) break;
  }
  while (i < n && !stops_run<kUtf8>(s[i])) ++i;
  return i;
}

// Whether a character of one byte below 0x80 carries the combining marks after it.
bool carries(unsigned char b) { return b >= 0x20 && b != 0x7F; }

// cut_row for UTF-8 text (kUtf8) or a single-byte charset, with Controls::kText (kText) or
// Controls::kGlyphs.
template <bool kUtf8, bool kText>
CutResult cut_in(std::string_view bytes, int width, RowCut& state, std::string* row, bool more) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Kept apart from state while the bytes are read: a store through it might change them.
  RowCut cut = state;
  CutResult result;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (kUtf8 && b >= 0x80) {
      std::size_t length = 1;
      char32_t cp = ui::kReplacementChar;
      text::Utf8Char c{text::Utf8Char::kOk, 0, 0};
      if (n - i < 4 || !text::decode_whole_utf8(s + i, c.cp, c.length))
        c = text::decode_utf8_careful(s + i, n - i);
      if (kText && c.status != text::Utf8Char::kOk && b >= 0xC2 && b <= 0xF4) {
        // CR bytes are no part of a line: a sequence they split is whole once they are dropped.
        const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (std::find(s + i + 1, s + std::min(n, i + need), kCr) != s + std::min(n, i + need))
          break;
      }
      if (c.status == text::Utf8Char::kShort && more) break;
      if (c.status == text::Utf8Char::kOk) {
        cp = c.cp;
        length = static_cast<std::size_t>(c.length);
      }
      int w = ui::char_columns(cp);
      if (w == 0 && cut.base) {         // a mark on the character before it, even in a full row
        if (cut.marks == kMostMarks) {  // one too many: dropped
          result.rebuilt = true;
          if (row == nullptr) break;  // the caller builds the row from here on
        } else {
          ++cut.marks;
          if (row != nullptr) row->append(bytes.substr(i, length));
        }
        i += length;
        continue;
      }
      w = std::max(w, 1);  // a mark with nothing to carry it is shown on a no-break space
      if (cut.col > 0 && cut.col + w > width) {
        result.full = true;
        break;
      }
      if (row != nullptr) row->append(bytes.substr(i, length));
      cut.col += w;
      cut.base = true;
      cut.marks = 0;
      i += length;
      continue;
    }
    if (kText && (b == kLf || b == kCr)) break;
    if (kText && b == kTab) {
      if (cut.col >= width) {  // the TAB begins the next row
        result.full = true;
        break;
      }
      result.rebuilt = true;
      if (row == nullptr) break;  // the caller builds the row from here on
      const int stop = std::min(width, (cut.col / kTabStop + 1) * kTabStop);
      row->append(static_cast<std::size_t>(stop - cut.col), ' ');
      cut.col = stop;
      cut.base = false;
      ++i;
      continue;
    }
    if (cut.col >= width) {
      result.full = true;
      break;
    }
    const std::size_t room = std::min(n - i, static_cast<std::size_t>(width - cut.col));
    std::size_t run = room;  // in kGlyphs every byte of a single-byte charset
    if constexpr (kUtf8) {
      // Printable ASCII (kText) or any byte below 0x80 (kGlyphs); a control byte alone.
      run = kText
                ? plain_run<true>(s + i, room)
                : static_cast<std::size_t>(
                      std::find_if(s + i, s + i + room, [](unsigned char x) { return x >= 0x80; }) -
                      (s + i));
      run = std::max<std::size_t>(run, 1);
      cut.base = carries(s[i + run - 1]);
      cut.marks = 0;
    } else if constexpr (kText) {
      run = plain_run<false>(s + i, room);
    }
    if (row != nullptr) row->append(bytes.substr(i, run));
    cut.col += static_cast<int>(run);
    i += run;
  }
  result.taken = i;
  state = cut;
  return result;
}

}  // namespace

CutResult cut_row(std::string_view bytes, int width, text::Charset charset, RowCut& cut,
                  std::string* row, bool more, Controls controls) {
  width = std::max(width, 1);
  const bool text = controls == Controls::kText;
  if (charset == text::Charset::kUtf8)
    return text ? cut_in<true, true>(bytes, width, cut, row, more)
                : cut_in<true, false>(bytes, width, cut, row, more);
  return text ? cut_in<false, true>(bytes, width, cut, row, more)
              : cut_in<false, false>(bytes, width, cut, row, more);
}

std::size_t cut_last_row(std::string_view line, int width, std::string& row,
                         text::Charset charset) {
  std::size_t before = 0;
  for (;;) {
    row.clear();
    RowCut cut;
    const CutResult r = cut_row(line.substr(before), width, charset, cut, &row);
    if (!r.full || r.taken == 0) return before;
    before += r.taken;
  }
}

}  // namespace pager
