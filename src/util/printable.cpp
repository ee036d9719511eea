/*
 * Escapes backslashes and bytes outside printable ASCII, one byte at a time.
 */
#include "util/printable.h"

namespace util {

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (char ch : text) {
    // A plain char may be signed; unsigned, 0x9B gives the digits 9 and b.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    } else {
      shown += ch;
    }
  }
  return shown;
}

}  // namespace util
