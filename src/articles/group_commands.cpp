// The help file and the read state of a newsgroup, for both screens.
#include "articles/group_commands.h"

#include <optional>
#include <utility>
#include <vector>

#include "pager/pager.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace articles {
namespace {

// The status row, inside the base window's border.
constexpr int kStatusRow = 5, kStatusLeft = 1, kStatusRight = 78;

// Looks up (store false) or stores value, and tells what went wrong, if anything.
spool::ArticleNum read_state(Session& session, const Group& group, spool::ArticleNum value,
                             bool store, StoreRule rule, spool::StoreOutcome& outcome) {
  outcome = spool::StoreOutcome::kOk;
  spool::ArticleNum found;
  {
    // The inner block ends the notice before the alert below, so the row it saved is put back
    // first and not over the alert.
    WaitNotice notice(kLockWaitMessage);
    spool::EntryOptions options;
    options.still_waiting = notice.waiting();
    options.keep_higher = rule == StoreRule::kKeepHigher;
    found =
        spool::read_state_entry(session.newsrc_path, group.name, value, store, &outcome, options);
  }
  // Only a lookup changes lookup_failed_in. A store leaves it alone, so after a failed lookup
  // browser_store_rule keeps its answer for the group until another lookup runs. One path is held
  // at a time: a later lookup, of whatever group, replaces or clears it.
  if (!store) {
    const bool failed =
        outcome == spool::StoreOutcome::kLocked || outcome == spool::StoreOutcome::kCannotRead;
    if (failed) {
      session.lookup_failed_in = group.path;
    } else {
      session.lookup_failed_in.reset();
    }
  }
  if (const char* message = read_state_message(session, outcome)) ui::alert_status(message);
  return found;
}

}  // namespace

WaitNotice::~WaitNotice() {
  // Without a notice nothing was saved, and copying saved_ back would overwrite the row with cells
  // that never came from it.
  if (!shown_) return;
  ui::scr_copy_rect(kStatusRow, kStatusLeft, kStatusRow, kStatusRight, saved_, 1);
  ui::flush();
}

bool WaitNotice::still_waiting(std::chrono::milliseconds waited) {
  // Keys are not polled before the notice is up, so what is typed during a short wait stays queued
  // for the screen that reads next.
  if (waited < kLockNoticeAfter) return true;
  if (!shown_) {
    shown_ = true;
    ui::scr_copy_rect(kStatusRow, kStatusLeft, kStatusRow, kStatusRight, saved_, 0);
    ui::show_status(message_);
    ui::flush();
  }
  // Keys ahead of an ESC are dropped; those behind it stay queued.
  while (const std::optional<ui::KeyCode> key = ui::poll_key()) {
    if (*key == ui::key::kEsc) return false;
  }
  return true;
}

const char* read_state_message(Session& session, spool::StoreOutcome outcome) {
  switch (outcome) {
    case spool::StoreOutcome::kOk:
      return nullptr;
    case spool::StoreOutcome::kCannotRead:
      // The exchange sets the flag as it reads it, so the message comes once a session and null
      // after that. Calling this only to test an outcome would use the message up.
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
  spool::StoreOutcome outcome;
  const spool::ArticleNum stored =
      read_state(session, group, 0, false, StoreRule::kReplace, outcome);
  // Stored before under its directories' name (before the server's list named it otherwise):
  // that line counts until one under the server's name is stored.
  if (stored != -1 || group.dir_name.empty()) return stored;
  // The pair keeps group.path and changes only the name, so a failure here is still recorded under
  // the path browser_store_rule compares.
  return read_state(session, {group.path, group.dir_name}, 0, false, StoreRule::kReplace, outcome);
}

std::optional<std::vector<spool::ReadStateLine>> all_last_read(Session& session) {
  spool::StoreOutcome outcome = spool::StoreOutcome::kOk;
  std::vector<spool::ReadStateLine> lines;
  {
    WaitNotice notice(kLockWaitMessage);
    spool::EntryOptions options;
    options.still_waiting = notice.waiting();
    lines = spool::read_state_lines(session.newsrc_path, &outcome, options);
  }
  if (const char* message = read_state_message(session, outcome)) ui::alert_status(message);
  // A failure gives none, which callers can tell from an empty list, a read that went well and
  // found no lines.
  if (outcome != spool::StoreOutcome::kOk) return std::nullopt;
  return lines;
}

StoreRule browser_store_rule(const Session& session, const Group& group) {
  // After a failed lookup the stored number is unknown and a plain replace could lower it: with
  // 120 in the file and 40 to store, kKeepHigher asks for 120 to stay.
  return session.lookup_failed_in == group.path ? StoreRule::kKeepHigher : StoreRule::kReplace;
}

bool store_last_read(Session& session, const Group& group, spool::ArticleNum value,
                     StoreRule rule) {
  spool::StoreOutcome outcome;
  // The number returned is not needed. A failure is told in here, except a repeated kCannotRead or
  // kCannotWrite, which only the false result shows.
  read_state(session, group, value, true, rule, outcome);
  return outcome == spool::StoreOutcome::kOk;
}

}  // namespace articles
