// Encoders for the transfer encodings, to make articles that the decoders must read back: for the
// tests, fuzzers and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testutil {

// Appends the base64 of bytes, padded, on one line.
inline void append_base64(std::string_view bytes, std::string& out) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(k <= n ? kAlphabet[group >> (18 - 6 * k) & 63] : '=');
  }
}

// Appends bytes as a base64 body: lines of 76 characters (57 bytes), each ended by a LF.
inline void append_base64_body(std::string_view bytes, std::string& out) {
  for (std::size_t i = 0; i < bytes.size(); i += 57) {
    append_base64(bytes.substr(i, 57), out);
    out.push_back('\n');
  }
}

// Appends text as a quoted-printable body: its LFs kept, every byte but printable ASCII other
// than '=' escaped (a blank only where it ends a line), soft line breaks keeping every line to 76
// characters.
inline void append_quoted_printable(std::string_view text, std::string& out) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out.push_back('\n');
      column = 0;
      continue;
    }
    const bool line_ends = i + 1 == text.size() || text[i + 1] == '\n';
    const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !line_ends);
    const std::size_t width = plain ? 1 : 3;
    if (column + width > 75) {
      out += "=\n";
      column = 0;
    }
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'=', kHex[c >> 4], kHex[c & 15]};
    }
    column += width;
  }
}

}  // namespace testutil
