// The reading view of an article, built by the MIME walk. The first input byte chooses the mode.
// Even: the rest is an article file as it stands; checked: a view is made, and paged row by row
// into a window it puts nothing but glyphs on the grid (no cell shows a control character, C1
// or bidirectional control). Odd: the rest, made valid UTF-8 with
// its CR bytes dropped and ended by a LF, is encoded as quoted-printable or base64 (bit 1), in a
// single part or in a multipart with a preamble (bit 2); checked: the view's body is that text
// again, byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "pager/text_view.h"
#include "spool/article.h"
#include "spool/reading.h"
#include "testutil/encoders.h"
#include "testutil/view.h"
#include "text/charset.h"
#include "text/convert.h"
#include "ui/screen.h"

namespace {

constexpr int kWidth = 79;
constexpr int kMostRows = 4000;  // rows paged and checked, at most

const std::string& article_path() {
  static const std::string path = fuzz::scratch().path("1");
  return path;
}

std::optional<spool::ReadingText> reading_of(std::string_view bytes) {
  fuzz::check(fuzz::write_file(article_path(), bytes), "the article is written");
  const std::optional<spool::Article> article = spool::read_article(article_path());
  fuzz::check(article.has_value(), "a regular article is read");
  return spool::ReadingText::make(*article, kWidth, nullptr);
}

// Whether a code point the terminal would be sent is one that acts rather than shows.
bool acts(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

void check_grid() {
  const ui::Grid& g = ui::grid();
  for (const ui::Row& row : g)
    for (const ui::Cell& cell : row) {
      fuzz::check(!acts(cell.uc) || cell.uc == 0, "a cell holds no control character");
      for (char32_t mark : cell.marks) fuzz::check(!acts(mark) || mark == 0, "nor a mark of one");
      for (char b : ui::cell_utf8(cell))
        fuzz::check(static_cast<unsigned char>(b) >= 0x20 && b != 0x7F,
                    "what a cell shows has no control byte");
    }
}

void page_through(spool::ReadingText& text) {
  ui::reset_layer();
  ui::open_window(0, 0, 24, 79, 0x17);
  pager::TextView view;
  fuzz::check(pager::view_open(view, text.page()) == 0, "the view opens");
  ui::PlainWindow window(1, 0, 23, 79, 0x17);
  view.window = window.id();
  std::string scratch;
  std::string_view row;
  for (int r = 0; r < kMostRows; ++r) {
    if (pager::read_row(view, row, scratch, 80, pager::BOTTOM_DOWN) != 0) break;
    if (r % 23 == 0) {
      ui::tw_clear(view.window);
      ui::tw_goto(view.window, 1, 1);
    }
    if (view.row_charset == text::Charset::kCp437)
      ui::tw_write_line(view.window, row, 0);
    else
      ui::tw_write_line(view.window, text::decode_text(row, view.row_charset), 0);
    if (r % 23 == 22) check_grid();
  }
  check_grid();
}

void round_trip(std::uint8_t mode, std::string_view raw) {
  std::string text;
  text::to_utf8(raw, "utf-8", text);
  std::erase(text, '\r');
  if (text.empty() || text.back() != '\n') text += '\n';
  const bool base64 = (mode & 2) != 0;
  const bool multipart = (mode & 4) != 0;
  std::string part_head = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: ";
  part_head += base64 ? "base64\n" : "quoted-printable\n";
  std::string body;
  if (base64)
    testutil::append_base64_body(text, body);
  else
    testutil::append_quoted_printable(text, body);
  std::string article = "Subject: round trip\n";
  if (multipart) {
    // "=_" never stands in quoted-printable or base64: no encoded line can be the boundary.
    article += "Content-Type: multipart/mixed; boundary=\"=_b\"\n\npreamble\n--=_b\n" + part_head +
               "\n" + body + "--=_b--\nepilogue\n";
  } else {
    article += part_head + "\n" + body;
  }
  std::optional<spool::ReadingText> reading = reading_of(article);
  fuzz::check(reading.has_value(), "a view is made");
  const std::string shown = testutil::paged_bytes(reading->page());
  const std::string head = "Subject: round trip\n\n";
  fuzz::check(shown.substr(0, head.size()) == head, "the view begins with the head rows");
  fuzz::check(shown.substr(head.size()) == text, "decoding gives back what was encoded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) != 0) {
    round_trip(data[0], rest);
    return 0;
  }
  std::optional<spool::ReadingText> reading = reading_of(rest);
  fuzz::check(reading.has_value(), "a view is made");
  page_through(*reading);
  return 0;
}
