// The check made once at start that the spool root can be listed at all, so that a root that
// is missing, no directory or not readable is told apart from one that is merely empty.
#pragma once

#include <string_view>

namespace spool {

// 0 when the directory at path can be listed, else the error number of the failure. An empty
// path is the root directory "/", as it is for the scan.
int spool_root_error(std::string_view path);

}  // namespace spool
