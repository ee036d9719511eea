// The read-state file ORVANERC.DAT: one "NAME NUMBER" line per newsgroup with the last article
// read, looked up and stored for startup::group_name in the file startup::newsrc_path.
#pragma once

#include <cstdio>
#include <string>

#include "spool/scan.h"

namespace spool {

// Lookup (store false): the number stored for the current newsgroup, or -1.
// Store (store true): writes value as its last article read, in place or as a new line.
// Both give -1 without touching the file when newsrc_path or group_name is empty.
ArticleNum read_state_entry(ArticleNum value, bool store);

// Reads the next line of file into buffer: up to and including LF, at most 256 characters.
// Returns the number of characters stored, or -1 at end of file (also when some were stored).
// In text mode CR bytes are dropped and a Ctrl-Z byte ends the file.
int next_line(std::FILE* file, std::string& buffer, bool text_mode = false);

}  // namespace spool
