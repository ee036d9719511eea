// An article, or any other text the pager shows: what its file holds, decided once when it is
// first read and handed as a value to the header summary, the pager and saving. The charset is
// the one its text is shown in; a file in the wire form (spool/wire_format.h) shows, and is saved
// as, the article it stands for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/charset.h"
#include "util/unique_fd.h"

namespace spool {

// The header fields that introduce an article, in the order a line is matched against them: the
// header summary shows the first of each, and so does the reading view's head.
inline constexpr std::array<std::string_view, 7> kShownHeaders = {
    "Subject:", "From:", "Summary:", "Date:", "Organization:", "Lines:", "Newsgroups:",
};

// One shown header field: which name it has (an index into kShownHeaders) and its line, unfolded
// and decoded (encoded words and raw bytes, text::decode_header_text) into UTF-8, without LF.
struct ShownHeader {
  std::size_t name = 0;
  std::string line;
};

struct Article {
  std::string path;
  text::Charset charset = text::Charset::kCp437;  // the text as stored is shown in it
  bool wire = false;                              // in the wire form
  std::int64_t text_end = 0;  // where the text ends: the file's size when classified, or where
                              // a wire-format file's final dot line begins
  // What the head of an article says (all empty for a text that is no article):
  bool is_article = false;
  std::string declared_charset{};      // the charset its Content-Type declares
  std::string content_type{};          // the Content-Type field's body
  std::string transfer_encoding{};     // the Content-Transfer-Encoding field's body
  std::int64_t body_offset = 0;        // where the body begins in the file
  std::vector<ShownHeader> headers{};  // the first field of each shown name, in the article's order
};

// The path of article number of the group whose spool directory is group_dir: the directory,
// "/" and the number in decimal (an empty group_dir is the root "/"); no length limit.
std::string article_path(std::string_view group_dir, std::int64_t number);

// Reads up to count bytes of the file at offset into out; returns the bytes read.
using ReadAt = std::function<std::int64_t(std::int64_t offset, char* out, std::int64_t count)>;

// Whether a file of size bytes whose first bytes are head is in the wire form: its last five bytes
// are kWireTrailer and its first line, within kWireHeadBytes, ends in CR LF. What head does not
// hold is read through read_at, only when the rest already matches: the last five bytes when the
// first line ends in CR LF (or head holds no LF), and more of the first line when head holds no
// LF but the file ends as a wire-format one does.
bool is_wire_text(std::int64_t size, std::string_view head, const ReadAt& read_at);

// The text at path, of size bytes, whose first bytes are head: shown in charset, its form decided
// from head and read_at (is_wire_text).
Article classify_text(std::string path, std::int64_t size, std::string_view head,
                      text::Charset charset, const ReadAt& read_at);

// Opens the file at path and classifies the text in it, shown in CP437: the help file and any
// other text that is no article. Nothing when path names no readable regular file.
std::optional<Article> open_text(const std::string& path);

// Opens the article at path, reads its head whole (never its body) and classifies it: the charset
// its head declares anywhere (Content-Type's charset parameter) or its first bytes tell
// (text::charset_for), its form, its MIME fields and its shown headers. Nothing when path names
// no readable regular file: anything but a regular file (a directory, a pipe, a device) counts.
std::optional<Article> read_article(const std::string& path);

// read_article for a file already open: fd (not owned, at its start, known to be a regular
// file of size bytes) named path. head, when given, receives the head as read, with the fields
// the article is made from alone: its first_block holds the file's first bytes, which may go on
// into the body. shown: how many of kShownHeaders, from the first, are read and decoded into
// headers (2: Subject and From alone, all a search looks at).
struct Head;
Article read_open_article(int fd, std::string path, std::int64_t size, Head* head = nullptr,
                          std::size_t shown = kShownHeaders.size());

// A ReadAt that reads the open file fd (not owned).
ReadAt read_file_at(int fd);

// A text as the pager pages it: the bytes of an open file from `from` on, after a prefix held in
// memory (UTF-8: the reading view's head).
struct PagedText {
  util::UniqueFd fd;  // open on a regular file
  std::string name;   // what the title row names: the article's path
  std::string prefix;
  std::int64_t from = 0;
  text::Charset charset = text::Charset::kCp437;  // of the file's bytes
  bool wire = false;           // the file's bytes from `from` are in the wire form
  std::int64_t wire_end = -1;  // then: the file offset where its final dot line begins
};

// The article as it is stored: its file whole, in its charset. Nothing when the file cannot be
// opened as a regular file.
std::optional<PagedText> stored_text(const Article& article);

}  // namespace spool
