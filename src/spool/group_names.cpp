// Reading leafnode's groupinfo, a line at a time, into the names that differ from their
// directories'.
#include "spool/group_names.h"

#include <fstream>
#include <string>

namespace spool {

// Works out each listed group's directory name from its real name and keeps the pair, keyed by
// directory, only where the two differ.
std::string leafnode_dir_name(std::string_view real_name) {
  std::string dir;
  dir.reserve(real_name.size() + 2);
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = real_name.find('.', start);
    // After the last dot the count is npos less start, which substr cuts to the end of the name.
    const std::string_view component = real_name.substr(start, dot - start);
    const bool all_digits =
        !component.empty() && component.find_first_not_of("0123456789") == std::string_view::npos;
    if (all_digits) dir += '-';
    for (char c : component) dir += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (dot == std::string_view::npos) break;
    dir += '.';
    start = dot + 1;
  }
  return dir;
}

GroupNames read_group_names(std::string_view spool_root) {
  GroupNames names;
  std::ifstream file(std::string(spool_root) + "/leaf.node/groupinfo", std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    const std::string real = line.substr(0, line.find_first_of(" \t\r"));
    if (real.empty()) continue;
    std::string dir = leafnode_dir_name(real);
    // emplace leaves an entry already there alone, which is how the first listed of two names
    // sharing a directory wins.
    if (dir != real) names.emplace(std::move(dir), real);
  }
  return names;
}

}  // namespace spool
