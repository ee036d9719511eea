#include "pager/charset.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "ui/unicode.h"

namespace pager {
namespace {

constexpr unsigned char kLf = 0x0A, kCr = 0x0D, kTab = 0x09;
constexpr int kTabStop = 8;

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Windows-1252's 0x80-0x9F; 0 where it has no character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t single_byte(unsigned char b, Charset charset) {
  if (b < 0x80) return b;
  if (charset == Charset::kWindows1252 && b < 0xA0) {
    const char16_t c = kWindows1252High[b - 0x80];
    return c == 0 ? ui::kReplacementChar : c;
  }
  if (charset == Charset::kLatin9) {
    switch (b) {
      case 0xA4:
        return 0x20AC;
      case 0xA6:
        return 0x0160;
      case 0xA8:
        return 0x0161;
      case 0xB4:
        return 0x017D;
      case 0xB8:
        return 0x017E;
      case 0xBC:
        return 0x0152;
      case 0xBD:
        return 0x0153;
      case 0xBE:
        return 0x0178;
      default:
        break;
    }
  }
  return b;
}

// The value of the charset parameter in a Content-Type field body, or empty.
std::string_view charset_parameter(std::string_view body) {
  for (std::size_t at = 0; at + 7 <= body.size(); ++at) {
    if (!equal_nocase(body.substr(at, 7), "charset")) continue;
    if (at > 0) {
      const char before = body[at - 1];
      if (before != ';' && before != ' ' && before != '\t') continue;
    }
    std::size_t i = at + 7;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
    if (i >= body.size() || body[i] != '=') continue;
    ++i;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
    if (i < body.size() && body[i] == '"') {
      const std::size_t end = body.find('"', i + 1);
      if (end == std::string_view::npos) return {};
      return body.substr(i + 1, end - i - 1);
    }
    std::size_t end = i;
    while (end < body.size() && body[end] != ';' && body[end] != ' ' && body[end] != '\t' &&
           body[end] != '(')
      ++end;
    return body.substr(i, end - i);
  }
  return {};
}

// The Content-Type field of the head's header lines (folded lines joined), and whether there
// is one.
bool content_type(std::string_view head, std::string& body) {
  std::size_t pos = 0;
  bool in_field = false;
  while (pos < head.size()) {
    std::size_t lf = head.find('\n', pos);
    if (lf == std::string_view::npos) lf = head.size();
    std::string_view line = head.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = lf + 1;
    if (line.empty()) break;  // the end of the header
    if (line[0] == ' ' || line[0] == '\t') {
      if (in_field) body.append(line);
      continue;
    }
    if (in_field) return true;
    constexpr std::string_view kName = "content-type:";
    if (line.size() >= kName.size() && equal_nocase(line.substr(0, kName.size()), kName)) {
      in_field = true;
      body.assign(line.substr(kName.size()));
    }
  }
  return in_field;
}

// Whether head is valid UTF-8 holding a multi-byte sequence.
bool looks_utf8(std::string_view head) {
  const auto* s = reinterpret_cast<const unsigned char*>(head.data());
  const std::size_t n = head.size();
  bool multi = false;
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(s + i, n - i);
    if (c.status == Utf8Char::kBad) return false;
    if (c.status == Utf8Char::kShort) break;  // cut by the end of what was read
    multi = true;
    i += static_cast<std::size_t>(c.length);
  }
  return multi;
}

}  // namespace

Charset charset_named(std::string_view name) {
  for (std::string_view n : {"utf-8", "utf8"})
    if (equal_nocase(name, n)) return Charset::kUtf8;
  for (std::string_view n : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"})
    if (equal_nocase(name, n)) return Charset::kLatin1;
  for (std::string_view n : {"iso-8859-15", "iso8859-15", "iso_8859-15", "latin9", "latin-9"})
    if (equal_nocase(name, n)) return Charset::kLatin9;
  for (std::string_view n : {"windows-1252", "cp1252", "us-ascii", "ascii"})
    if (equal_nocase(name, n)) return Charset::kWindows1252;
  return Charset::kCp437;
}

Charset detect_charset(std::string_view head) {
  head = head.substr(0, kCharsetProbe);
  std::string body;
  if (content_type(head, body)) {
    const std::string_view name = charset_parameter(body);
    if (!name.empty()) return charset_named(name);
  }
  return looks_utf8(head) ? Charset::kUtf8 : Charset::kCp437;
}

Utf8Char decode_utf8(const unsigned char* s, std::size_t n) {
  const unsigned char b = s[0];
  if (b < 0x80) return {Utf8Char::kOk, b, 1};
  int length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    cp = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    cp = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {Utf8Char::kBad, 0, 1};
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= n) return {Utf8Char::kShort, 0, static_cast<int>(n)};
    const unsigned char c = s[i];
    if (i == 1 ? (c < low || c > high) : !utf8_continuation(c)) return {Utf8Char::kBad, 0, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {Utf8Char::kOk, cp, length};
}

std::u32string decode_text(std::string_view bytes, Charset charset) {
  std::u32string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (charset != Charset::kUtf8) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(single_byte(s[i], charset));
    return out;
  }
  for (std::size_t i = 0; i < n;) {
    const Utf8Char c = decode_utf8(s + i, n - i);
    if (c.status == Utf8Char::kOk) {
      out.push_back(c.cp);
      i += static_cast<std::size_t>(c.length);
    } else {
      out.push_back(ui::kReplacementChar);
      ++i;
    }
  }
  return out;
}

int utf8_columns(char32_t cp, int width, RowCut& cut) {
  int w = ui::char_columns(cp);      // a replaced character takes one column, as U+FFFD does
  if (w == 0 && cut.base) return 0;  // joins the character before it, even in a full row
  w = w == 0 ? 1 : w;                // shown on a no-break space
  if (cut.col > 0 && cut.col + w > width) return -1;
  cut.col += w;
  cut.base = true;
  return w;
}

namespace {

// By the high four bits of a first byte: the length of its sequence, 0 for a continuation byte.
constexpr std::array<std::uint8_t, 16> kSequenceLength = {1, 1, 1, 1, 1, 1, 1, 1,
                                                          0, 0, 0, 0, 2, 2, 3, 4};
// By length: the first byte's payload bits, the shift that drops the bytes a sequence of that
// length does not have, the smallest code point (no overlong form), and the mask and value of
// the continuation bytes' top bits in a little-endian word of four.
constexpr std::array<std::uint32_t, 5> kLeadMask = {0, 0x7F, 0x1F, 0x0F, 0x07};
constexpr std::array<std::uint32_t, 5> kDrop = {0, 18, 12, 6, 0};
constexpr std::array<std::uint32_t, 5> kSmallest = {0x110000, 0, 0x80, 0x800, 0x10000};
constexpr std::array<std::uint32_t, 5> kTopMask = {0, 0, 0xC000, 0xC0C000, 0xC0C0C000};
constexpr std::array<std::uint32_t, 5> kTopBits = {1, 0, 0x8000, 0x808000, 0x80808000};
// Columns by the width table's kind.
constexpr std::array<int, 4> kKindColumns = {1, 0, 2, 1};

// Decodes a valid sequence of s[0..3] without branching on its length (the row reader meets
// mixed scripts, where such a branch is mispredicted at every change); false for any other.
inline bool decode_word(const unsigned char* s, char32_t& cp, int& length) {
  const std::uint32_t word =
      static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
      static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
  const unsigned len = kSequenceLength[s[0] >> 4];
  const std::uint32_t all = ((s[0] & kLeadMask[len]) << 18) | ((word >> 8 & 0x3F) << 12) |
                            ((word >> 16 & 0x3F) << 6) | (word >> 24 & 0x3F);
  const std::uint32_t value = all >> kDrop[len];
  cp = value;
  length = static_cast<int>(len);
  // Non-short-circuit tests: one branch on the outcome.
  const bool shaped = (word & kTopMask[len]) == kTopBits[len];
  const bool in_range =
      (value >= kSmallest[len]) & (value <= 0x10FFFF) & ((value >> 11) != 0x1B) & (s[0] < 0xF8);
  return shaped & in_range;
}

}  // namespace

namespace {

// What the fast part of utf8_run knows of each byte: bits 0-1 the columns of the character it
// begins, bits 2-3 the continuation bytes that must follow it, bit 6 "look at it alone" (LF, CR,
// TAB, controls, and first bytes of characters whose width needs the table or whose sequence
// needs more checks than its continuation bytes), bit 7 a continuation byte. Characters known
// here carry combining marks.
constexpr std::uint8_t kAlone = 0x40, kContinuation = 0x80;
constexpr std::array<std::uint8_t, 256> kFastByte = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t e = kAlone;
    if (b >= 0x20 && b < 0x7F) e = 1;
    if (b >= 0x80 && b < 0xC0) e = kContinuation;
    // U+0080-U+03FF (but the marks U+0300-U+036F, first bytes CC and CD) and U+0400-U+047F.
    if ((b >= 0xC2 && b <= 0xCB) || b == 0xCE || b == 0xCF || b == 0xD0 || b == 0xD1)
      e = 1 | 1 << 2;
    t[static_cast<std::size_t>(b)] = e;
  }
  return t;
}();

// The same for the first byte of a three-byte sequence, by its low four bits and the second
// byte's low six: known when all 64 characters that start so take the same columns.
constexpr std::array<std::uint8_t, 16 * 64> kFastThree = [] {
  std::array<std::uint8_t, 16 * 64> t{};
  for (unsigned lead = 0; lead < 16; ++lead) {
    for (unsigned second = 0; second < 64; ++second) {
      const char32_t first = lead << 12 | second << 6;
      std::uint8_t e = kAlone;
      const bool valid = first >= 0x800 && (first < 0xD800 || first > 0xDFFF);
      const int w = ui::char_columns(first);
      bool same = valid && w > 0;
      for (char32_t cp = first; same && cp < first + 64; ++cp) same = ui::char_columns(cp) == w;
      if (same) e = static_cast<std::uint8_t>(w | 2 << 2);
      t[lead * 64 + second] = e;
    }
  }
  return t;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// Bit 7 of each byte of x (each at most 0x7F) that is at least k.
constexpr std::uint64_t at_least(std::uint64_t x, unsigned k) {
  return (x + (0x80 - k) * kOnes) & kHigh;
}

// Passes over eight bytes at a time while they hold only printable ASCII, whole sequences of
// the first bytes whose columns the first byte tells (U+0080-U+03FF but the marks, U+0400-
// U+047F, and the wide U+5000-U+9FFF and U+B000-U+CFFF), and fit the row. Leaves n at the
// start of a character.
[[maybe_unused]] inline void eight_at_a_time(const unsigned char* s, int limit, int width, int& n,
                                             int& col) {
  std::uint64_t due = 0;  // bytes of the next word that must continue a sequence
  while (n + 8 <= limit) {
    std::uint64_t w = 0;
    std::memcpy(&w, s + n, sizeof w);
    if constexpr (std::endian::native != std::endian::little) break;
    const std::uint64_t high = w & kHigh;
    const std::uint64_t b6 = (w << 1) & kHigh, b5 = (w << 2) & kHigh, b4 = (w << 3) & kHigh;
    const std::uint64_t continuation = high & ~b6;
    const std::uint64_t lead = high & b6;
    const std::uint64_t lead2 = lead & ~b5, lead3 = lead & b5 & ~b4, lead4 = lead & b5 & b4;
    const std::uint64_t low7 = w & ~kHigh;
    const std::uint64_t control = ~high & (~(low7 + 0x60 * kOnes) | (low7 + kOnes)) & kHigh;
    const std::uint64_t x = w & (0x1F * kOnes), y = w & (0x0F * kOnes);
    const std::uint64_t fast2 =
        lead2 & ((at_least(x, 2) & ~at_least(x, 12)) | (at_least(x, 14) & ~at_least(x, 18)));
    // E4 begins U+4000-U+4FFF, wide but for U+4DC0-U+4DFF (second byte B7): known when its
    // second byte is in the word and is no B7.
    const std::uint64_t t = w ^ (0xB7 * kOnes);
    const std::uint64_t b7 = ~((t & ~kHigh) + ~kHigh) & ~t & kHigh;  // bytes equal to B7
    const std::uint64_t e4 =
        lead3 & at_least(y, 4) & ~at_least(y, 5) & ~(b7 >> 8) & ~(std::uint64_t{0x80} << 56);
    const std::uint64_t wide3 =
        e4 | (lead3 & ((at_least(y, 5) & ~at_least(y, 10)) | (at_least(y, 11) & ~at_least(y, 13))));
    const std::uint64_t need = due | (lead2 << 8) | (lead3 << 8) | (lead3 << 16);
    const std::uint64_t slow = control | lead4 | (lead2 & ~fast2) | (lead3 & ~wide3);
    // A word with a byte that is not for here is passed over up to that byte.
    const std::uint64_t problem = slow | (continuation ^ need);
    const int take = problem == 0 ? 8 : std::countr_zero(problem) / 8;
    const std::uint64_t kept = take == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * take)) - 1;
    // Characters begun (bytes that continue none) and the wide ones once more: the flags,
    // moved to bit 0 of their bytes, summed by one multiplication (no popcount instruction
    // is assumed).
    const int columns =
        static_cast<int>((((((~continuation & kHigh) >> 7) + (wide3 >> 7)) & kept) * kOnes) >> 56);
    if (take == 0 || col + columns > width) break;
    col += columns;
    n += take;
    if (take < 8) {
      // Inside a character when a sequence begun before the problem goes on past it.
      due = (due | ((lead & kept) << 8) | ((lead3 & kept) << 16)) & ~kept;
      break;
    }
    due = (lead2 >> 56) | (lead3 >> 56) | (lead3 >> 48);
  }
  if (due != 0) {  // inside a character: back to its first byte
    while (utf8_continuation(s[n - 1])) --n;
    --n;
    col -= s[n] >= 0xE0 ? 2 : 1;
  }
}

#if defined(__SSE2__)
// The bytes of v in [low, high] (signed, low above -128), as 0xFF bytes.
inline __m128i in_range(__m128i v, int low, int high) {
  return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                       _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
}
inline __m128i equal(__m128i v, int b) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
}
inline unsigned mask_of(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// What sixteen bytes hold for the fast parts of the row cut: bit i of each mask for byte i.
struct Sixteen {
  unsigned cont;   // continuation bytes
  unsigned lead;   // first bytes of the sequences known here (two bytes, or three and wide)
  unsigned wide3;  // of those, the three-byte wide ones
  unsigned known;  // printable ASCII, continuation bytes, and the first bytes above
  __m128i own;     // per byte the columns of the character it begins: 0, 1 or 2
};

// The kinds of the sixteen bytes v, as 0xFF bytes, with v1 and v2 the bytes one and two further
// on; seen1 and seen2 hold 0xFF where those are the text's. Known are the bytes eight_at_a_time
// knows: printable ASCII, continuation bytes, and the first bytes of U+0080-U+03FF (but the
// marks U+0300-U+036F) and U+0400-U+047F, and of wide three-byte characters whose width the
// first bytes tell.
struct SixteenKinds {
  __m128i cont, lead, wide3, known;
};
[[gnu::always_inline]] inline SixteenKinds sixteen_kinds(__m128i v, __m128i v1, __m128i v2,
                                                         __m128i seen1, __m128i seen2) {
  const __m128i one = _mm_set1_epi8(1);
  // As signed bytes: printable ASCII 0x20-0x7E is 32..126, continuation bytes -128..-65,
  // C2-CB -62..-53, CE-D1 -50..-47, E3 -29, E4 -28, E5-E9 -27..-23, EB-EC -21..-20.
  const __m128i print_v = in_range(v, 0x20, 0x7E);
  const __m128i cont_v = _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(-64)));
  // C2-D1 but the marks' CC and CD.
  const __m128i lead2_v =
      _mm_andnot_si128(equal(_mm_or_si128(v, one), 0xCD), in_range(v, -62, -47));
  // E4 begins U+4000-U+4FFF, wide but for U+4DC0-U+4DFF (second byte B7).
  const __m128i e4_v = _mm_and_si128(_mm_andnot_si128(equal(v1, 0xB7), equal(v, 0xE4)), seen1);
  // E3 80 begins U+3000-U+303F (CJK punctuation): wide but for the marks U+302A-U+302D, the
  // wide U+302E-U+302F among them aside, and U+303F: third byte AA-AD or BF.
  const __m128i narrow_third = _mm_or_si128(in_range(v2, -86, -83), equal(v2, 0xBF));
  const __m128i e3_v = _mm_and_si128(
      _mm_andnot_si128(narrow_third, _mm_and_si128(equal(v, 0xE3), equal(v1, 0x80))), seen2);
  // E5-EC but EA.
  const __m128i wide_v = _mm_andnot_si128(equal(v, 0xEA), in_range(v, -27, -20));
  SixteenKinds k;
  k.cont = cont_v;
  k.wide3 = _mm_or_si128(_mm_or_si128(e3_v, e4_v), wide_v);
  k.lead = _mm_or_si128(lead2_v, k.wide3);
  k.known = _mm_or_si128(_mm_or_si128(print_v, cont_v), k.lead);
  return k;
}

// The kinds of the sixteen bytes v alone: a first byte whose width the bytes after it tell is
// known only where those are among the sixteen.
[[gnu::always_inline]] inline Sixteen classify_sixteen(__m128i v) {
  const __m128i all = _mm_set1_epi8(-1);
  const SixteenKinds k = sixteen_kinds(v, _mm_srli_si128(v, 1), _mm_srli_si128(v, 2),
                                       _mm_srli_si128(all, 1), _mm_srli_si128(all, 2));
  const __m128i one = _mm_set1_epi8(1);
  Sixteen r;
  r.cont = mask_of(k.cont);
  r.lead = mask_of(k.lead);
  r.wide3 = mask_of(k.wide3);
  r.known = mask_of(k.known);
  // Each first byte adds one column, a wide one two.
  r.own = _mm_add_epi8(_mm_andnot_si128(k.cont, one), _mm_and_si128(k.wide3, one));
  return r;
}

// Columns of the bytes of own before byte k (0 to 16).
[[gnu::always_inline]] inline int columns_before(__m128i own, int k) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i taken = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(k)));
  const __m128i halves = _mm_sad_epu8(_mm_and_si128(own, taken), _mm_setzero_si128());
  return _mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4);
}

// The first byte of own at which the running sum of columns passes room (0 to 127), or 16.
[[gnu::always_inline]] inline int first_over(__m128i own, int room) {
  __m128i sum = _mm_add_epi8(own, _mm_slli_si128(own, 1));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 2));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 4));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 8));
  const unsigned over = mask_of(_mm_cmpgt_epi8(sum, _mm_set1_epi8(static_cast<char>(room))));
  return std::countr_zero(over | 0x10000u);
}

// eight_at_a_time for sixteen bytes at a time, with the same bytes known and the same rules.
// True when it stopped before a whole character it knows that does not fit a row that holds
// something already: the row ends there.
inline bool sixteen_at_a_time(const unsigned char* s, int limit, int width, int& n, int& col) {
  unsigned due = 0;  // bytes of the next sixteen that must continue a sequence
  bool ends_row = false;
  while (n + 16 <= limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n));
    const Sixteen k = classify_sixteen(v);
    const unsigned cont = k.cont, lead = k.lead, wide3 = k.wide3, known = k.known;
    const unsigned need = due | (lead << 1) | (wide3 << 2);
    const unsigned problem = ((~known) | (cont ^ need)) & 0xFFFF;
    const int whole = std::countr_zero(problem | 0x10000u);  // bytes that are known and whole
    const __m128i own = k.own;
    const __m128i all = _mm_sad_epu8(own, _mm_setzero_si128());  // in two halves
    const int total = _mm_cvtsi128_si32(all) + _mm_extract_epi16(all, 4);
    if (problem == 0 && col + total <= width) {  // all sixteen taken
      col += total;
      n += 16;
      due = ((lead << 1) | (wide3 << 2)) >> 16;
      continue;
    }
    const int fits = first_over(own, std::min(width - col, 127));  // the first that does not fit
    int take = whole;
    if (fits < whole) {
      take = fits;
      // The row ends before that character when its sequence is whole here.
      const int length =
          1 + static_cast<int>((lead >> fits) & 1) + static_cast<int>((wide3 >> fits) & 1);
      ends_row = fits + length <= whole;
    }
    col += columns_before(own, take);
    const unsigned kept = (1u << take) - 1;
    n += take;
    due = (due | ((lead & kept) << 1) | ((wide3 & kept) << 2)) & ~kept;
    if (take < 16) break;
    due >>= 16;
  }
  if (due != 0) {  // inside a character: back to its first byte
    ends_row = false;
    while (utf8_continuation(s[n - 1])) --n;
    --n;
    col -= s[n] >= 0xE0 ? 2 : 1;
  }
  return ends_row && col > 0;
}

#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVANE_ROW_AVX2 1
#define ORVANE_AVX2 gnu::target("avx2"), gnu::always_inline
[[ORVANE_AVX2]] inline __m256i eq(__m256i v, int b) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(b)));
}
[[ORVANE_AVX2]] inline std::uint32_t mask(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// The marks of thirty-two bytes at s, on processors with AVX2 (chosen when the program runs);
// the two bytes after them are read as well. A byte's kind is by_high[its high four bits] &
// by_low[its low four bits]: printable ASCII (two bits, so that 7F is left out), a continuation
// byte (bit 7, so that movemask gives them), and first bytes whose width they tell alone
// (C2-CB, CE-D1; E5-E9, EB, EC); E3 and E4 need the bytes after them, loaded one and two bytes
// on, and are looked at apart.
struct MarkHalf {
  std::uint32_t cont, lead, wide3, known;
};
// The bytes of kind that have none of bits, as 0xFF bytes.
[[ORVANE_AVX2]] inline __m256i none_of(__m256i kind, char bits) {
  return _mm256_cmpeq_epi8(_mm256_and_si256(kind, _mm256_set1_epi8(bits)), _mm256_setzero_si256());
}

[[ORVANE_AVX2]] inline MarkHalf mark_thirty_two(const unsigned char* s) {
  constexpr char kPrint = 0x01, kPrint7 = 0x02, kTwoC = 0x04, kTwoD = 0x08, kWide = 0x10;
  constexpr char kCont = static_cast<char>(0x80);
  const __m256i by_high =
      _mm256_setr_epi8(0, 0, kPrint, kPrint, kPrint, kPrint, kPrint, kPrint7, kCont, kCont, kCont,
                       kCont, kTwoC, kTwoD, kWide, 0, 0, 0, kPrint, kPrint, kPrint, kPrint, kPrint,
                       kPrint7, kCont, kCont, kCont, kCont, kTwoC, kTwoD, kWide, 0);
  constexpr char kAll = kPrint | kPrint7 | kCont;
  constexpr char k0 = kAll | kTwoD, k2 = kAll | kTwoC, k5 = kAll | kTwoC | kWide;
  constexpr char kC = kAll | kWide, kF = kPrint | kCont | kTwoC;  // CC: combining marks
  const __m256i by_low =
      _mm256_setr_epi8(k0, k0, k2, k2, k2, k5, k5, k5, k5, k5, k2, k5, kC, kAll, k2, kF, k0, k0, k2,
                       k2, k2, k5, k5, k5, k5, k5, k2, k5, kC, kAll, k2, kF);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
  const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2));
  const __m256i kind = _mm256_and_si256(
      _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)),
      _mm256_shuffle_epi8(by_low, _mm256_and_si256(v, nibble)));
  // E4 begins U+4000-U+4FFF, wide but for U+4DC0-U+4DFF (second byte B7); E3 80 begins
  // U+3000-U+303F, wide but for third bytes AA-AD (AA-AD plus 2 is AC-AF) and BF.
  const __m256i e4 = _mm256_andnot_si256(eq(v1, 0xB7), eq(v, 0xE4));
  const __m256i narrow_third = _mm256_or_si256(
      eq(_mm256_and_si256(_mm256_add_epi8(v2, _mm256_set1_epi8(2)), _mm256_set1_epi8(-4)), 0xAC),
      eq(v2, 0xBF));
  const __m256i e3 = _mm256_andnot_si256(narrow_third, _mm256_and_si256(eq(v, 0xE3), eq(v1, 0x80)));
  const std::uint32_t e34 = mask(_mm256_or_si256(e3, e4));
  // A byte the table knows has a kind; kWide moved to bit 7 gives the wide ones.
  const std::uint32_t wide = mask(_mm256_slli_epi16(kind, 3));
  MarkHalf m;
  m.cont = mask(kind);
  m.wide3 = wide | e34;
  m.lead = ~mask(none_of(kind, kTwoC | kTwoD | kWide)) | e34;
  m.known = ~mask(_mm256_cmpeq_epi8(kind, _mm256_setzero_si256())) | e34;
  return m;
}

[[ORVANE_AVX2]] inline Utf8Marks mark_sixty_four_wide(const unsigned char* s) {
  const MarkHalf low = mark_thirty_two(s);
  const MarkHalf high = mark_thirty_two(s + 32);
  auto join = [](std::uint32_t a, std::uint32_t b) { return a | std::uint64_t{b} << 32; };
  return {join(low.cont, high.cont), join(low.lead, high.lead), join(low.wide3, high.wide3),
          join(low.known, high.known)};
}

// Whether the processor running the program has AVX2.
bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#else
bool has_avx2() { return false; }
#endif

// The marks of sixty-four bytes at s, and of the two after them, read as well.
constexpr int kMarkReach = 66;

// Each byte's marks alone, for processors without SSE2.
[[maybe_unused]] Utf8Marks mark_sixty_four_bytes(const unsigned char* s) {
  Utf8Marks m;
  for (int i = 0; i < 64; ++i) {
    const unsigned b = s[i], b1 = s[i + 1], b2 = s[i + 2];
    const bool cont = b >= 0x80 && b < 0xC0;
    const bool two = b >= 0xC2 && b <= 0xD1 && b != 0xCC && b != 0xCD;
    const bool wide3 = (b >= 0xE5 && b <= 0xEC && b != 0xEA) || (b == 0xE4 && b1 != 0xB7) ||
                       (b == 0xE3 && b1 == 0x80 && !(b2 >= 0xAA && b2 <= 0xAD) && b2 != 0xBF);
    const bool known = (b >= 0x20 && b < 0x7F) || cont || two || wide3;
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (cont) m.cont |= bit;
    if (two || wide3) m.lead |= bit;
    if (wide3) m.wide3 |= bit;
    if (known) m.known |= bit;
  }
  return m;
}

#if defined(__SSE2__)
// The same marks sixteen bytes at a time, with SSE2.
Utf8Marks mark_sixty_four_narrow(const unsigned char* s) {
  Utf8Marks m;
  const __m128i all = _mm_set1_epi8(-1);
  for (int q = 0; q < 4; ++q) {
    const unsigned char* at = s + 16 * q;
    auto load = [](const unsigned char* from) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    };
    const SixteenKinds k = sixteen_kinds(load(at), load(at + 1), load(at + 2), all, all);
    const int shift = 16 * q;
    m.cont |= std::uint64_t{mask_of(k.cont)} << shift;
    m.lead |= std::uint64_t{mask_of(k.lead)} << shift;
    m.wide3 |= std::uint64_t{mask_of(k.wide3)} << shift;
    m.known |= std::uint64_t{mask_of(k.known)} << shift;
  }
  return m;
}
#else
Utf8Marks mark_sixty_four_narrow(const unsigned char* s) { return mark_sixty_four_bytes(s); }
#endif

// Marks the words from from on, up to to, whose bytes and the two after them are readable;
// returns where it stopped.
#if defined(ORVANE_ROW_AVX2)
[[gnu::target("avx2")]] int mark_words_wide(const unsigned char* s, int from, int to, int readable,
                                            Utf8Marks* marks) {
  int i = from;
  for (; i < to && i + kMarkReach <= readable; i += 64) marks[i / 64] = mark_sixty_four_wide(s + i);
  return i;
}
#endif
int mark_words_narrow(const unsigned char* s, int from, int to, int readable, Utf8Marks* marks) {
  int i = from;
  for (; i < to && i + kMarkReach <= readable; i += 64)
    marks[i / 64] = mark_sixty_four_narrow(s + i);
  return i;
}

// The end of a row cut that is full before the character at byte at, a character of length
// bytes whose bytes from check on the cut has not looked at: the row ends there when that
// character is whole and valid (a bad byte would take one column only, and might fit). The
// row's bytes, next set; -1 when the row must be cut another way.
[[gnu::always_inline]] inline int full_before(const unsigned char* s, int at, int length, int check,
                                              int limit, int readable, int& next) {
  const int end = at + length;
  if (end > limit || end > readable || at == 0) return -1;
  for (int i = check; i < end; ++i)
    if (!utf8_continuation(s[i])) return -1;
  next = at;
  return at;
}

// A row cut goes on after a TAB the row took (below every other outcome).
constexpr int kGoOnAfter = -3;

// What the first byte of a look of the row cut that it did not take does, at byte at, where
// the columns before it (before) fit the row; inside when a character begun before it is not
// whole. The row's bytes (next set), -1 or -2 as utf8_row returns them, or kGoOnAfter with col
// advanced past the TAB at at.
[[gnu::always_inline]] inline int row_stop(const unsigned char* s, int at, bool inside, int limit,
                                           int readable, int width, int& col, int before,
                                           RowTabs& tabs, int& next) {
  if (inside || at + 1 >= limit || at + 1 >= readable) return -1;
  if (s[at] == kLf) {
    next = at + 1;
    return at;
  }
  if (s[at] == kCr && s[at + 1] == kLf) {
    next = at + 2;
    return at;
  }
  if (s[at] == kCr) return -2;
  if (s[at] != kTab) return -1;  // a byte the marks do not know
  col += before;
  const TabInRow t = tab_in_row(at, width, col, tabs);
  if (t == TabInRow::kTooMany) return -1;
  if (t == TabInRow::kRowFull) {
    next = at;  // the TAB begins the next row
    return at;
  }
  return kGoOnAfter;
}

}  // namespace

bool wide_row_scan = has_avx2();

void allow_wide_row_scan(bool allowed) { wide_row_scan = allowed && has_avx2(); }

void mark_utf8(const unsigned char* s, int from, int to, int readable, Utf8Marks* marks) {
  auto mark_words = [](const unsigned char* text, int begin, int end, int can_read,
                       Utf8Marks* into) {
#if defined(ORVANE_ROW_AVX2)
    if (wide_row_scan) return mark_words_wide(text, begin, end, can_read, into);
#endif
    return mark_words_narrow(text, begin, end, can_read, into);
  };
  for (int i = mark_words(s, from, to, readable, marks); i < to; i += 64) {
    // The last words are marked from a copy, so that nothing past the readable bytes is read;
    // zero bytes stand for those, and zero is known as nothing.
    std::array<unsigned char, kMarkReach> copy{};
    std::memcpy(copy.data(), s + i,
                static_cast<std::size_t>(std::clamp(readable - i, 0, kMarkReach)));
    mark_words(copy.data(), 0, 64, kMarkReach, marks + i / 64);
  }
}

namespace {

// Columns of the bytes of bytes: one for each that continues no sequence (cont), one more for
// each wide first byte (wide3).
[[gnu::always_inline]] inline int columns_of(std::uint64_t cont, std::uint64_t wide3,
                                             std::uint64_t bytes) {
  return std::popcount(~cont & bytes) + std::popcount(wide3 & bytes);
}

// The most of sixty-four bytes, from the first, whose columns fit room; the columns of all of
// them must not.
[[gnu::always_inline]] inline int most_that_fit(std::uint64_t cont, std::uint64_t wide3, int room) {
  int fits = 0;
  for (int step = 32; step > 0; step >>= 1)
    if (columns_of(cont, wide3, (std::uint64_t{1} << (fits + step)) - 1) <= room) fits += step;
  return fits;
}

// utf8_row, made twice: with and without the processor's bit count. The row is looked at
// sixty-four bytes at a time, through the marks of those bytes.
[[gnu::always_inline]] inline int marked_row(const unsigned char* s, const Utf8Marks* marks, int at,
                                             int limit, int readable, int width, int& next,
                                             RowTabs& tabs) {
  const unsigned char* row = s + at;
  int n = 0;
  int col = 0;
  std::uint64_t due = 0;  // bytes of the next sixty-four that must continue a sequence
  for (;;) {
    // The marks of the sixty-four bytes from row + n, from the two entries they lie in.
    const auto from = static_cast<unsigned>(at + n);
    const Utf8Marks& a = marks[from / 64];
    const Utf8Marks& b = marks[from / 64 + 1];
    const unsigned shift = from % 64;
    auto window = [shift](std::uint64_t low, std::uint64_t high) {
      return (low >> shift) | ((high << 1) << (63 - shift));
    };
    const std::uint64_t cont = window(a.cont, b.cont);
    const std::uint64_t lead = window(a.lead, b.lead);
    const std::uint64_t wide3 = window(a.wide3, b.wide3);
    const std::uint64_t known = window(a.known, b.known);
    // The bytes that must continue a sequence: one after each first byte, two after a wide one.
    const std::uint64_t need = due | lead << 1 | wide3 << 2;
    // Bytes past the text are never taken.
    const std::uint64_t outside = limit - n >= 64 ? 0 : ~std::uint64_t{0} << (limit - n);
    const std::uint64_t problem = ~known | (cont ^ need) | outside;
    // The bytes before the first problem, known and whole (all when there is none).
    const std::uint64_t whole_bytes = (problem - 1) & ~problem;
    const int before_whole = columns_of(cont, wide3, whole_bytes);
    const int whole = std::popcount(whole_bytes);
    if (col + before_whole > width) {
      // The row is full before whole, at the first character that does not fit: after the
      // most bytes whose columns fit.
      const int fits = most_that_fit(cont, wide3, width - col);
      const int length =
          1 + static_cast<int>((lead >> fits) & 1) + static_cast<int>((wide3 >> fits) & 1);
      return full_before(row, n + fits, length, n + std::max(whole, fits + 1), limit, readable,
                         next);
    }
    if (problem == 0) {  // all sixty-four taken
      col += before_whole;
      n += 64;
      due = lead >> 63 | wide3 >> 62;
      continue;
    }
    const int stop = n + whole;
    const int end = row_stop(row, stop, ((need >> whole) & 1) != 0, limit, readable, width, col,
                             before_whole, tabs, next);
    if (end != kGoOnAfter) return end;
    n = stop + 1;  // past the TAB
    due = 0;
  }
}

// Whether the processor running the program counts bits in one instruction.
bool has_popcount() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") != 0;
#else
  return false;
#endif
}

}  // namespace

const bool row_popcount = has_popcount();

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("popcnt")]]
#endif
int marked_row_popcount(const unsigned char* s, const Utf8Marks* marks, int at, int limit,
                        int readable, int width, int& next, RowTabs& tabs) {
  return marked_row(s, marks, at, limit, readable, width, next, tabs);
}

int marked_row_plain(const unsigned char* s, const Utf8Marks* marks, int at, int limit,
                     int readable, int width, int& next, RowTabs& tabs) {
  return marked_row(s, marks, at, limit, readable, width, next, tabs);
}

int utf8_run(const unsigned char* s, int limit, int width, RowCut& cut) {
  int n = 0;
  int col = cut.col;
  bool base = cut.base;
  while (n < limit) {
    // Fast: bytes whose characters kFastByte knows, while their sequences are whole and they
    // fit, without a branch on each byte's kind (text mixes scripts, and such a branch would be
    // mispredicted at every change).
    const int fast_from = n;
#if defined(__SSE2__)
    if (sixteen_at_a_time(s, limit, width, n, col)) {
      if (n > fast_from) base = true;
      break;
    }
#else
    eight_at_a_time(s, limit, width, n, col);
#endif
    unsigned rem = 0;  // continuation bytes still due
    // A few bytes at most, then eight at a time again.
    const int budget = n + 16;
    while (n + 1 < limit && n < budget) {
      const unsigned b = s[n];
      const unsigned is_three = static_cast<unsigned>((b & 0xF0) == 0xE0);
      const unsigned three = kFastThree[(b & 0x0F) << 6 | (s[n + 1] & 0x3F)];
      const unsigned e = (three & (0u - is_three)) | (kFastByte[b] & (is_three - 1));
      const unsigned cont = e >> 7;  // 1 for a continuation byte
      const int new_col = col + static_cast<int>(e & 3);
      const unsigned bad = cont ^ static_cast<unsigned>(rem != 0);  // one not due, or missing
      if (((e & kAlone) | bad | static_cast<unsigned>(new_col > width)) != 0) break;
      const unsigned keep = 0u - cont;  // all ones for a continuation byte
      rem = ((rem - 1) & keep) | (((e >> 2) & 3) & ~keep);
      col = new_col;
      ++n;
    }
    const bool spent = n >= budget;
    if (rem != 0) {
      // Stopped inside a character: back to its first byte, which is looked at alone.
      while (utf8_continuation(s[n - 1])) --n;
      --n;
      const unsigned b = s[n];
      const unsigned e =
          (b & 0xF0) == 0xE0 ? kFastThree[(b & 0x0F) << 6 | (s[n + 1] & 0x3F)] : kFastByte[b];
      col -= static_cast<int>(e & 3);
    }
    if (n > fast_from) base = true;
    if (n >= limit) break;
    if (spent) continue;

    // One character alone.
    if (s[n] == kLf || s[n] == kCr || s[n] == kTab) break;
    char32_t cp = 0;
    int length = 0;
    if (!(n + 4 <= limit && decode_word(s + n, cp, length))) {
      const Utf8Char c = decode_utf8(s + n, static_cast<std::size_t>(limit - n));
      if (c.status == Utf8Char::kShort) break;
      if (c.status == Utf8Char::kBad) {
        // A CR inside a sequence is passed over as everywhere in a line: the caller looks.
        const unsigned char b = s[n];
        if (n + 1 < limit && s[n + 1] == kCr && b >= 0xC0) break;
        if (n + 2 < limit && b >= 0xE0 && s[n + 2] == kCr) break;
        if (n + 3 < limit && b >= 0xF0 && s[n + 3] == kCr) break;
      }
      cp = c.status == Utf8Char::kOk ? c.cp : ui::kReplacementChar;
      length = c.length;
    }
    if (cp == kLf || cp == kCr || cp == kTab) break;
    int w = kKindColumns[static_cast<std::size_t>(ui::width_kind(cp))];
    if (w == 0) {
      if (base) {
        n += length;
        continue;
      }
      w = 1;
    }
    if (col > 0 && col + w > width) break;
    col += w;
    base = (cp >= 0x20) & (cp != 0x7F);
    n += length;
  }
  cut.col = col;
  cut.base = base;
  return n;
}

bool utf8_ends_row(const unsigned char* s, int limit, int width, const RowCut& cut) {
  char32_t cp = 0;
  int length = 0;
  if (limit < 4 || !decode_word(s, cp, length)) return false;
  const int w = ui::char_columns(cp);
  return w > 0 && cut.col > 0 && cut.col + w > width;
}

std::size_t take_utf8_row(std::string_view line, int width, std::string* row) {
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::size_t i = 0;
  RowCut cut;
  while (i < n) {
    const unsigned char b = s[i];
    if (b == kTab) {
      if (cut.col >= width) break;
      const int stop = std::min(width, (cut.col / kTabStop + 1) * kTabStop);
      if (row != nullptr) row->append(static_cast<std::size_t>(stop - cut.col), ' ');
      cut.col = stop;
      cut.base = false;
      ++i;
      continue;
    }
    if (b < 0x80) {
      if (cut.col >= width) break;
      if (row != nullptr) row->push_back(static_cast<char>(b));
      ++cut.col;
      cut.base = b >= 0x20 && b != 0x7F;
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(s + i, n - i);
    const bool ok = c.status == Utf8Char::kOk;
    if (utf8_columns(ok ? c.cp : ui::kReplacementChar, width, cut) < 0) break;
    const std::size_t length = ok ? static_cast<std::size_t>(c.length) : 1;
    if (row != nullptr) row->append(line.substr(i, length));
    i += length;
  }
  return i;
}

}  // namespace pager
