// Reading each article's head and body for a search, through one buffer.
#include "articles/group_search.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "pager/pager.h"
#include "spool/reading.h"
#include "text/convert.h"

namespace articles {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// Passes the bytes of fd from from to end (-1: the end of the file) to take, a block at a time,
// until take returns true; true then.
template <class Take>
bool read_blocks(int fd, std::int64_t from, std::int64_t end, Take take) {
  std::array<char, kBlock> block;
  for (std::int64_t at = from; end < 0 || at < end;) {
    std::size_t want = block.size();
    if (end >= 0) want = static_cast<std::size_t>(std::min<std::int64_t>(end - at, kBlock));
    const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (take(std::string_view(block.data(), static_cast<std::size_t>(n)))) return true;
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

bool body_holds(const spool::Article& article, const text::TextFinder& finder) {
  text::StreamFinder stream(finder);
  if (spool::body_as_stored(article)) {
    // A body shown as it is stored: its bytes as they stand when they are UTF-8 or the text is
    // ASCII (the charsets such a body comes in all keep ASCII in its place), else made UTF-8.
    std::optional<spool::PagedText> text = spool::stored_text(article);
    if (!text) return false;
    std::optional<text::Utf8Converter> converter;
    if (!finder.ascii() && article.charset != text::Charset::kUtf8)
      converter = text::Utf8Converter::open(charset_name(article.charset));
    std::string utf8;
    return read_blocks(text->fd.get(), article.body_offset, article.text_end,
                       [&](std::string_view bytes) {
                         if (!converter) return stream.feed(bytes);
                         utf8.clear();
                         converter->convert(bytes, utf8);
                         return stream.feed(utf8);
                       });
  }
  // Any other body as the pager's reading view decodes it.
  std::optional<spool::ReadingText> reading =
      spool::ReadingText::make(article, pager::kRowWidth, nullptr);
  if (!reading) return false;
  const spool::PagedText page = reading->page();
  return read_blocks(page.fd.get(), page.from, -1,
                     [&](std::string_view bytes) { return stream.feed(bytes); });
}

}  // namespace

bool article_holds(const spool::Article& article, const text::TextFinder& finder) {
  for (const spool::ShownHeader& header : article.headers) {
    if (header.name > 1) continue;  // Subject and From
    const std::string_view name = spool::kShownHeaders[header.name];
    if (finder.find_in(std::string_view(header.line).substr(name.size())) != std::string_view::npos)
      return true;
  }
  return body_holds(article, finder);
}

SearchResult find_in_group(std::string_view group_dir,
                           const std::vector<spool::ArticleNum>& numbers, std::size_t from,
                           const text::TextFinder& finder, ui::Progress& progress) {
  const std::size_t total = numbers.size() > from ? numbers.size() - from : 0;
  for (std::size_t i = from; i < numbers.size(); ++i) {
    if (progress.stopped([&] {
          char text[96];
          std::snprintf(text, sizeof text, "Searching: %zu of %zu articles. ESC stops.", i - from,
                        total);
          return std::string(text);
        }))
      return {SearchResult::kStopped, i};
    const std::optional<spool::Article> article =
        spool::read_article(spool::article_path(group_dir, numbers[i]));
    if (article && article_holds(*article, finder)) return {SearchResult::kFound, i};
  }
  return {SearchResult::kNotFound, numbers.size()};
}

}  // namespace articles
