// Reading overview files, line by line through one buffer.
#include "spool/overview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "util/unique_fd.h"

namespace spool {
namespace {

// Builds the paths where a group's overview may lie, and turns such a file into parsed lines
// handed to a callback. overview_files only composes names and opens nothing; whether a path is
// usable shows when read_overview tries it. read_overview cuts the file's blocks into lines and
// passes them through parse_overview_line. The parsed fields are views into the block or the
// joined line, so they hold only until the callback returns.
constexpr std::size_t kBlock = 64 * 1024;

// The directory that holds dir (a path without a trailing '/'): "" for one at the root.
std::string parent_of(std::string_view dir) {
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  const std::size_t slash = dir.rfind('/');
  // A bare name such as "articles" has the working directory as its parent.
  if (slash == std::string_view::npos) return ".";
  return std::string(dir.substr(0, slash));
}

// INN's place for group_name's data under overview; empty for a name that cannot be a group's.
std::string inn_data_file(const std::string& overview, std::string_view group_name) {
  if (group_name.empty() || group_name.find('/') != std::string_view::npos) return {};
  std::string path = overview;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = group_name.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? group_name.size() : dot;
    // This also keeps the index below in range: in "a." the second part would start at 2, the size
    // of the name.
    if (end == start) return {};  // an empty part
    path += '/';
    path += group_name[start];
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  path += '/';
  path += group_name;
  path += ".DAT";
  return path;
}

}  // namespace

bool parse_overview_line(std::string_view line, OverviewLine& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos || tab == 0) return false;
  out.number = parse_number(line.substr(0, tab));
  if (out.number <= 0) return false;
  std::array<std::string_view, 7> fields{};
  std::size_t at = tab + 1;
  for (std::string_view& field : fields) {
    // The last field leaves the position one past the end, so for "12", TAB, "short" the other six
    // stay empty.
    if (at > line.size()) break;
    const std::size_t next = std::min(line.find('\t', at), line.size());
    field = line.substr(at, next - at);
    at = next + 1;
  }
  // The file has message-ID, references, bytes and lines after the date; here lines come first of
  // these and bytes, fields[5], are left out.
  out.fields = {fields[0], fields[1], fields[2], fields[6], fields[3], fields[4], {}};
  return true;
}

std::vector<std::string> overview_files(std::string_view spool_root, std::string_view group_dir,
                                        std::string_view group_name) {
  std::vector<std::string> files;
  files.push_back(std::string(group_dir) + "/.overview");
  const std::string inn = inn_data_file(parent_of(spool_root) + "/overview", group_name);
  if (!inn.empty()) files.push_back(inn);
  return files;
}

bool read_overview(const std::string& path, const std::function<bool(const OverviewLine&)>& take) {
  // Without O_NONBLOCK a pipe at this path could stall the open before the check for a regular
  // file.
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.is_open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  std::string partial;    // a line begun in an earlier block
  bool too_long = false;  // the line being read is passed over
  OverviewLine parsed;
  auto line_done = [&](std::string_view line) {
    // The flag is cleared with the line it belongs to. True means go on, so a line passed over or
    // not parsed does not end the reading.
    const bool pass = std::exchange(too_long, false);
    return pass || !parse_overview_line(line, parsed) || take(parsed);
  };
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view rest(block.get(), static_cast<std::size_t>(n));
    for (std::size_t lf; (lf = rest.find('\n')) != std::string_view::npos;) {
      bool go_on;
      // With partial cleared, the line's tail takes the first branch below and line_done drops it.
      // A line found too long in an earlier block arrives with partial empty and the flag set, and
      // goes the same way.
      if (partial.size() + lf > kOverviewLineMost) {
        too_long = true;
        partial.clear();
      }
      if (partial.empty()) {
        go_on = line_done(rest.substr(0, lf));
      } else {
        partial.append(rest.substr(0, lf));
        go_on = line_done(partial);
        partial.clear();
      }
      if (!go_on) return true;
      rest.remove_prefix(lf + 1);
    }
    // Bounds the memory a line without LF can take: past the limit nothing more of it is stored.
    if (!too_long && partial.size() + rest.size() > kOverviewLineMost) {
      too_long = true;
      partial.clear();
    }
    if (!too_long) partial.append(rest);
  }
  if (!partial.empty() && !too_long) line_done(partial);
  return true;
}

}  // namespace spool
