// Reading ~/.netrc.
#include "nntp/netrc.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "text/charset.h"
#include "util/printable.h"
#include "util/unique_fd.h"

namespace nntp {
namespace {

// A netrc larger than this is no credentials file.
constexpr std::size_t kMaxNetrcBytes = 1 << 20;

// The file's words: blank-separated, or in double quotes with backslash escapes. A macdef's
// body, up to the next empty line, is skipped.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < text.size()) {
    if (blank(text[i])) {
      ++i;
      continue;
    }
    std::string word;
    // A quoted word may hold blanks, and may be empty: "" still gives a word, so the one after it
    // is not taken for the value.
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // The character after a backslash is taken as it is, so "a\"b" gives a"b. A backslash that
        // ends the text stands for itself.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        word += text[i];
      }
      // Steps over the closing quote. Where there was none, i ends one past the text's size, which
      // the outer loop's test still stops at.
      ++i;
    } else {
      for (; i < text.size() && !blank(text[i]); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        word += text[i];
      }
    }
    // Looked at before the move, which leaves word without a value to rely on.
    const bool macdef = word == "macdef";
    out.push_back(std::move(word));
    if (macdef) {
      // The macro's name, then its lines up to an empty one.
      const std::size_t eol = text.find('\n', i);
      if (eol == std::string_view::npos) break;
      // The search starts at the line's own end, so a macro with no lines is closed at once. In
      // "macdef init\ncd pub\n\nmachine h" eol is 11 and end 18, and reading goes on at 20, with
      // "machine".
      const std::size_t end = text.find("\n\n", eol);
      i = end == std::string_view::npos ? text.size() : end + 2;
    }
  }
  return out;
}

}  // namespace

std::string netrc_path() {
  const char* home = std::getenv("HOME");
  std::string dir = home && *home ? home : "";
  if (dir.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) dir = pw->pw_dir;
  }
  // Avoids a doubled slash: "/home/ann/" gives "/home/ann/.netrc", and "/" gives "/.netrc".
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir + "/.netrc";
}

NetrcLookup look_up_netrc(const std::string& path, std::string_view host, std::string_view login) {
  NetrcLookup result;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; a regular file is read as usual.
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.is_open()) {
    // Having no netrc is ordinary, so the result goes back without a message.
    if (errno == ENOENT) return result;
    result.status = NetrcStatus::kUnreadable;
    result.message = "Cannot read " + util::printable(path) + ": " + std::strerror(errno) + ".";
    return result;
  }
  // The open descriptor is examined and not the path, so the checks hold for the very file that is
  // read below.
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::size_t>(st.st_size) > kMaxNetrcBytes) {
    result.status = NetrcStatus::kUnreadable;
    result.message = util::printable(path) + " is not a readable netrc file.";
    return result;
  }
  if (st.st_uid != ::geteuid()) {
    result.status = NetrcStatus::kRefused;
    result.message = util::printable(path) + " is not yours, so it is not used.";
    return result;
  }
  // 077 covers every right of group and others: 0640 leaves 040 and is refused, 0600 leaves 0.
  if ((st.st_mode & 077) != 0) {
    result.status = NetrcStatus::kRefused;
    result.message = util::printable(path) +
                     " can be read or changed by others, so it is not used (chmod 600 it).";
    return result;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file that became shorter after fstat ends the loop early; the zero bytes left over are cut
  // off here.
  text.resize(got);

  // Entries in order; the first that fits wins, a default only when no machine entry does.
  struct Entry {
    bool is_default = false;
    std::string machine, login, password;
  };
  std::vector<Entry> entries;
  const std::vector<std::string> w = words(text);
  for (std::size_t i = 0; i < w.size(); ++i) {
    // Moves i on to the value, so a password that reads "login" is not taken for a keyword. At the
    // end of the words it gives an empty string.
    const auto value = [&]() -> std::string { return i + 1 < w.size() ? w[++i] : std::string(); };
    if (w[i] == "machine") {
      entries.push_back({false, value(), {}, {}});
    } else if (w[i] == "default") {
      entries.push_back({true, {}, {}, {}});
    } else if (entries.empty()) {
      continue;
    } else if (w[i] == "login") {
      entries.back().login = value();
    } else if (w[i] == "password") {
      entries.back().password = value();
    } else if (w[i] == "account") {
      // The account is not used, but its value must be passed over for the same reason.
      value();
    }
  }
  std::optional<Entry> chosen;
  for (const Entry& e : entries) {
    // An entry without a password is of no use. An empty login fits any entry; otherwise the names
    // must be equal, case included.
    if (e.password.empty() || (!login.empty() && e.login != login)) continue;
    if (!e.is_default && text::equal_nocase(e.machine, host)) {
      chosen = e;
      break;
    }
    // No break here: a machine entry further down still replaces the default, while a second
    // default does not.
    if (e.is_default && !chosen) chosen = e;
  }
  if (!chosen) return result;
  result.status = NetrcStatus::kFound;
  result.credentials = {chosen->login.empty() ? std::string(login) : chosen->login,
                        chosen->password};
  return result;
}

}  // namespace nntp
