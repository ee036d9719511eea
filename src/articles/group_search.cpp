// Reading each article's head and body for a search, through one buffer.
#include "articles/group_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "pager/pager.h"
#include "spool/head.h"
#include "spool/reading.h"
#include "text/convert.h"
#include "util/unique_fd.h"

namespace articles {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
// The shown headers a search looks in: Subject and From, the first two.
constexpr std::size_t kSearchedHeaders = 2;

// Passes the bytes of fd from from to end (-1: the end of the file) to take(bytes, size), a
// block at a time, until take returns true; true then. The block is take's to change.
template <class Take>
bool read_blocks(int fd, std::int64_t from, std::int64_t end, Take take) {
  std::array<char, kBlock> block;
  for (std::int64_t at = from; end < 0 || at < end;) {
    std::size_t want = block.size();
    if (end >= 0) want = static_cast<std::size_t>(std::min<std::int64_t>(end - at, kBlock));
    const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (take(block.data(), static_cast<std::size_t>(n))) return true;
    at += n;
  }
  return false;
}

// The name iconv and our converter know a single-byte charset by.
const char* charset_name(text::Charset charset) {
  switch (charset) {
    case text::Charset::kLatin1:
      return "ISO-8859-1";
    case text::Charset::kLatin9:
      return "ISO-8859-15";
    case text::Charset::kWindows1252:
      return "windows-1252";
    case text::Charset::kCp437:
      return "CP437";
    case text::Charset::kUtf8:
      break;
  }
  return "UTF-8";
}

// Whether the body of article holds what finder looks for. fd is the article's file open (not
// owned) and start its first bytes as read already, which the search may change (both may be
// empty: it is opened then).
bool body_holds(const spool::Article& article, const text::TextFinder& finder, int fd,
                std::span<char> start) {
  text::StreamFinder stream(finder);
  if (spool::body_as_stored(article)) {
    // A body shown as it is stored: its bytes as they stand when they are UTF-8 or the text is
    // ASCII (the charsets such a body comes in all keep ASCII in its place), else made UTF-8.
    std::optional<spool::PagedText> text;
    if (fd < 0) {
      text = spool::stored_text(article);
      if (!text) return false;
      fd = text->fd.get();
      start = {};
    }
    std::optional<text::Utf8Converter> converter;
    if (!finder.ascii() && article.charset != text::Charset::kUtf8)
      converter = text::Utf8Converter::open(charset_name(article.charset));
    std::string utf8;
    const auto take = [&](char* bytes, std::size_t size) {
      if (!converter) return stream.feed_in_place(bytes, size);
      utf8.clear();
      converter->convert(std::string_view(bytes, size), utf8);
      return stream.feed(utf8);
    };
    // What the head's read brought of the body, then the rest from the file.
    const auto held = static_cast<std::int64_t>(start.size());
    std::int64_t from = article.body_offset;
    if (from < held) {
      const std::int64_t end = std::min(held, article.text_end);
      if (end > from && take(start.data() + from, static_cast<std::size_t>(end - from)))
        return true;
      from = held;
    }
    return from < article.text_end && read_blocks(fd, from, article.text_end, take);
  }
  // Any other body as the pager's reading view decodes it.
  std::optional<spool::ReadingText> reading =
      spool::ReadingText::make(article, pager::kRowWidth, nullptr);
  if (!reading) return false;
  const spool::PagedText page = reading->page();
  return read_blocks(page.fd.get(), page.from, -1, [&](char* bytes, std::size_t size) {
    return stream.feed_in_place(bytes, size);
  });
}

bool headers_hold(const spool::Article& article, const text::TextFinder& finder) {
  for (const spool::ShownHeader& header : article.headers) {
    if (header.name >= kSearchedHeaders) continue;  // Subject and From
    const std::string_view name = spool::kShownHeaders[header.name];
    if (finder.find_in(std::string_view(header.line).substr(name.size())) != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

bool article_holds(const spool::Article& article, const text::TextFinder& finder) {
  return headers_hold(article, finder) || body_holds(article, finder, -1, {});
}

SearchResult find_in_group(spool::Source& source, std::string_view group_path,
                           const std::vector<spool::ArticleNum>& numbers, std::size_t from,
                           const text::TextFinder& finder, ui::Progress& progress,
                           const spool::Waiting& waiting) {
  const std::size_t total = numbers.size() > from ? numbers.size() - from : 0;
  // From the spool each article is opened from the group's directory once: its head read, its
  // body read on. Another source gives each as a file of its own.
  const bool spool = &source == &spool::local_spool();
  util::UniqueFd dir;
  if (spool)
    dir.reset(::open(group_path.empty() ? "/" : std::string(group_path).c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = from; i < numbers.size(); ++i) {
    if (progress.stopped([&] {
          char text[96];
          std::snprintf(text, sizeof text, "Searching: %zu of %zu articles. ESC stops.", i - from,
                        total);
          return std::string(text);
        }))
      return {SearchResult::kStopped, i, {}};
    std::string path = spool::article_path(group_path, numbers[i]);
    if (!spool) {
      const std::optional<spool::ArticleNum> next =
          i + 1 < numbers.size() ? std::optional(numbers[i + 1]) : std::nullopt;
      spool::ArticleFile file = source.article_file(group_path, numbers[i], next, waiting);
      if (!file.failure.empty()) return {SearchResult::kFailed, i, std::move(file.failure)};
      if (file.path.empty()) continue;  // gone from the server
      path = std::move(file.path);
    }
    const std::string name = std::to_string(numbers[i]);
    // O_NONBLOCK keeps a pipe in the article's place from stalling the open.
    const util::UniqueFd fd(::openat(dir.is_open() ? dir.get() : AT_FDCWD,
                                     (dir.is_open() ? name : path).c_str(),
                                     O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    spool::Head head;
    const spool::Article article =
        spool::read_open_article(fd.get(), path, st.st_size, &head, kSearchedHeaders);
    if (headers_hold(article, finder) || body_holds(article, finder, fd.get(), head.first_block))
      return {SearchResult::kFound, i, {}};
  }
  return {SearchResult::kNotFound, numbers.size(), {}};
}

}  // namespace articles
