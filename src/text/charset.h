// The character set an article's text is shown in as it is stored, chosen once per article from
// its head, and decoding from it. An article that declares charset=utf-8, iso-8859-1,
// iso-8859-15 or windows-1252 (us-ascii counts as windows-1252: such posts are mislabelled)
// in its Content-Type header is shown in that charset; one with no declaration whose first
// bytes are valid UTF-8 holding at least one multi-byte sequence is shown as UTF-8, and one with
// no declaration that is not, as Windows-1252, the commonest undeclared 8-bit charset of news.
// A charset ORVANE does not decode itself is shown as CP437, each byte its glyph, as the help
// file, names and the program's own texts are (the reading view converts it).
//
// In UTF-8 a byte that begins no valid sequence (a stray continuation byte, an overlong form,
// a surrogate, a value above U+10FFFF, a sequence cut short) is one replacement glyph on its
// own, and decoding goes on at the next byte. In the single-byte charsets every byte is one
// character of one column, so rows are cut there as in CP437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

enum class Charset { kCp437, kUtf8, kLatin1, kLatin9, kWindows1252 };

// Bytes of a file's start that undeclared UTF-8 is judged on: the header summary's first read.
inline constexpr std::size_t kCharsetProbe = 4096;

// The charset an article is shown in as stored, from the charset its Content-Type declares
// (empty for none) and probe, its file's first bytes (kCharsetProbe of them, or all of a shorter
// file; a sequence cut by their end counts as valid).
Charset charset_for(std::string_view declared, std::string_view probe);

// Whether a and b are the same with ASCII case ignored, as charset names, header field names
// and protocol words are compared.
bool equal_nocase(std::string_view a, std::string_view b);

// The charset ORVANE decodes itself that a charset= value names (any case), or nothing.
std::optional<Charset> own_charset(std::string_view name);

// One UTF-8 character at s, of which n bytes are at hand.
struct Utf8Char {
  enum Status { kOk, kBad, kShort };
  Status status;
  char32_t cp;  // kOk only
  int length;   // bytes: the sequence's for kOk, 1 for kBad; kShort: all n are a valid start
};
// Whether b is a UTF-8 continuation byte.
inline bool utf8_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A whole, valid UTF-8 sequence at s, of which four bytes may be read: its code point and length,
// decoded without branching on the length (text mixes scripts, and such a branch would be
// mispredicted at every change); false for anything else.
[[gnu::always_inline]] inline bool decode_whole_utf8(const unsigned char* s, char32_t& cp,
                                                     int& length) {
  // By the high four bits of a first byte: the length of its sequence, 0 for a continuation byte.
  static constexpr unsigned char kLength[16] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 3, 4};
  // By length: the first byte's payload bits, the shift that drops the bytes a sequence of that
  // length does not have, the smallest code point (no overlong form), and the mask and value of
  // the continuation bytes' top bits in a little-endian word of four.
  struct Shape {
    std::uint32_t lead_mask, drop, smallest, top_mask, top_bits;
  };
  static constexpr Shape kShapes[5] = {{0, 0, 0x110000, 0, 1},
                                       {0x7F, 18, 0, 0, 0},
                                       {0x1F, 12, 0x80, 0xC000, 0x8000},
                                       {0x0F, 6, 0x800, 0xC0C000, 0x808000},
                                       {0x07, 0, 0x10000, 0xC0C0C000, 0x80808000}};
  const std::uint32_t word = std::uint32_t{s[0]} | std::uint32_t{s[1]} << 8 |
                             std::uint32_t{s[2]} << 16 | std::uint32_t{s[3]} << 24;
  const unsigned len = kLength[s[0] >> 4];
  const Shape& shape = kShapes[len];
  const std::uint32_t all = ((s[0] & shape.lead_mask) << 18) | ((word >> 8 & 0x3F) << 12) |
                            ((word >> 16 & 0x3F) << 6) | (word >> 24 & 0x3F);
  const std::uint32_t value = all >> shape.drop;
  cp = value;
  length = static_cast<int>(len);
  // Tests that do not stop at the first false: one branch on the outcome.
  const bool shaped = (word & shape.top_mask) == shape.top_bits;
  const bool in_range =
      (value >= shape.smallest) & (value <= 0x10FFFF) & ((value >> 11) != 0x1B) & (s[0] < 0xF8);
  return shaped & in_range;
}

// decode_utf8 byte by byte, for what decode_whole_utf8 does not take.
inline Utf8Char decode_utf8_careful(const unsigned char* s, std::size_t n) {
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

inline Utf8Char decode_utf8(const unsigned char* s, std::size_t n) {
  if (s[0] < 0x80) return {Utf8Char::kOk, s[0], 1};
  char32_t cp = 0;
  int length = 0;
  if (n >= 4 && decode_whole_utf8(s, cp, length)) return {Utf8Char::kOk, cp, length};
  return decode_utf8_careful(s, n);
}

// bytes in charset (not kCp437) as code points; a byte not valid there is U+FFFD.
std::u32string decode_text(std::string_view bytes, Charset charset);

}  // namespace text
