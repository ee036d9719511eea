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
#include <utility>
#include <vector>

#include "pager/row_cut.h"
#include "ui/screen.h"
#include "util/unique_fd.h"

namespace articles {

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

// The bytes of the character at pos of line: a UTF-8 sequence whole, any other byte alone.
std::size_t char_length(std::string_view line, std::size_t pos, text::Charset charset) {
  if (charset != text::Charset::kUtf8) return 1;
  const text::Utf8Char c = text::decode_utf8(
      reinterpret_cast<const unsigned char*>(line.data()) + pos, line.size() - pos);
  return c.status == text::Utf8Char::kOk ? static_cast<std::size_t>(c.length) : 1;
}

// Where a piece of line that is longer than width columns ends: before the last break character
// among the characters that begin in the 35 columns from the width down (the first character
// that does not fit counted), or where the width ends when there is none. fit is where the row
// cut ends a row of width columns.
std::size_t piece_end(std::string_view line, std::size_t width, std::size_t fit,
                      text::Charset charset) {
  struct Start {
    std::size_t at;
    int col;
  };
  std::vector<Start> starts;  // each character up to the first that does not fit
  pager::RowCut cut;
  constexpr int kAnyWidth = 1 << 20;
  for (std::size_t pos = 0; pos <= fit && pos < line.size();) {
    starts.push_back({pos, cut.col});
    const std::size_t length = char_length(line, pos, charset);
    pager::cut_row(line.substr(pos, length), kAnyWidth, charset, cut, nullptr, false,
                   pager::Controls::kGlyphs);
    pos += length;
  }
  for (std::size_t i = starts.size(); i-- > 0;) {
    if (static_cast<std::size_t>(starts[i].col) + kBreakSearch <= width) break;
    if (is_break(static_cast<unsigned char>(line[starts[i].at]))) return starts[i].at;
  }
  return fit;
}

// Writes one matched line, in the article's charset, in pieces: the first of up to 75 columns at
// column 2, the others of up to 65 at column 12, each on the next of the rows row..last_row.
// Every byte is a character of its columns (the row cut's glyph rule: a TAB or the line's LF one
// column); the line's LF only ends its last piece. Pieces for which no row is left are dropped.
void write_line(std::string_view line, text::Charset charset, int& row, int last_row) {
  std::size_t width = kFirstWidth;
  int col = kFirstCol;
  while (!line.empty() && row <= last_row) {
    pager::RowCut cut;
    const pager::CutResult fit = pager::cut_row(line, static_cast<int>(width), charset, cut,
                                                nullptr, false, pager::Controls::kGlyphs);
    const std::size_t end =
        fit.taken < line.size() ? piece_end(line, width, fit.taken, charset) : line.size();
    std::string_view piece = line.substr(0, end);
    line.remove_prefix(end);
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    ui::tw_goto(base_window(), row, col);
    if (charset == text::Charset::kCp437)
      ui::tw_print_in_row(piece, kAreaRight);
    else
      ui::tw_print_in_row(text::decode_text(piece, charset), kAreaRight);
    ++row;
    width = kNextWidth;
    col = kNextCol;
  }
}

// Opens path for reading when it is a regular file, and tells its size; nothing open otherwise.
// O_NONBLOCK keeps a pipe in the article's place from stalling the open.
util::UniqueFd open_article(const std::string& path, std::int64_t& size) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  size = st.st_size;
  return fd;
}

}  // namespace

std::string_view ArticleLineReader::first_block() {
  if (fills_ == 0 && !ended_) fill();
  if (fills_ != 1) return {};
  return std::string_view(buffer_.data(), len_);
}

bool ArticleLineReader::fill() {
  ++fills_;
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

std::optional<spool::Article> show_header_summary(std::string_view group_dir,
                                                  spool::ArticleNum number) {
  ui::scr_fill_rect(kAreaTop, kAreaLeft, kAreaBottom, kAreaRight);
  const std::string digits = std::to_string(static_cast<long long>(number));
  std::string path = spool::article_path(group_dir, number);

  std::int64_t size = 0;
  const util::UniqueFd fd = open_article(path, size);
  if (!fd.is_open()) return std::nullopt;
  ArticleLineReader reader(fd.get());
  const std::string_view head = reader.first_block();
  spool::Article article = spool::classify_text(
      std::move(path), size, head, text::detect_charset(head), spool::read_file_at(fd.get()));
  const text::Charset charset = article.charset;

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
        write_line(line, charset, subject_row, kSubjectLastRow);
      else
        write_line(line, charset, other_row, kOtherLastRow);
      shown[i] = true;
      break;
    }
  }

  std::string number_text = digits;
  if (number_text.size() < kNumberWidth) number_text.resize(kNumberWidth, ' ');
  ui::tw_goto(base_window(), kNumberRow, kNumberCol);
  ui::tw_print_in_row(number_text, ui::kCols - 2);
  return article;
}

}  // namespace articles
