// The names a news server gives the group directories it keeps. leafnode lower-cases them and
// puts '-' before an all-digit component (alt/-2600 is alt.2600, alt/fan/monty-python is
// alt.Fan.Monty-Python), and lists every group by its real name in leaf.node/groupinfo under
// the spool root. Without that file a group's name is its directories' names, dotted.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace spool {

// Real group names by the dotted names of their directories ("alt.-2600" to "alt.2600"), for
// the groups whose directory names differ from their real names.
using GroupNames = std::unordered_map<std::string, std::string>;

// The real names listed in spool_root's leaf.node/groupinfo: the first word of each line (the
// real name, then the high and low numbers, a time and a description). Where names that differ
// from their directory's share one, the first listed names it. Empty when there is no such
// file or it cannot be read. An empty spool_root is the root directory "/".
GroupNames read_group_names(std::string_view spool_root);

// The dotted name of the directories leafnode keeps the group real_name in: each component
// lower-cased (ASCII letters), with '-' before one that is all digits.
std::string leafnode_dir_name(std::string_view real_name);

}  // namespace spool
