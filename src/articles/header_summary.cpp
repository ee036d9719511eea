// The header summary: the article's head is read whole (spool::read_article), and the first
// field of each of seven names is written, decoded and cut into pieces at break characters, into
// the summary rows.
#include "articles/header_summary.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pager/row_cut.h"
#include "ui/screen.h"

namespace articles {
namespace {

constexpr std::size_t kSubjectIndex = 0;  // spool::kShownHeaders[0] is "Subject:"

constexpr int kAreaTop = 7, kAreaBottom = 19, kAreaLeft = 1, kAreaRight = 78;
constexpr int kSubjectFirstRow = 8, kSubjectLastRow = 10;
constexpr int kOtherFirstRow = 11, kOtherLastRow = 19;
constexpr int kNumberRow = 6, kNumberCol = 41;
constexpr std::size_t kNumberWidth = 20;

constexpr std::size_t kFirstWidth = 75, kNextWidth = 65;
constexpr int kFirstCol = 2, kNextCol = 12;
constexpr std::size_t kBreakSearch = 35;  // positions examined, from the width down

// The blank and every printable ASCII character that is neither a letter nor a digit.
bool is_break(unsigned char c) {
  return c == ' ' || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

int base_window() { return ui::window_at(0).id; }

// The bytes of the character at pos of line (UTF-8): a sequence whole, a bad byte alone.
std::size_t char_length(std::string_view line, std::size_t pos) {
  const text::Utf8Char c = text::decode_utf8(
      reinterpret_cast<const unsigned char*>(line.data()) + pos, line.size() - pos);
  return c.status == text::Utf8Char::kOk ? static_cast<std::size_t>(c.length) : 1;
}

// Where a piece of line (UTF-8) that is longer than width columns ends: before the last break
// character among the characters that begin in the 35 columns from the width down (the first
// character that does not fit counted), or where the width ends when there is none. fit is where
// the row cut ends a row of width columns.
std::size_t piece_end(std::string_view line, std::size_t width, std::size_t fit) {
  struct Start {
    std::size_t at;
    int col;
  };
  std::vector<Start> starts;  // each character up to the first that does not fit
  pager::RowCut cut;
  constexpr int kAnyWidth = 1 << 20;
  std::string scratch;  // the row cut's row, unused: with none it stops at a dropped mark
  for (std::size_t pos = 0; pos <= fit && pos < line.size();) {
    starts.push_back({pos, cut.col});
    const std::size_t length = char_length(line, pos);
    scratch.clear();
    pager::cut_row(line.substr(pos, length), kAnyWidth, text::Charset::kUtf8, cut, &scratch, false,
                   pager::Controls::kGlyphs);
    pos += length;
  }
  for (std::size_t i = starts.size(); i-- > 0;) {
    if (static_cast<std::size_t>(starts[i].col) + kBreakSearch <= width) break;
    if (is_break(static_cast<unsigned char>(line[starts[i].at]))) return starts[i].at;
  }
  return fit;
}

// Writes one shown line (decoded, UTF-8) in pieces: the first of up to 75 columns at column 2,
// the others of up to 65 at column 12, each on the next of the rows row..last_row. Every
// character takes its columns (the row cut's glyph rule: a TAB or the line's LF one column); the
// line's LF only ends its last piece. Pieces for which no row is left are dropped.
void write_line(std::string_view line, int& row, int last_row) {
  std::size_t width = kFirstWidth;
  int col = kFirstCol;
  std::string scratch;
  while (!line.empty() && row <= last_row) {
    pager::RowCut cut;
    scratch.clear();
    const pager::CutResult fit = pager::cut_row(line, static_cast<int>(width), text::Charset::kUtf8,
                                                cut, &scratch, false, pager::Controls::kGlyphs);
    const std::size_t end =
        fit.taken < line.size() ? piece_end(line, width, fit.taken) : line.size();
    std::string_view piece = line.substr(0, end);
    line.remove_prefix(end);
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    ui::tw_goto(base_window(), row, col);
    ui::tw_print_in_row(text::decode_text(piece, text::Charset::kUtf8), kAreaRight);
    ++row;
    width = kNextWidth;
    col = kNextCol;
  }
}

}  // namespace

std::optional<spool::Article> show_header_summary(std::string_view group_dir,
                                                  spool::ArticleNum number) {
  return show_header_summary_of(spool::article_path(group_dir, number), number);
}

std::optional<spool::Article> show_header_summary_of(const std::string& path,
                                                     spool::ArticleNum number) {
  ui::scr_fill_rect(kAreaTop, kAreaLeft, kAreaBottom, kAreaRight);
  std::optional<spool::Article> article = spool::read_article(path);
  if (!article) return std::nullopt;

  int subject_row = kSubjectFirstRow;
  int other_row = kOtherFirstRow;
  for (const spool::ShownHeader& header : article->headers) {
    // The line's LF is a character of its last piece, as it always was.
    const std::string line = header.line + "\n";
    if (header.name == kSubjectIndex)
      write_line(line, subject_row, kSubjectLastRow);
    else
      write_line(line, other_row, kOtherLastRow);
  }

  std::string number_text = std::to_string(static_cast<long long>(number));
  if (number_text.size() < kNumberWidth) number_text.resize(kNumberWidth, ' ');
  ui::tw_goto(base_window(), kNumberRow, kNumberCol);
  ui::tw_print_in_row(number_text, ui::kCols - 2);
  return article;
}

}  // namespace articles
