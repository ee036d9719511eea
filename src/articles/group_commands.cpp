// The help file and the read state of the current newsgroup, for both screens.
#include "articles/group_commands.h"

#include "pager/pager.h"
#include "spool/read_state.h"
#include "ui/status.h"
#include "util/names.h"

namespace articles {
namespace {

// Looks up (store false) or stores value, and tells what went wrong, if anything.
spool::ArticleNum read_state(spool::ArticleNum value, bool store) {
  spool::StoreOutcome outcome = spool::StoreOutcome::kOk;
  const spool::ArticleNum found =
      spool::read_state_entry(names::newsrc_path, names::group_name, value, store, &outcome);
  if (const char* message = spool::read_state_message(outcome)) ui::alert_status(message);
  return found;
}

}  // namespace

void show_help_file() {
  if (names::help_missing)
    ui::alert_status("Sorry. Can't find help file orvane.hlp");
  else
    pager::page_file(names::help_path, names::group_name);
}

spool::ArticleNum look_up_last_read() { return read_state(0, false); }

void store_last_read(spool::ArticleNum value) { read_state(value, true); }

}  // namespace articles
