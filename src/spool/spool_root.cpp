#include "spool/spool_root.h"

#include <dirent.h>

#include <cerrno>
#include <string>

namespace spool {

int directory_error(std::string_view path) {
  const std::string dir_path = std::string(path) + "/";
  DIR* dir = ::opendir(dir_path.c_str());
  if (dir == nullptr) return errno;
  ::closedir(dir);
  return 0;
}

}  // namespace spool
