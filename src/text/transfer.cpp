// Quoted-printable and base64 decoding, a piece at a time.
#include "text/transfer.h"

#include <array>

namespace text {
namespace {

constexpr unsigned char kNone = 0xFF;

// The value of each hex digit, kNone for other bytes.
constexpr std::array<unsigned char, 256> kHex = [] {
  std::array<unsigned char, 256> table{};
  table.fill(kNone);
  for (int d = 0; d < 10; ++d) table['0' + d] = static_cast<unsigned char>(d);
  for (int d = 0; d < 6; ++d) {
    table['A' + d] = static_cast<unsigned char>(10 + d);
    table['a' + d] = static_cast<unsigned char>(10 + d);
  }
  return table;
}();

// The value of each character of the base64 alphabet, kNone for other bytes.
constexpr std::array<unsigned char, 256> kBase64 = [] {
  std::array<unsigned char, 256> table{};
  table.fill(kNone);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  return table;
}();

unsigned char value(const std::array<unsigned char, 256>& table, char c) {
  return table[static_cast<unsigned char>(c)];
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// A byte that quoted-printable copies as it stands in the middle of a line.
bool plain(char c) { return c != '=' && c != '\r' && c != '\n' && !blank(c); }

}  // namespace

void QuotedPrintableDecoder::decode(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size();) {
    if (state_ == State::kText && blanks_.empty()) {
      std::size_t end = i;
      while (end < in.size() && plain(in[end])) ++end;
      out.append(in.substr(i, end - i));
      i = end;
      if (i == in.size()) break;
    }
    step(in[i++], out);
  }
}

void QuotedPrintableDecoder::decode_line(std::string_view line, std::string& out) {
  if (state_ != State::kText || !blanks_.empty()) {  // a line begun in an earlier piece
    decode(line, out);
    decode("\n", out);
    return;
  }
  // A CR at its end goes with the line end; the blanks before them are dropped, unless there
  // are too many for padding.
  const bool cr = !line.empty() && line.back() == '\r';
  std::string_view text = cr ? line.substr(0, line.size() - 1) : line;
  std::size_t end = text.size();
  while (end > 0 && blank(text[end - 1])) --end;
  if (text.size() - end > kMaxBlanks) end = text.size();
  const std::size_t start = out.size();
  out.resize(start + end + 2);
  char* o = out.data() + start;
  const char* p = text.data();
  // Escapes while two bytes follow them, then the last two bytes. Without a branch on the
  // byte: in encoded text that is not ASCII, escapes and plain bytes alternate unpredictably.
  std::size_t i = 0;
  while (i + 2 < end) {
    const auto c = static_cast<unsigned char>(p[i]);
    const unsigned high = value(kHex, p[i + 1]), low = value(kHex, p[i + 2]);
    const bool escape = (c == '=') & ((high | low) < 16);
    *o++ = static_cast<char>(escape ? high << 4 | low : c);
    i += escape ? 3 : 1;
  }
  for (; i < end; ++i) {
    if (p[i] == '=' && i + 1 == end) {  // a soft line break: the line goes on in the next
      out.resize(static_cast<std::size_t>(o - out.data()));
      return;
    }
    *o++ = p[i];
  }
  if (cr) *o++ = '\r';
  *o++ = '\n';
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void QuotedPrintableDecoder::add_blank(char c, std::string& out) {
  if (long_run_) {
    out.push_back(c);
    return;
  }
  blanks_.push_back(c);
  if (blanks_.size() > kMaxBlanks) {
    out.append(blanks_);
    blanks_.clear();
    long_run_ = true;
  }
}

void QuotedPrintableDecoder::end_line() {
  blanks_.clear();
  long_run_ = false;
  state_ = State::kText;
}

void QuotedPrintableDecoder::step(char c, std::string& out) {
  switch (state_) {
    case State::kText:
      if (blank(c)) {
        add_blank(c, out);
        return;
      }
      if (c == '\r') {
        state_ = State::kCr;
        return;
      }
      if (c == '\n') {
        end_line();
        out.push_back('\n');
        return;
      }
      out.append(blanks_);
      blanks_.clear();
      long_run_ = false;
      if (c == '=') {
        state_ = State::kEquals;
      } else {
        out.push_back(c);
      }
      return;
    case State::kCr:
      if (c == '\n') {
        end_line();
        out.append("\r\n");
        return;
      }
      out.append(blanks_);
      blanks_.clear();
      long_run_ = false;
      out.push_back('\r');
      state_ = State::kText;
      step(c, out);
      return;
    case State::kEquals:
      if (value(kHex, c) != kNone) {
        hex_ = c;
        state_ = State::kEqualsHex;
      } else if (blank(c)) {
        blanks_.push_back(c);
        state_ = State::kEqualsBlanks;
      } else if (c == '\n') {
        end_line();  // a soft line break
      } else if (c == '\r') {
        state_ = State::kEqualsCr;
      } else {
        out.push_back('=');
        state_ = State::kText;
        step(c, out);
      }
      return;
    case State::kEqualsHex:
      state_ = State::kText;
      if (value(kHex, c) != kNone) {
        out.push_back(static_cast<char>(value(kHex, hex_) << 4 | value(kHex, c)));
      } else {
        out.push_back('=');
        out.push_back(hex_);
        step(c, out);
      }
      return;
    case State::kEqualsBlanks:
      if (blank(c)) {
        blanks_.push_back(c);
        if (blanks_.size() > kMaxBlanks) {  // too long to be padding after a soft line break
          out.push_back('=');
          out.append(blanks_);
          blanks_.clear();
          long_run_ = true;
          state_ = State::kText;
        }
      } else if (c == '\n') {
        end_line();
      } else if (c == '\r') {
        state_ = State::kEqualsCr;
      } else {
        out.push_back('=');  // the blanks go on as the text's own
        state_ = State::kText;
        step(c, out);
      }
      return;
    case State::kEqualsCr:
      if (c == '\n') {
        end_line();
        return;
      }
      out.push_back('=');
      out.append(blanks_);
      out.push_back('\r');
      end_line();
      step(c, out);
      return;
  }
}

void QuotedPrintableDecoder::finish(std::string& out) {
  switch (state_) {
    case State::kText:
    case State::kEqualsBlanks:
      if (state_ == State::kEqualsBlanks) out.push_back('=');
      break;  // the blanks end the last line
    case State::kCr:
      out.append(blanks_);
      out.push_back('\r');
      break;
    case State::kEquals:
      out.push_back('=');
      break;
    case State::kEqualsHex:
      out.push_back('=');
      out.push_back(hex_);
      break;
    case State::kEqualsCr:
      out.push_back('=');
      out.append(blanks_);
      out.push_back('\r');
      break;
  }
  end_line();
}

void Base64Decoder::decode(std::string_view in, std::string& out) {
  if (ended_) return;
  const std::size_t n = in.size();
  std::size_t at = out.size();
  out.resize(at + (n + 3) / 4 * 3);  // the most that n characters and a held group give
  char* o = out.data();
  for (std::size_t i = 0; i < n;) {
    if (count_ == 0) {
      // Whole groups of four characters of the alphabet, as a line of base64 is made of.
      while (i + 4 <= n) {
        const unsigned a = value(kBase64, in[i]), b = value(kBase64, in[i + 1]),
                       c = value(kBase64, in[i + 2]), d = value(kBase64, in[i + 3]);
        if (((a | b | c | d) & 0xC0) != 0) break;  // one of them is no such character
        const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
        o[at++] = static_cast<char>(group >> 16);
        o[at++] = static_cast<char>(group >> 8 & 0xFF);
        o[at++] = static_cast<char>(group & 0xFF);
        i += 4;
      }
      if (i == n) break;
    }
    const unsigned char v = value(kBase64, in[i]);
    if (v == kNone) {
      if (in[i++] == '=') {
        out.resize(at);
        flush_group(out);
        ended_ = true;
        return;
      }
      continue;
    }
    ++i;
    bits_ = bits_ << 6 | v;
    if (++count_ == 4) {
      o[at++] = static_cast<char>(bits_ >> 16);
      o[at++] = static_cast<char>(bits_ >> 8 & 0xFF);
      o[at++] = static_cast<char>(bits_ & 0xFF);
      bits_ = 0;
      count_ = 0;
    }
  }
  out.resize(at);
}

void Base64Decoder::flush_group(std::string& out) {
  if (count_ == 2) {
    out.push_back(static_cast<char>(bits_ >> 4));
  } else if (count_ == 3) {
    out.push_back(static_cast<char>(bits_ >> 10));
    out.push_back(static_cast<char>(bits_ >> 2 & 0xFF));
  }
  bits_ = 0;
  count_ = 0;
}

void Base64Decoder::finish(std::string& out) {
  if (!ended_) flush_group(out);
  bits_ = 0;
  count_ = 0;
  ended_ = false;
}

}  // namespace text
