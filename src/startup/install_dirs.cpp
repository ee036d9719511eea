// The installed data directory, found from the running binary.
#include "startup/install_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

// The data directory as the install rules lay it out, relative to the binary's directory.
#ifndef ORVANE_DATA_FROM_BIN
#define ORVANE_DATA_FROM_BIN "../share/orvane"
#endif

namespace startup {

std::string running_program_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);  // possibly cut: try again with more room
  }
}

int find_data_file(std::string& out, std::string_view program_path, std::string_view data_from_bin,
                   std::string_view name) {
  out.clear();
  namespace fs = std::filesystem;
  const fs::path program(program_path);
  if (!program.has_parent_path()) return -1;
  std::string candidate =
      (program.parent_path() / data_from_bin / name).lexically_normal().string();
  struct stat st;
  if (::stat(candidate.c_str(), &st) != 0) return -1;
  out = std::move(candidate);
  return 0;
}

int find_installed_help(std::string& out) {
  return find_data_file(out, running_program_path(), ORVANE_DATA_FROM_BIN, "ORVANE.HLP");
}

}  // namespace startup
