// What the newsgroup level and the article browser both do: show the help file, and look up
// or store a newsgroup's last article read, telling the user on the status line when the
// read-state file cannot be read or written.
#pragma once

#include "articles/session.h"
#include "spool/read_state.h"
#include "spool/scan.h"

namespace articles {

// Pages the help file, or says that it was not found.
void show_help_file(Session& session, const Group& group);

// The group's last article read, as read_state_entry looks it up (-1 for none).
spool::ArticleNum look_up_last_read(Session& session, const Group& group);

// Stores value as the group's last article read.
void store_last_read(Session& session, const Group& group, spool::ArticleNum value);

// The status-line text telling the user about outcome, or null when there is nothing to tell:
// for kOk, and for kCannotRead or kCannotWrite once each has been told in the session (they do
// not pass by themselves, so once is enough). kWriteFailed, kCannotReplace and kLocked are told
// every time: each is a store lost now, and stores that need no new file still go through.
const char* read_state_message(Session& session, spool::StoreOutcome outcome);

}  // namespace articles
