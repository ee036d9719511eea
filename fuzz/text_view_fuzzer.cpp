// Pages a file made of the input through the sliding text buffer. The first byte sets how far
// the input is repeated (up to about 200 KB, so that the buffer slides) and, when odd, that the
// text is paged as UTF-8 (rows cut by display columns, walked both ways too); the second how many
// of the following bytes are a script of moves (its low 7 bits) and whether the file is the wire
// form of the text (its high bit); the rest is the text. Checked: the rows of a pass down from
// the start and of a pass up from the end are those of the lines of the text the file shows
// (a wire-format file shows the native text it stands for), cut the plain way; for a text that
// fits the buffer, also the moves between the edges; for a text of up to 64 KB in lines of at
// most 256 characters, the pager's walk down and back up, one row at a time with a page of 23
// rows, whatever the bytes between the rows (runs of thousands of CR bytes make pages that
// span more than the buffer). Under the script the edges stay ordered within the file, the
// buffer holds the file's bytes, and no row is wider than 80 columns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "pager/text_view.h"
#include "testutil/rows.h"
#include "testutil/view.h"
#include "text/charset.h"
#include "ui/unicode.h"

namespace {

constexpr int kWidth = 80;
constexpr int kPageRows = 23;
// The file is repeated up to 3 * b * b bytes for a first byte b (up to 195075): most sizes
// stay small enough to run fast, and the largest slide the buffer over many blocks.
constexpr std::size_t kRepeatScale = 3;
constexpr std::size_t kMaxRepeat = 16;  // one script byte repeats its move at most this often

text::Charset charset = text::Charset::kCp437;  // of the text being paged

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
      const int taken = testutil::cut_first_row(rest, kWidth, row, charset);
      rows.push_back(row);
      if (taken == 0) break;
      rest.remove_prefix(static_cast<std::size_t>(taken));
    }
  }
  return rows;
}

// Rows met going up from the end: each line from its end, the last row of its last 256
// characters at a time, as the backward move examines it.
std::vector<std::string> rows_up(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  std::string row;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string_view rest = *line;
    do {
      std::size_t piece = std::min<std::size_t>(rest.size(), pager::kLinePiece);
      // In UTF-8 a piece begins at the first byte of a character it would cut.
      for (int extra = 0;
           charset == text::Charset::kUtf8 && extra < pager::kPieceExtra && piece < rest.size() &&
           text::utf8_continuation(static_cast<unsigned char>(rest[rest.size() - piece]));
           ++extra)
        ++piece;
      const std::string_view part = rest.substr(rest.size() - piece);
      const std::size_t before = pager::cut_last_row(part, kWidth, row, charset);
      rows.push_back(row);
      rest = rest.substr(0, rest.size() - piece + before);
    } while (!rest.empty());
  }
  return rows;
}

// Whether the file's bytes are the wire form: they end in CR LF "." CR LF and the first LF,
// within the first 16384 bytes, follows a CR.
bool looks_wire(std::string_view file) {
  if (file.size() < 5 || file.substr(file.size() - 5) != "\r\n.\r\n") return false;
  const std::size_t lf = file.substr(0, 16384).find('\n');
  return lf != std::string_view::npos && lf > 0 && file[lf - 1] == '\r';
}

// The text a file shows: for the wire form, the file without its final dot line and without
// the first of two dots that begin a line; any other file as it is.
std::string shown_text(std::string_view file) {
  if (!looks_wire(file)) return std::string(file);
  const std::string_view text = file.substr(0, file.size() - 3);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool line_start = i == 0 || text[i - 1] == '\n';
    if (line_start && text[i] == '.' && i + 1 < text.size() && text[i + 1] == '.') continue;
    out.push_back(text[i]);
  }
  return out;
}

// The wire form of a text: each line with a dot put before a leading dot and CR LF at its end
// (a last line without LF too), then a line holding a single dot.
std::string wire_form(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = std::min(text.find('\n', pos), text.size());
    if (lf > pos && text[pos] == '.') out.push_back('.');
    out.append(text.substr(pos, lf - pos));
    out.append("\r\n");
    pos = lf + 1;
  }
  return out + ".\r\n";
}

// Display columns of a UTF-8 row: every character's, a mark with nothing before it one.
int utf8_columns_of(std::string_view row) {
  int columns = 0;
  bool base = false;
  for (char32_t cp : text::decode_text(row, text::Charset::kUtf8)) {
    const int w = cp < 0x80 ? 1 : ui::char_columns(ui::shown_char(cp));
    columns += w == 0 && !base ? 1 : w;
    if (w > 0 || !base) base = cp >= 0x20 && cp != 0x7F;
  }
  return columns;
}

void check_row(int result, std::string_view row) {
  fuzz::check(result == 0 || result == -1, "read_row gives 0 or -1");
  fuzz::check(result == 0 || row.empty(), "no row leaves out empty");
  if (charset == text::Charset::kUtf8)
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
void check_view(const pager::TextView& view, std::string_view file) {
  const std::int64_t start = view.first_block * pager::kBlockSize;
  fuzz::check(view.top <= view.bottom && start + view.top >= 0 &&
                  start + view.bottom <= static_cast<std::int64_t>(file.size()),
              "the edges are ordered within the file");
  fuzz::check(0 <= view.filled && view.filled <= pager::kBufferSize, "0 <= filled <= 16384");
  fuzz::check(view.first_block >= 0, "first_block >= 0");
  fuzz::check(start + view.filled <= static_cast<std::int64_t>(file.size()),
              "the buffer ends within the file");
  if (view.first_block != seen.block || view.filled != seen.filled || ++seen.calls % 64 == 0) {
    seen.block = view.first_block;
    seen.filled = view.filled;
    fuzz::check(std::memcmp(view.buffer.data(), file.data() + start,
                            static_cast<std::size_t>(view.filled)) == 0,
                "the buffer holds the file's bytes");
  }
  fuzz::check(view.first_block == 0 || view.filled >= pager::kBufferSize - pager::kBlockSize,
              "a buffer past block 0 holds at least 12288 bytes");
}

// One move that must give want, read as the pager reads it: without a copy.
void check_move(pager::TextView& view, pager::RowMove move, const std::string& want,
                std::string_view file) {
  std::string scratch;
  std::string_view row;
  const int result = pager::read_row(view, row, scratch, kWidth, move);
  check_row(result, row);
  check_view(view, file);
  fuzz::check(result == 0 && row == want, "the pager's walk gives the text's rows in order");
}

// The pager's walk: a page of 23 rows from the start, one row forward at a time to the end
// (the top following), then one row back at a time to the start (the bottom following).
void check_walk(pager::TextView& view, const std::vector<std::string>& rows,
                std::string_view file) {
  pager::view_home(view);
  std::size_t top = 0, bottom = 0;
  for (; bottom < rows.size(); ++bottom) {
    check_move(view, pager::BOTTOM_DOWN, rows[bottom], file);
    if (bottom >= static_cast<std::size_t>(kPageRows)) {
      check_move(view, pager::TOP_DOWN, rows[top++], file);
    }
  }
  std::string row;
  fuzz::check(pager::read_row(view, row, kWidth, pager::BOTTOM_DOWN) == -1,
              "the walk down ends after the last row");
  while (top > 0) {
    check_move(view, pager::TOP_UP, rows[--top], file);
    check_move(view, pager::BOTTOM_UP, rows[--bottom], file);
  }
  fuzz::check(pager::read_row(view, row, kWidth, pager::TOP_UP) == -1,
              "the walk up ends at the first row");
}

// A full pass of one move until no row, compared with the model's rows.
void check_pass(pager::TextView& view, pager::RowMove move, const std::vector<std::string>& want,
                std::string_view file) {
  std::string row;
  for (std::size_t i = 0; i <= want.size(); ++i) {
    const int result = pager::read_row(view, row, kWidth, move);
    check_row(result, row);
    check_view(view, file);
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
  charset = scale % 2 == 1 ? text::Charset::kUtf8 : text::Charset::kCp437;
  const std::size_t target = kRepeatScale * scale * scale;
  const std::uint8_t script_byte = in.byte();
  const bool wire = (script_byte & 0x80) != 0;
  const std::string_view script = in.take(script_byte & 0x7f);
  const std::string_view unit = in.rest();

  std::string text(unit);
  if (!unit.empty()) {
    while (text.size() < target) text.append(unit);
    if (text.size() > unit.size()) text.resize(std::max(target, unit.size()));
  }
  const std::string file = wire ? wire_form(text) : text;
  const std::string shown = shown_text(file);
  if (wire && looks_wire(file)) {
    std::string native = text;
    if (!native.empty() && native.back() != '\n') native.push_back('\n');
    fuzz::check(lines_of(shown) == lines_of(native),
                "the wire form stands for the lines it was made of");
  }
  const std::string path = fuzz::scratch().path("article");
  if (!fuzz::write_file(path, file)) return 0;

  static pager::TextView view;  // one record for every input, as the pager's
  fuzz::check(testutil::open_view(view, path, charset) == 0, "view_open opens a regular file");
  fuzz::check(view.wire == looks_wire(file), "the text is classified as the model says");
  check_view(view, file);

  const std::vector<std::string> lines = lines_of(shown);
  const std::vector<std::string> down = rows_down(lines);
  check_pass(view, pager::BOTTOM_DOWN, down, file);
  if (file.size() <= static_cast<std::size_t>(pager::kBufferSize)) {
    // The whole file stays in the buffer, so the moves between the edges can walk all of it:
    // the top down to the bottom, and after the start again, the bottom back up to the top.
    check_pass(view, pager::TOP_DOWN, down, file);
    pager::view_home(view);
    check_pass(view, pager::BOTTOM_DOWN, down, file);
    check_pass(view, pager::BOTTOM_UP, rows_up(lines), file);
  }
  pager::view_end(view, 0, kWidth);
  check_view(view, file);
  fuzz::check(view.first_block * pager::kBlockSize + view.top == pager::text_end(view),
              "the end with no rows is the end of the text");
  check_pass(view, pager::TOP_UP, rows_up(lines), file);
  const bool short_lines = std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.size() <= static_cast<std::size_t>(pager::kLinePiece);
  });
  constexpr std::size_t kWalkedSize = 65536;  // enough for pages that span more than the buffer
  if (short_lines && file.size() <= kWalkedSize) check_walk(view, down, file);

  pager::view_home(view);
  check_view(view, file);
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
        check_view(view, file);
      }
    }
    check_view(view, file);
  }
  pager::view_close(view);
  ::unlink(path.c_str());
  return 0;
}
