// Choosing an article's charset from its head, and decoding from it.
#include "text/charset.h"

#include <array>

#include "ui/unicode.h"

namespace text {
namespace {

// Changes only A to Z and ignores the locale, so bytes from 0x80 up compare exactly.
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Windows-1252's 0x80-0x9F; 0 where it has no character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Handles a byte by exceptions: whatever no branch picks out falls through to the end as its own
// value. kCp437 has no branch and would come out like kLatin1, so callers must keep it away.
char32_t single_byte(unsigned char b, Charset charset) {
  if (b < 0x80) return b;
  // The upper bound keeps the index inside the 32 entries: 0x80 reads entry 0 and 0x9F entry 31.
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
  // Latin-1 bytes equal their code points, and so do the bytes the two other charsets share with
  // it: 0xE8 gives U+00E8 in all three.
  return b;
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
    // Leaves multi as it was, so a head whose only multi-byte sequence is the cut one counts as
    // not UTF-8.
    if (c.status == Utf8Char::kShort) break;  // cut by the end of what was read
    multi = true;
    i += static_cast<std::size_t>(c.length);
  }
  return multi;
}

}  // namespace

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // as names are mostly written, compared in one go
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Names must match whole; surrounding blanks or quotes are not stripped and make a name unknown.
std::optional<Charset> own_charset(std::string_view name) {
  for (std::string_view n : {"utf-8", "utf8"})
    if (equal_nocase(name, n)) return Charset::kUtf8;
  for (std::string_view n : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"})
    if (equal_nocase(name, n)) return Charset::kLatin1;
  for (std::string_view n : {"iso-8859-15", "iso8859-15", "iso_8859-15", "latin9", "latin-9"})
    if (equal_nocase(name, n)) return Charset::kLatin9;
  for (std::string_view n : {"windows-1252", "cp1252", "us-ascii", "ascii"})
    if (equal_nocase(name, n)) return Charset::kWindows1252;
  return std::nullopt;
}

Charset charset_for(std::string_view declared, std::string_view probe) {
  // A declaration settles the matter even when its name is unknown: koi8-r gives kCp437 though the
  // bytes may be valid UTF-8.
  if (!declared.empty()) return own_charset(declared).value_or(Charset::kCp437);
  return looks_utf8(probe.substr(0, kCharsetProbe)) ? Charset::kUtf8 : Charset::kWindows1252;
}

std::u32string decode_text(std::string_view bytes, Charset charset) {
  std::u32string out;
  // Each pass of either loop takes at least one byte and adds one character, so this room is
  // enough.
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (charset != Charset::kUtf8) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(single_byte(s[i], charset));
    return out;
  }
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {  // most text is ASCII
      out.push_back(s[i++]);
      continue;
    }
    const Utf8Char c = decode_utf8(s + i, n - i);
    if (c.status == Utf8Char::kOk) {
      out.push_back(c.cp);
      i += static_cast<std::size_t>(c.length);
    } else {
      out.push_back(ui::kReplacementChar);
      // Steps one byte for kShort as well as kBad, since no more input will follow: a final E4 B8
      // gives two replacements.
      ++i;
    }
  }
  return out;
}

}  // namespace text
