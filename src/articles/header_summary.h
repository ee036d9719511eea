// The summary of an article's head shown above the article browser's key legends: the subject,
// sender, summary, date, organization, length and newsgroups lines as the file has them, and
// the article number.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "spool/article.h"
#include "spool/scan.h"

namespace articles {

// The path of the article on the screen: group_dir + "/" + the number in decimal; no length limit.
extern std::string article_path;
// The charset of the article on the screen, chosen from the file's first 4 KB as the summary
// reads them (text::detect_charset); the pager shows the article in it. CP437 when the file
// cannot be opened.
extern text::Charset article_charset;

// Builds article_path, blanks rows 7-19 columns 1-78 of the screen, draws the summary and the
// number at row 6 column 41 ("%-20ld"); false when the file cannot be opened (area stays blank).
// group_dir is the group's spool directory; an empty one is the root "/". Anything but a
// regular file (a directory, a pipe, a device) counts as a file that cannot be opened. Header
// text never leaves its own rows: the subject uses rows 8-10, the other headers rows 11-19, each
// piece columns 1-78; pieces beyond those rows are dropped. Header text is shown in the article's
// charset; then the widths of pieces and the break search count display columns (a wide
// character two, a combining mark none), and a piece never ends inside a character.
std::optional<spool::Article> show_header_summary(std::string_view group_dir,
                                                  spool::ArticleNum number);

// Reads the lines of an open article file as spool::next_line does in text mode: up to and
// including LF, at most 256 characters (a longer line comes in pieces), CR bytes dropped, a
// Ctrl-Z byte the end of the file. Reads through a 4 KB buffer of its own, a block at a time,
// so that it never reads much ahead of what it returns. Does not own fd.
class ArticleLineReader {
 public:
  static constexpr std::size_t kBufferSize = 4096;
  explicit ArticleLineReader(int fd) : fd_(fd) {}
  // The count of characters stored in line, or -1 at end of file (also when some were stored,
  // so a last line without LF counts as end of file), after a Ctrl-Z and after a read error.
  int next(std::string& line);
  // The bytes of the file's first read, up to 4 KB, reading them when nothing was read yet;
  // empty once next() has read further.
  std::string_view first_block();

 private:
  bool fill();
  int fd_;
  bool ended_ = false;
  int fills_ = 0;
  std::size_t pos_ = 0, len_ = 0;
  std::array<char, kBufferSize> buffer_;
};

}  // namespace articles
