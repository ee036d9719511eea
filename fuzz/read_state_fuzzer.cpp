// Writes the input's tail as ORVANERC.DAT and runs lookups and stores on it for a few newsgroup
// names, some spelled out in the input and some borrowed from the file's own lines; some stores
// meet a disk that fills up after a few bytes. What must hold is worked out here from the bytes
// alone, not from how the store goes about its work: a call returns the number of the first
// LF-terminated line with the name; a lookup changes nothing; a store that fails leaves the file
// as it was; a store that succeeds makes the number read back from a line that starts with
// "NAME NUMBER", never changes what another name reads (a line cut off at the end of the file
// may come to be seen), and never loses a byte of another name's line: every piece of the file
// between CR and LF bytes that does not start with the stored name is still there, in the same
// order. No temporary file may stay behind.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The start of the line a store writes: "%s %-7ld".
std::string fields_for(const std::string& name, ArticleNum value) {
  char number[32];
  const int n = std::snprintf(number, sizeof number, "%-7ld", static_cast<long>(value));
  return name + " " + std::string(number, static_cast<std::size_t>(n));
}

// The pieces of the file between CR and LF bytes that hold a name other than the stored one:
// the lines of the other names, whatever ends their lines.
std::vector<std::string_view> other_pieces(std::string_view bytes, std::string_view stored) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  while (pos <= bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view piece = bytes.substr(pos, end - pos);
    const std::string_view name = name_of(piece);
    if (!name.empty() && name != stored) pieces.push_back(piece);
    pos = end + 1;
  }
  return pieces;
}

// Whether every piece of before comes again in after, in the same order.
bool kept_in_order(const std::vector<std::string_view>& before,
                   const std::vector<std::string_view>& after) {
  std::size_t j = 0;
  for (std::string_view piece : before) {
    while (j < after.size() && after[j] != piece) ++j;
    if (j == after.size()) return false;
    ++j;
  }
  return true;
}

// The write seam's disk: it takes budget more bytes, then is full.
std::size_t disk_budget = 0;
ssize_t filling_write(int fd, const void* data, std::size_t size, off_t offset) {
  if (disk_budget == 0) {
    errno = ENOSPC;
    return -1;
  }
  const std::size_t n = std::min(size, disk_budget);
  const ssize_t written = ::pwrite(fd, data, n, offset);
  if (written > 0) disk_budget -= static_cast<std::size_t>(written);
  return written;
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
    bool disk_fills;  // the write seam takes budget bytes, then reports a full disk
    std::size_t budget;
  };
  std::vector<Op> ops;
  const std::size_t op_count = in.byte() % kMaxOps;
  for (std::size_t i = 0; i < op_count; ++i) {
    const std::uint8_t b = in.byte();
    const bool store = (b & 1) != 0;
    const bool disk_fills = store && (b & 0x80) != 0;
    const ArticleNum value = store ? value_from(in) : 0;
    ops.push_back(Op{(b >> 1) % name_count, store, value, disk_fills,
                     disk_fills ? std::size_t{in.byte()} : 0});
  }
  const std::string_view initial = in.rest();

  const Contents start = split(initial);
  // A name with the high bit set is the name field of one of the file's lines.
  for (std::size_t i = 0; i < name_count; ++i) {
    if ((name_forms[i] & 0x80) == 0) continue;
    const std::size_t total = start.lines.size() + (start.tail.empty() ? 0 : 1);
    if (total == 0) continue;
    const std::size_t k = (name_forms[i] & 0x7F) % total;
    names[i] = std::string(name_of(k < start.lines.size() ? start.lines[k] : start.tail));
  }

  const std::string dir = fuzz::scratch().path("");
  const std::string file = fuzz::scratch().path("ORVANERC.DAT");
  if (!fuzz::write_file(file, initial)) return 0;

  std::string bytes(initial);
  for (const Op& op : ops) {
    const std::string& name = names[op.name];
    const Contents before = split(bytes);
    const ArticleNum expected = storable(name) ? lookup(before, name) : -1;
    spool::read_state_seams().write_at = op.disk_fills ? filling_write : ::pwrite;
    disk_budget = op.budget;
    spool::StoreOutcome outcome = spool::StoreOutcome::kLocked;
    const ArticleNum got = spool::read_state_entry(file, name, op.value, op.store, &outcome);
    spool::read_state_seams().write_at = ::pwrite;
    fuzz::check(got == expected, "the call returns the number of the first matching line");
    fuzz::check(alone(dir, file), "no temporary file stays behind");
    const std::string now = fuzz::read_file(file);
    const bool stored = op.store && storable(name) && outcome == spool::StoreOutcome::kOk;
    if (!stored) {
      fuzz::check(outcome == spool::StoreOutcome::kOk ||
                      (op.disk_fills && outcome == spool::StoreOutcome::kWriteFailed),
                  "only a full disk makes a store fail");
      fuzz::check(now == bytes, "a lookup or a failed store changes nothing");
      continue;
    }
    const Contents after = split(now);
    const std::optional<std::size_t> line = find_line(after, name);
    fuzz::check(line && after.lines[*line].starts_with(fields_for(name, op.value)),
                "the group's line starts with its name and the number stored");
    fuzz::check(lookup(after, name) == op.value, "the stored number reads back");
    fuzz::check(spool::read_state_entry(file, name, 0, false) == op.value,
                "the stored number reads back through a lookup");
    for (const std::string& other : names) {
      if (other == name || !storable(other)) continue;
      const ArticleNum was = lookup(before, other);
      fuzz::check(was == -1 || lookup(after, other) == was,
                  "a store never changes what another name reads");
    }
    fuzz::check(kept_in_order(other_pieces(bytes, name), other_pieces(now, name)),
                "no byte of another group's line is lost");
    bytes = now;
  }
  ::unlink(file.c_str());
  return 0;
}
