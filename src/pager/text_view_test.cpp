// Tests of the sliding text buffer: row cutting, the four moves, the slides, the placing at
// the start and the end, and files that change while they are paged. Rows are checked
// against a model cut in the test from the file's lines.
#include "pager/text_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testutil/rows.h"
#include "testutil/temp_tree.h"
#include "testutil/view.h"
#include "testutil/wire_texts.h"

namespace pager {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 80;
constexpr int kPageRows = 23;

int notices = 0;
void count_notice() { ++notices; }

// One screen row of the model and the file offset where it begins.
struct ModelRow {
  std::string text;
  std::int64_t start = 0;
};

struct Model {
  std::vector<ModelRow> rows;
  std::int64_t end = 0;  // where the edge stands after the last row
  std::int64_t offset_of(std::size_t row) const {
    return row < rows.size() ? rows[row].start : end;
  }
};

// Cuts text into rows the plain way: line by line, CR dropped, TAB to the next multiple of 8.
Model model_of(const std::string& text, int width = kWidth) {
  Model m;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    const std::size_t line_end = lf == std::string::npos ? text.size() : lf;
    std::vector<std::size_t> chars;  // offsets of the line's characters
    for (std::size_t i = pos; i < line_end; ++i) {
      if (text[i] != '\r') chars.push_back(i);
    }
    if (lf == std::string::npos && chars.empty()) break;  // only CR bytes after the last LF
    std::size_t i = 0;
    std::int64_t row_start = static_cast<std::int64_t>(pos);
    for (;;) {
      std::string row;
      int col = 0;
      while (i < chars.size() && col < width) {
        const char c = text[chars[i++]];
        if (c == '\t') {
          const int stop = std::min(width, (col / 8 + 1) * 8);
          row.append(static_cast<std::size_t>(stop - col), ' ');
          col = stop;
        } else {
          row.push_back(c);
          ++col;
        }
      }
      m.rows.push_back({row, row_start});
      if (i == chars.size()) break;
      row_start = static_cast<std::int64_t>(chars[i]);
    }
    pos = lf == std::string::npos ? text.size() : lf + 1;
    m.end = static_cast<std::int64_t>(pos);
  }
  return m;
}

std::int64_t offset_of(const TextView& v, std::int64_t index) {
  return v.first_block * kBlockSize + index;
}

// The edges are ordered within the file; the buffer holds at most 16384 bytes of it.
void expect_invariants(const TextView& v) {
  EXPECT_LE(0, offset_of(v, v.top));
  EXPECT_LE(v.top, v.bottom);
  EXPECT_LE(offset_of(v, v.bottom), v.file_size);
  EXPECT_LE(0, v.filled);
  EXPECT_LE(v.filled, kBufferSize);
  EXPECT_LE(0, v.first_block);
  EXPECT_LE(offset_of(v, v.filled), v.file_size);
}

// A page of the pager's size over ordinary lines lies in the buffer.
void expect_page_in_buffer(const TextView& v) {
  expect_invariants(v);
  EXPECT_LE(0, v.top);
  EXPECT_LE(v.bottom, v.filled);
}

// The buffer holds the file's bytes from its first block on.
void expect_buffer_matches(const TextView& v, const std::string& content) {
  const auto from = static_cast<std::size_t>(offset_of(v, 0));
  ASSERT_LE(from + static_cast<std::size_t>(v.filled), content.size());
  EXPECT_EQ(0,
            std::memcmp(v.buffer.data(), content.data() + from, static_cast<std::size_t>(v.filled)))
      << "buffer differs from the file at block " << v.first_block;
}

int open_fd_count() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Numbered lines of varying length, with tabs, CR LF ends, empty lines and wrapped lines
// (all shorter than 256 characters, so rows going up are the rows going down).
std::string numbered_lines(int count, unsigned seed = 1) {
  std::string text;
  unsigned state = seed;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i);
    const unsigned kind = next() % 10;
    const unsigned len = next() % 200;
    if (kind == 0) {
      line.clear();
    } else {
      while (line.size() < len) line.push_back(static_cast<char>('a' + next() % 26));
      // Count and character rather than a one-character literal: GCC 12 at -O3 reports a
      // false -Wrestrict inside libstdc++ for the literal form.
      if (kind == 1) line.insert(line.size() / 2, 1, '\t');
      if (kind == 2) line.insert(line.size() / 3, 1, '\r');
    }
    text += line;
    text += kind == 3 ? "\r\n" : "\n";
  }
  return text;
}

class TextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notices = 0;
    view_->on_read = count_notice;
  }
  void TearDown() override { view_->fd.reset(); }

  std::string write(const std::string& content, const std::string& name = "text") {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  TextView& open(const std::string& content) {
    path_ = write(content);
    EXPECT_EQ(0, testutil::open_view(*view_, path_));
    return *view_;
  }

  // Reads rows with move until there is none (at most limit).
  std::vector<std::string> read_all(RowMove move, int limit = 100000) {
    std::vector<std::string> rows;
    std::string row;
    while (static_cast<int>(rows.size()) < limit && read_row(*view_, row, kWidth, move) == 0) {
      rows.push_back(row);
      expect_invariants(*view_);
    }
    return rows;
  }

  testutil::TempTree tree_;
  fs::path dir_ = tree_.root();
  std::string path_;
  std::unique_ptr<TextView> view_ = std::make_unique<TextView>();
};

struct RowCase {
  const char* name;
  std::string content;
  std::vector<std::string> down;  // rows read downward from the start
  std::vector<std::string> up;    // rows read upward from the end, the last row first
};

std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 26 + (i / 26 % 2) * 32));
  return s;
}

// text with a CR after every 7th character, which the rows never show.
std::string with_crs(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (i % 7 == 6) out.push_back('\r');
  }
  return out;
}

TEST_F(TextViewTest, CutsRowsGoingDownAndUp) {
  const std::string x80(80, 'x');
  const std::string a78(78, 'a');
  const std::string s = letters(300);
  auto sub = [&s](std::size_t at, std::size_t n) { return s.substr(at, n); };
  const std::vector<RowCase> cases = {
      {"exactly 80 columns", x80 + "\n", {x80}, {x80}},
      {"81 columns", x80 + "y\n", {x80, "y"}, {"y", x80}},
      {"TAB at column 78", a78 + "\tb\n", {a78 + "  ", "b"}, {"b", a78 + "  "}},
      {"TAB reaching the width ends the line",
       std::string(79, 'c') + "\t\n",
       {std::string(79, 'c') + " "},
       {std::string(79, 'c') + " "}},
      {"tab stops", "\tx\nab\tc\n", {"        x", "ab      c"}, {"ab      c", "        x"}},
      {"300 characters",
       s + "\n",
       {sub(0, 80), sub(80, 80), sub(160, 80), sub(240, 60)},
       {sub(284, 16), sub(268, 16), sub(252, 16), sub(240, 12), sub(160, 80), sub(80, 80),
        sub(0, 80)}},
      {"300 characters with CR bytes",
       with_crs(s) + "\r\n",
       {sub(0, 80), sub(80, 80), sub(160, 80), sub(240, 60)},
       {sub(284, 16), sub(268, 16), sub(252, 16), sub(240, 12), sub(160, 80), sub(80, 80),
        sub(0, 80)}},
      {"LF ends", "one\ntwo\n\nthree\n", {"one", "two", "", "three"}, {"three", "", "two", "one"}},
      {"CR LF ends",
       "one\r\ntwo\r\n\r\nthree\r\n",
       {"one", "two", "", "three"},
       {"three", "", "two", "one"}},
      {"CR inside a line", "a\rb\r\r\n", {"ab"}, {"ab"}},
      {"CR bytes before a wrapped row", x80 + "\r\r\ry\n", {x80, "y"}, {"y", x80}},
      {"no final LF", "first\nlast", {"first", "last"}, {"last", "first"}},
      {"empty file", "", {}, {}},
      {"empty line", "\n", {""}, {""}},
      {"control and high bytes",
       std::string("\x01\x1b\x7f\xff\0z\n", 7),
       {std::string("\x01\x1b\x7f\xff\0z", 6)},
       {std::string("\x01\x1b\x7f\xff\0z", 6)}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextView& v = open(c.content);
    notices = 0;
    EXPECT_EQ(c.down, read_all(BOTTOM_DOWN));
    EXPECT_EQ(static_cast<std::int64_t>(c.content.size()), offset_of(v, v.bottom));
    EXPECT_EQ(c.content.empty() ? 0 : 1, notices);
    v.top = v.bottom;
    EXPECT_EQ(c.up, read_all(TOP_UP));
    EXPECT_EQ(0, v.top);

    // At the start of the text TOP_UP gives no row and changes nothing.
    std::string row = "untouched";
    const std::int64_t bottom = v.bottom;
    const int filled = v.filled;
    EXPECT_EQ(-1, read_row(v, row, kWidth, TOP_UP));
    EXPECT_EQ(0, v.top);
    EXPECT_EQ(bottom, v.bottom);
    EXPECT_EQ(filled, v.filled);
    EXPECT_EQ(0, v.first_block);
    EXPECT_EQ(c.content.empty() ? 0 : 1, notices);
    view_close(v);
  }
}

TEST_F(TextViewTest, EmptyFileGivesNoRowAtOnce) {
  TextView& v = open("");
  std::string row;
  EXPECT_EQ(-1, read_row(v, row, kWidth, BOTTOM_DOWN));
  EXPECT_EQ(-1, read_row(v, row, kWidth, TOP_UP));
  view_end(v, kPageRows, kWidth);
  EXPECT_EQ(-1, read_row(v, row, kWidth, BOTTOM_DOWN));
  EXPECT_EQ(0, notices);
  EXPECT_EQ(0, v.bytes_read);
  expect_invariants(v);
}

// Rows with TABs are cut as the model cuts them: TABs after a character or two, a TAB that
// begins the next row of a full one, and many TABs in a row (a wide screen); in CP437 and, the
// same ASCII text, in UTF-8.
TEST_F(TextViewTest, RowsWithTabsAsTheModelCutsThem) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += i % 3 == 0 ? "\t" : "ab\t";
  text += "x\n" + std::string(80, 'y') + "\tz\n\t\t\tw\r\n" + std::string(79, 'q') + "\t\t\n";
  for (int i = 0; i < 200; ++i)
    text += std::string(static_cast<std::size_t>(i % 13), 'k') + "\t.\n";
  const std::string path = write(text);
  for (const int width : {80, 200}) {
    const Model m = model_of(text, width);
    for (const text::Charset charset : {text::Charset::kCp437, text::Charset::kUtf8}) {
      SCOPED_TRACE(testing::Message()
                   << "width " << width << " charset " << static_cast<int>(charset));
      ASSERT_EQ(0, testutil::open_view(*view_, path));
      view_->charset = charset;
      std::string row;
      for (const ModelRow& r : m.rows) {
        ASSERT_EQ(offset_of(*view_, view_->bottom), r.start);
        ASSERT_EQ(0, read_row(*view_, row, width, BOTTOM_DOWN));
        ASSERT_EQ(row, r.text);
      }
      EXPECT_EQ(offset_of(*view_, view_->bottom), m.end);
      EXPECT_EQ(-1, read_row(*view_, row, width, BOTTOM_DOWN));
    }
  }
}

// The form without a copy gives the same rows, moving both edges: a row that lies whole in the
// buffer comes out as its bytes there (all but the few that meet the buffer's end), one built
// of TABs or of CR-split bytes from scratch. The row is checked before the next move, which
// may change the buffer under it.
TEST_F(TextViewTest, RowsWithoutACopyAreTheBuffersBytes) {
  std::string text;
  for (int i = 0; i < 900; ++i)
    text += i % 5 == 0 ? "a\tb\n" : i % 7 == 0 ? "q\rr\n" : letters(i % 130) + "\n";
  const std::string path = write(text);
  const Model m = model_of(text);
  for (const text::Charset charset : {text::Charset::kCp437, text::Charset::kUtf8}) {
    SCOPED_TRACE(static_cast<int>(charset));
    ASSERT_EQ(0, testutil::open_view(*view_, path));
    view_->charset = charset;
    std::string scratch;
    std::string_view row;
    const char* buffer = reinterpret_cast<const char*>(view_->buffer.data());
    int in_buffer = 0;
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
      ASSERT_EQ(0, read_row(*view_, row, scratch, kWidth, BOTTOM_DOWN));
      ASSERT_EQ(m.rows[i].text, row);
      const std::string& line = m.rows[i].text;
      const bool built = line.find(' ') != std::string::npos || line == "qr";
      if (row.data() >= buffer && row.data() + row.size() <= buffer + kBufferSize) {
        EXPECT_FALSE(built) << i;
        ++in_buffer;
      } else {
        EXPECT_EQ(scratch.data(), row.data()) << i;  // built, or near the buffer's end
      }
      if (i >= static_cast<std::size_t>(kPageRows)) {  // the top follows a page behind
        ASSERT_EQ(0, read_row(*view_, row, scratch, kWidth, TOP_DOWN));
        ASSERT_EQ(m.rows[i - kPageRows].text, row);
      }
      expect_invariants(*view_);
    }
    EXPECT_EQ(-1, read_row(*view_, row, scratch, kWidth, BOTTOM_DOWN));
    EXPECT_TRUE(row.empty());
    EXPECT_GT(in_buffer, 820);  // of the 850 rows of neither kind
  }
}

// The inner moves pass over a row between the edges even when the page is one line whose
// rows lie within 256 characters (a line of TABs), and stop at the other edge; with and
// without CR bytes among the characters.
TEST_F(TextViewTest, InnerMovesStayBetweenTheEdges) {
  const std::string tabs(40, '\t');  // four rows of ten TABs
  std::string tabs_cr = tabs;
  // Count and character, not a literal: see numbered_lines (GCC 12 -Wrestrict false positive).
  tabs_cr.insert(30, 2, '\r');
  tabs_cr.insert(10, 1, '\r');
  for (const std::string& content : {"abc\n" + tabs + "\n", "abc\r\n" + tabs_cr + "\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(content));
    const Model m = model_of(content);
    ASSERT_EQ(5u, m.rows.size());
    TextView& v = open(content);
    std::string row;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
    ASSERT_EQ(m.end, v.bottom);
    struct Step {
      RowMove move;
      int row;         // model row expected, -1 for no row
      std::size_t at;  // model row where the moved edge then stands
    };
    const Step steps[] = {{TOP_DOWN, 0, 1},  {TOP_DOWN, 1, 2},  {BOTTOM_UP, 4, 4},
                          {BOTTOM_UP, 3, 3}, {BOTTOM_UP, 2, 2}, {BOTTOM_UP, -1, 2},
                          {TOP_DOWN, -1, 2}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.move);
      ASSERT_EQ(step.row < 0 ? -1 : 0, read_row(v, row, kWidth, step.move));
      if (step.row >= 0) {
        EXPECT_EQ(m.rows[static_cast<std::size_t>(step.row)].text, row);
      }
      EXPECT_EQ(m.offset_of(step.at), step.move == TOP_DOWN ? v.top : v.bottom);
      expect_invariants(v);
    }
  }

  // An empty line at the top is a row for BOTTOM_UP too.
  for (const std::string& content : {std::string("\nxy\n"), std::string("\r\n\rxy\r\n")}) {
    SCOPED_TRACE(testing::PrintToString(content));
    TextView& v = open(content);
    std::string row;
    ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
    const std::int64_t second = v.bottom;
    ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
    EXPECT_EQ(0, read_row(v, row, kWidth, BOTTOM_UP));
    EXPECT_EQ("xy", row);
    EXPECT_EQ(second, v.bottom);
    EXPECT_EQ(0, read_row(v, row, kWidth, BOTTOM_UP));
    EXPECT_EQ("", row);
    EXPECT_EQ(0, v.bottom);
    EXPECT_EQ(-1, read_row(v, row, kWidth, BOTTOM_UP));
  }
  EXPECT_EQ(4, notices);  // each file was read once
}

TEST_F(TextViewTest, CutFunctionsReportWhatTheRowsTook) {
  std::string row;
  using testutil::cut_first_row;
  EXPECT_EQ(0, cut_first_row(std::string(80, 'x'), kWidth, row));
  EXPECT_EQ(80, cut_first_row(std::string(81, 'x'), kWidth, row));
  EXPECT_EQ(79, cut_first_row(std::string(78, 'a') + "\tbc", kWidth, row));
  EXPECT_EQ(std::string(78, 'a') + "  ", row);
  EXPECT_EQ(240u, cut_last_row(letters(256), kWidth, row, text::Charset::kCp437));
  EXPECT_EQ(letters(256).substr(240), row);
  EXPECT_EQ(0u, cut_last_row("", kWidth, row, text::Charset::kCp437));
  EXPECT_EQ("", row);
}

// Pages a multi-block file as a 23-row pager does, one row at a time down to the end and
// back up to the start, checking every row, both edges and every read.
TEST_F(TextViewTest, WalksDownAndUpThroughTheSlides) {
  const std::string content = numbered_lines(3000);
  ASSERT_GT(content.size(), 20u * kBlockSize);
  const Model m = model_of(content);
  TextView& v = open(content);
  std::string row;
  std::size_t t = 0, b = 0;
  int shown = 0;
  std::int64_t reads_down = 0;

  // Runs one move, checks the row and the reads it made.
  auto step = [&](RowMove move, std::size_t expected_row) {
    const int notices_before = notices;
    const std::int64_t bytes_before = v.bytes_read;
    ASSERT_EQ(0, read_row(v, row, kWidth, move));
    ASSERT_EQ(m.rows[expected_row].text, row) << "row " << expected_row << " move " << move;
    const bool read = v.bytes_read != bytes_before;
    EXPECT_EQ(read ? 1 : 0, notices - notices_before);
    if (move == TOP_DOWN || move == BOTTOM_UP) {
      EXPECT_FALSE(read);
    }
    if (read) expect_buffer_matches(v, content);
  };
  auto check_edges = [&] {
    expect_page_in_buffer(v);
    ASSERT_EQ(m.offset_of(t), offset_of(v, v.top));
    ASSERT_EQ(m.offset_of(b), offset_of(v, v.bottom));
  };

  for (; shown < kPageRows; ++shown) ASSERT_NO_FATAL_FAILURE(step(BOTTOM_DOWN, b++));
  ASSERT_NO_FATAL_FAILURE(check_edges());
  while (b < m.rows.size()) {
    ASSERT_NO_FATAL_FAILURE(step(BOTTOM_DOWN, b++));
    ASSERT_NO_FATAL_FAILURE(step(TOP_DOWN, t++));
    ASSERT_NO_FATAL_FAILURE(check_edges());
  }
  reads_down = v.bytes_read;
  EXPECT_EQ(static_cast<std::int64_t>(content.size()), reads_down);  // every byte read once
  EXPECT_EQ(-1, read_row(v, row, kWidth, BOTTOM_DOWN));
  check_edges();
  const std::int64_t last_block = v.first_block;
  EXPECT_GT(last_block, 0);

  while (t > 0) {
    ASSERT_NO_FATAL_FAILURE(step(TOP_UP, --t));
    ASSERT_NO_FATAL_FAILURE(step(BOTTOM_UP, --b));
    ASSERT_NO_FATAL_FAILURE(check_edges());
  }
  EXPECT_EQ(0, v.first_block);
  // Going up reads each block left behind once more.
  EXPECT_EQ(reads_down + last_block * kBlockSize, v.bytes_read);
  const int notices_before = notices;
  EXPECT_EQ(-1, read_row(v, row, kWidth, TOP_UP));
  EXPECT_EQ(notices_before, notices);
  check_edges();
}

struct EndCase {
  const char* name;
  int lines;
  std::int64_t size;        // when above 0, the text is cut to this many bytes
  std::int64_t reads_kept;  // bytes read by view_end after the first page, -1: all it loads
};

// Places the page at the end on small and large files, fresh and after the first page.
TEST_F(TextViewTest, PlacesThePageAtTheEnd) {
  const std::vector<EndCase> cases = {
      {"10 lines", 10, 0, 0},
      {"23 lines", 23, 0, 0},
      {"16383 bytes", 600, 16383, 0},
      {"exactly 16384 bytes", 600, 16384, 0},  // blocks 1 to 3 are kept
      {"16385 bytes", 600, 16385, 1},
      {"28000 bytes", 600, 28000, 28000 - kBufferSize},
      {"large", 5000, 0, -1},
  };
  for (const EndCase& c : cases) {
    for (const bool first_page_read : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (first_page_read ? " after the first page" : " fresh"));
      std::string content = numbered_lines(c.lines, 7);
      if (c.size > 0) {
        content.resize(static_cast<std::size_t>(c.size) - 1, 'z');
        content += "\n";
      }
      const Model m = model_of(content);
      const auto size = static_cast<std::int64_t>(content.size());
      TextView& v = open(content);
      std::string row;
      if (first_page_read) {
        for (int i = 0; i < kPageRows; ++i) read_row(v, row, kWidth, BOTTOM_DOWN);
      }
      const int notices_before = notices;
      const std::int64_t bytes_before = v.bytes_read;
      view_end(v, kPageRows, kWidth);
      expect_invariants(v);
      EXPECT_EQ(v.top, v.bottom);
      const std::int64_t k = size < kBufferSize ? 0 : size / kBlockSize - 3;
      EXPECT_EQ(k, v.first_block);
      EXPECT_EQ(size - k * kBlockSize, v.filled);
      EXPECT_LE(v.filled, kBufferSize);
      expect_buffer_matches(v, content);
      const std::int64_t loaded = size - k * kBlockSize;
      EXPECT_EQ(first_page_read && c.reads_kept >= 0 ? c.reads_kept : loaded,
                v.bytes_read - bytes_before);
      const bool read = v.bytes_read != bytes_before;
      EXPECT_EQ(read ? 1 : 0, notices - notices_before);

      const std::size_t first = m.rows.size() > kPageRows ? m.rows.size() - kPageRows : 0;
      std::vector<std::string> expected;
      for (std::size_t i = first; i < m.rows.size(); ++i) expected.push_back(m.rows[i].text);
      EXPECT_EQ(m.offset_of(first), offset_of(v, v.top));
      EXPECT_EQ(expected, read_all(BOTTOM_DOWN, kPageRows + 1));
      view_close(v);
    }
  }
}

TEST_F(TextViewTest, HomeKeepsBlockZeroAndReloadsOtherwise) {
  const std::string small = numbered_lines(40, 3);
  const Model ms = model_of(small);
  TextView& v = open(small);
  std::string row;
  for (int i = 0; i < kPageRows + 1; ++i) read_row(v, row, kWidth, BOTTOM_DOWN);
  read_row(v, row, kWidth, TOP_DOWN);
  const int filled = v.filled;
  const int notices_before = notices;
  view_home(v);
  EXPECT_EQ(0, v.top);
  EXPECT_EQ(0, v.bottom);
  EXPECT_EQ(filled, v.filled);
  ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
  EXPECT_EQ(ms.rows[0].text, row);
  EXPECT_EQ(notices_before, notices);

  const std::string large = numbered_lines(3000, 4);
  const Model ml = model_of(large);
  TextView& w = open(large);
  view_end(w, kPageRows, kWidth);
  ASSERT_GT(w.first_block, 0);
  view_home(w);
  EXPECT_EQ(0, w.first_block);
  EXPECT_EQ(0, w.filled);
  const std::int64_t bytes_before = w.bytes_read;
  const int notices_home = notices;
  EXPECT_EQ(std::vector<std::string>({ml.rows[0].text, ml.rows[1].text}), read_all(BOTTOM_DOWN, 2));
  EXPECT_EQ(notices_home + 1, notices);
  EXPECT_EQ(bytes_before + kBufferSize, w.bytes_read);
  expect_buffer_matches(w, large);
}

TEST_F(TextViewTest, OpenRefusesWhatIsNoRegularFileAndLeaksNothing) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const int fds = open_fd_count();
  TextView& v = *view_;
  for (const std::string& path : {(dir_ / "missing").string(), dir_.string(), fifo}) {
    SCOPED_TRACE(path);
    EXPECT_NE(0, testutil::open_view(v, path));
    EXPECT_FALSE(v.fd.is_open());
    EXPECT_EQ(fds, open_fd_count());
  }
  const std::string a = write("first\n", "a");
  const std::string b = write("second\n", "b");
  ASSERT_EQ(0, testutil::open_view(v, a));
  EXPECT_EQ(fds + 1, open_fd_count());
  std::string row;
  read_row(v, row, kWidth, BOTTOM_DOWN);
  ASSERT_EQ(0, testutil::open_view(v, b));  // the record is reused: the old file is closed
  EXPECT_EQ(fds + 1, open_fd_count());
  EXPECT_EQ(b, v.path);
  EXPECT_EQ(0, v.top + v.bottom + v.filled);
  EXPECT_EQ(std::vector<std::string>{"second"}, read_all(BOTTOM_DOWN));
  EXPECT_NE(0, view_open(v, spool::PagedText{}));  // a failure leaves the view as it was
  EXPECT_EQ(b, v.path);
  view_close(v);
  EXPECT_EQ(fds, open_fd_count());
}

// A file cut shorter while it is paged ends where the file now ends: no row comes from
// past it, and no move loops or fails.
TEST_F(TextViewTest, FileTruncatedWhilePaged) {
  const std::string content = numbered_lines(4000, 5);
  std::string row;

  // Cut before the first read and after the first page: going down stops at the new end.
  for (const std::size_t cut_after_rows : {std::size_t{0}, std::size_t{kPageRows}}) {
    SCOPED_TRACE(cut_after_rows);
    TextView& v = open(content);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < cut_after_rows; ++i) {
      ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
      rows.push_back(row);
    }
    const std::size_t cut = 20000;
    ASSERT_EQ(0, ::truncate(path_.c_str(), static_cast<off_t>(cut)));
    for (const std::string& r : read_all(BOTTOM_DOWN)) rows.push_back(r);
    std::vector<std::string> expected;
    for (const ModelRow& r : model_of(content.substr(0, cut)).rows) expected.push_back(r.text);
    EXPECT_EQ(expected, rows);
    EXPECT_EQ(static_cast<std::int64_t>(cut), v.file_size);
    EXPECT_EQ(-1, read_row(v, row, kWidth, BOTTOM_DOWN));
    expect_invariants(v);
  }

  // Cut below what the buffer holds: the rows read before the cut come out, then going
  // down ends and going up gives the rows of what is left.
  {
    TextView& v = open(content);
    for (int i = 0; i < kPageRows; ++i) ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
    const std::size_t cut = 10000;
    ASSERT_EQ(0, ::truncate(path_.c_str(), static_cast<off_t>(cut)));
    std::vector<std::string> rows;
    std::vector<std::string> expected;
    for (const ModelRow& r : model_of(content.substr(0, kBufferSize)).rows)
      expected.push_back(r.text);
    expected.erase(expected.begin(), expected.begin() + kPageRows);
    EXPECT_EQ(expected, read_all(BOTTOM_DOWN));
    EXPECT_EQ(static_cast<std::int64_t>(cut), v.file_size);
    EXPECT_EQ(static_cast<std::int64_t>(cut), offset_of(v, v.bottom));
    v.top = v.bottom;
    expected.clear();
    for (const ModelRow& r : model_of(content.substr(0, cut)).rows)
      expected.insert(expected.begin(), r.text);
    EXPECT_EQ(expected, read_all(TOP_UP));
    expect_buffer_matches(v, content.substr(0, cut));
  }

  // Placing at the end after the file was cut shows the last rows of what is left.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{5000}, std::size_t{60000}}) {
    SCOPED_TRACE(cut);
    TextView& v = open(content);
    ASSERT_EQ(0, ::truncate(path_.c_str(), static_cast<off_t>(cut)));
    view_end(v, kPageRows, kWidth);
    expect_invariants(v);
    const Model m = model_of(content.substr(0, cut));
    const std::size_t first = m.rows.size() > kPageRows ? m.rows.size() - kPageRows : 0;
    std::vector<std::string> expected;
    for (std::size_t i = first; i < m.rows.size(); ++i) expected.push_back(m.rows[i].text);
    EXPECT_EQ(expected, read_all(BOTTOM_DOWN, kPageRows + 1));
    EXPECT_EQ(static_cast<std::int64_t>(cut), v.file_size);
  }

  // Going up from the end when the blocks before the buffer are gone: the rows in the
  // buffer come out, then the move ends with no row; starting again from home shows nothing.
  TextView& v = open(content);
  view_end(v, kPageRows, kWidth);
  ASSERT_GT(v.first_block, 0);
  ASSERT_EQ(0, ::truncate(path_.c_str(), 0));
  const std::vector<std::string> up = read_all(TOP_UP, 100000);
  EXPECT_LT(up.size(), 1000u);
  EXPECT_EQ(-1, read_row(v, row, kWidth, TOP_UP));
  expect_invariants(v);
  view_home(v);
  EXPECT_EQ(-1, read_row(v, row, kWidth, BOTTOM_DOWN));
  EXPECT_EQ(0, v.file_size);
}

// Runs of thousands of CR bytes make pages span more than a slide keeps. Single-edge passes
// still give every row, and a pager walk keeps the invariants and ends.
TEST_F(TextViewTest, PagesSpanningMoreThanASlideKeeps) {
  std::string content;
  for (int i = 0; i < 60; ++i) {
    content += "line " + std::to_string(i);
    if (i % 7 == 3) content += std::string(13000, '\r') + "cr";
    if (i % 11 == 5) content += std::string(81, 'w') + std::string(20000, '\r') + "after";
    content += "\n";
  }
  const Model m = model_of(content);
  std::vector<std::string> expected;
  for (const ModelRow& r : m.rows) expected.push_back(r.text);

  TextView& v = open(content);
  std::vector<std::string> down;
  std::string row;
  for (std::size_t i = 0; read_row(v, row, kWidth, BOTTOM_DOWN) == 0; ++i) {
    down.push_back(row);
    expect_invariants(v);
    ASSERT_EQ(m.offset_of(i + 1), offset_of(v, v.bottom));
  }
  EXPECT_EQ(expected, down);

  view_end(v, 0, kWidth);
  std::vector<std::string> up = read_all(TOP_UP);
  EXPECT_EQ(std::vector<std::string>(expected.rbegin(), expected.rend()), up);

  // The pager's walk: down to the end and back, each edge following the other, every row
  // and both edges where the model has them.
  view_home(v);
  std::size_t t = 0, b = 0;
  auto step = [&](RowMove move, std::size_t expected_row) {
    ASSERT_EQ(0, read_row(v, row, kWidth, move)) << "move " << move << " row " << expected_row;
    ASSERT_EQ(expected[expected_row], row) << "move " << move << " row " << expected_row;
    expect_invariants(v);
    expect_buffer_matches(v, content);
  };
  while (b < expected.size()) {
    ASSERT_NO_FATAL_FAILURE(step(BOTTOM_DOWN, b++));
    if (b > kPageRows) {
      ASSERT_NO_FATAL_FAILURE(step(TOP_DOWN, t++));
    }
    ASSERT_EQ(m.offset_of(t), offset_of(v, v.top));
    ASSERT_EQ(m.offset_of(b), offset_of(v, v.bottom));
  }
  EXPECT_EQ(-1, read_row(v, row, kWidth, BOTTOM_DOWN));
  while (t > 0) {
    ASSERT_NO_FATAL_FAILURE(step(TOP_UP, --t));
    ASSERT_NO_FATAL_FAILURE(step(BOTTOM_UP, --b));
    ASSERT_EQ(m.offset_of(t), offset_of(v, v.top));
    ASSERT_EQ(m.offset_of(b), offset_of(v, v.bottom));
  }
  EXPECT_EQ(-1, read_row(v, row, kWidth, TOP_UP));
  EXPECT_EQ(0, offset_of(v, v.top));
}

// The rows of the pager's walk: a page of 23 rows filled from the start, then one row forward
// at a time to the end (each BOTTOM_DOWN followed by TOP_DOWN), then one row back at a time
// to the start (TOP_UP, then BOTTOM_UP): every row met, in that order.
std::vector<std::string> pager_walk(TextView& v) {
  std::vector<std::string> rows;
  std::string row;
  view_home(v);
  int shown = 0;
  while (read_row(v, row, kWidth, BOTTOM_DOWN) == 0) {
    rows.push_back(row);
    if (shown < kPageRows) {
      ++shown;
    } else if (read_row(v, row, kWidth, TOP_DOWN) == 0) {
      rows.push_back(row);
    }
    expect_invariants(v);
  }
  while (read_row(v, row, kWidth, TOP_UP) == 0) {
    rows.push_back(row);
    if (read_row(v, row, kWidth, BOTTOM_UP) == 0) rows.push_back(row);
    expect_invariants(v);
  }
  return rows;
}

// Every pass of the row reader over a wire-format text gives the rows of its native form:
// down from the start, up from the end, the page at the end, and the pager's walk both ways.
TEST_F(TextViewTest, WireFormatShowsTheRowsOfTheNativeText) {
  for (const testutil::WireCase& c : testutil::wire_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> native_rows;
    for (const ModelRow& r : model_of(c.shown).rows) native_rows.push_back(r.text);

    TextView native;
    const std::string native_path = write(c.shown, "native");
    ASSERT_EQ(0, testutil::open_view(native, native_path));
    view_end(native, 0, kWidth);
    std::vector<std::string> native_up;
    std::string row;
    while (read_row(native, row, kWidth, TOP_UP) == 0) native_up.push_back(row);
    view_end(native, kPageRows, kWidth);
    std::vector<std::string> native_last_page;
    while (read_row(native, row, kWidth, BOTTOM_DOWN) == 0) native_last_page.push_back(row);
    const std::vector<std::string> native_walk = pager_walk(native);

    TextView& v = open(c.file);
    EXPECT_EQ(native_rows, read_all(BOTTOM_DOWN));
    EXPECT_EQ(text_end(v), offset_of(v, v.bottom));
    view_end(v, 0, kWidth);
    EXPECT_EQ(native_up, read_all(TOP_UP));
    view_end(v, kPageRows, kWidth);
    EXPECT_EQ(native_last_page, read_all(BOTTOM_DOWN));
    EXPECT_EQ(native_walk, pager_walk(v));
    EXPECT_EQ(static_cast<std::int64_t>(c.file.size()), v.file_size);
    view_close(v);
  }
}

// The view pages a text in the form it comes classified in: a wire-format text ends where its
// final dot line begins, a native one with the file, and going down reads nothing but the text.
TEST_F(TextViewTest, TheTextEndsWhereItsFormSays) {
  const std::string big_wire = testutil::wire_form(numbered_lines(2000, 9));
  const std::string big_crlf_native = "Path: a\r\n" + numbered_lines(2000, 9);
  struct Case {
    const char* name;
    std::string content;
    std::int64_t end;
  };
  const std::vector<Case> cases = {
      {"small wire", "Path: a\r\nb\r\n.\r\n", 12},
      {"small native", "Path: a\nb\r\n.\r\n", 14},
      {"large wire", big_wire, static_cast<std::int64_t>(big_wire.size()) - 3},
      {"large native, CR LF first line", big_crlf_native,
       static_cast<std::int64_t>(big_crlf_native.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextView& v = open(c.content);
    EXPECT_EQ(c.end, text_end(v));
    std::string row;
    ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
    EXPECT_EQ(std::min<std::int64_t>(kBufferSize, static_cast<std::int64_t>(c.content.size())),
              v.bytes_read);
    view_end(v, kPageRows, kWidth);
    EXPECT_EQ(c.end, text_end(v));
    view_close(v);
  }
}

// A prefix held in memory and the file from an offset on page as one text: every pass and the
// pager's walk give the rows of the prefix and then of the file's part, each row with its part's
// charset; a wire-format part shows its native rows.
TEST_F(TextViewTest, APrefixAndTheFileFromAnOffsetPageAsOneText) {
  const std::string prefix = "From: Zo\xC3\xAB\nSubject: " + std::string(100, 's') + "\n\n";
  const std::string head = "Path: x\nFrom: raw\n\n";
  const std::string body = numbered_lines(3000, 11);  // past the buffer, so that it slides
  for (const bool wire : {false, true}) {
    SCOPED_TRACE(wire ? "wire" : "native");
    const std::string file = wire ? testutil::wire_form(head + body) : head + body;
    const std::string text = prefix + body;
    std::vector<std::string> expected;
    for (const ModelRow& r : model_of(text).rows) expected.push_back(r.text);
    TextView& v = *view_;
    spool::PagedText paged;
    paged.fd = util::UniqueFd(::open(write(file).c_str(), O_RDONLY | O_CLOEXEC));
    paged.name = "42";
    paged.prefix = prefix;
    paged.from = static_cast<std::int64_t>(wire ? head.size() + 3 : head.size());
    paged.charset = text::Charset::kLatin1;
    paged.wire = wire;
    paged.wire_end = static_cast<std::int64_t>(file.size()) - 3;
    ASSERT_EQ(0, view_open(v, std::move(paged)));
    const std::int64_t from = wire ? static_cast<std::int64_t>(head.size()) + 3  // CR LF
                                   : static_cast<std::int64_t>(head.size());
    EXPECT_EQ(static_cast<std::int64_t>(prefix.size() + file.size()) - from - (wire ? 3 : 0),
              text_end(v));
    const std::size_t prefix_rows = model_of(prefix).rows.size();
    std::vector<std::string> down;
    std::string row;
    while (read_row(v, row, kWidth, BOTTOM_DOWN) == 0) {
      EXPECT_EQ(v.row_charset,
                down.size() < prefix_rows ? text::Charset::kUtf8 : text::Charset::kLatin1)
          << down.size();
      down.push_back(row);
    }
    EXPECT_EQ(expected, down);
    view_end(v, 0, kWidth);
    EXPECT_EQ(std::vector<std::string>(expected.rbegin(), expected.rend()), read_all(TOP_UP));
    EXPECT_EQ(v.row_charset, text::Charset::kUtf8);  // the first row is the prefix's
    std::vector<std::string> walked = pager_walk(v);
    TextView plain;
    ASSERT_EQ(0, testutil::open_view(plain, write(text, "plain")));
    EXPECT_EQ(pager_walk(plain), walked);
    view_close(v);
  }
}

// A line of 40000 CR bytes between 30 short lines on each side: the page that holds it
// spans more than the buffer. The pager's walk still meets the file's rows in order.
TEST_F(TextViewTest, PageHoldingARunOfFortyThousandCrBytes) {
  std::string content;
  for (int i = 1; i <= 30; ++i) content += "before " + std::to_string(i) + "\n";
  content += "mid" + std::string(40000, '\r') + "X\n";
  for (int i = 1; i <= 30; ++i) content += "after " + std::to_string(i) + "\n";
  const Model m = model_of(content);
  ASSERT_EQ(61u, m.rows.size());
  TextView& v = open(content);

  // End, then 25 rows back and 25 forward, each edge where the model has it.
  view_end(v, kPageRows, kWidth);
  std::string row;
  std::size_t t = m.rows.size() - kPageRows, b = t;
  ASSERT_EQ(m.offset_of(t), offset_of(v, v.top));
  for (int i = 0; i < kPageRows; ++i) ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
  b += kPageRows;
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(0, read_row(v, row, kWidth, TOP_UP));
    ASSERT_EQ(m.rows[--t].text, row);
    ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_UP));
    ASSERT_EQ(m.rows[--b].text, row);
    ASSERT_EQ(m.offset_of(t), offset_of(v, v.top));
    ASSERT_EQ(m.offset_of(b), offset_of(v, v.bottom));
    expect_invariants(v);
  }
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(0, read_row(v, row, kWidth, BOTTOM_DOWN));
    ASSERT_EQ(m.rows[b++].text, row) << i;
    ASSERT_EQ(0, read_row(v, row, kWidth, TOP_DOWN));
    ASSERT_EQ(m.rows[t++].text, row) << i;
    ASSERT_EQ(m.offset_of(t), offset_of(v, v.top));
    ASSERT_EQ(m.offset_of(b), offset_of(v, v.bottom));
    expect_invariants(v);
  }
  expect_buffer_matches(v, content);
}

}  // namespace
}  // namespace pager
