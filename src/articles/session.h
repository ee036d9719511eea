// What the screens share for a whole run, made by start-up and passed down to every screen: the
// files start-up found, the save names, what the read state told so far. And the newsgroup a
// screen works on.
#pragma once

#include <optional>
#include <string>

#include "save/save.h"

namespace articles {

// A newsgroup: its spool directory and its dotted name, empty at the spool root.
struct Group {
  std::string path;
  std::string name;
};

struct Session {
  std::string newsrc_path;  // ORVANERC.DAT as found or created; empty when there is none
  std::string help_path;    // ORVANE.HLP as found; empty when it was not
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
