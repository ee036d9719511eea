// Cuts an arbitrary line (its LF and CR bytes left out: a line holds none) into rows of a width of
// 1 to 200 columns, the first byte giving the width. Checked: no row is wider than the width;
// cutting first rows one after another walks the whole line; the last row and the characters before
// it agree with that walk; a row is the line's characters with each TAB expanded to the next
// multiple of 8 or the width.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "pager/row_cut.h"
#include "testutil/rows.h"

namespace {

constexpr int kMaxWidth = 200;

// The row the characters taken should give: TAB to the next multiple of 8, cut at the width.
std::string expand(std::string_view taken, int width) {
  std::string row;
  for (char c : taken) {
    if (c == '\t') {
      const std::size_t stop =
          std::min<std::size_t>(static_cast<std::size_t>(width), (row.size() / 8 + 1) * 8);
      row.append(stop - row.size(), ' ');
    } else {
      row.push_back(c);
    }
  }
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const int width = 1 + in.byte() % kMaxWidth;
  std::string line;
  for (char c : in.rest())
    if (c != '\n' && c != '\r') line.push_back(c);

  std::string row;
  std::string_view rest = line;
  std::size_t before_last = 0;  // characters of the rows before the last
  std::string last;
  for (std::size_t rows = 0;; ++rows) {
    fuzz::check(rows <= line.size(), "every row but a last empty one takes a character");
    const int taken = testutil::cut_first_row(rest, width, row);
    fuzz::check(row.size() <= static_cast<std::size_t>(width), "a row fits the width");
    fuzz::check(taken == 0 || (taken > 0 && static_cast<std::size_t>(taken) < rest.size()),
                "a longer line leaves characters for the next row");
    if (taken == 0) {
      fuzz::check(row == expand(rest, width), "the last row is the rest of the line");
      last = row;
      break;
    }
    fuzz::check(row.size() == static_cast<std::size_t>(width), "a row that is cut fills the width");
    fuzz::check(row == expand(rest.substr(0, static_cast<std::size_t>(taken)), width),
                "a row is the characters it took");
    before_last += static_cast<std::size_t>(taken);
    rest.remove_prefix(static_cast<std::size_t>(taken));
  }

  const std::size_t before = pager::cut_last_row(line, width, row, text::Charset::kCp437);
  fuzz::check(before <= line.size(), "the count stays within the line");
  fuzz::check(row.size() <= static_cast<std::size_t>(width), "the last row fits the width");
  fuzz::check(before == before_last, "the last row starts where the walk's did");
  fuzz::check(row == last, "the last row is the walk's last row");
  return 0;
}
