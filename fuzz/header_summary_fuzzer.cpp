// Shows the header summary of an article file made of the input, on a base window whose every
// cell holds a mark. Checked: the article is read (it is a regular file), only cells of rows 6
// to 19, columns 1 to 78 change, row 6 only in the number's 20 columns and with the number,
// row 7 and column 1 stay blank, and nothing scrolls, wraps or leaves the area; and the head
// read from the file in blocks is the head parsed from its bytes at once (up to a Ctrl-Z).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "articles/header_summary.h"
#include "fuzz_support.h"
#include "spool/head.h"
#include "ui/screen.h"

namespace {

constexpr std::uint8_t kAttr = 0x17;
constexpr spool::ArticleNum kNumber = 4711;

bool in_area(int r, int c) { return r >= 7 && r <= 19 && c >= 1 && c <= 78; }
bool in_number(int r, int c) { return r == 6 && c >= 41 && c <= 60; }

// Reads the head from the file in blocks and from its bytes at once, and compares.
void compare_heads(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  fuzz::check(fd >= 0, "the article opens");
  const spool::Head read = spool::read_head(fd);
  ::close(fd);
  const spool::Head parsed = spool::parse_head(bytes.substr(0, bytes.find('\x1A')));
  fuzz::check(read.fields.size() == parsed.fields.size(), "both heads have the same fields");
  for (std::size_t i = 0; i < read.fields.size(); ++i)
    fuzz::check(read.fields[i].name == parsed.fields[i].name &&
                    read.fields[i].line == parsed.fields[i].line,
                "both heads have the same fields");
  fuzz::check(read.body_offset == parsed.body_offset && read.ended == parsed.ended,
              "both heads end in the same place");
  fuzz::check(read.body_offset <= static_cast<std::int64_t>(bytes.size()),
              "the body begins within the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDir& dir = fuzz::scratch();
  const std::string group = dir.path("group");
  static const bool made = ::mkdir(group.c_str(), 0700) == 0;
  fuzz::check(made, "the group directory is made");
  const std::string article = group + "/" + std::to_string(kNumber);
  fuzz::check(
      fuzz::write_file(article, std::string_view(reinterpret_cast<const char*>(data), size)),
      "the article is written");

  ui::reset_layer();
  ui::open_window(0, 0, 24, 79, kAttr);
  for (int r = 0; r < ui::kRows; ++r) {
    ui::scr_goto(r, 0);
    ui::tw_print_in_row(std::string(ui::kCols, static_cast<char>(0xB0 + r % 3)), ui::kCols - 1);
  }
  const ui::Grid before = ui::grid();

  const std::optional<spool::Article> shown = articles::show_header_summary(group, kNumber);
  fuzz::check(shown.has_value(), "a regular article is read");
  fuzz::check(shown->path == article, "the article's path");

  const ui::Grid& after = ui::grid();
  const std::string number = std::to_string(kNumber) + std::string(16, ' ');
  for (int r = 0; r < ui::kRows; ++r) {
    for (int c = 0; c < ui::kCols; ++c) {
      const ui::Cell cell = after[r][c];
      if (in_number(r, c)) {
        fuzz::check(cell == (ui::Cell{static_cast<std::uint8_t>(number[c - 41]), kAttr}),
                    "row 6 holds the number");
      } else if (!in_area(r, c)) {
        fuzz::check(cell == before[r][c], "no cell outside the summary area changes");
      } else if (r == 7 || c == 1) {
        fuzz::check(cell == (ui::Cell{' ', kAttr}), "row 7 and column 1 stay blank");
      } else {
        fuzz::check(cell.attr == kAttr, "the area is in the window's attribute");
      }
    }
  }
  compare_heads(article, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
