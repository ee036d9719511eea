#include "pager/charset.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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
  int w = ui::char_columns(ui::shown_char(cp));
  if (w == 0 && cut.base) return 0;  // joins the character before it, even in a full row
  w = w == 0 ? 1 : w;                // shown on a no-break space
  if (cut.col + w > width && (cut.col > 0 || cut.col >= width)) return -1;
  cut.col += w;
  cut.base = true;
  return w;
}

int utf8_run(const unsigned char* s, int limit, int width, RowCut& cut) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  int n = 0;
  while (n < limit) {
    const unsigned char b = s[n];
    if (b < 0x80) {
      // Eight bytes of ASCII at 14 or above at once, while they fit.
      if (n + 8 <= limit && cut.col + 8 <= width) {
        std::uint64_t word = 0;
        std::memcpy(&word, s + n, sizeof word);
        if ((((word - kOnes * 14) & ~word) | word) & kHighBits) {
          // some byte is special or not ASCII: one at a time below
        } else {
          n += 8;
          cut.col += 8;
          cut.base = s[n - 1] >= 0x20 && s[n - 1] != 0x7F;
          continue;
        }
      }
      if (b == kLf || b == kCr || b == kTab || cut.col >= width) break;
      ++cut.col;
      cut.base = b >= 0x20 && b != 0x7F;
      ++n;
      continue;
    }
    const Utf8Char c = decode_utf8(s + n, static_cast<std::size_t>(limit - n));
    if (c.status == Utf8Char::kShort) break;
    if (c.status == Utf8Char::kBad) {
      // A CR inside a sequence is passed over as everywhere in a line: the caller looks.
      if (n + 1 < limit && s[n + 1] == kCr) break;
      if (n + 2 < limit && b >= 0xE0 && s[n + 2] == kCr) break;
      if (n + 3 < limit && b >= 0xF0 && s[n + 3] == kCr) break;
    }
    RowCut next = cut;
    if (utf8_columns(c.status == Utf8Char::kOk ? c.cp : ui::kReplacementChar, width, next) < 0)
      break;
    cut = next;
    n += c.length;
  }
  return n;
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
