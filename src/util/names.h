// The process-wide paths and names: filled in by start-up, read by the screens. Only the
// newsgroup level changes group_path and group_name once start-up has set them. The layers
// below the screens (spool, pager, save) never read these; they are given what they work on.
#pragma once

#include <string>

namespace names {

extern std::string group_path;   // directory of the current newsgroup; the spool root at start
extern std::string group_name;   // dotted newsgroup name; empty at the spool root
extern std::string search_path;  // value of PATH, or empty
extern std::string newsrc_path;  // where ORVANERC.DAT was found or created
extern std::string help_path;    // where ORVANE.HLP was found; empty when not
extern bool help_missing;

}  // namespace names
