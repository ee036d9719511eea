// Reads and writes ORVANERC.DAT. Each call opens the file, takes an advisory lock on it (shared
// for a lookup, exclusive for a store), and reads it as a stream through one bounded buffer up to
// the group's line, so memory stays the same whatever the file's size and lines and names of any
// length are handled whole. A store changes only the group's own part of its line. Writes are
// arranged so that an interrupted or failed store never leaves a half-written line: a part of
// the same length is rewritten in place and an append goes at the end, each with one write and
// undone when it comes up short; anything else writes the whole new file to an unnamed temporary
// file in the same directory and renames it over the old one.
#include "spool/read_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/links.h"
#include "util/unique_fd.h"

namespace spool {
namespace {

// The read buffer, and the copy buffer of a replacement.
constexpr std::size_t kChunk = 256 * 1024;
// A store's temporary file is the file's own name, a dot, six letters or digits and this.
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempRandom = 6;
// How often a held lock is tried again while it is waited for.
constexpr auto kLockRetry = std::chrono::milliseconds(10);

// The white space of the read format "%s %ld" in the C locale.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

void step(const char* name) {
  if (void (*hook)(const char*) = read_state_seams().step) hook(name);
}

// What one pass over the file found out about the group's line. For a line that carries the
// group's name, its own part runs from its start up to the first CR or LF after the name; the
// rest of it may hold the bytes of other lines ended by CR alone.
struct LineFind {
  bool found = false;         // an LF-terminated line with the name
  bool tail_matches = false;  // no such line, but the bytes after the last LF start with it
  off_t start = 0;            // where that line or those bytes begin
  off_t own_end = 0;          // where the group's own part ends
  off_t end = 0;              // just past the line's LF, or the end of the file for the tail
  bool rest_blank = true;     // only white space from own_end to end
  ArticleNum number = -1;     // the found line's number, -1 when it holds none
  off_t size = 0;             // not found: the size of the file
  bool ends_in_lf = true;     // not found: the file is empty or its last byte is LF
};

// Takes the file apart into lines as "%s %ld" reads each: leading white space, the name, white
// space, an optional sign and decimal digits; the rest is ignored and a number that overflows is
// no number. Bytes come in pieces of any size; a line that cannot carry the name is skipped with
// memchr.
class LineScanner {
 public:
  explicit LineScanner(std::string_view name) : name_(name) {}

  // Takes the bytes found at offset; true once the group's line is complete.
  bool feed(const char* data, std::size_t size, off_t offset) {
    std::size_t i = 0;
    while (i < size) {
      if (state_ == State::kSkip) {
        const void* lf = std::memchr(data + i, '\n', size - i);
        if (lf == nullptr) return false;
        i = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
        begin_line(offset + static_cast<off_t>(i));
        continue;
      }
      const char c = data[i];
      const off_t pos = offset + static_cast<off_t>(i);
      ++i;
      if (c == '\n' && name_matched()) {
        track(c, pos);
        result_.found = true;
        result_.end = pos + 1;
        close_match();
        return true;
      }
      if (c == '\n') {
        begin_line(pos + 1);
        continue;
      }
      take(c, pos);
    }
    return false;
  }

  // The end of the file, at size.
  LineFind finish(off_t size) {
    result_.size = size;
    result_.ends_in_lf = line_start_ == size;
    if (!result_.found && !result_.ends_in_lf && name_matched()) {
      result_.tail_matches = true;
      result_.end = size;
      close_match();
    }
    return result_;
  }

 private:
  enum class State { kLead, kName, kSkip, kAfterName, kSign, kDigits, kRest };

  void begin_line(off_t start) {
    state_ = State::kLead;
    line_start_ = start;
    name_pos_ = 0;
    own_end_set_ = false;
    rest_blank_ = true;
    negative_ = false;
    digits_ = false;
    overflow_ = false;
    value_ = 0;
  }

  // Whether the line so far has the whole name, ended.
  bool name_matched() const {
    return state_ == State::kAfterName || state_ == State::kSign || state_ == State::kDigits ||
           state_ == State::kRest || (state_ == State::kName && name_pos_ == name_.size());
  }

  void close_match() {
    result_.start = line_start_;
    result_.own_end = own_end_set_ ? own_end_ : result_.end;
    result_.rest_blank = rest_blank_;
    result_.number = -1;
    if (digits_ && !overflow_) {
      if (negative_) {
        result_.number = value_;
      } else if (value_ != std::numeric_limits<ArticleNum>::min()) {
        result_.number = -value_;
      }
    }
  }

  // Every byte after the name: where the own part ends, and whether only white space follows.
  void track(char c, off_t pos) {
    if (!own_end_set_) {
      if (is_line_end(c)) {
        own_end_set_ = true;
        own_end_ = pos;
      }
    } else if (!is_blank(c)) {
      rest_blank_ = false;
    }
  }

  // Accumulated towards the negative side, which holds the larger magnitude.
  void add_digit(char c) {
    digits_ = true;
    if (overflow_) return;
    constexpr ArticleNum kMin = std::numeric_limits<ArticleNum>::min();
    const ArticleNum digit = c - '0';
    if (value_ < (kMin + digit) / 10) {
      overflow_ = true;
      return;
    }
    value_ = value_ * 10 - digit;
  }

  void take(char c, off_t pos) {
    const bool digit = c >= '0' && c <= '9';
    switch (state_) {
      case State::kLead:
        if (is_blank(c)) return;
        state_ = State::kName;
        [[fallthrough]];
      case State::kName:
        if (is_blank(c)) {
          if (name_pos_ != name_.size()) {
            state_ = State::kSkip;
            return;
          }
          state_ = State::kAfterName;
          track(c, pos);
          return;
        }
        if (name_pos_ < name_.size() && c == name_[name_pos_]) {
          ++name_pos_;
        } else {
          state_ = State::kSkip;
        }
        return;
      case State::kAfterName:
        track(c, pos);
        if (is_blank(c)) return;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          state_ = State::kSign;
        } else if (digit) {
          state_ = State::kDigits;
          add_digit(c);
        } else {
          state_ = State::kRest;
        }
        return;
      case State::kSign:
      case State::kDigits:
        track(c, pos);
        if (digit) {
          state_ = State::kDigits;
          add_digit(c);
        } else {
          state_ = State::kRest;
        }
        return;
      case State::kRest:
        track(c, pos);
        return;
      case State::kSkip:
        return;
    }
  }

  std::string_view name_;
  State state_ = State::kLead;
  off_t line_start_ = 0;
  std::size_t name_pos_ = 0;
  bool own_end_set_ = false;
  off_t own_end_ = 0;
  bool rest_blank_ = true;
  bool negative_ = false;
  bool digits_ = false;
  bool overflow_ = false;
  ArticleNum value_ = 0;
  LineFind result_;
};

// Reads the file from its start up to the group's line (or to its end); false on a read error.
bool find_line(int fd, std::string_view name, LineFind& found) {
  // Left unfilled: only the part a read fills is ever touched.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  LineScanner scanner(name);
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.get(), kChunk, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (scanner.feed(buffer.get(), static_cast<std::size_t>(n), offset)) {
      found = scanner.finish(offset + n);
      return true;
    }
    offset += n;
  }
  found = scanner.finish(offset);
  return true;
}

// The group's own part of its line: "%s %-7ld".
std::string format_fields(std::string_view name, ArticleNum value) {
  char number[32];
  const int n = std::snprintf(number, sizeof number, "%-7ld", static_cast<long>(value));
  std::string fields(name);
  fields += ' ';
  fields.append(number, static_cast<std::size_t>(n));
  return fields;
}

// Writes all of data at offset through the write seam. A write that gives no byte counts as a
// failure, as does any error but an interruption.
bool write_all_at(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = read_state_seams().write_at(fd, data.data(), data.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Copies the bytes from..to of in to out at dest through buffer (kChunk bytes); false on a read
// error, a short file or a failed write.
bool copy_range(int in, int out, off_t from, off_t to, off_t dest, char* buffer) {
  while (from < to) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(to - from, off_t{kChunk}));
    const ssize_t n = ::pread(in, buffer, want, from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!write_all_at(out, std::string_view(buffer, static_cast<std::size_t>(n)), dest)) {
      return false;
    }
    from += n;
    dest += n;
  }
  return true;
}

// What a store changes: the bytes at..at+old_len become with, then CR LF is added at the end
// of the file when end_line is set.
struct Change {
  off_t at = 0;
  off_t old_len = 0;
  std::string with;
  bool end_line = false;
};

// Makes the change in the file itself with one write, which leaves every other byte where it
// is: one of the same length, or one at the end of the file that does not shorten it. When the
// write fails, the bytes it may have covered are put back and the file is cut back to its old
// size.
bool change_in_place(int fd, const Change& change, off_t size) {
  const auto covered = static_cast<std::size_t>(
      std::min<off_t>(change.old_len, static_cast<off_t>(change.with.size())));
  std::string saved(covered, '\0');
  std::size_t got = 0;
  while (got < covered) {
    const ssize_t n =
        ::pread(fd, saved.data() + got, covered - got, change.at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  step("write");
  if (write_all_at(fd, change.with, change.at)) return true;
  // The bytes put back were there before, so no new room on the disk is needed for them.
  std::string_view back = saved;
  off_t at = change.at;
  while (!back.empty()) {
    const ssize_t n = ::pwrite(fd, back.data(), back.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    back.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  [[maybe_unused]] const bool cut = ::ftruncate(fd, size) == 0;
  return false;
}

// The whole path of the file opened at path (no link itself), its directory and its last
// component: where a replacement is made and what it is renamed to, so that a link to the file
// keeps pointing at it.
bool resolve(const std::string& path, std::string& target, std::string& dir, std::string& base) {
  struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return false;
  target = resolved.get();
  const std::size_t slash = target.rfind('/');
  dir = slash == 0 ? std::string("/") : target.substr(0, slash);
  base = target.substr(slash + 1);
  return true;
}

// Whether entry is a store's temporary file for the file named base.
bool is_temp_name(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + 1 + kTempRandom + kTempSuffix.size()) return false;
  if (entry.substr(0, base.size()) != base || entry[base.size()] != '.') return false;
  if (entry.substr(entry.size() - kTempSuffix.size()) != kTempSuffix) return false;
  for (char c : entry.substr(base.size() + 1, kTempRandom)) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// Removes the temporary files of stores that were ended before they could rename theirs: regular
// files of this user with the temporary name. Called under the exclusive lock, when no other
// store can be between naming its temporary file and renaming it.
void remove_leftovers(const std::string& dir, const std::string& base) {
  util::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.is_open()) return;
  DIR* listing = ::fdopendir(::dup(dir_fd.get()));
  if (listing == nullptr) return;
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_temp_name(entry->d_name, base)) leftovers.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : leftovers) {
    struct stat st;
    if (::fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
      ::unlinkat(dir_fd.get(), name.c_str(), 0);
    }
  }
}

std::string random_letters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string letters;
  for (std::size_t i = 0; i < kTempRandom; ++i) letters += kLetters[pick(generator)];
  return letters;
}

// Gives the complete unnamed file out the temporary name; false when the system cannot.
bool link_unnamed(int out, const std::string& target, std::string& temp) {
  const std::string proc = "/proc/self/fd/" + std::to_string(out);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = target + "." + random_letters() + std::string(kTempSuffix);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) break;
  }
  temp.clear();
  return false;
}

// Whether a file could not be made or renamed in a directory because it may not be written
// there, rather than for want of room.
bool directory_refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Writes the changed file whole to a temporary file in the target's directory, with the old
// file's permissions and owner, flushes it to disk and renames it over the old one. The
// temporary file has no name until it is complete where the system allows (O_TMPFILE), so an
// ended store leaves nothing; otherwise it is named at once and a later store removes it.
// When any step fails the old file is untouched: kCannotReplace when the directory does not
// let a file be made or renamed in it, kWriteFailed otherwise.
StoreOutcome replace_file(int fd, const std::string& target, const std::string& dir,
                          const struct stat& old, const Change& change, off_t size) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  auto write_new = [&](int out) {
    const off_t with_end = change.at + static_cast<off_t>(change.with.size());
    const off_t rest = change.at + change.old_len;
    bool ok = ::fchmod(out, old.st_mode & 07777) == 0;
    // Keeps the owner where the system allows it; otherwise the file becomes the caller's.
    [[maybe_unused]] const bool owner_kept = ok && ::fchown(out, old.st_uid, old.st_gid) == 0;
    step("write");
    ok = ok && copy_range(fd, out, 0, change.at, 0, buffer.get()) &&
         write_all_at(out, change.with, change.at) &&
         copy_range(fd, out, rest, size, with_end, buffer.get()) &&
         (!change.end_line || write_all_at(out, "\r\n", with_end + (size - rest)));
    step("fsync");
    return ok && ::fsync(out) == 0;
  };

  std::string temp;
  util::UniqueFd out;
  if (read_state_seams().use_tmpfile) {
    out.reset(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  }
  if (out.is_open()) {
    if (!write_new(out.get())) return StoreOutcome::kWriteFailed;
    step("link");
    if (!link_unnamed(out.get(), target, temp)) out.reset();  // written again under a name
  }
  if (!out.is_open()) {
    temp = target + "." + std::string(kTempRandom, 'X') + std::string(kTempSuffix);
    out.reset(::mkostemps(temp.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC));
    if (!out.is_open()) {
      return directory_refused(errno) ? StoreOutcome::kCannotReplace : StoreOutcome::kWriteFailed;
    }
    if (!write_new(out.get())) {
      ::unlink(temp.c_str());
      return StoreOutcome::kWriteFailed;
    }
  }
  const bool closed = out.close();
  step("rename");
  const int error = !closed ? EIO : ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return directory_refused(error) ? StoreOutcome::kCannotReplace : StoreOutcome::kWriteFailed;
  }
  step("renamed");
  util::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.is_open()) ::fsync(dir_fd.get());
  return StoreOutcome::kOk;
}

enum class Opened { kOk, kCannot, kLocked };

// Opens the file at path and locks it whole, shared or exclusive, trying again while another
// process holds it for as long as still_waiting says, or without it for the seam's lock wait.
// Symbolic links on the way to it are followed only as util::follow_allowed_links allows; opened
// names the file reached. A file replaced while it was waited for is opened again, so that the lock
// held is always on the file now at path. Where the file system has no such locks, the file is used
// unlocked.
Opened open_locked(const std::string& path, bool exclusive, const StillWaiting& still_waiting,
                   util::UniqueFd& fd, struct stat& st, std::string& opened) {
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(read_state_seams().lock_wait_ms);
  for (;;) {
    std::optional<std::string> reached = util::follow_allowed_links(path);
    if (!reached) return Opened::kCannot;
    opened = std::move(*reached);
    // O_NONBLOCK keeps a pipe put in the file's place from stalling the open; O_NOFOLLOW, a link
    // put there since the links were looked at from being followed unchecked.
    fd.reset(::open(opened.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK |
                                        O_NOCTTY | O_NOFOLLOW));
    if (!fd.is_open()) return Opened::kCannot;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Opened::kCannot;
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0;
    if (locked) {
      struct stat now;
      if (::lstat(opened.c_str(), &now) != 0) return Opened::kCannot;
      if (now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        return ::fstat(fd.get(), &st) == 0 ? Opened::kOk : Opened::kCannot;
      }
      // Replaced by another store meanwhile: the lock is taken again on the file now there.
    } else if (errno != EAGAIN && errno != EACCES) {
      return Opened::kOk;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (still_waiting ? !still_waiting(waited) : waited >= limit) return Opened::kLocked;
    if (!locked) std::this_thread::sleep_for(kLockRetry);
  }
}

// open_locked for a lookup (exclusive false) or a store, and what to report when it fails: kOk
// once the file is open and locked.
StoreOutcome open_entry_file(const std::string& file, bool exclusive,
                             const StillWaiting& still_waiting, util::UniqueFd& fd, struct stat& st,
                             std::string& opened) {
  switch (open_locked(file, exclusive, still_waiting, fd, st, opened)) {
    case Opened::kOk:
      return StoreOutcome::kOk;
    case Opened::kCannot:
      return exclusive ? StoreOutcome::kCannotWrite : StoreOutcome::kCannotRead;
    case Opened::kLocked:
      return StoreOutcome::kLocked;
  }
  return StoreOutcome::kCannotRead;
}

// Whether the name can stand as the name field of a line and be read back as one.
bool is_line_name(std::string_view name) {
  for (char c : name) {
    if (is_blank(c)) return false;
  }
  return true;
}

}  // namespace

ReadStateSeams& read_state_seams() {
  static ReadStateSeams seams{::pwrite, nullptr, 2000, true};
  return seams;
}

ArticleNum read_state_entry(const std::string& file, std::string_view group, ArticleNum value,
                            bool store, StoreOutcome* outcome, const EntryOptions& options) {
  StoreOutcome ignored;
  StoreOutcome& result = outcome != nullptr ? *outcome : ignored;
  result = StoreOutcome::kOk;
  if (file.empty() || group.empty() || !is_line_name(group)) return -1;
  const StoreOutcome cannot = store ? StoreOutcome::kCannotWrite : StoreOutcome::kCannotRead;

  util::UniqueFd fd;
  struct stat st;
  std::string opened;
  result = open_entry_file(file, store, options.still_waiting, fd, st, opened);
  if (result != StoreOutcome::kOk) return -1;
  LineFind found;
  if (!find_line(fd.get(), group, found)) {
    result = cannot;
    return -1;
  }
  // The bytes after the last LF are not seen as a line.
  const ArticleNum before = found.found ? found.number : -1;
  if (!store || (options.keep_higher && before > value)) return before;

  std::string target, dir, base;
  if (resolve(opened, target, dir, base)) remove_leftovers(dir, base);

  // The group's own part is rewritten; a bare line end after it becomes CR LF, and the group's
  // line cut short at the end of the file is ended. Without a line, the group's line is added
  // at the end, on a line of its own.
  const std::string fields = format_fields(group, value);
  Change change;
  off_t size = st.st_size;
  if (found.found || found.tail_matches) {
    change.at = found.start;
    if (found.rest_blank) {
      change.old_len = found.end - found.start;
      change.with = fields + "\r\n";
    } else {
      change.old_len = found.own_end - found.start;
      change.with = fields;
      change.end_line = found.tail_matches;
    }
    if (found.tail_matches) size = found.size;
  } else {
    size = found.size;
    change.at = size;
    change.with = (found.ends_in_lf ? "" : "\r\n") + fields + "\r\n";
  }
  // In place only where one write makes the whole change, so that a store ended at any moment
  // leaves the old file or the new one: a file cut shorter, or a line changed and then ended,
  // would pass through a state that is neither.
  const auto with_len = static_cast<off_t>(change.with.size());
  const bool in_place =
      !change.end_line && (change.old_len == with_len ||
                           (change.at + change.old_len == size && with_len >= change.old_len));
  if (in_place) {
    if (!change_in_place(fd.get(), change, size)) result = StoreOutcome::kWriteFailed;
  } else {
    result = target.empty() ? StoreOutcome::kWriteFailed
                            : replace_file(fd.get(), target, dir, st, change, size);
  }
  return before;
}

}  // namespace spool

namespace spool {
namespace {

// The name a line carries: its first run of bytes that are not white space.
std::string_view line_name(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end])) ++end;
  return line.substr(start, end - start);
}

}  // namespace

std::vector<ReadStateLine> read_state_lines(const std::string& file, StoreOutcome* outcome,
                                            const EntryOptions& options) {
  StoreOutcome ignored;
  StoreOutcome& result = outcome != nullptr ? *outcome : ignored;
  result = StoreOutcome::kOk;
  std::vector<ReadStateLine> lines;
  if (file.empty()) return lines;
  util::UniqueFd fd;
  struct stat st;
  std::string opened;
  result = open_entry_file(file, false, options.still_waiting, fd, st, opened);
  if (result != StoreOutcome::kOk) return lines;
  std::unordered_set<std::string> seen;
  // Each line's number is read by the lookup's own scanner, so that both read a line alike.
  auto take = [&](std::string_view line) {
    const std::string_view name = line_name(line);
    if (name.empty() || !seen.emplace(name).second) return;
    LineScanner scanner(name);
    scanner.feed(line.data(), line.size(), 0);
    lines.push_back({std::string(name), scanner.finish(static_cast<off_t>(line.size())).number});
  };
  const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  std::string partial;  // a line begun in an earlier read
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd.get(), buffer.get(), kChunk, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = StoreOutcome::kCannotRead;
      lines.clear();
      return lines;
    }
    if (n == 0) break;
    offset += n;
    std::string_view chunk(buffer.get(), static_cast<std::size_t>(n));
    for (std::size_t lf; (lf = chunk.find('\n')) != std::string_view::npos;) {
      const std::string_view rest = chunk.substr(0, lf + 1);
      if (partial.empty()) {
        take(rest);
      } else {
        partial.append(rest);
        take(partial);
        partial.clear();
      }
      chunk.remove_prefix(lf + 1);
    }
    partial.append(chunk);  // a last line without LF is never taken
  }
  return lines;
}

}  // namespace spool
