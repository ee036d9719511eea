// Reading a head, and the parameters of its structured fields.
#include "spool/head.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <utility>

namespace spool {
namespace {

constexpr char kCtrlZ = 0x1A;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Lines of a head from blocks that fill gives (at most kHeadBlock bytes each; 0 at the end).
class LineSource {
 public:
  using Fill = std::function<std::size_t(char* out, std::size_t size)>;
  LineSource(Fill fill, bool ctrl_z_ends, bool keep_first = true)
      : fill_(std::move(fill)), ctrl_z_ends_(ctrl_z_ends), keep_first_(keep_first) {}

  // The next line into line, without CR bytes and its LF, at most kFieldKept characters of it
  // kept. False at the end (a last line without LF is no line, as text mode reads a file).
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      if (pos_ == len_ && !refill()) return false;
      const std::size_t start = pos_;
      pos_ = line_stop(start);
      keep(start, pos_ - start, line);
      if (pos_ == len_) continue;
      const char c = block_[pos_];
      if (c == kCtrlZ) {  // and stays the end for every later call
        ended_ = true;
        len_ = pos_;
        return false;
      }
      ++pos_;
      if (c == '\n') return true;
      // CR LF, the line end of the wire form, in one step.
      if (pos_ < len_ && block_[pos_] == '\n') {
        ++pos_;
        return true;
      }
    }
  }
  // File offset just past what next() has taken.
  std::int64_t offset() const { return block_start_ + static_cast<std::int64_t>(pos_); }
  // The file's first block, handed over once the head has been read.
  std::string take_first_block() { return std::move(first_); }
  // Whether reading stopped at kHeadMost bytes, before the file's end.
  bool capped() const { return capped_; }

 private:
  // Where the first LF, CR or (when it ends the text) Ctrl-Z byte from from on stands; len_
  // when none does. Eight bytes at a time are passed over while none of them is below 0x1B,
  // which text holds rarely (a TAB now and then): a head is read a byte at a time otherwise.
  std::size_t line_stop(std::size_t from) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    const char* const data = block_.data();
    std::size_t i = from;
    while (i < len_) {
      if (len_ - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        // Nonzero when some byte of word is below 0x1B.
        if (((word - kOnes * static_cast<unsigned char>(kCtrlZ + 1)) & ~word & kHighs) == 0) {
          i += 8;
          continue;
        }
      }
      for (const std::size_t stop = std::min(len_, i + 8); i < stop; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r' || (c == kCtrlZ && ctrl_z_ends_)) return i;
      }
    }
    return len_;
  }
  void keep(std::size_t from, std::size_t n, std::string& line) const {
    const std::size_t room = kFieldKept - std::min(kFieldKept, line.size());
    line.append(block_.data() + from, std::min(n, room));
  }
  bool refill() {
    if (ended_) return false;
    block_start_ += static_cast<std::int64_t>(len_);
    if (block_start_ >= static_cast<std::int64_t>(kHeadMost)) {
      ended_ = capped_ = true;
      return false;
    }
    pos_ = len_ = 0;
    const std::size_t n = fill_(block_.data(), block_.size());
    if (n == 0) {
      ended_ = true;
      return false;
    }
    if (fills_++ == 0 && keep_first_) first_.assign(block_.data(), n);
    len_ = n;
    return true;
  }

  Fill fill_;
  bool ctrl_z_ends_;
  bool keep_first_;
  std::array<char, kHeadBlock> block_;  // only what a read filled is looked at
  std::size_t pos_ = 0, len_ = 0;
  std::int64_t block_start_ = 0;
  int fills_ = 0;
  bool ended_ = false;
  bool capped_ = false;
  std::string first_;
};

// The head's fields, only those named in keep when it is given.
Head read_lines(LineSource& source, std::span<const std::string_view> keep = {},
                bool filter = false) {
  Head head;
  if (filter) head.fields.reserve(keep.size());
  std::string line;
  bool empty_line = false;
  bool dropping = false;  // the field being read is not kept: nor are its continuation lines
  while (source.next(line)) {
    if (line.empty()) {
      empty_line = true;
      break;
    }
    if (is_blank(line.front()) && (dropping || !head.fields.empty())) {
      if (dropping) continue;
      // A continuation line: joined with its leading blanks, a TAB among them as a blank.
      std::string& to = head.fields.back().line;
      std::size_t lead = 0;
      while (lead < line.size() && is_blank(line[lead])) ++lead;
      std::string joined(lead, ' ');
      joined.append(line, lead, std::string::npos);
      to.append(joined, 0, kFieldKept - std::min(kFieldKept, to.size()));
      continue;
    }
    const std::size_t colon = line.find(':');
    const std::string_view name =
        colon == std::string::npos ? std::string_view() : std::string_view(line).substr(0, colon);
    dropping = filter && std::none_of(keep.begin(), keep.end(),
                                      [name](std::string_view k) { return equal_nocase(name, k); });
    if (!dropping) head.fields.push_back({std::string(name), line});
  }
  if (source.capped()) {  // no head is so long: the file has none, and all of it is body
    head.fields.clear();
    head.body_offset = 0;
    head.first_block = source.take_first_block();
    return head;
  }
  head.ended = !empty_line;
  head.body_offset = source.offset();
  head.first_block = source.take_first_block();
  return head;
}

// Splits a structured field body after its first token into parameters: name, and its value
// unquoted (backslash escapes undone).
std::vector<std::pair<std::string, std::string>> parameters(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = body.find(';');
  while (i != std::string_view::npos && i < body.size()) {
    ++i;  // past ';'
    const std::size_t eq = body.find_first_of("=;", i);
    if (eq == std::string_view::npos || body[eq] == ';') {
      i = eq;
      continue;
    }
    std::string name(trim(body.substr(i, eq - i)));
    std::size_t v = eq + 1;
    while (v < body.size() && is_blank(body[v])) ++v;
    std::string value;
    if (v < body.size() && body[v] == '"') {
      ++v;
      while (v < body.size() && body[v] != '"') {
        if (body[v] == '\\' && v + 1 < body.size()) ++v;
        value.push_back(body[v++]);
      }
      i = body.find(';', v);
    } else {
      const std::size_t end = std::min(body.find(';', v), body.size());
      value = std::string(trim(body.substr(v, end - v)));
      i = end;
    }
    for (char& c : name) c = lower(c);
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// RFC 2231 percent-decoding; a % not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]);
      const int lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::string_view HeaderField::body() const {
  std::string_view rest(line);
  rest.remove_prefix(std::min(rest.size(), name.size() + 1));
  return rest;
}

const HeaderField* Head::field(std::string_view name) const {
  for (const HeaderField& f : fields)
    if (equal_nocase(f.name, name)) return &f;
  return nullptr;
}

namespace {

// Blocks read from fd.
std::function<std::size_t(char*, std::size_t)> read_from(int fd) {
  return [fd](char* out, std::size_t size) -> std::size_t {
    for (;;) {
      const ssize_t n = ::read(fd, out, size);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  };
}

}  // namespace

Head read_head(int fd) {
  LineSource source(read_from(fd), true);
  return read_lines(source);
}

Head read_head(int fd, std::span<const std::string_view> names, bool keep_first_block) {
  LineSource source(read_from(fd), true, keep_first_block);
  return read_lines(source, names, true);
}

Head parse_head(std::string_view bytes) {
  LineSource source(
      [&bytes](char* out, std::size_t size) {
        const std::size_t n = std::min(size, bytes.size());
        std::copy_n(bytes.data(), n, out);
        bytes.remove_prefix(n);
        return n;
      },
      false);
  return read_lines(source);
}

std::optional<Parameter> field_parameter(std::string_view body, std::string_view name) {
  std::string wanted(name);
  for (char& c : wanted) c = lower(c);
  std::optional<Parameter> plain;
  std::map<int, std::pair<std::string, bool>> sections;  // RFC 2231 continuations, by number
  for (auto& [attr, value] : parameters(body)) {
    if (attr == wanted) {
      if (!plain) plain = Parameter{value, ""};
      continue;
    }
    if (attr.size() <= wanted.size() || attr.compare(0, wanted.size(), wanted) != 0 ||
        attr[wanted.size()] != '*')
      continue;
    // After the name: "*" (an extended value whole), or "*N" or "*N*" (section N of a value
    // continued, the latter extended).
    std::string_view rest = std::string_view(attr).substr(wanted.size() + 1);
    const bool extended = rest.empty() || rest.back() == '*';
    if (!rest.empty() && extended) rest.remove_suffix(1);
    int number = 0;
    if (!rest.empty()) {
      if (rest.size() > 3 ||
          !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      number = std::stoi(std::string(rest));
    }
    sections.emplace(number, std::make_pair(value, extended));
  }
  if (sections.empty() || sections.begin()->first != 0) return plain;
  Parameter joined;
  int expected = 0;
  for (const auto& [number, section] : sections) {
    if (number != expected++) break;  // continuations stop at the first gap
    std::string_view value = section.first;
    if (section.second) {
      if (number == 0) {  // charset'language'value
        const std::size_t first = value.find('\'');
        const std::size_t second =
            first == std::string_view::npos ? first : value.find('\'', first + 1);
        if (second != std::string_view::npos) {
          joined.charset = std::string(value.substr(0, first));
          value.remove_prefix(second + 1);
        }
      }
      joined.value += percent_decoded(value);
    } else {
      joined.value += value;
    }
  }
  return joined;
}

std::string media_type(std::string_view body) {
  std::string type(trim(body.substr(0, std::min(body.find(';'), body.size()))));
  for (char& c : type) c = lower(c);
  return type;
}

}  // namespace spool
