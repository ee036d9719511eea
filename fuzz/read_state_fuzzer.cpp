// Writes the input's tail as ORVANERC.DAT and runs lookups and stores on it for a few newsgroup
// names, some spelled out in the input and some borrowed from the file's own lines. A model
// worked out here from the file's lines says what each call returns and what the file holds
// after a store: the first matching line rewritten with the new number (or the line added at
// the end), every other line byte for byte where it was. No temporary file may stay behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "spool/read_state.h"
#include "util/names.h"

namespace {

using spool::ArticleNum;

constexpr std::size_t kMaxNames = 4;
constexpr std::size_t kMaxOps = 16;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The name field of a line: the first run of non-blank bytes after leading blanks.
std::string_view name_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  std::size_t j = i;
  while (j < line.size() && !is_space(line[j])) ++j;
  return line.substr(i, j - i);
}

// The number after the name, as "%s %ld" reads it; nothing when none can be read or it
// does not fit.
std::optional<ArticleNum> number_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  while (i < line.size() && !is_space(line[i])) ++i;
  while (i < line.size() && is_space(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
  __int128 value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > (static_cast<__int128>(1) << 64)) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<ArticleNum>::min() ||
      value > std::numeric_limits<ArticleNum>::max())
    return std::nullopt;
  return static_cast<ArticleNum>(value);
}

// The file as its LF-terminated lines and the bytes after the last LF.
struct Contents {
  std::vector<std::string> lines;
  std::string tail;
  std::string joined() const {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all + tail;
  }
};

Contents split(std::string_view bytes) {
  Contents c;
  std::size_t pos = 0;
  for (std::size_t lf; (lf = bytes.find('\n', pos)) != std::string_view::npos; pos = lf + 1)
    c.lines.emplace_back(bytes.substr(pos, lf + 1 - pos));
  c.tail = bytes.substr(pos);
  return c;
}

std::optional<std::size_t> find_line(const Contents& c, std::string_view name) {
  for (std::size_t i = 0; i < c.lines.size(); ++i)
    if (name_of(c.lines[i]) == name) return i;
  return std::nullopt;
}

ArticleNum lookup(const Contents& c, std::string_view name) {
  const std::optional<std::size_t> i = find_line(c, name);
  if (!i) return -1;
  return number_of(c.lines[*i]).value_or(-1);
}

std::string line_for(const std::string& name, ArticleNum value) {
  char number[32];
  const int n = std::snprintf(number, sizeof number, "%-7ld", static_cast<long>(value));
  return name + " " + std::string(number, static_cast<std::size_t>(n)) + "\r\n";
}

// The file after storing value for name.
Contents stored(Contents c, const std::string& name, ArticleNum value) {
  const std::string line = line_for(name, value);
  if (const std::optional<std::size_t> i = find_line(c, name)) {
    c.lines[*i] = line;
  } else if (!c.tail.empty() && name_of(c.tail) == name) {
    c.tail.clear();
    c.lines.push_back(line);
  } else {
    if (!c.tail.empty()) c.lines.push_back(c.tail + "\r\n");
    c.tail.clear();
    c.lines.push_back(line);
  }
  return c;
}

bool storable(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name)
    if (is_space(ch)) return false;
  return true;
}

ArticleNum value_from(fuzz::Input& in) {
  const std::uint8_t kind = in.byte();
  std::uint64_t raw = 0;
  for (int i = 0; i < 8; ++i) raw = raw << 8 | in.byte();
  switch (kind % 5) {
    case 0:
      return static_cast<ArticleNum>(raw);
    case 1:
      return static_cast<ArticleNum>(raw % 10000000);  // fits the 7-character field
    case 2:
      return static_cast<ArticleNum>(raw % 1000000000);  // may need 8 or 9
    case 3:
      return -static_cast<ArticleNum>(raw % 1000000);
    default:
      return static_cast<ArticleNum>(raw % 100);
  }
}

// Only the read-state file itself is in the directory.
bool alone(const std::string& dir, const std::string& file) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().string() != file) return false;
  return !ec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t name_count = 1 + in.byte() % kMaxNames;
  std::vector<std::uint8_t> name_forms;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < name_count; ++i) {
    const std::uint8_t form = in.byte();
    name_forms.push_back(form);
    names.emplace_back(form & 0x80 ? std::string_view{} : in.take(form % 24));
  }
  struct Op {
    std::size_t name;
    bool store;
    ArticleNum value;
  };
  std::vector<Op> ops;
  const std::size_t op_count = in.byte() % kMaxOps;
  for (std::size_t i = 0; i < op_count; ++i) {
    const std::uint8_t b = in.byte();
    const bool store = (b & 1) != 0;
    ops.push_back(Op{(b >> 1) % name_count, store, store ? value_from(in) : 0});
  }
  const std::string_view initial = in.rest();

  Contents model = split(initial);
  // A name with the high bit set is the name field of one of the file's lines.
  for (std::size_t i = 0; i < name_count; ++i) {
    if ((name_forms[i] & 0x80) == 0) continue;
    const std::size_t total = model.lines.size() + (model.tail.empty() ? 0 : 1);
    if (total == 0) continue;
    const std::size_t k = (name_forms[i] & 0x7F) % total;
    names[i] = std::string(name_of(k < model.lines.size() ? model.lines[k] : model.tail));
  }

  const std::string dir = fuzz::scratch().path("");
  const std::string file = fuzz::scratch().path("ORVANERC.DAT");
  if (!fuzz::write_file(file, initial)) return 0;
  names::newsrc_path = file;

  for (const Op& op : ops) {
    const std::string& name = names[op.name];
    names::group_name = name;
    const ArticleNum expected = storable(name) ? lookup(model, name) : -1;
    const ArticleNum got = spool::read_state_entry(op.value, op.store);
    fuzz::check(got == expected, "the call returns the number of the first matching line");
    if (op.store && storable(name)) model = stored(model, name, op.value);
    fuzz::check(fuzz::read_file(file) == model.joined(),
                "the file holds every other line unchanged and the stored line");
    fuzz::check(alone(dir, file), "no temporary file stays behind");
    if (op.store && storable(name)) {
      fuzz::check(spool::read_state_entry(0, false) == op.value, "the stored number reads back");
    }
  }
  ::unlink(file.c_str());
  return 0;
}
