// Following a file name's symbolic links by the rule of the kernel's protected_symlinks, applied in
// every directory whatever the system's setting: a link is followed only when it belongs to the
// user or to the owner of the directory that holds it, so that a link someone else planted never
// leads a write into a file of the user's.
#pragma once

#include <optional>
#include <string>

namespace util {

// Where path leads when its last component is followed through the symbolic links the rule
// allows, at most 40 of them: the first name on the way that is no symbolic link, whether it
// exists or not; path itself when it is none. Links in the directories on the way are the
// system's to follow. Empty, with errno set, when a link may not be followed (EACCES), there are
// too many (ELOOP), or a link or its directory cannot be looked at.
std::optional<std::string> follow_allowed_links(const std::string& path);

}  // namespace util
