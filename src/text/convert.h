// Text in any MIME charset made UTF-8. The charsets ORVANE decodes itself (UTF-8, ISO-8859-1,
// ISO-8859-15, Windows-1252 and US-ASCII, named as own_charset knows them) are converted here;
// every other name goes to the C library's iconv. A byte sequence not valid in its charset is
// one U+FFFD and conversion goes on at the next byte, so the output is always valid UTF-8.
// Control characters (NUL, ESC, C1) are kept as the code points they are: showing them safely
// is the screen's work.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/charset.h"

namespace text {

// Whether bytes are valid UTF-8 through to their end (a sequence cut short by it is not).
bool valid_utf8(std::string_view bytes);

// Converts one text after another from one charset to UTF-8, in pieces cut anywhere: a
// character split between two calls of convert, and a shift state, carry over. An invalid
// sequence is one U+FFFD for its first byte (its first unit of two or four bytes in UTF-16 and
// UTF-32, so that the rest stays in step). Owns its iconv descriptor; move-only.
class Utf8Converter {
 public:
  // A converter from the charset named charset_name (any case, already unquoted, aliases as
  // iconv knows them), or nothing when no converter knows the name. A name of more than 64
  // bytes or with a byte outside [A-Za-z0-9._:+-] is refused without asking iconv.
  static std::optional<Utf8Converter> open(std::string_view charset_name);

  Utf8Converter(Utf8Converter&& other) noexcept;
  Utf8Converter& operator=(Utf8Converter&& other) noexcept;
  Utf8Converter(const Utf8Converter&) = delete;
  Utf8Converter& operator=(const Utf8Converter&) = delete;
  ~Utf8Converter();

  // Appends to out the UTF-8 of the characters bytes complete; the start of a character that
  // the next bytes may complete is held back.
  void convert(std::string_view bytes, std::string& out);
  // Ends the text: a character cut short by its end is one U+FFFD. The converter is then in its
  // first state again, ready for another text.
  void finish(std::string& out);

 private:
  Utf8Converter(Charset own, iconv_t cd, std::size_t unit) : own_(own), cd_(cd), unit_(unit) {}
  void convert_utf8(std::string_view bytes, std::string& out);
  void convert_iconv(std::string_view bytes, std::string& out);

  Charset own_;       // kCp437: the text goes through cd_
  iconv_t cd_;        // (iconv_t)-1 for a charset converted here
  std::size_t unit_;  // bytes skipped past an invalid sequence: 2 in UTF-16, 4 in UTF-32, else 1
  std::string held_;  // the start of a character that the next bytes may complete
};

// Appends to out the UTF-8 of bytes in the charset named charset_name (as Utf8Converter::open
// takes it); false, with out untouched, when no converter knows the name.
bool to_utf8(std::string_view bytes, std::string_view charset_name, std::string& out);

}  // namespace text
