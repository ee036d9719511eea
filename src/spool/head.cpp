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

#include "text/charset.h"

namespace spool {
namespace {

constexpr char kCtrlZ = 0x1A;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Lines of a head from blocks that fill gives (at most kHeadBlock bytes each; 0 at the end). The
// first block is read into memory the head keeps, so that the lines it holds whole are handed
// out where they stand.
class LineSource {
 public:
  using Fill = std::function<std::size_t(char* out, std::size_t size)>;
  LineSource(Fill fill, bool ctrl_z_ends) : fill_(std::move(fill)), ctrl_z_ends_(ctrl_z_ends) {}

  // The next line without its LF and a CR just before it, at most kFieldKept characters of it
  // kept: valid until the next call, or while the first block lives when held() says so. It may
  // still hold CR bytes, which text mode drops: clean() drops them where the line's text
  // matters. False at the end (a last line without LF is no line, as text mode reads a file).
  bool next(std::string_view& line) {
    if (pos_ == len_ && !refill()) return false;
    // Most lines stand whole in the block: they are handed out where they stand.
    const char* const start = data_ + pos_;
    if (const auto* lf = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_))) {
      std::string_view text(start, static_cast<std::size_t>(lf - start));
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      pos_ += static_cast<std::size_t>(lf - start) + 1;
      held_ = data_ == first_.get();
      line = text;
      return true;
    }
    // A line across blocks is gathered, CR bytes dropped.
    held_ = false;
    gathered_.clear();
    for (;;) {
      const char* const from = data_ + pos_;
      const auto* lf = static_cast<const char*>(std::memchr(from, '\n', len_ - pos_));
      const char* const to = lf ? lf : data_ + len_;
      for (const char* c = from; c < to && gathered_.size() < kFieldKept; ++c)
        if (*c != '\r') gathered_.push_back(*c);
      pos_ = static_cast<std::size_t>(to - data_);
      if (lf) {
        ++pos_;
        line = gathered_;
        return true;
      }
      if (!refill()) return false;
    }
  }
  // line, as the last next() gave it, without CR bytes: itself when it holds none.
  std::string_view clean(std::string_view line) {
    if (line.find('\r') == std::string_view::npos) return line;
    held_ = false;
    gathered_.clear();
    for (char c : line)
      if (c != '\r') gathered_.push_back(c);
    return gathered_;
  }
  // Whether the line next() gave stands in the first block.
  bool held() const { return held_; }
  // File offset just past what next() has taken.
  std::int64_t offset() const { return block_start_ + static_cast<std::int64_t>(pos_); }
  // The file's first block (kHeadBlock bytes, first_size() of them read), handed over once the
  // head has been read.
  std::unique_ptr<char[]> take_first_block() { return std::move(first_); }
  std::size_t first_size() const { return first_size_; }
  // Whether reading stopped at kHeadMost bytes, before the file's end.
  bool capped() const { return capped_; }

 private:
  bool refill() {
    if (ended_ || ctrl_z_seen_) {  // a Ctrl-Z stays the end for every later call
      ended_ = true;
      return false;
    }
    block_start_ += static_cast<std::int64_t>(len_);
    if (block_start_ >= static_cast<std::int64_t>(kHeadMost)) {
      ended_ = capped_ = true;
      return false;
    }
    if (!first_) {
      first_ = std::make_unique_for_overwrite<char[]>(kHeadBlock);
      data_ = first_.get();
    } else {
      data_ = later_.data();
    }
    pos_ = len_ = 0;
    const std::size_t n = fill_(data_, kHeadBlock);
    if (data_ == first_.get()) first_size_ = n;
    if (n == 0) {
      ended_ = true;
      return false;
    }
    len_ = n;
    // The text ends at a Ctrl-Z: what follows it is never looked at.
    if (ctrl_z_ends_) {
      if (const void* z = std::memchr(data_, kCtrlZ, n)) {
        len_ = static_cast<std::size_t>(static_cast<const char*>(z) - data_);
        ctrl_z_seen_ = true;
      }
    }
    return true;
  }

  Fill fill_;
  bool ctrl_z_ends_;
  std::unique_ptr<char[]> first_;       // the first block
  std::array<char, kHeadBlock> later_;  // each block after it
  char* data_ = nullptr;                // the block being read: first_ or later_
  std::size_t pos_ = 0, len_ = 0;       // only what a read filled is looked at
  std::size_t first_size_ = 0;
  std::int64_t block_start_ = 0;
  bool held_ = false;
  bool ended_ = false;
  bool ctrl_z_seen_ = false;
  bool capped_ = false;
  std::string gathered_;  // a line not handed out where it stands
};

// The names a filtered read keeps: a name's length and first letter are looked at before it is
// compared with those of the same length, so that most fields are passed over at a glance.
class NameSet {
 public:
  explicit NameSet(std::span<const std::string_view> names) : names_(names) {
    for (std::string_view name : names) {
      if (name.empty() || name.size() >= 64) {
        long_or_empty_ = true;
        continue;
      }
      lengths_ |= std::uint64_t{1} << name.size();
      const auto first = static_cast<unsigned char>(lower(name.front()));
      letters_[first / 64] |= std::uint64_t{1} << (first % 64);
    }
  }
  // Whether a line that begins with c can be a field of a name kept: if not, its name need not
  // be looked for.
  bool may_begin(char c) const {
    const auto first = static_cast<unsigned char>(lower(c));
    return long_or_empty_ || ((letters_[first / 64] >> (first % 64)) & 1) != 0;
  }
  bool has(std::string_view name) const {
    if (!long_or_empty_) {
      if (name.empty() || name.size() >= 64 || ((lengths_ >> name.size()) & 1) == 0) return false;
      if (!may_begin(name.front())) return false;
    }
    return std::any_of(names_.begin(), names_.end(),
                       [name](std::string_view k) { return text::equal_nocase(name, k); });
  }
  std::size_t size() const { return names_.size(); }

 private:
  std::span<const std::string_view> names_;
  std::uint64_t lengths_ = 0;               // bit n: a name of n characters
  std::array<std::uint64_t, 4> letters_{};  // bit c: a name that begins with c, lower case
  bool long_or_empty_ = false;              // a name the two tests cannot tell: compare all
};

// The head's fields, only those keep names when it is given, and first_block when keep_first.
Head read_lines(LineSource& source, const NameSet* keep, bool keep_first) {
  Head head;
  if (keep) head.fields.reserve(keep->size());
  // The line of the last field as a string of the head's own, made the first time it is needed.
  const auto own_line = [&head]() -> std::string& {
    HeaderField& field = head.fields.back();
    if (head.held_lines.empty() || head.held_lines.front().data() != field.line.data())
      head.held_lines.emplace_front(field.line);
    return head.held_lines.front();
  };
  std::string_view line;
  bool empty_line = false;
  bool dropping = false;  // the field being read is not kept: nor are its continuation lines
  while (source.next(line)) {
    // CR bytes count for nothing. They are dropped where the text matters: from a line that
    // begins with one (it may be the empty line) and from the lines a field is kept from; a line
    // passed over is told by its first byte.
    if (!line.empty() && line.front() == '\r') line = source.clean(line);
    if (line.empty()) {
      empty_line = true;
      break;
    }
    if (is_blank(line.front()) && (dropping || !head.fields.empty())) {
      if (dropping) continue;
      line = source.clean(line);
      // A continuation line: joined with its leading blanks, a TAB among them as a blank.
      std::string& to = own_line();
      std::size_t lead = 0;
      while (lead < line.size() && is_blank(line[lead])) ++lead;
      std::size_t room = kFieldKept - std::min(kFieldKept, to.size());
      to.append(std::min(lead, room), ' ');
      room -= std::min(lead, room);
      to.append(line.substr(lead, room));
      HeaderField& field = head.fields.back();
      field.line = to;
      field.name = field.line.substr(0, field.name.size());
      continue;
    }
    if (keep && !keep->may_begin(line.front())) {
      dropping = true;
      continue;
    }
    line = source.clean(line);
    const std::size_t colon = line.find(':');
    const std::string_view name =
        colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
    dropping = keep && !keep->has(name);
    if (dropping) continue;
    if (!source.held()) line = head.held_lines.emplace_front(line);
    head.fields.push_back({line.substr(0, name.size()), line});
  }
  head.held_block = source.take_first_block();
  if (keep_first) head.first_block = {head.held_block.get(), source.first_size()};
  if (source.capped()) {  // no head is so long: the file has none, and all of it is body
    head.fields.clear();
    head.held_lines.clear();
    head.body_offset = 0;
    return head;
  }
  head.ended = !empty_line;
  head.body_offset = source.offset();
  return head;
}

// A parameter of a structured field body as it stands: its name, and its value with blanks
// trimmed, a quoted one without its quotes but its backslash escapes not yet undone.
struct RawParameter {
  std::string_view name;
  std::string_view value;
  bool quoted = false;
};

// Calls take for each parameter of a structured field body after its first token, in order.
template <class Take>
void for_each_parameter(std::string_view body, Take take) {
  std::size_t i = body.find(';');
  while (i != std::string_view::npos && i < body.size()) {
    ++i;  // past ';'
    std::size_t eq = i;
    while (eq < body.size() && body[eq] != '=' && body[eq] != ';') ++eq;
    if (eq == body.size()) return;
    if (body[eq] == ';') {
      i = eq;
      continue;
    }
    RawParameter p;
    p.name = trim(body.substr(i, eq - i));
    std::size_t v = eq + 1;
    while (v < body.size() && is_blank(body[v])) ++v;
    if (v < body.size() && body[v] == '"') {
      std::size_t close = ++v;
      while (close < body.size() && body[close] != '"')
        close += body[close] == '\\' && close + 1 < body.size() ? 2 : 1;
      p.value = body.substr(v, close - v);
      p.quoted = true;
      i = body.find(';', close);
    } else {
      const std::size_t end = std::min(body.find(';', v), body.size());
      p.value = trim(body.substr(v, end - v));
      i = end;
    }
    take(p);
  }
}

// A parameter's value: unquoted, its backslash escapes undone.
std::string value_of(const RawParameter& p) {
  if (!p.quoted) return std::string(p.value);
  std::string value;
  for (std::size_t i = 0; i < p.value.size(); ++i) {
    if (p.value[i] == '\\' && i + 1 < p.value.size()) ++i;
    value.push_back(p.value[i]);
  }
  return value;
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
    if (text::equal_nocase(f.name, name)) return &f;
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
  return read_lines(source, nullptr, true);
}

Head read_head(int fd, std::span<const std::string_view> names, bool keep_first_block) {
  LineSource source(read_from(fd), true);
  const NameSet keep(names);
  return read_lines(source, &keep, keep_first_block);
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
  return read_lines(source, nullptr, true);
}

std::optional<Parameter> field_parameter(std::string_view body, std::string_view name) {
  std::optional<Parameter> plain;
  std::map<int, std::pair<std::string, bool>> sections;  // RFC 2231 continuations, by number
  for_each_parameter(body, [&](const RawParameter& p) {
    const std::string_view attr = p.name;
    if (text::equal_nocase(attr, name)) {
      if (!plain) plain = Parameter{value_of(p), ""};
      return;
    }
    if (attr.size() <= name.size() || !text::equal_nocase(attr.substr(0, name.size()), name) ||
        attr[name.size()] != '*')
      return;
    // After the name: "*" (an extended value whole), or "*N" or "*N*" (section N of a value
    // continued, the latter extended).
    std::string_view rest = attr.substr(name.size() + 1);
    const bool extended = rest.empty() || rest.back() == '*';
    if (!rest.empty() && extended) rest.remove_suffix(1);
    if (rest.size() > 3 ||
        !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return;
    int number = 0;
    for (char c : rest) number = number * 10 + (c - '0');
    sections.emplace(number, std::make_pair(value_of(p), extended));
  });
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
