// The newsgroup information panel: rows 3 and 4 of the base window, with the article count,
// the number range and the last article read, and which last-read number counts for reading.
#pragma once

#include <vector>

#include "spool/scan.h"

namespace groups {

// Draws the panel for the current newsgroup and returns the last article read that counts:
// the stored number, or 0 when none is stored, it exceeds the highest article, or at the root.
spool::ArticleNum group_info_panel(const std::vector<spool::ArticleNum>& articles);

// Writes "Newsgroup: " and the current newsgroup's name on row 2 of the base window.
void show_group_header();

}  // namespace groups
