// What a listing of a spool directory cannot tell by itself: why a directory that listed
// nothing did (it cannot be read, or it is empty), checked once at start for the spool root
// and whenever a newsgroup's directory lists nothing.
#pragma once

#include <string_view>

namespace spool {

// 0 when the directory at path can be listed, else the error number of the failure. An empty
// path is the root directory "/", as it is for the scan.
int directory_error(std::string_view path);

}  // namespace spool
