// Listing one newsgroup directory of the spool into its sorted sub-newsgroups and articles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace spool {

using ArticleNum = long;

// Lists the directory named by startup::group_path. Sub-directories (other than . and ..,
// following symbolic links) become sub-newsgroups, sorted by byte comparison; files whose
// names are all digits become article numbers, ascending. Everything else is ignored.
// Returns the number of sub-newsgroups plus articles; 0 for an empty or unreadable directory.
std::size_t scan_group_dir(std::vector<std::string>& subgroups,
                           std::vector<ArticleNum>& articles);

// The text read as a decimal number when it is all digits; 0 otherwise (also when empty,
// or when the value does not fit an article number).
ArticleNum parse_number(std::string_view text);

}  // namespace spool
