// The Content-Transfer-Encoding decoders, quoted-printable and base64, each fed its text in
// pieces cut anywhere and keeping what a piece leaves open for the next. Neither ever fails:
// what is not valid in the encoding is kept as it stands (quoted-printable) or skipped
// (base64), and the state each keeps between pieces is bounded, whatever the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Quoted-printable: "=XX" (hex digits in any case) is the byte XX; "=" at the end of a line
// (before LF or CR LF, with blanks between allowed) joins the line to the next; blanks (SP,
// TAB) at the end of a line are dropped. Line ends are kept as they stand (LF or CR LF); a CR
// not followed by LF is a byte like any other. A "=" that starts none of these ("=ZZ", "=4"
// before a non-hex byte, a lone "=" at the end) is kept as it stands. A run of more than
// kMaxBlanks blanks is kept whole: no encoder pads a line with so many, and so the blanks held
// back until the line's end is seen stay few.
class QuotedPrintableDecoder {
 public:
  // The longest line a message may have, without its line end.
  static constexpr std::size_t kMaxBlanks = 998;

  // Appends to out the bytes that in decodes to, holding back what the next piece may change.
  void decode(std::string_view in, std::string& out);
  // As decode of line and a LF after it: one whole line, without its LF, taken at once (the
  // common case, in a tight loop).
  void decode_line(std::string_view line, std::string& out);
  // Ends the text (its last line's trailing blanks are dropped too) and starts afresh.
  void finish(std::string& out);

 private:
  enum class State { kText, kCr, kEquals, kEqualsHex, kEqualsBlanks, kEqualsCr };
  void step(char c, std::string& out);
  void add_blank(char c, std::string& out);
  void end_line();

  State state_ = State::kText;
  char hex_ = 0;           // kEqualsHex: the digit after '=', as it stands
  std::string blanks_;     // blanks not yet known to end a line, at most kMaxBlanks
  bool long_run_ = false;  // the blanks being read are more than kMaxBlanks: kept as they come
};

// Base64: bytes outside the alphabet (line ends, blanks, anything else) are skipped; the first
// "=" ends the data, and all after it up to finish is ignored. A last group of two or three
// characters without padding gives its one or two bytes.
class Base64Decoder {
 public:
  void decode(std::string_view in, std::string& out);
  // Ends the data (a group cut short gives the bytes it holds) and starts afresh.
  void finish(std::string& out);

 private:
  void flush_group(std::string& out);

  std::uint32_t bits_ = 0;  // the group's characters so far, six bits each
  int count_ = 0;           // characters in bits_, 0 to 3
  bool ended_ = false;      // padding was seen
};

}  // namespace text
