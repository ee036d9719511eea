// An article, or any other text the pager shows: what its file holds, decided once when it is
// first read and handed as a value to the header summary, the pager and saving. The charset is
// the one its text is shown in; a file in the wire form (spool/wire_format.h) shows, and is saved
// as, the article it stands for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/charset.h"

namespace spool {

struct Article {
  std::string path;
  text::Charset charset = text::Charset::kCp437;
  bool wire = false;          // in the wire form
  std::int64_t text_end = 0;  // where the text ends: the file's size when classified, or where
                              // a wire-format file's final dot line begins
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

// A ReadAt that reads the open file fd (not owned).
ReadAt read_file_at(int fd);

}  // namespace spool
