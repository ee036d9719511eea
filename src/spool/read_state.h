// The read-state file ORVANERC.DAT: one "NAME NUMBER" line per newsgroup with the last article
// read, looked up and stored for names::group_name in the file names::newsrc_path; and the
// line reader shared with the article header summary. The file is opened and closed within
// each call; nothing of it is kept.
#pragma once

#include <cstdio>
#include <string>

#include "spool/scan.h"

namespace spool {

// Lookup (store false): the number on the first line whose name equals group_name
// (case-sensitive, whole name), or -1 when there is no such line, the line holds no readable
// number, or the file cannot be read. A last line without LF is not seen.
// Store (store true): writes value as "%s %-7ld\r\n" over the first matching line (in place
// when the lengths agree, otherwise by replacing the file whole and atomically) or as a new
// last line; returns the number found before, as lookup does. Nothing is written on failure.
// Both give -1 without touching the file when newsrc_path or group_name is empty, or when
// group_name holds white space, which the line format cannot carry.
ArticleNum read_state_entry(ArticleNum value, bool store);

// Reads the next line of file into buffer: up to and including LF, at most 256 characters
// (a longer line comes in pieces). Returns the number of characters stored, or -1 at end of
// file (also when some were stored, so a last line without LF counts as end of file).
// In text mode CR bytes are dropped and a Ctrl-Z byte ends the file, for this and every
// later call.
int next_line(std::FILE* file, std::string& buffer, bool text_mode = false);

}  // namespace spool
