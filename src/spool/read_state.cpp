// Reads and writes ORVANERC.DAT. The file is read whole once per call and taken apart into
// LF-terminated lines in memory, so lines and names of any length are handled whole. Writes are
// arranged so that an interrupted store never leaves a half-written line: a same-length line is
// rewritten with one pwrite, a new line is appended with one pwrite, and a line of another length
// is replaced by writing the whole file to a temporary file and renaming it over the old one.
#include "spool/read_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/names.h"
#include "util/unique_fd.h"

namespace spool {
namespace {

constexpr std::size_t kMaxLinePiece = 256;
constexpr int kCtrlZ = 0x1A;

// The white space of the read format "%s %ld" in the C locale.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct ParsedLine {
  std::string_view name;             // empty when the line holds only white space
  std::optional<ArticleNum> number;  // missing when no decimal number follows the name
};

// Takes a line apart as "%s %ld" does: leading white space, the name, white space, an optional
// sign and decimal digits; the rest is ignored. A number that overflows is no number.
ParsedLine parse_line(std::string_view line) {
  ParsedLine parsed;
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  std::size_t name_start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  parsed.name = line.substr(name_start, i - name_start);
  while (i < line.size() && is_blank(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    negative = line[i] == '-';
    ++i;
  }
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return parsed;
  // Accumulated towards the negative side, which holds the larger magnitude.
  constexpr ArticleNum kMin = std::numeric_limits<ArticleNum>::min();
  ArticleNum value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    ArticleNum digit = line[i] - '0';
    if (value < (kMin + digit) / 10) return parsed;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return parsed;
    value = -value;
  }
  parsed.number = value;
  return parsed;
}

// Where the newsgroup's line is in the file contents.
struct LineMatch {
  bool found = false;         // a LF-terminated line with the name
  std::size_t start = 0;      // its offset
  std::size_t length = 0;     // its length, the LF included
  ArticleNum number = -1;     // its number, -1 when it holds none
  bool tail_matches = false;  // no line found, but the unterminated last bytes carry the name
  std::size_t tail_start = 0;
};

LineMatch find_line(std::string_view contents, std::string_view name) {
  LineMatch match;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t lf = contents.find('\n', start);
    if (lf == std::string_view::npos) {
      match.tail_matches = parse_line(contents.substr(start)).name == name;
      match.tail_start = start;
      break;
    }
    std::string_view line = contents.substr(start, lf + 1 - start);
    ParsedLine parsed = parse_line(line);
    if (parsed.name == name) {
      match.found = true;
      match.start = start;
      match.length = line.size();
      match.number = parsed.number.value_or(-1);
      break;
    }
    start = lf + 1;
  }
  return match;
}

std::string format_line(const std::string& name, ArticleNum value) {
  char number[32];
  int n = std::snprintf(number, sizeof number, "%-7ld", static_cast<long>(value));
  std::string line = name;
  line += ' ';
  line.append(number, static_cast<std::size_t>(n));
  line += "\r\n";
  return line;
}

// Reads the whole file from its start; false on a read error.
bool read_all(int fd, std::string& out, off_t size_hint) {
  out.clear();
  if (size_hint > 0) out.reserve(static_cast<std::size_t>(size_hint));
  char chunk[65536];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd, chunk, sizeof chunk, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(chunk, static_cast<std::size_t>(n));
    offset += n;
  }
}

// Writes all of data at offset: one pwrite unless the system writes short.
bool write_all_at(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// Replaces the file at path (the file a symbolic link points to, so the link survives) with
// contents: written to a temporary file in the same directory with the old file's permissions
// and owner, flushed to disk, then renamed over the old one. False, with the old file
// untouched, when any step fails.
bool replace_file(const std::string& path, const struct stat& old, std::string_view contents) {
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return false;
  std::string target = resolved.get();
  std::size_t slash = target.rfind('/');
  std::string dir = slash == 0 ? std::string("/") : target.substr(0, slash);
  std::string temp = target + ".XXXXXX";
  util::UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return false;
  bool ok = ::fchmod(out.get(), old.st_mode & 07777) == 0;
  // Keeps the owner where the system allows it; otherwise the file becomes the caller's.
  [[maybe_unused]] bool owner_kept = ok && ::fchown(out.get(), old.st_uid, old.st_gid) == 0;
  ok = ok && write_all_at(out.get(), contents, 0) && ::fsync(out.get()) == 0;
  ok = out.close() && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  util::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
  return true;
}

// Whether the name can stand as the name field of a line and be read back as one.
bool is_line_name(std::string_view name) {
  for (char c : name) {
    if (is_blank(c)) return false;
  }
  return true;
}

}  // namespace

int next_line(std::FILE* file, std::string& buffer, bool text_mode) {
  buffer.clear();
  if (file == nullptr) return -1;
  for (;;) {
    int c = std::getc(file);
    if (c == EOF) return -1;
    if (text_mode) {
      if (c == '\r') continue;
      if (c == kCtrlZ) {
        // Pushed back so that every later call stops at it too.
        std::ungetc(c, file);
        return -1;
      }
    }
    buffer.push_back(static_cast<char>(c));
    if (c == '\n' || buffer.size() == kMaxLinePiece) return static_cast<int>(buffer.size());
  }
}

ArticleNum read_state_entry(ArticleNum value, bool store) {
  const std::string& path = names::newsrc_path;
  const std::string& name = names::group_name;
  if (path.empty() || name.empty() || !is_line_name(name)) return -1;
  // O_NONBLOCK keeps a pipe put in the file's place from stalling the open.
  util::UniqueFd file(::open(path.c_str(), (store ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return -1;
  struct stat st;
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  std::string contents;
  if (!read_all(file.get(), contents, st.st_size)) return -1;
  LineMatch match = find_line(contents, name);
  if (!store) return match.number;

  std::string line = format_line(name, value);
  if (match.found) {
    if (match.length == line.size()) {
      write_all_at(file.get(), line, static_cast<off_t>(match.start));
    } else {
      std::string updated;
      updated.reserve(contents.size() - match.length + line.size());
      updated.append(contents, 0, match.start);
      updated += line;
      updated.append(contents, match.start + match.length);
      replace_file(path, st, updated);
    }
  } else if (match.tail_matches) {
    // The unterminated last bytes are this newsgroup's line cut short: the new line takes
    // their place rather than following them, where the old bytes, once terminated, would
    // become the first matching line and hide it.
    auto tail_start = static_cast<off_t>(match.tail_start);
    if (write_all_at(file.get(), line, tail_start)) {
      off_t end = tail_start + static_cast<off_t>(line.size());
      // Should the cut fail, the old bytes left behind stay an unterminated, unseen last line.
      if (end < static_cast<off_t>(contents.size())) {
        [[maybe_unused]] bool cut = ::ftruncate(file.get(), end) == 0;
      }
    }
  } else {
    // A new line of its own, even after a last line without LF, written in one piece.
    std::string added;
    if (!contents.empty() && contents.back() != '\n') added = "\r\n";
    added += line;
    write_all_at(file.get(), added, static_cast<off_t>(contents.size()));
  }
  return match.number;
}

}  // namespace spool
