// Credentials for a news server from ~/.netrc, as ftp reads them: "machine HOST login NAME
// password SECRET", or a "default" entry. The file is used only when it is the user's own and
// nobody else may read or write it. A password found here is sent to the server and never
// shown, told or written anywhere.
#pragma once

#include <string>
#include <string_view>

namespace nntp {

struct Credentials {
  std::string login;
  std::string password;
};

enum class NetrcStatus {
  kFound,    // credentials holds the entry's login and password
  kNone,     // no file, or no entry for the host (and login)
  kRefused,  // the file is not used: others may read or write it, or it is not the user's
  kUnreadable,
};

struct NetrcLookup {
  NetrcStatus status = NetrcStatus::kNone;
  Credentials credentials;
  std::string message;  // kRefused and kUnreadable: a sentence naming the file
};

// The user's ~/.netrc: $HOME/.netrc, or in the home directory the password database names.
std::string netrc_path();

// Looks host up (case-insensitive) in the file at path: the first "machine host" entry (with
// login equal to login when that is not empty), else a "default" entry. An entry without a
// password counts as none.
NetrcLookup look_up_netrc(const std::string& path, std::string_view host, std::string_view login);

}  // namespace nntp
