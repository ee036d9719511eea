// What the newsgroup level and the article browser both do: show the help file, look up or
// store a newsgroup's last article read, telling the user on the status line when the
// read-state file cannot be read or written, and tell the user while they wait for something
// outside the program.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "articles/session.h"
#include "spool/read_state.h"
#include "spool/scan.h"
#include "spool/source.h"
#include "ui/screen.h"

namespace articles {

// Pages the help file, or says that it was not found.
void show_help_file(Session& session, const Group& group);

// How long a lookup or store waits for a lock held elsewhere before the status line says so;
// from then on ESC gives the wait up, and other keys typed meanwhile are dropped. The status
// line is put back when the wait ends.
inline constexpr std::chrono::milliseconds kLockNoticeAfter{100};
inline constexpr std::string_view kLockWaitMessage =
    "Waiting for ORVANERC.DAT, locked by another program. ESC gives up.";
// What the status line says while a wait for the news server lasts longer than that.
inline constexpr std::string_view kServerWaitMessage = "Waiting for the news server. ESC gives up.";

// The notice of one wait: once the wait has lasted kLockNoticeAfter, the status line shows
// message, and from then on ESC gives the wait up (other keys typed meanwhile are dropped). The
// status line is put back when the notice goes.
class WaitNotice {
 public:
  explicit WaitNotice(std::string_view message) : message_(message) {}
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;
  ~WaitNotice();

  // Whether to wait on, waited into the wait.
  bool still_waiting(std::chrono::milliseconds waited);
  // still_waiting as a source's Waiting or a read state's StillWaiting; valid while the notice
  // lives.
  spool::Waiting waiting() {
    return [this](std::chrono::milliseconds waited) { return still_waiting(waited); };
  }

 private:
  std::string_view message_;
  bool shown_ = false;
  std::vector<ui::Cell> saved_;
};

// The group's last article read, as read_state_entry looks it up under its name or, where none is
// stored there, under its dir_name (-1 for none). A lock held elsewhere is waited for until it is
// free or the user gives up with ESC.
spool::ArticleNum look_up_last_read(Session& session, const Group& group);

// How a store treats the number the file holds for the group.
enum class StoreRule {
  kReplace,     // value replaces it
  kKeepHigher,  // a higher number stays
};

// The rule for the stores of an article browser starting now on group: kKeepHigher when the
// group's last lookup failed (the wait for the lock was given up, or the file could not be
// read), so that a browser that started without the number never stores one below what
// another instance stored meanwhile; kReplace otherwise.
StoreRule browser_store_rule(const Session& session, const Group& group);

// Stores value as the group's last article read, by rule; waits for the lock as a lookup does.
// False when it could not be stored (the status line says why).
bool store_last_read(Session& session, const Group& group, spool::ArticleNum value,
                     StoreRule rule = StoreRule::kReplace);

// Every group ORVANERC.DAT has a line for, with its number (spool::read_state_lines), in the
// file's order; a lock held elsewhere is waited for as a lookup waits. None, after the status
// line told why, when the file cannot be read or the wait was given up.
std::optional<std::vector<spool::ReadStateLine>> all_last_read(Session& session);

// The status-line text telling the user about outcome, or null when there is nothing to tell:
// for kOk, and for kCannotRead or kCannotWrite once each has been told in the session (they do
// not pass by themselves, so once is enough). kWriteFailed, kCannotReplace and kLocked are told
// every time: each is a call lost now, while other calls may still go through (stores that need
// no new file, a lock let go).
const char* read_state_message(Session& session, spool::StoreOutcome outcome);

}  // namespace articles
