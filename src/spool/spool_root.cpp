/*
 * Tests a directory by opening and closing it, and recognises INN's spool parent from a listing
 * already made.
 */
#include "spool/spool_root.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace spool {

int directory_error(std::string_view path) {
  // The slash turns an empty path into "/".
  const std::string dir_path = std::string(path) + "/";
  DIR* dir = ::opendir(dir_path.c_str());
  if (dir == nullptr) return errno;
  ::closedir(dir);
  return 0;
}

bool inn_spool_parent(const std::vector<std::string>& subgroups,
                      const std::vector<ArticleNum>& articles) {
  const auto holds = [&](const char* name) {
    // The binary search needs subgroups in ascending order.
    return std::binary_search(subgroups.begin(), subgroups.end(), std::string(name));
  };
  return articles.empty() && holds("articles") && holds("overview");
}

}  // namespace spool
