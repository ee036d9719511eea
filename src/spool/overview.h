// The overview files news servers keep of a group's articles: a line an article, its number and
// then its Subject, From, Date, Message-ID, References, bytes and lines, separated by TABs (the
// form of NNTP's OVER). leafnode keeps one as .overview in each group's directory. INN's
// tradindexed overview keeps a group's in a .DAT file in the overview directory beside its
// articles root, under directories named by the first character of each part of the group's name
// (comp.lang.c in overview/c/l/c/comp.lang.c.DAT), beside a binary .IDX index that is not read.
// INN's other overview methods keep theirs in buffers or databases, which are not read either.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "spool/scan.h"
#include "spool/summary.h"

namespace spool {

// Where an overview of a group may be, in the order to try them: leafnode's in its directory
// group_dir, then INN's for group_name under the directory that holds spool_root (the articles
// root). An empty spool_root or group_dir is the root "/".
std::vector<std::string> overview_files(std::string_view spool_root, std::string_view group_dir,
                                        std::string_view group_name);

struct OverviewLine {
  ArticleNum number = 0;
  SummaryFields fields;  // views into the line; no declared charset
};

// Takes one overview line apart (a CR at its end dropped); false when it does not begin with an
// article number and a TAB.
bool parse_overview_line(std::string_view line, OverviewLine& parsed);

// Lines longer than this are passed over: no header of an article comes near it.
inline constexpr std::size_t kOverviewLineMost = 1024 * 1024;

// Reads the overview file at path, calling take for each line that begins with an article number
// and a TAB, in the file's order, until take returns false. CR before LF is dropped; a last line
// without LF counts. False when path names no readable regular file.
bool read_overview(const std::string& path, const std::function<bool(const OverviewLine&)>& take);

}  // namespace spool
