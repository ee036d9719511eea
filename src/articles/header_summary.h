// The summary of an article's head shown above the article browser's key legends: the subject,
// sender, summary, date, organization, length and newsgroups lines, decoded, and the article
// number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "spool/article.h"
#include "spool/scan.h"

namespace articles {

// Blanks rows 7-19 columns 1-78 of the screen, draws the summary of article number of the group
// whose spool directory is group_dir (an empty one is the root "/") and the number at row 6
// column 41 ("%-20ld"), and returns the article as it was read (spool::read_article). Nothing
// when the file cannot be opened (the area stays blank). Header text never leaves its own rows:
// the subject uses rows 8-10, the other headers rows 11-19, each piece columns 1-78; pieces
// beyond those rows are dropped. The widths of pieces and the break search count display
// columns (a wide character two, a combining mark none), and a piece never ends inside a
// character.
std::optional<spool::Article> show_header_summary(std::string_view group_dir,
                                                  spool::ArticleNum number);
// The same for article number as the file at path (a source's article file).
std::optional<spool::Article> show_header_summary_of(const std::string& path,
                                                     spool::ArticleNum number);

}  // namespace articles
