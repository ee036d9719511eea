// Listing one newsgroup directory of the spool into its sorted sub-newsgroups and articles,
// and the rule that decides whether a name is an article number. The lists grow with the
// directory; nothing is kept between scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spool {

// Article numbers are 32-bit signed, as stored in the read-state file.
using ArticleNum = std::int32_t;

// Lists the directory dir (an empty path is the root "/"). Entries that are directories after
// following symbolic links and whose names hold no dot become sub-newsgroups, sorted by byte
// comparison: a newsgroup name's components hold none, and news servers keep their own
// directories under dotted names. Regular files (after following links) named by an article
// number in its decimal form (digits, no leading zero: 12, but not 012) become article
// numbers, ascending; a server names its files so, and the article is opened by that name.
// Everything else is ignored (dangling links, pipes, devices, names with other characters).
// Both lists are cleared first. Returns the number of sub-newsgroups plus articles; 0 for an
// empty, missing or unreadable directory.
std::size_t scan_group_dir(std::string_view dir, std::vector<std::string>& subgroups,
                           std::vector<ArticleNum>& articles);

// Sorts article numbers (all positive) ascending, equal numbers both kept, in time linear in
// their count.
void sort_article_numbers(std::vector<ArticleNum>& numbers);

// The text read as a decimal number when it is all digits (leading zeros allowed: the number
// typed into a field); 0 otherwise: when empty, when any other character occurs, or when the
// value exceeds 2147483647, the largest article number.
ArticleNum parse_number(std::string_view text);

}  // namespace spool
