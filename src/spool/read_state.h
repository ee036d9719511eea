// The read-state file ORVANERC.DAT: one "NAME NUMBER" line per newsgroup with the last article
// read, looked up and stored for the group and file the caller names. The file is opened and
// closed within each call; nothing of it is kept.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "spool/scan.h"

namespace spool {

// What became of a lookup or store, for the caller to tell the user.
enum class StoreOutcome {
  kOk,             // done, or nothing to do (no file or group named)
  kCannotRead,     // lookup: no readable regular file there (missing, a directory, a pipe, ...)
  kCannotWrite,    // store: no regular file there that may be written (read-only, a device, ...)
  kWriteFailed,    // store: a write failed part-way (disk full, I/O error); the file is as it was
  kCannotReplace,  // store: the file must be replaced, and its directory lets no file be made or
                   // renamed in it (no write permission, read-only); the file is as it was
  kLocked,         // the lock was held elsewhere and the wait given up; nothing read or written
};

// Asked every few milliseconds while another process holds the file's lock, with how long the
// call has waited for it: true waits on, false gives the call up (kLocked).
using StillWaiting = std::function<bool(std::chrono::milliseconds waited)>;

// What a caller may add to a lookup or a store.
struct EntryOptions {
  // Without it a lock held elsewhere is waited for 2 s at most, then the call is given up.
  StillWaiting still_waiting;
  // Store: a number on the group's line that is higher than value stays, and nothing is
  // written. It is read under the store's exclusive lock, so no store of another process comes
  // between the comparison and the write.
  bool keep_higher = false;
};

// Lookup (store false): the number on the first line in file whose name equals group
// (case-sensitive, whole name), or -1 when there is no such line, the line holds no readable
// number, or the file cannot be read. A last line without LF is not seen.
// Store (store true): the group's own part of its first matching line, from the line's start
// up to the first CR or LF after the name, becomes value written as "%s %-7ld"; when only white
// space follows it up to the LF, the line ends in CR LF, as "%s %-7ld\r\n". Bytes after the last
// LF that begin with the group's name are its line cut short: rewritten the same way and ended
// with CR LF. Without either, the line is added at the end on a line of its own. Whatever follows
// the group's own part (other lines run into it by CR-only line ends) keeps its bytes and order.
// Returns the number found before, as lookup does. A change that one write makes (one of the
// same length, or one at the end of the file that does not shorten it) is made in place; any
// other replaces the file whole and atomically. A store ended at any moment leaves the old file
// or the new one; a failed store leaves the file as it was.
// The file is read as a stream through a bounded buffer, under an advisory lock (shared for a
// lookup, exclusive for a store) that is waited for as options.still_waiting says.
// A symbolic link at file is followed only when it belongs to the user or to the owner of the
// directory it is in (util::follow_allowed_links); one planted by anybody else is no file
// there (kCannotRead, kCannotWrite).
// Both give -1 without touching the file when file or group is empty, or when group holds
// white space, which the line format cannot carry. outcome, when given, receives what became of
// the call.
ArticleNum read_state_entry(const std::string& file, std::string_view group, ArticleNum value,
                            bool store, StoreOutcome* outcome = nullptr,
                            const EntryOptions& options = {});

// One line of the file as a lookup reads it: the group's name and its number, -1 when the line
// holds none.
struct ReadStateLine {
  std::string name;
  ArticleNum number = -1;
};

// Every group the file has a line for, in the order of their first lines, each with the number a
// lookup of it gives (read_state_entry): LF-terminated lines only, the first of several with one
// name. Read under a shared lock that is waited for as options.still_waiting says. Empty, with
// outcome set, when the file cannot be read (kCannotRead) or the wait was given up (kLocked);
// empty and kOk for no file named.
std::vector<ReadStateLine> read_state_lines(const std::string& file,
                                            StoreOutcome* outcome = nullptr,
                                            const EntryOptions& options = {});

// Test seams: how the file and its replacement are written (a short or failed write, a full
// disk), a call at each step of a store (to end the process there), and how long a lock is
// waited for without options.still_waiting. Tests set them and put them back; the program
// leaves them alone.
struct ReadStateSeams {
  ssize_t (*write_at)(int fd, const void* data, std::size_t size, off_t offset);
  void (*step)(const char* name);  // "write", "fsync", "link", "rename", "renamed"
  int lock_wait_ms;
  bool use_tmpfile;  // false: always the named temporary file, as where O_TMPFILE is missing
};
ReadStateSeams& read_state_seams();

}  // namespace spool
