// What the screens share for a whole run, made by start-up and passed down to every screen: where
// the groups and articles come from, the files start-up found, the server's names for its group
// directories, the save names, what the read state told so far. And the newsgroup a screen
// works on.
#pragma once

#include <optional>
#include <string>

#include "save/save.h"
#include "spool/group_names.h"
#include "spool/source.h"

namespace articles {

// A newsgroup: its path in the source (its spool directory; on a news server its name) and its
// dotted name, empty at the spool root. The name is the
// one the server knows it by, shown and stored; where that is not its directories' names
// dotted (spool::GroupNames), dir_name holds those, under which it may have been stored before.
struct Group {
  std::string path;
  std::string name;
  std::string dir_name = {};  // empty: the same as name
};

struct Session {
  spool::Source* source = &spool::local_spool();  // not owned; outlives the session
  std::string newsrc_path;        // ORVANERC.DAT as found or created; empty when there is none
  std::string help_path;          // ORVANE.HLP as found; empty when it was not
  std::string spool_root;         // ORVANEDIR: the directory of the top-level newsgroups
  spool::GroupNames group_names;  // read once at start; empty without the server's list
  save::SaveNames save_names;
  // A read-state file that cannot be read or written stays so: each is told once a run.
  bool told_cannot_read = false;
  bool told_cannot_write = false;
  // The path of the newsgroup whose last lookup found no number because the file was locked or
  // could not be read; none after a lookup that could read it.
  std::optional<std::string> lookup_failed_in;

  bool help_missing() const { return help_path.empty(); }
};

}  // namespace articles
