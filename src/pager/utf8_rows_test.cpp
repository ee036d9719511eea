// UTF-8 rows through the row reader: a table of small texts checked row by row, both ways,
// against a model cut in the test with the C library's own UTF-8 decoder and character widths.
#include <gtest/gtest.h>
#include <wchar.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "pager/text_view.h"
#include "testutil/rows.h"
#include "testutil/temp_tree.h"
#include "testutil/view.h"
#include "ui/unicode.h"

namespace pager {
namespace {

using text::Charset;

constexpr int kWidth = 80;
constexpr int kPageRows = 23;

// The model: lines split at LF with CR dropped, characters decoded by mbrtowc (a byte it
// refuses is one column), widths by wcwidth (a character it cannot show is one column, a mark
// with nothing before it to join one column too).
struct Piece {
  std::string bytes;
  int columns;
  bool tab, base;
};

std::vector<Piece> pieces_of(const std::string& line) {
  std::vector<Piece> out;
  bool base = false;
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    if (b == '\t') {
      out.push_back({"\t", 0, true, false});
      base = false;
      ++i;
      continue;
    }
    mbstate_t state{};
    wchar_t wc = 0;
    const std::size_t n = mbrtowc(&wc, line.data() + i, line.size() - i, &state);
    int width = 1;
    std::size_t length = 1;
    if (n != static_cast<std::size_t>(-1) && n != static_cast<std::size_t>(-2) && n != 0) {
      length = n;
      width = b < 0x20 || b == 0x7F ? 1 : wcwidth(wc);
      if (width < 0) width = 1;
    }
    if (width == 0 && !base) width = 1;
    const bool carries = !(b < 0x20 || b == 0x7F);
    out.push_back({line.substr(i, length), width, false, width > 0 ? carries : base});
    base = out.back().base;
    i += length;
  }
  return out;
}

// The rows of a line, each with the bytes of the line it takes.
std::vector<std::pair<std::string, std::size_t>> model_cut(const std::string& line) {
  std::vector<std::pair<std::string, std::size_t>> rows;
  const std::vector<Piece> ps = pieces_of(line);
  std::size_t i = 0;
  do {
    std::string row;
    std::size_t taken = 0;
    int col = 0;
    int marks = 0;  // on the character before; beyond two they are dropped
    for (; i < ps.size(); ++i) {
      const Piece& p = ps[i];
      if (p.tab) {
        if (col >= kWidth) break;
        const int stop = std::min(kWidth, (col / 8 + 1) * 8);
        row.append(static_cast<std::size_t>(stop - col), ' ');
        col = stop;
        ++taken;
        continue;
      }
      if (p.columns > 0 && col + p.columns > kWidth) break;
      marks = p.columns > 0 ? 0 : marks + 1;
      if (marks <= 2) row += p.bytes;
      taken += p.bytes.size();
      col += p.columns;
    }
    rows.emplace_back(row, taken);
  } while (i < ps.size());
  return rows;
}

std::vector<std::string> model_rows(const std::string& line) {
  std::vector<std::string> rows;
  for (const auto& row : model_cut(line)) rows.push_back(row.first);
  return rows;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (text[i] != '\r') {
      line.push_back(text[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Rows going up: a line longer than 256 bytes in pieces of its last 256 bytes (back to the
// first byte of a character cut there), the last row of each.
std::vector<std::string> model_rows_up(const std::string& text) {
  std::vector<std::string> up;
  const std::vector<std::string> lines = lines_of(text);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string rest = *line;
    do {
      std::size_t start = rest.size() > 256 ? rest.size() - 256 : 0;
      for (int k = 0;
           k < 3 && start > 0 && (static_cast<unsigned char>(rest[start]) & 0xC0) == 0x80; ++k)
        --start;
      const auto rows = model_cut(rest.substr(start));
      up.push_back(rows.back().first);
      std::size_t before = 0;
      for (std::size_t r = 0; r + 1 < rows.size(); ++r) before += rows[r].second;
      rest = rest.substr(0, start + before);
    } while (!rest.empty());
  }
  return up;
}

class Utf8Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

  // The rows of a pass of move over text as UTF-8.
  std::vector<std::string> pass(const std::string& text, RowMove move) {
    const std::string path = dir_.write("t", text);
    TextView& view = *view_;
    EXPECT_EQ(testutil::open_view(view, path, Charset::kUtf8), 0);
    if (move == TOP_UP) view_end(view, 0, kWidth);
    std::vector<std::string> rows;
    std::string row;
    while (read_row(view, row, kWidth, move) == 0 && rows.size() <= text.size())
      rows.push_back(row);
    view_close(view);
    return rows;
  }

  // The pager's walk over text as UTF-8, expected to give rows: down to the end with the top a
  // page behind, back up to the start, and down again (the buffer then slides back and forth
  // under the rows).
  void walk(const std::string& text, const std::vector<std::string>& rows) {
    TextView& view = *view_;
    ASSERT_EQ(testutil::open_view(view, dir_.write("t", text), Charset::kUtf8), 0);
    std::string row;
    for (int pass = 0; pass < 2; ++pass) {
      std::size_t top = 0;
      for (std::size_t bottom = 0; bottom < rows.size(); ++bottom) {
        ASSERT_EQ(read_row(view, row, kWidth, BOTTOM_DOWN), 0);
        ASSERT_EQ(row, rows[bottom]) << "pass " << pass << " bottom " << bottom;
        if (bottom >= static_cast<std::size_t>(kPageRows)) {
          ASSERT_EQ(read_row(view, row, kWidth, TOP_DOWN), 0);
          ASSERT_EQ(row, rows[top]) << "pass " << pass << " top " << top;
          ++top;
        }
      }
      ASSERT_EQ(read_row(view, row, kWidth, BOTTOM_DOWN), -1);
      while (read_row(view, row, kWidth, TOP_UP) == 0) continue;
      view.bottom = view.top;  // at the start, as the pager's Home leaves it
    }
    view_close(view);
  }

  testutil::TempTree dir_;
  std::unique_ptr<TextView> view_ = std::make_unique<TextView>();
  std::string saved_;
};

TEST_F(Utf8Rows, SmallTextsBothWays) {
  const std::string x79(79, 'x');
  const std::string x80(80, 'x');
  std::string cyrillic;  // a line of 301 bytes: the pieces going up begin inside characters
  for (int i = 0; i < 150; ++i) cyrillic += "\xD0\x96";
  cyrillic += "a";
  std::string shifted = "a";  // characters across every place in an eight-byte word
  for (int i = 0; i < 100; ++i) shifted += "\xD0\x96";
  shifted += "\n";
  for (int i = 0; i < 60; ++i) shifted += "\xE5\xAE\x87";
  shifted += "\n";
  std::string linear_b;  // 281 bytes of four-byte characters: a piece going up is one row
  for (int i = 0; i < 70; ++i) linear_b += "\xF0\x90\x80\x80";
  linear_b += "a";
  std::string blocks;  // characters across 4096-byte block boundaries, in a file that slides
  for (int i = 0; i < 700; ++i) {
    for (int k = 0; k < 20 + i % 7; ++k) blocks += "\xE4\xB8\xAD";
    blocks += i % 3 == 0 ? " \xD0\x96\n" : "\n";
  }
  // Fragments in random order, lines of every length: every path of the row reader meets
  // every kind of byte next to every other.
  std::string mixed;
  {
    const char* const fragments[] = {"word ",
                                     "x",
                                     "\xC3\xA9",
                                     "\xD0\x96",
                                     "\xE4\xB8\xAD",
                                     "\xE5\xAE\x87",
                                     "\xE3\x80\x87",
                                     "\xE3\x80\x8C",
                                     "\xEA\xB0\x80",
                                     "\xCC\x81",
                                     "\xF0\x90\x80\x80",
                                     "\xFF",
                                     "\xC3(",
                                     "\xE4\xB8",
                                     "\r",
                                     "\t",
                                     "\n",
                                     "\xCE\xB1",
                                     "\xD2\x83",
                                     "\x01",
                                     "\x7F"};
    unsigned state = 7;
    while (mixed.size() < 20000) {
      state = state * 1103515245u + 12345u;
      mixed += fragments[(state >> 16) % std::size(fragments)];
    }
    mixed += "\n";
  }
  // Every first byte, valid or not, with continuation bytes after it, at every place in an
  // eight-byte word and next to the width.
  std::string every_first_byte;
  for (int shift = 0; shift < 70; ++shift) {
    std::string line(static_cast<std::size_t>(shift), 'a');
    for (int b = 0xC0; b <= 0xFF; ++b) {
      line.push_back(static_cast<char>(b));
      const int second = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
      line.push_back(static_cast<char>(second));
      // Past F4 one continuation byte only: the C library, which the model uses, would take
      // F5-F7 with three as one character.
      if (b >= 0xE0 && b < 0xF5)
        line.push_back(static_cast<char>(b == 0xE3 && shift % 3 == 0 ? 0xAB : 0x81));
      if (b >= 0xF0 && b < 0xF5) line.push_back('\x82');
      if (b % 5 == 0 || b >= 0xF5) line.push_back(' ');
    }
    every_first_byte += line + "\n";
  }
  // A mark whose first byte, E3, tells its width only with the bytes after it, across every
  // block boundary: those bytes come into the buffer after it.
  std::string across_reads;
  while (across_reads.size() < 40000) across_reads += std::string(61, 'x') + "\n";
  for (std::size_t at = kBlockSize - 2; at + 3 < across_reads.size(); at += kBlockSize)
    across_reads.replace(at, 3, "\xE3\x80\xAB");
  // Characters that runs of CR bytes longer than the buffer split, where the row is nearly full:
  // whole once the CR bytes are dropped, or a bad first byte when a byte that continues nothing
  // follows them.
  const std::string crs(kBufferSize + 700, '\r');
  const std::string split = std::string(78, 'x') + "\xE4" + crs + "\xB8" + crs + "\xAD" + "yz\n" +
                            std::string(79, 'm') + "\xE9" + crs + "X\nline\n";
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {"characters split by runs of CR bytes", split},
           {"ascii", "plain\tline\nsecond\n"},
           {"TABs among characters", "\xD0\x96\t\xE4\xB8\xAD\t" + std::string(70, 'x') +
                                         "\t\xE4\xB8\xAD\n" + x79 + "\t\xD0\x96\n" + x80 +
                                         "\t\xCC\x81\n\t\xE3\x80\x87\t\xE3\x80\xAA\t\n"},
           {"latin",
            "Gr\xC3\xBC\xC3\x9F"
            "e, Tr\xC3\xA8s\n"},
           {"wide at column 79", x79 + "\xE4\xB8\xAD"
                                       "yz\n"},
           {"wide rows", std::string(50, ' ') + "\xE3\x80\x8C\xE4\xB8\xAD\xE3\x80\x8D"
                                                "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD"
                                                "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD"
                                                "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD"
                                                "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\n"},
           {"marks",
            "e\xCC\x81\xCC\x82 x\n\xCC\x81"
            "a\t\xCC\x81"
            "b\n"},
           {"mark after a full row", x80 + "\xCC\x81\n" + x80 +
                                         "\xCC\x81"
                                         "z\n"},
           {"C1 and invalid",
            "a\xC2\x85"
            "b\xC3(\xFF\xED\xA0\x80\xFB\xB5\xB5\xB5\xF8\x88\x80\x80\xE4\xB8\n"},
           {"CR inside a character", std::string(78, 'x') + "\xE4\r\xB8\r\xAD"
                                                            "b\r\n"},
           {"bad first bytes at the width", std::string(78, 'x') + "\xFB\xB5\xB5\xB5yz\n"},
           {"long cyrillic", cyrillic + "\n"},
           {"characters across eight-byte words", shifted},
           {"long linear b", linear_b + "\n"},
           {"block boundaries", blocks},
           {"mixed", mixed},
           {"every first byte", every_first_byte},
           {"characters completed by the next read", across_reads},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> down;
    for (const std::string& line : lines_of(c.text))
      for (const std::string& row : model_rows(line)) down.push_back(row);
    EXPECT_EQ(pass(c.text, BOTTOM_DOWN), down);
    EXPECT_EQ(pass(c.text, TOP_UP), model_rows_up(c.text));
    walk(c.text, down);
  }
  // U+4DC0-U+4DFF take one column, though their first byte begins wide characters otherwise
  // (the C library's width, which the model uses, says two).
  const std::string row = x79 + "\xE4\xB7\x80";
  EXPECT_EQ(pass(std::string(32, '-') + "\n" + row + "y\n", BOTTOM_DOWN),
            (std::vector<std::string>{std::string(32, '-'), row, "y"}));
}

TEST_F(Utf8Rows, MarksBeyondTwoOnACharacterAreDropped) {
  const std::string mark = "\xCC\x81";
  std::string marks;
  for (int i = 0; i < 5; ++i) marks += mark;
  // Each character keeps two; the row goes on after them, both ways.
  const std::vector<std::string> rows = {"e" + mark + mark + "x" + mark + mark + "y"};
  EXPECT_EQ(pass("e" + marks + "x" + marks + "y\n", BOTTOM_DOWN), rows);
  EXPECT_EQ(pass("e" + marks + "x" + marks + "y\n", TOP_UP), rows);
  // A letter with a hundred thousand marks, more than the buffer holds, is a row of a few bytes.
  std::string many = "a";
  for (int i = 0; i < 100000; ++i) many += mark;
  EXPECT_EQ(pass(many + "\nb\n", BOTTOM_DOWN), (std::vector<std::string>{"a" + mark + mark, "b"}));
  // Going up, such a line is cut in pieces of what the buffer holds, each begun by a mark on no
  // character; each is a row of a few bytes too.
  const std::vector<std::string> up = pass(many + "\nb\n", TOP_UP);
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up.front(), "b");
  for (const std::string& row : up) EXPECT_LE(row.size(), 3 * mark.size());
}

TEST_F(Utf8Rows, RowCutsTakeWholeCharactersByColumns) {
  using testutil::cut_first_row;
  std::string row;
  const std::string line = std::string(78, 'x') + "\xE4\xB8\xAD\xE4\xB8\xAD";
  EXPECT_EQ(cut_first_row(line, kWidth, row, Charset::kUtf8), 81);
  EXPECT_EQ(row, std::string(78, 'x') + "\xE4\xB8\xAD");
  EXPECT_EQ(cut_last_row(line, kWidth, row, Charset::kUtf8), 81u);
  EXPECT_EQ(row, "\xE4\xB8\xAD");
  // The same bytes as CP437 are one column each.
  EXPECT_EQ(cut_first_row(line, kWidth, row), 80);
  // A row one column wide still takes a wide character.
  EXPECT_EQ(cut_first_row("\xE4\xB8\xAD\xE4\xB8\xAD", 1, row, Charset::kUtf8), 3);
}

}  // namespace
}  // namespace pager
