// Any charset to UTF-8: ORVANE's own charsets here, the rest through iconv.
#include "text/convert.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "ui/unicode.h"

namespace text {
namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// The most bytes iconv may leave unconverted at the end of a piece as the start of a character
// (a shift sequence and a character): more is taken as an invalid byte, so that nothing a text
// holds can make the converter hold it all.
constexpr std::size_t kMaxHeld = 16;
constexpr std::size_t kMaxNameLength = 64;

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == ':' || c == '+' || c == '-';
}

bool plausible_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (const char c : name)
    if (!name_char(c)) return false;
  return true;
}

// The bytes of a code unit of the charset named name: 2 for UTF-16 and UCS-2, 4 for UTF-32 and
// UCS-4 (glibc's names and aliases, any case), 1 for all others.
std::size_t unit_bytes(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  }
  const auto starts = [&key](std::string_view prefix) { return key.starts_with(prefix); };
  if (starts("utf16") || starts("ucs2") || starts("unicode")) return 2;
  if (starts("utf32") || starts("ucs4") || starts("wchart")) return 4;
  return 1;
}

// The UTF-8 of each byte in one of the single-byte charsets, made once from decode_text so that
// the mapping is written in one place.
struct ByteTable {
  std::array<std::array<char, 3>, 256> utf8;
  std::array<unsigned char, 256> length;
};

ByteTable make_table(Charset charset) {
  std::string all(256, '\0');
  for (std::size_t b = 0; b < all.size(); ++b) all[b] = static_cast<char>(b);
  const std::u32string chars = decode_text(all, charset);
  ByteTable table{};
  for (std::size_t b = 0; b < chars.size(); ++b) {
    std::string utf8;
    ui::append_utf8(utf8, chars[b]);  // at most three bytes: every character is in the BMP
    for (std::size_t i = 0; i < utf8.size(); ++i) table.utf8[b][i] = utf8[i];
    table.length[b] = static_cast<unsigned char>(utf8.size());
  }
  return table;
}

const ByteTable& byte_table(Charset charset) {
  static const ByteTable latin1 = make_table(Charset::kLatin1);
  static const ByteTable latin9 = make_table(Charset::kLatin9);
  static const ByteTable windows1252 = make_table(Charset::kWindows1252);
  if (charset == Charset::kLatin1) return latin1;
  if (charset == Charset::kLatin9) return latin9;
  return windows1252;
}

void convert_single_byte(std::string_view bytes, Charset charset, std::string& out) {
  const ByteTable& table = byte_table(charset);
  const unsigned char* s = bytes_of(bytes);
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t ascii = i;
    while (ascii < n && s[ascii] < 0x80) ++ascii;
    out.append(bytes.data() + i, ascii - i);
    for (i = ascii; i < n && s[i] >= 0x80; ++i)
      out.append(table.utf8[s[i]].data(), table.length[s[i]]);
  }
}

// Appends what iconv wrote: whole characters, of which glibc writes some beyond U+10FFFF (from
// UCS-4, say) in the old long forms; each such one is one U+FFFD.
void append_checked(std::string_view produced, std::string& out) {
  const unsigned char* s = bytes_of(produced);
  const std::size_t n = produced.size();
  std::size_t valid_from = 0;
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(s + i, n - i);
    if (c.status == Utf8Char::kOk) {
      i += static_cast<std::size_t>(c.length);
      continue;
    }
    out.append(produced.substr(valid_from, i - valid_from));
    out.append(kReplacement);
    ++i;
    while (i < n && utf8_continuation(s[i])) ++i;
    valid_from = i;
  }
  out.append(produced.substr(valid_from));
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
  const unsigned char* s = bytes_of(bytes);
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(s + i, n - i);
    if (c.status != Utf8Char::kOk) return false;
    i += static_cast<std::size_t>(c.length);
  }
  return true;
}

std::optional<Utf8Converter> Utf8Converter::open(std::string_view charset_name) {
  if (!plausible_name(charset_name)) return std::nullopt;
  if (const std::optional<Charset> own = own_charset(charset_name))
    return Utf8Converter(*own, kNoIconv, 1);
  const std::string name(charset_name);
  const iconv_t cd = ::iconv_open("UTF-8", name.c_str());
  if (cd == kNoIconv) return std::nullopt;
  return Utf8Converter(Charset::kCp437, cd, unit_bytes(charset_name));
}

Utf8Converter::Utf8Converter(Utf8Converter&& other) noexcept
    : own_(other.own_),
      cd_(std::exchange(other.cd_, kNoIconv)),
      unit_(other.unit_),
      held_(std::move(other.held_)) {}

Utf8Converter& Utf8Converter::operator=(Utf8Converter&& other) noexcept {
  if (this != &other) {
    if (cd_ != kNoIconv) ::iconv_close(cd_);
    own_ = other.own_;
    cd_ = std::exchange(other.cd_, kNoIconv);
    unit_ = other.unit_;
    held_ = std::move(other.held_);
  }
  return *this;
}

Utf8Converter::~Utf8Converter() {
  if (cd_ != kNoIconv) ::iconv_close(cd_);
}

void Utf8Converter::convert(std::string_view bytes, std::string& out) {
  switch (own_) {
    case Charset::kUtf8:
      convert_utf8(bytes, out);
      break;
    case Charset::kLatin1:
    case Charset::kLatin9:
    case Charset::kWindows1252:
      convert_single_byte(bytes, own_, out);
      break;
    case Charset::kCp437:
      convert_iconv(bytes, out);
      break;
  }
}

void Utf8Converter::convert_utf8(std::string_view bytes, std::string& out) {
  std::size_t from = 0;  // the first byte of bytes not taken to complete what was held
  if (!held_.empty()) {
    // A character is at most four bytes, of which at most three were held.
    const std::size_t old = held_.size();
    held_.append(bytes.substr(0, 3));
    const unsigned char* s = bytes_of(held_);
    std::size_t i = 0;
    while (i < old) {
      const Utf8Char c = decode_utf8(s + i, held_.size() - i);
      if (c.status == Utf8Char::kShort) {  // bytes was too short to complete it
        held_.erase(0, i);
        return;
      }
      if (c.status == Utf8Char::kOk) {
        out.append(held_, i, static_cast<std::size_t>(c.length));
        i += static_cast<std::size_t>(c.length);
      } else {
        out.append(kReplacement);
        ++i;
      }
    }
    from = i - old;
    held_.clear();
  }
  const unsigned char* s = bytes_of(bytes);
  const std::size_t n = bytes.size();
  std::size_t valid_from = from;
  for (std::size_t i = from; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    int length = 0;
    if (i + 4 <= n && decode_whole_utf8(s + i, cp, length)) {
      i += static_cast<std::size_t>(length);
      continue;
    }
    const Utf8Char c = decode_utf8(s + i, n - i);
    if (c.status == Utf8Char::kOk) {
      i += static_cast<std::size_t>(c.length);
      continue;
    }
    out.append(bytes.substr(valid_from, i - valid_from));
    if (c.status == Utf8Char::kShort) {
      held_.assign(bytes.substr(i));
      return;
    }
    out.append(kReplacement);
    valid_from = ++i;
  }
  out.append(bytes.substr(valid_from));
}

void Utf8Converter::convert_iconv(std::string_view bytes, std::string& out) {
  std::string joined;
  if (!held_.empty()) {
    joined = std::move(held_);
    joined.append(bytes);
    bytes = joined;
    held_.clear();
  }
  // glibc's iconv takes a char** for input it does not write.
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char buffer[4096];
  while (in_left > 0) {
    char* produced = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t result = ::iconv(cd_, &in, &in_left, &produced, &room);
    const int error = errno;
    const std::size_t written = static_cast<std::size_t>(produced - buffer);
    append_checked(std::string_view(buffer, written), out);
    if (result != static_cast<std::size_t>(-1)) continue;
    if (error == E2BIG && written > 0) continue;
    if (error == EINVAL && in_left <= kMaxHeld) {
      held_.assign(in, in_left);
      return;
    }
    // An invalid sequence (or anything else iconv reports): one replacement for its first unit,
    // and on after it, so that every round takes at least a byte.
    out.append(kReplacement);
    const std::size_t skip = std::min(unit_, in_left);
    in += skip;
    in_left -= skip;
  }
}

void Utf8Converter::finish(std::string& out) {
  if (!held_.empty()) {
    out.append(kReplacement);
    held_.clear();
  }
  if (cd_ != kNoIconv) {
    // Back to the first shift state (for UTF-8 nothing is written).
    char buffer[64];
    char* produced = buffer;
    std::size_t room = sizeof buffer;
    ::iconv(cd_, nullptr, nullptr, &produced, &room);
    append_checked(std::string_view(buffer, static_cast<std::size_t>(produced - buffer)), out);
  }
}

bool to_utf8(std::string_view bytes, std::string_view charset_name, std::string& out) {
  std::optional<Utf8Converter> converter = Utf8Converter::open(charset_name);
  if (!converter) return false;
  converter->convert(bytes, out);
  converter->finish(out);
  return true;
}

}  // namespace text
