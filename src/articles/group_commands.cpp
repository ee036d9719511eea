// The help file and the read state of a newsgroup, for both screens.
#include "articles/group_commands.h"

#include <utility>

#include "pager/pager.h"
#include "ui/status.h"

namespace articles {
namespace {

// Looks up (store false) or stores value, and tells what went wrong, if anything.
spool::ArticleNum read_state(Session& session, const Group& group, spool::ArticleNum value,
                             bool store) {
  spool::StoreOutcome outcome = spool::StoreOutcome::kOk;
  const spool::ArticleNum found =
      spool::read_state_entry(session.newsrc_path, group.name, value, store, &outcome);
  if (const char* message = read_state_message(session, outcome)) ui::alert_status(message);
  return found;
}

}  // namespace

const char* read_state_message(Session& session, spool::StoreOutcome outcome) {
  switch (outcome) {
    case spool::StoreOutcome::kOk:
      return nullptr;
    case spool::StoreOutcome::kCannotRead:
      if (std::exchange(session.told_cannot_read, true)) return nullptr;
      return "Cannot read the read state from ORVANERC.DAT.";
    case spool::StoreOutcome::kCannotWrite:
      if (std::exchange(session.told_cannot_write, true)) return nullptr;
      return "Cannot save the read state in ORVANERC.DAT.";
    case spool::StoreOutcome::kWriteFailed:
      return "Writing ORVANERC.DAT failed (disk full?). The read state was not saved.";
    case spool::StoreOutcome::kCannotReplace:
      return "Cannot replace ORVANERC.DAT: its directory is read-only. Not saved.";
    case spool::StoreOutcome::kLocked:
      return "ORVANERC.DAT is kept locked by another program. Try again.";
  }
  return nullptr;
}

void show_help_file(Session& session, const Group& group) {
  if (session.help_missing())
    ui::alert_status("Sorry. Can't find help file orvane.hlp");
  else
    pager::page_file(session.help_path, group.name, session.save_names);
}

spool::ArticleNum look_up_last_read(Session& session, const Group& group) {
  return read_state(session, group, 0, false);
}

void store_last_read(Session& session, const Group& group, spool::ArticleNum value) {
  read_state(session, group, value, true);
}

}  // namespace articles
