// What a listing of a spool directory cannot tell by itself: why a directory that listed
// nothing did (it cannot be read, or it is empty), checked once at start for the spool root
// and whenever a newsgroup's directory lists nothing; and whether the spool root named is the
// parent of INN's articles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "spool/scan.h"

namespace spool {

// Whether a directory listed as subgroups and articles is INN's spool directory rather than
// its articles root: it holds articles/ and overview/ (INN's own) and no article.
bool inn_spool_parent(const std::vector<std::string>& subgroups,
                      const std::vector<ArticleNum>& articles);

// 0 when the directory at path can be listed, else the error number of the failure. An empty
// path is the root directory "/", as it is for the scan.
int directory_error(std::string_view path);

}  // namespace spool
