// The article cache: names, atomic stores and trimming.
#include "nntp/cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "spool/wire_format.h"

namespace nntp {
namespace {

// Cut to this many bytes, a long group's file name stays well within NAME_MAX.
constexpr std::size_t kMaxGroupName = 160;
// How many files handed out last are kept from trimming: the one on the screen, the one read
// ahead, and those just before.
constexpr std::size_t kRecentKept = 4;
constexpr time_t kStaleTempSeconds = 3600;

std::string home_dir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

std::string xdg_dir(const char* variable, const char* under_home, std::string_view server) {
  const char* value = std::getenv(variable);
  std::string base;
  if (value && value[0] == '/') {
    base = value;
  } else {
    const std::string home = home_dir();
    if (home.empty()) return {};
    base = home + under_home;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/orvane/" + std::string(server);
}

// A complete cached file ends with the wire form's last line.
bool complete(int fd, const struct stat& st) {
  const auto trailer = static_cast<off_t>(spool::kWireTrailer.size());
  if (!S_ISREG(st.st_mode) || st.st_size < trailer) return false;
  char last[8];
  return ::pread(fd, last, spool::kWireTrailer.size(), st.st_size - trailer) == trailer &&
         std::string_view(last, spool::kWireTrailer.size()) == spool::kWireTrailer;
}

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string cache_dir(std::string_view server) {
  return xdg_dir("XDG_CACHE_HOME", "/.cache", server);
}
std::string state_dir(std::string_view server) {
  return xdg_dir("XDG_STATE_HOME", "/.local/state", server);
}

bool make_private_dirs(const std::string& dir) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = dir.find('/', slash + 1);
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string group_file_name(std::string_view group) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < group.size(); ++i) {
    const auto c = static_cast<unsigned char>(group[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '+' || c == '-' || c == '_' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.empty()) out.push_back('%');  // the empty name, which no other gives
  if (out.size() > kMaxGroupName) {
    out.resize(kMaxGroupName);
    const std::uint64_t h = fnv1a(group);
    out += '%';
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  }
  return out;
}

std::string ArticleCache::group_dir(std::string_view group) const {
  return dir_ + "/" + group_file_name(group);
}

void ArticleCache::mark_used(const std::string& path) {
  recent_.push_back(path);
  if (recent_.size() > kRecentKept) recent_.pop_front();
}

std::optional<std::string> ArticleCache::find(std::string_view group, spool::ArticleNum number) {
  std::string path = group_dir(group) + "/" + std::to_string(number);
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st;
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !complete(fd.get(), st)) return std::nullopt;
  // Used now: trimming takes the files used longest ago first.
  ::futimens(fd.get(), nullptr);
  mark_used(path);
  return path;
}

std::optional<ArticleCache::Writer> ArticleCache::begin(std::string_view group,
                                                        spool::ArticleNum number) {
  Writer w;
  w.cache_ = this;
  w.dir_ = group_dir(group);
  w.name_ = std::to_string(number);
  if (!make_private_dirs(w.dir_)) return std::nullopt;
  w.fd_.reset(::open(w.dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!w.fd_.is_open()) {
    // Where unnamed files cannot be made: a temporary name of this process, never an
    // article's (those are all digits).
    w.temp_ = w.dir_ + "/.part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_);
    w.fd_.reset(
        ::open(w.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!w.fd_.is_open()) return std::nullopt;
  }
  return w;
}

ArticleCache::Writer::~Writer() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ArticleCache::Writer::add(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::optional<std::string> ArticleCache::Writer::store() {
  std::string path = dir_ + "/" + name_;
  if (temp_.empty()) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_.get());
    // Another ORVANE that stored it first stored the same article: that one stays.
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        errno != EEXIST)
      return std::nullopt;
  } else {
    if (::rename(temp_.c_str(), path.c_str()) != 0) return std::nullopt;
    temp_.clear();
  }
  if (!fd_.close()) return std::nullopt;
  cache_->stored(path, size_);
  return path;
}

void ArticleCache::stored(const std::string& path, std::uint64_t bytes) {
  mark_used(path);
  if (!total_) {
    total_ = 0;
    trim();  // counts what earlier runs left, and trims it when the limit has come down
    return;
  }
  *total_ += bytes;
  if (*total_ > limit_) trim();
}

void ArticleCache::trim() {
  struct File {
    std::string path;
    timespec used;
    std::uint64_t size;
  };
  std::vector<File> files;
  std::uint64_t total = 0;
  DIR* top = ::opendir(dir_.c_str());
  if (!top) return;
  while (const dirent* g = ::readdir(top)) {
    if (g->d_name[0] == '.') continue;
    const std::string group = dir_ + "/" + g->d_name;
    DIR* d = ::opendir(group.c_str());
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && !e->d_name[2])))
        continue;
      std::string path = group + "/" + e->d_name;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // A temporary file is another run's, being written; one left by a run that ended
      // without storing it goes once it is an hour old.
      if (e->d_name[0] == '.') {
        if (st.st_mtim.tv_sec + kStaleTempSeconds < ::time(nullptr)) ::unlink(path.c_str());
        continue;
      }
      total += static_cast<std::uint64_t>(st.st_size);
      files.push_back({std::move(path), st.st_mtim, static_cast<std::uint64_t>(st.st_size)});
    }
    ::closedir(d);
  }
  ::closedir(top);
  if (total > limit_) {
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
      return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                            : a.used.tv_nsec < b.used.tv_nsec;
    });
    // Down to nine tenths, so that the next few stores need no count.
    const std::uint64_t goal = limit_ - limit_ / 10;
    for (const File& f : files) {
      if (total <= goal) break;
      if (std::find(recent_.begin(), recent_.end(), f.path) != recent_.end()) continue;
      if (::unlink(f.path.c_str()) == 0) total -= f.size;
    }
  }
  total_ = total;
}

}  // namespace nntp
