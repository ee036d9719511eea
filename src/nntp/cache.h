// The article cache of one news server: each article fetched is a complete file, in the wire
// form the server sent it in, at DIR/GROUP/NUMBER, so that everything that reads a spool's
// article files reads it unchanged. DIR is $XDG_CACHE_HOME/orvane/SERVER (default ~/.cache).
// A file is written under no name (or a temporary one) and appears whole or not at all. The
// cache is bounded: past its limit the files used longest ago go first.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "spool/scan.h"
#include "util/unique_fd.h"

namespace nntp {

// The directory below which the program keeps its files of kind for the server named server:
// $XDG_CACHE_HOME/orvane/SERVER for "cache", $XDG_STATE_HOME/orvane/SERVER for "state"
// (defaults ~/.cache and ~/.local/state; a relative value counts as unset). Empty when there
// is no home directory to put it in.
std::string cache_dir(std::string_view server);
std::string state_dir(std::string_view server);

// Makes dir and its missing parents, private to the user (0700). False, with errno, when it
// cannot be made.
bool make_private_dirs(const std::string& dir);

// A group's name as one file name: bytes other than letters, digits, '+', '-', '_' and a dot
// that does not lead are written %XX, and a long name is cut and ends in a hash of the whole.
// So no name (holding "..", "/", a NUL or a leading dot) reaches outside the directory it is
// put in, and different names never share one.
std::string group_file_name(std::string_view group);

class ArticleCache {
 public:
  // Default limit of the cache's size.
  static constexpr std::uint64_t kDefaultLimit = 200ull << 20;

  ArticleCache(std::string dir, std::uint64_t limit) : dir_(std::move(dir)), limit_(limit) {}

  // The directory the articles of group are kept in (made by the first article stored).
  std::string group_dir(std::string_view group) const;
  // The file of article number of group, when the cache holds it whole; it then counts as
  // used now. Nothing when it does not.
  std::optional<std::string> find(std::string_view group, spool::ArticleNum number);

  // An article being written: bytes are added, then it is stored under its name, or dropped
  // (when the writer goes without store) leaving nothing behind.
  class Writer {
   public:
    Writer(Writer&&) = default;
    Writer& operator=(Writer&&) = default;
    ~Writer();
    // False, with errno, when the bytes could not be written.
    bool add(std::string_view bytes);
    // The file's path once stored; nothing, with errno, when it could not be.
    std::optional<std::string> store();

   private:
    friend class ArticleCache;
    Writer() = default;
    ArticleCache* cache_ = nullptr;
    util::UniqueFd fd_;
    std::string dir_, name_, temp_;  // temp_: the temporary name, where there is one
    std::uint64_t size_ = 0;
  };

  // Starts writing article number of group. Nothing, with errno, when its file cannot be made.
  std::optional<Writer> begin(std::string_view group, spool::ArticleNum number);

  // Bytes the cache holds by its last count (known once something was stored).
  std::uint64_t size() const { return total_.value_or(0); }

 private:
  void stored(const std::string& path, std::uint64_t bytes);
  void trim();
  void mark_used(const std::string& path);

  std::string dir_;
  std::uint64_t limit_;
  std::optional<std::uint64_t> total_;  // counted on the first store
  std::deque<std::string> recent_;      // files handed out last, never trimmed
  unsigned counter_ = 0;
};

}  // namespace nntp
