// Parsing the server URL of ORVANEDIR.
#include "nntp/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace nntp {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The user part with %XX undone; nothing when it holds a bad escape or a control byte.
std::optional<std::string> decode_user(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      const int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    out += c;
  }
  return out;
}

// A host name made of letters, digits, dots and hyphens, with no empty label.
bool valid_host_name(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.' ||
      host.find("..") != std::string_view::npos)
    return false;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

}  // namespace

std::string ServerUrl::name() const {
  const std::uint16_t standard = security == Security::kTls ? 563 : 119;
  const bool ipv6 = host.find(':') != std::string::npos;
  std::string n;
  if (ipv6) n += '[';
  n += host;
  if (ipv6) n += ']';
  if (port != standard) {
    n += ':';
    n += std::to_string(port);
  }
  return n;
}

bool is_server_url(std::string_view value) {
  return starts_with_nocase(value, "nntp://") || starts_with_nocase(value, "nntps://");
}

std::optional<ServerUrl> parse_server_url(std::string_view value, std::string& error) {
  ServerUrl url;
  std::string_view rest;
  if (starts_with_nocase(value, "nntps://")) {
    url.security = Security::kTls;
    url.port = 563;
    rest = value.substr(8);
  } else if (starts_with_nocase(value, "nntp://")) {
    rest = value.substr(7);
  } else {
    error = "A news server is named nntp://host/ or nntps://host/.";
    return std::nullopt;
  }
  // The authority ends at the first '/' or '?'.
  const std::size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (userinfo.find(':') != std::string_view::npos) {
      error = "ORVANEDIR must not hold a password: put it in ~/.netrc.";
      return std::nullopt;
    }
    const std::optional<std::string> user = decode_user(userinfo);
    if (!user || user->empty()) {
      error = "The user name in ORVANEDIR is not valid.";
      return std::nullopt;
    }
    url.user = *user;
  }

  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "The host in ORVANEDIR is not valid.";
      return std::nullopt;
    }
    url.host = lower(authority.substr(1, close - 1));
    in6_addr address;
    if (::inet_pton(AF_INET6, url.host.c_str(), &address) != 1) {
      error = "The host in ORVANEDIR is not valid.";
      return std::nullopt;
    }
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "The host in ORVANEDIR is not valid.";
        return std::nullopt;
      }
      port_text = after.substr(1);
      if (port_text.empty()) port_text = "-";
    }
  } else {
    const std::size_t colon = authority.find(':');
    url.host = lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) port_text = "-";
    }
    if (!valid_host_name(url.host)) {
      error = url.host.empty() ? "ORVANEDIR names no news server host."
                               : "The host in ORVANEDIR is not valid.";
      return std::nullopt;
    }
  }
  if (!port_text.empty()) {
    unsigned long port = 0;
    const bool digits =
        port_text.size() <= 5 && std::all_of(port_text.begin(), port_text.end(),
                                             [](unsigned char c) { return std::isdigit(c) != 0; });
    if (digits) port = std::stoul(std::string(port_text));
    if (!digits || port == 0 || port > 65535) {
      error = "The port in ORVANEDIR is not valid.";
      return std::nullopt;
    }
    url.port = static_cast<std::uint16_t>(port);
  }

  if (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
  std::string_view query;
  if (!tail.empty() && tail.front() == '?') {
    query = tail.substr(1);
    tail = {};
  }
  if (!tail.empty()) {
    error = "A news server URL in ORVANEDIR names no group: nntp://host/.";
    return std::nullopt;
  }
  if (!query.empty()) {
    if (lower(query) != "starttls" || url.security != Security::kClear) {
      error = "The only option a server URL takes is ?starttls, after nntp://.";
      return std::nullopt;
    }
    url.security = Security::kStartTls;
  }
  return url;
}

}  // namespace nntp
