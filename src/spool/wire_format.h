// The wire form some news servers store articles in: every line ends in CR LF, a line that
// begins with a dot has that dot doubled, and a line holding a single dot ends the file. The
// pager shows, and saving writes, such a file as the article it stands for. Whether a file is in
// the form is decided once, from its last five bytes and its first line (spool/article.h), and
// the dot rule below is the one both follow.
#pragma once

#include <cstddef>
#include <string_view>

namespace spool {

// The wire form's last line and the five bytes a file in that form ends with.
inline constexpr std::string_view kWireTrailer = "\r\n.\r\n";
inline constexpr int kWireEndLine = 3;  // ".\r\n", which is no text
// The first line of a wire-format file must end within this many bytes.
inline constexpr std::size_t kWireHeadBytes = 16384;

// Whether head, the first bytes of a file that ends in kWireTrailer (all of them up to its
// first LF, or its first kWireHeadBytes), opens a wire-format file: its first LF lies within
// kWireHeadBytes and follows a CR. A file with a LF line end first, or without the final
// dot line, is a native file, however many CR LF lines it holds.
inline bool wire_first_line(std::string_view head) {
  const std::size_t lf = head.substr(0, kWireHeadBytes).find('\n');
  return lf != std::string_view::npos && lf > 0 && head[lf - 1] == '\r';
}

// Whether a line of the text of a wire-format file that begins with first and second (the second
// byte within the text) begins with the doubled dot: the first of the two is no text.
inline bool doubled_dot(unsigned char first, unsigned char second) {
  return first == '.' && second == '.';
}

}  // namespace spool
