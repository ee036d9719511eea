// Newsgroup header and information panel.
#include "groups/info_panel.h"

#include <cstdio>
#include <string>

#include "articles/group_commands.h"
#include "ui/status.h"

namespace groups {
namespace {

// Room on a base-window row from column 2 to the last column inside the border.
constexpr std::size_t kPanelRoom = 77;

// The format must take exactly one long, which is why n is cast. Text beyond 63 characters is cut.
std::string format_number(const char* format, spool::ArticleNum n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, static_cast<long>(n));
  return buf;
}

void print_row(int row, std::string text) {
  if (text.size() > kPanelRoom) text.resize(kPanelRoom);
  ui::tw_goto(ui::window_at(0).id, row, 2);
  ui::tw_print(text);
}

}  // namespace

void show_group_header(const articles::Group& group) {
  std::string line = "Newsgroup: " + group.name;
  // The padding lets a short name write over the rest of a longer one left on the row by another
  // level.
  ui::pad_right(line, 68);
  ui::tw_goto(ui::window_at(0).id, 2, 2);
  ui::tw_print_glyphs(line);
}

spool::ArticleNum group_info_panel(articles::Session& session, const articles::Group& group,
                                   const std::vector<spool::ArticleNum>& articles) {
  return group_counts_panel(session, group, spool::counts_of(articles));
}

spool::ArticleNum group_counts_panel(articles::Session& session, const articles::Group& group,
                                     const spool::GroupCounts& counts) {
  // Blanking comes before the test for the spool root, so the root shows no counts left over from
  // a sub-newsgroup.
  ui::blank_rows(ui::window_at(0), 3, 5);
  if (group.name.empty()) return -1;

  char count_text[64];
  std::snprintf(count_text, sizeof count_text, "Number of Articles: %zu               ",
                counts.count);
  std::string row3 = count_text;
  // An empty group shows no numbers. Otherwise first and last are only the ends of the range:
  // three articles numbered 5, 6 and 9 show as "5 - 9".
  if (counts.count == 1) {
    row3 += format_number("Article Number: %ld", counts.first);
  } else if (counts.count > 1) {
    row3 += format_number("Article Numbers: %ld", counts.first);
    row3 += format_number(" - %ld", counts.last);
  }
  print_row(3, row3);

  const spool::ArticleNum stored = articles::look_up_last_read(session, group);
  // Both forms fill at least six columns: 42 is followed by four blanks, as "None" is by two.
  std::string row4 = "Last article read: ";
  // Whatever is stored shows: above the highest article too, where everything counts as read.
  if (stored == -1)
    row4 += "None  ";
  else
    row4 += format_number("%-6ld", stored);
  print_row(4, row4);
  // Returned as stored, -1 included; counted_last_read_in turns that into 0 for the key actions.
  return stored;
}

}  // namespace groups
