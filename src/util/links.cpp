// The link rule: lstat the link, stat the directory it is in, compare the owners.
#include "util/links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>

namespace util {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The text of the link at path; empty, with errno set, when it cannot be read.
std::optional<std::string> read_link(const std::string& path, off_t size_hint) {
  std::string text(static_cast<std::size_t>(size_hint > 0 ? size_hint : 255) + 1, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);  // the link changed since it was looked at
  }
}

}  // namespace

std::optional<std::string> follow_allowed_links(const std::string& path) {
  std::string name = path;
  for (int links = 0;; ++links) {
    struct stat link;
    if (::lstat(name.c_str(), &link) != 0) {
      if (errno == ENOENT) return name;  // the end of the way: a name that does not exist
      return std::nullopt;
    }
    if (!S_ISLNK(link.st_mode)) return name;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return std::nullopt;
    }
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : name.substr(0, slash);
    struct stat holder;
    if (::stat(dir.c_str(), &holder) != 0) return std::nullopt;
    if (link.st_uid != ::geteuid() && link.st_uid != holder.st_uid) {
      errno = EACCES;
      return std::nullopt;
    }
    const std::optional<std::string> target = read_link(name, link.st_size);
    if (!target) return std::nullopt;
    if (target->empty()) {
      errno = ENOENT;
      return std::nullopt;
    }
    // A relative target is taken from the link's own directory.
    name = (*target)[0] == '/' || slash == std::string::npos ? *target
                                                             : name.substr(0, slash + 1) + *target;
  }
}

}  // namespace util
