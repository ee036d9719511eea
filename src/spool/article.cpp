// Classifying a text when it is first read.
#include "spool/article.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>
#include <utility>

#include "spool/head.h"
#include "spool/wire_format.h"
#include "text/encoded_words.h"
#include "util/unique_fd.h"

namespace spool {

// Turns a path or an open file into an Article: its form, its charset and, for an article, its
// head fields. open_text and read_article open the file, make sure it is a regular one and end in
// classify_text, read_article by way of read_open_article, which reads the head first. An Article
// holds the path and no descriptor, so stored_text opens the file again for paging. Bytes beyond
// those already read come through a ReadAt, whose pread leaves the file position alone.
std::string article_path(std::string_view group_dir, std::int64_t number) {
  const std::string name = std::to_string(number);
  std::string path;
  path.reserve(group_dir.size() + 1 + name.size());
  path += group_dir;
  path += '/';
  path += name;
  return path;
}

ReadAt read_file_at(int fd) {
  return [fd](std::int64_t offset, char* out, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd, out + done, static_cast<std::size_t>(count - done),
                                static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // End of file and a read error both end the loop here, and the caller sees either as a count
      // short of the one it asked for.
      if (n <= 0) break;
      done += n;
    }
    return done;
  };
}

bool is_wire_text(std::int64_t size, std::string_view head, const ReadAt& read_at) {
  const auto trailer = static_cast<std::int64_t>(kWireTrailer.size());
  if (size < trailer) return false;
  // Cut to size so that head ends where the file was measured to end, even if it has grown since,
  // and to kWireHeadBytes so that an LF further on does not count.
  head = head.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(size, kWireHeadBytes)));
  const bool has_lf = head.find('\n') != std::string_view::npos;
  if (has_lf && !wire_first_line(head)) return false;
  // The last five bytes.
  std::array<char, kWireTrailer.size()> last{};
  if (static_cast<std::int64_t>(head.size()) >= size) {
    // head holds the whole file here and size is at least trailer, so this stays inside it: of 15
    // bytes, those from offset 10 on are copied.
    std::copy_n(head.end() - trailer, trailer, last.begin());
  } else if (read_at(size - trailer, last.data(), trailer) != trailer) {
    return false;
  }
  if (std::string_view(last.data(), last.size()) != kWireTrailer) return false;
  if (has_lf) return true;
  // The first line goes on past head: the rest of the first kWireHeadBytes decides.
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size, kWireHeadBytes));
  if (head.size() >= want) return false;  // no LF within them
  std::string first(head);
  first.resize(want);
  const std::int64_t got =
      read_at(static_cast<std::int64_t>(head.size()), first.data() + head.size(),
              static_cast<std::int64_t>(want - head.size()));
  // A short read cuts the string to what arrived, so the zero filler from the first resize is
  // never taken for part of the line.
  first.resize(head.size() + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return wire_first_line(first);
}

Article classify_text(std::string path, std::int64_t size, std::string_view head,
                      text::Charset charset, const ReadAt& read_at) {
  Article article;
  article.path = std::move(path);
  article.charset = charset;
  article.wire = is_wire_text(size, head, read_at);
  // Only the dot line is left out, as the CR LF before it still ends the last line of text: a wire
  // file of 17 bytes has its text end at 14.
  article.text_end = article.wire ? size - kWireEndLine : size;
  return article;
}

std::optional<PagedText> stored_text(const Article& article) {
  util::UniqueFd fd(::open(article.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  // fstat asks about the file just opened, not the path, which could name another file by now.
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  PagedText text;
  text.fd = std::move(fd);
  text.name = article.path;
  text.charset = article.charset;
  text.wire = article.wire;
  text.wire_end = article.wire ? article.text_end : -1;
  return text;
}

std::optional<Article> open_text(const std::string& path) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const ReadAt read_at = read_file_at(fd.get());
  std::string head(text::kCharsetProbe, '\0');
  head.resize(
      static_cast<std::size_t>(read_at(0, head.data(), static_cast<std::int64_t>(head.size()))));
  return classify_text(path, st.st_size, head, text::Charset::kCp437, read_at);
}

std::optional<Article> read_article(const std::string& path) {
  // O_NONBLOCK keeps a pipe in the article's place from stalling the open.
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return read_open_article(fd.get(), path, st.st_size);
}

Article read_open_article(int fd, std::string path, std::int64_t size, Head* head_out,
                          std::size_t shown_most) {
  // The fields an article is classified and shown by, no others: the first two, and as many
  // shown ones as are asked for.
  static constexpr std::array<std::string_view, kShownHeaders.size() + 2> kFields = {
      "Content-Type", "Content-Transfer-Encoding",
      "Subject",      "From",
      "Summary",      "Date",
      "Organization", "Lines",
      "Newsgroups"};
  shown_most = std::min(shown_most, kShownHeaders.size());
  // After its first two names kFields repeats the order of kShownHeaders, so a prefix is enough:
  // with shown_most 2 it ends at From.
  Head head = read_head(fd, std::span(kFields).first(2 + shown_most), true);
  std::string declared;
  if (const HeaderField* type = head.field("Content-Type")) {
    if (const std::optional<Parameter> charset = field_parameter(type->body(), "charset"))
      declared = charset->value;
  }
  const std::string_view first(head.first_block.data(), head.first_block.size());
  Article article = classify_text(std::move(path), size, first, text::charset_for(declared, first),
                                  read_file_at(fd));
  article.is_article = true;
  article.declared_charset = declared;
  if (const HeaderField* type = head.field("Content-Type"))
    article.content_type = std::string(type->body());
  if (const HeaderField* encoding = head.field("Content-Transfer-Encoding"))
    article.transfer_encoding = std::string(encoding->body());
  article.body_offset = head.body_offset;
  std::array<bool, kShownHeaders.size()> shown{};
  article.headers.reserve(kShownHeaders.size());
  for (const HeaderField& field : head.fields) {
    for (std::size_t i = 0; i < shown_most; ++i) {
      // A second field of a name already shown finds no match and is left out, as are the MIME
      // fields.
      if (shown[i] || !std::string_view(field.line).starts_with(kShownHeaders[i])) continue;
      article.headers.push_back({i, text::decode_header_text(field.line, declared)});
      shown[i] = true;
      break;
    }
  }
  // Moved last, because first and the field pointers above look into memory that head owns.
  if (head_out) *head_out = std::move(head);
  return article;
}

}  // namespace spool
