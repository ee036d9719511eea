// The header summary: the first lines of the article are read in text mode and every line that
// starts with one of seven header names is written, cut into pieces at break characters, into
// the summary rows. The article's lines come through a reader of its own that scans a block at
// a time, rather than a character at a time through stdio: the summary is drawn for every
// article the user moves to.
#include "articles/header_summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "ui/screen.h"

namespace articles {

std::string article_path;

namespace {

// In table order: an earlier name is tried first on each line.
constexpr std::array<std::string_view, 7> kHeaderNames = {
    "Subject:", "From:", "Summary:", "Date:", "Organization:", "Lines:", "Newsgroups:",
};
constexpr std::size_t kSubjectIndex = 0;

constexpr int kAreaTop = 7, kAreaBottom = 19, kAreaLeft = 1, kAreaRight = 78;
constexpr int kSubjectFirstRow = 8, kSubjectLastRow = 10;
constexpr int kOtherFirstRow = 11, kOtherLastRow = 19;
constexpr int kNumberRow = 6, kNumberCol = 41;
constexpr std::size_t kNumberWidth = 20;

constexpr std::size_t kFirstWidth = 75, kNextWidth = 65;
constexpr int kFirstCol = 2, kNextCol = 12;
constexpr std::size_t kBreakSearch = 35;  // positions examined, from the width down
constexpr int kMaxLines = 15;

constexpr std::size_t kMaxLine = 256;  // characters in a line or piece of one
constexpr char kCtrlZ = 0x1A;

// The blank and every printable ASCII character that is neither a letter nor a digit.
bool is_break(unsigned char c) {
  return c == ' ' || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

int base_window() { return ui::window_at(0).id; }

// Writes one matched line in pieces: the first of up to 75 characters at column 2, the others
// of up to 65 at column 12, each on the next of the rows row..last_row. A piece longer than
// its width is cut before the last break character among the 35 positions from the width down
// (or at the width when none is there); the line's LF only ends its last piece. Pieces for
// which no row is left are dropped.
void write_line(std::string_view line, int& row, int last_row) {
  std::size_t width = kFirstWidth;
  int col = kFirstCol;
  while (!line.empty() && row <= last_row) {
    std::string_view piece = line;
    if (line.size() > width) {
      std::size_t cut = width;
      for (std::size_t k = 0; k < kBreakSearch; ++k) {
        if (is_break(static_cast<unsigned char>(line[width - k]))) {
          cut = width - k;
          break;
        }
      }
      piece = line.substr(0, cut);
    }
    line.remove_prefix(piece.size());
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    ui::tw_goto(base_window(), row, col);
    ui::tw_print_in_row(piece, kAreaRight);
    ++row;
    width = kNextWidth;
    col = kNextCol;
  }
}

// Opens path for reading when it is a regular file; -1 otherwise. O_NONBLOCK keeps a pipe in
// the article's place from stalling the open.
int open_article(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool ArticleLineReader::fill() {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
  }
}

int ArticleLineReader::next(std::string& line) {
  line.clear();
  while (!ended_) {
    if (pos_ == len_ && !fill()) break;
    const std::size_t take = std::min(len_ - pos_, kMaxLine - line.size());
    const char* const run = buffer_.data() + pos_;
    std::size_t i = 0;
    while (i < take && run[i] != '\n' && run[i] != '\r' && run[i] != kCtrlZ) ++i;
    line.append(run, i);
    pos_ += i;
    if (i < take) {
      const char c = run[i];
      if (c == kCtrlZ) {
        ended_ = true;  // and stays so: every later call ends here too
        break;
      }
      ++pos_;
      if (c == '\n') {
        line.push_back('\n');
        return static_cast<int>(line.size());
      }
      continue;  // a CR is dropped
    }
    if (line.size() == kMaxLine) return static_cast<int>(line.size());
  }
  return -1;
}

bool show_header_summary(std::string_view group_dir, spool::ArticleNum number) {
  ui::scr_fill_rect(kAreaTop, kAreaLeft, kAreaBottom, kAreaRight);
  const std::string digits = std::to_string(static_cast<long long>(number));
  article_path.assign(group_dir);
  article_path += '/';
  article_path += digits;

  const int fd = open_article(article_path);
  if (fd < 0) return false;
  ArticleLineReader reader(fd);

  std::array<bool, kHeaderNames.size()> shown{};
  int subject_row = kSubjectFirstRow;
  int other_row = kOtherFirstRow;
  std::string line;
  // The lines after the 15th are never looked at, so they are not read either.
  for (int lines = 0; lines < kMaxLines; ++lines) {
    if (reader.next(line) < 0) break;
    for (std::size_t i = 0; i < kHeaderNames.size(); ++i) {
      if (shown[i] || !std::string_view(line).starts_with(kHeaderNames[i])) continue;
      if (i == kSubjectIndex)
        write_line(line, subject_row, kSubjectLastRow);
      else
        write_line(line, other_row, kOtherLastRow);
      shown[i] = true;
      break;
    }
  }
  ::close(fd);

  std::string number_text = digits;
  if (number_text.size() < kNumberWidth) number_text.resize(kNumberWidth, ' ');
  ui::tw_goto(base_window(), kNumberRow, kNumberCol);
  ui::tw_print_in_row(number_text, ui::kCols - 2);
  return true;
}

}  // namespace articles
