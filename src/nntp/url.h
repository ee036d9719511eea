// The news server that ORVANEDIR names instead of a spool directory:
// nntp://[user@]host[:port]/ in the clear (port 119), nntp://...?starttls upgraded to TLS with
// STARTTLS, nntps://... over TLS from the first byte (port 563).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nntp {

enum class Security {
  kClear,     // nntp://
  kStartTls,  // nntp://...?starttls: STARTTLS before anything else, or no connection
  kTls,       // nntps://
};

struct ServerUrl {
  Security security = Security::kClear;
  std::string host;  // a DNS name (lower case) or an IP address, IPv6 without its brackets
  std::uint16_t port = 119;
  std::string user;  // the login to look up in ~/.netrc; empty: the first entry for host

  // The server's name for the directories of its cache and read state: the host, with
  // ":port" when the port is not the scheme's own. It never holds '/' and never begins with a
  // dot.
  std::string name() const;
};

// Whether value names a news server (nntp:// or nntps://, in any case) rather than a directory.
bool is_server_url(std::string_view value);

// The server value names; nothing, with why in error (a sentence), when it is no valid server
// URL. A password in it is refused: passwords belong in ~/.netrc.
std::optional<ServerUrl> parse_server_url(std::string_view value, std::string& error);

}  // namespace nntp
