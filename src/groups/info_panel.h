// The newsgroup information panel: rows 3 and 4 of the base window, with the article count,
// the number range and the last article read.
#pragma once

#include <vector>

#include "articles/session.h"
#include "spool/scan.h"
#include "spool/source.h"

namespace groups {

// Draws the panel for group with its articles and returns the last article read stored for it,
// under its name or else under its dir_name; -1 when none is (always at the spool root, which
// shows a blank panel).
spool::ArticleNum group_info_panel(articles::Session& session, const articles::Group& group,
                                   const std::vector<spool::ArticleNum>& articles);
// The same for articles as counted (a news server's count of a group).
spool::ArticleNum group_counts_panel(articles::Session& session, const articles::Group& group,
                                     const spool::GroupCounts& counts);

// Writes "Newsgroup: " and the group's name on row 2 of the base window.
void show_group_header(const articles::Group& group);

}  // namespace groups
