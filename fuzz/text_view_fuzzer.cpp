// Pages a file made of the input through the sliding text buffer. The first byte sets how far
// the input is repeated (up to about 200 KB, so that the buffer slides) and, when odd, that the
// text is UTF-8 (rows cut by display columns); the second how many of the following bytes are
// a script of moves; the rest is the text. Checked: the rows of a pass
// down from the start and of a pass up from the end are those of the lines cut the plain way,
// (for a text that fits the buffer, also of the moves between the edges), and under the script
// the edges stay ordered inside the buffer, which holds the file's bytes, and no row is wider
// than 80 columns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "pager/charset.h"
#include "pager/text_view.h"
#include "ui/unicode.h"

namespace {

constexpr int kWidth = 80;
constexpr int kPageRows = 23;
// The file is repeated up to 3 * b * b bytes for a first byte b (up to 195075): most sizes
// stay small enough to run fast, and the largest slide the buffer over many blocks.
constexpr std::size_t kRepeatScale = 3;
constexpr std::size_t kMaxRepeat = 16;  // one script byte repeats its move at most this often

pager::Charset charset = pager::Charset::kCp437;  // of the text being paged

// The file's lines as characters (CR dropped), each with whether a LF ended it. A last run of
// bytes without LF that holds no character is no line.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string line;
    for (std::size_t i = pos; i < end;) {  // the runs between CR bytes, a run at a time
      const std::size_t cr = std::min(text.substr(0, end).find('\r', i), end);
      line.append(text.substr(i, cr - i));
      i = cr + 1;
    }
    if (lf == std::string_view::npos && line.empty()) break;
    lines.push_back(std::move(line));
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return lines;
}

// Rows met going down: each line cut from its start, row after row.
std::vector<std::string> rows_down(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  std::string row;
  for (const std::string& line : lines) {
    std::string_view rest = line;
    for (;;) {
      const int taken = pager::cut_first_row(rest, kWidth, row, charset);
      rows.push_back(row);
      if (taken == 0) break;
      rest.remove_prefix(static_cast<std::size_t>(taken));
    }
  }
  return rows;
}

// Rows met going up from the end: each line from its end, the last row of its last 256
// characters at a time, as the backward move examines it (in UTF-8, 256 bytes and back to the
// first byte of a character cut there).
std::vector<std::string> rows_up(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  std::string row;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string_view rest = *line;
    do {
      std::size_t piece = std::min<std::size_t>(rest.size(), pager::kLinePiece);
      for (int extra = 0;
           charset == pager::Charset::kUtf8 && extra < pager::kPieceExtra && piece < rest.size() &&
           pager::utf8_continuation(static_cast<unsigned char>(rest[rest.size() - piece]));
           ++extra)
        ++piece;
      const std::string_view part = rest.substr(rest.size() - piece);
      const int before = pager::cut_last_row(part, kWidth, row, charset);
      rows.push_back(row);
      rest = rest.substr(0, rest.size() - piece + static_cast<std::size_t>(before));
    } while (!rest.empty());
  }
  return rows;
}

// Whether some line holding a CR spans so many bytes that a backward move over it may pass
// more than the bytes a one-block slide keeps; the edges are then clamped and the rows differ.
bool has_long_cr_line(std::string_view text) {
  constexpr std::size_t kSafeSpan = 8192;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::string_view line = text.substr(pos, end - pos);
    if (line.size() > kSafeSpan && line.find('\r') != std::string_view::npos) return true;
    pos = end + 1;
  }
  return false;
}

// Display columns of a UTF-8 row: every character's, a mark with nothing before it one.
int utf8_columns_of(const std::string& row) {
  int columns = 0;
  bool base = false;
  for (char32_t cp : pager::decode_text(row, pager::Charset::kUtf8)) {
    const int w = cp < 0x80 ? 1 : ui::char_columns(ui::shown_char(cp));
    columns += w == 0 && !base ? 1 : w;
    if (w > 0 || !base) base = cp >= 0x20 && cp != 0x7F;
  }
  return columns;
}

void check_row(int result, const std::string& row) {
  fuzz::check(result == 0 || result == -1, "read_row gives 0 or -1");
  fuzz::check(result == 0 || row.empty(), "no row leaves out empty");
  if (charset == pager::Charset::kUtf8)
    fuzz::check(utf8_columns_of(row) <= kWidth, "a UTF-8 row takes at most 80 columns");
  else
    fuzz::check(row.size() <= static_cast<std::size_t>(kWidth), "a row has at most 80 characters");
}

// What the last full look at the buffer saw; reset for every input, so that a run checks the
// same things whatever ran before it.
struct BufferSeen {
  std::int64_t block = -1;
  int filled = -1;
  unsigned calls = 0;
};
BufferSeen seen;

// Checks the edges after every move and, whenever the buffer moved or grew (and now and then
// besides), that it holds the file's bytes.
void check_view(const pager::TextView& view, std::string_view text) {
  fuzz::check(0 <= view.top && view.top <= view.bottom && view.bottom <= view.filled &&
                  view.filled <= pager::kBufferSize,
              "0 <= top <= bottom <= filled <= 16384");
  fuzz::check(view.first_block >= 0, "first_block >= 0");
  const std::int64_t start = view.first_block * pager::kBlockSize;
  fuzz::check(start + view.filled <= static_cast<std::int64_t>(text.size()),
              "the buffer ends within the file");
  if (view.first_block != seen.block || view.filled != seen.filled || ++seen.calls % 64 == 0) {
    seen.block = view.first_block;
    seen.filled = view.filled;
    fuzz::check(std::memcmp(view.buffer.data(), text.data() + start,
                            static_cast<std::size_t>(view.filled)) == 0,
                "the buffer holds the file's bytes");
  }
  fuzz::check(view.first_block == 0 || view.filled >= pager::kBufferSize - pager::kBlockSize,
              "a buffer past block 0 holds at least 12288 bytes");
}

// A full pass of one move until no row, compared with the model's rows.
void check_pass(pager::TextView& view, pager::RowMove move, const std::vector<std::string>& want,
                std::string_view text) {
  std::string row;
  for (std::size_t i = 0; i <= want.size(); ++i) {
    const int result = pager::read_row(view, row, kWidth, move);
    check_row(result, row);
    check_view(view, text);
    if (i == want.size()) {
      fuzz::check(result == -1, "the pass ends after the model's last row");
    } else {
      fuzz::check(result == 0, "the pass gives every row of the model");
      fuzz::check(row == want[i], "the pass gives the model's rows");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  seen = BufferSeen{};
  const std::size_t scale = in.byte();
  charset = scale % 2 == 1 ? pager::Charset::kUtf8 : pager::Charset::kCp437;
  const std::size_t target = kRepeatScale * scale * scale;
  const std::string_view script = in.take(in.byte());
  const std::string_view unit = in.rest();

  std::string text(unit);
  if (!unit.empty()) {
    while (text.size() < target) text.append(unit);
    if (text.size() > unit.size()) text.resize(std::max(target, unit.size()));
  }
  const std::string path = fuzz::scratch().path("article");
  if (!fuzz::write_file(path, text)) return 0;

  pager::TextView& view = pager::text_view;
  fuzz::check(pager::view_open(view, path) == 0, "view_open opens a regular file");
  view.charset = charset;
  check_view(view, text);

  const std::vector<std::string> lines = lines_of(text);
  const std::vector<std::string> down = rows_down(lines);
  check_pass(view, pager::BOTTOM_DOWN, down, text);
  if (text.size() <= static_cast<std::size_t>(pager::kBufferSize)) {
    // The whole text stays in the buffer, so the moves between the edges can walk all of it:
    // the top down to the bottom, and after the start again, the bottom back up to the top.
    check_pass(view, pager::TOP_DOWN, down, text);
    pager::view_home(view);
    check_pass(view, pager::BOTTOM_DOWN, down, text);
    check_pass(view, pager::BOTTOM_UP, rows_up(lines), text);
  }
  if (!has_long_cr_line(text)) {
    pager::view_end(view, 0, kWidth);
    check_view(view, text);
    fuzz::check(view.top == view.filled, "the end with no rows is the end of the file");
    check_pass(view, pager::TOP_UP, rows_up(lines), text);
  }

  pager::view_home(view);
  check_view(view, text);
  std::string row;
  for (unsigned char b : script) {
    const int op = b % 6;
    const std::size_t times = 1 + (b / 6) % kMaxRepeat;
    if (op == 4) {
      pager::view_home(view);
      fuzz::check(view.top == 0 && view.bottom == 0 && view.first_block == 0, "home is the start");
    } else if (op == 5) {
      pager::view_end(view, kPageRows, kWidth);
      fuzz::check(view.top == view.bottom, "the end leaves an empty page");
    } else {
      for (std::size_t i = 0; i < times; ++i) {
        const int result = pager::read_row(view, row, kWidth, static_cast<pager::RowMove>(op));
        check_row(result, row);
        check_view(view, text);
      }
    }
    check_view(view, text);
  }
  pager::view_close(view);
  ::unlink(path.c_str());
  return 0;
}
