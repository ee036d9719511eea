// What the newsgroup level and the article browser both do: show the help file, and look up
// or store the current newsgroup's last article read, telling the user on the status line when
// the read-state file cannot be read or written.
#pragma once

#include "spool/scan.h"

namespace articles {

// Pages the help file, or says that it was not found.
void show_help_file();

// The current newsgroup's last article read, as read_state_entry looks it up (-1 for none).
spool::ArticleNum look_up_last_read();

// Stores value as the current newsgroup's last article read.
void store_last_read(spool::ArticleNum value);

}  // namespace articles
