// The read-state file ORVANERC.DAT: one "NAME NUMBER" line per newsgroup with the last article
// read, looked up and stored for the group and file the caller names; and the plain line
// reader by which the header summary's own block reader is checked. The file is opened and
// closed within each call; nothing of it is kept.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "spool/scan.h"

namespace spool {

// What became of a lookup or store, for the caller to tell the user.
enum class StoreOutcome {
  kOk,           // done, or nothing to do (no file or group named)
  kCannotRead,   // lookup: no readable regular file there (missing, a directory, a pipe, ...)
  kCannotWrite,  // store: no regular file there that may be written (read-only, a device, ...)
  kWriteFailed,  // store: a write failed part-way (disk full, I/O error); the file is as it was
  kLocked,       // another process kept the file locked too long; nothing was read or written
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
// Returns the number found before, as lookup does. A change of the same length, or one at the
// end of the file, is made in place; any other replaces the file whole and atomically. A failed
// store leaves the file as it was.
// The file is read as a stream through a bounded buffer, under an advisory lock (shared for a
// lookup, exclusive for a store) that is waited for 2 s at most.
// Both give -1 without touching the file when file or group is empty, or when group holds
// white space, which the line format cannot carry. outcome, when given, receives what became of
// the call.
ArticleNum read_state_entry(const std::string& file, std::string_view group, ArticleNum value,
                            bool store, StoreOutcome* outcome = nullptr);

// The status-line text telling the user about outcome, or null when there is nothing to tell:
// for kOk, and for kCannotRead or kCannotWrite once each has been told in this run (they do not
// pass by themselves, so once is enough). kWriteFailed and kLocked are told every time.
const char* read_state_message(StoreOutcome outcome);

// Test seams: how the file and its replacement are written (a short or failed write, a full
// disk), a call at each step of a store (to end the process there), and how long a lock is
// waited for. Tests set them and put them back; the program leaves them alone.
struct ReadStateSeams {
  ssize_t (*write_at)(int fd, const void* data, std::size_t size, off_t offset);
  void (*step)(const char* name);  // "write", "fsync", "link", "rename", "renamed"
  int lock_wait_ms;
  bool use_tmpfile;  // false: always the named temporary file, as where O_TMPFILE is missing
};
ReadStateSeams& read_state_seams();
// Forgets which messages were told, as at the start of a run (for tests).
void reset_read_state_messages();

// Reads the next line of file into buffer: up to and including LF, at most 256 characters
// (a longer line comes in pieces). Returns the number of characters stored, or -1 at end of
// file (also when some were stored, so a last line without LF counts as end of file).
// In text mode CR bytes are dropped and a Ctrl-Z byte ends the file, for this and every
// later call.
int next_line(std::FILE* file, std::string& buffer, bool text_mode = false);

}  // namespace spool
