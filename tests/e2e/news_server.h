// Real news servers for end-to-end tests and benchmarks: a private INN nnrpd serving a spool
// tree (scripts/inn-server.sh: its own configuration in a scratch directory, on a free
// loopback port, stopped with the test), and a scratch certificate authority for TLS.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "harness.h"

namespace e2e {

// Runs a shell command line; true when it exited 0.
inline bool run_shell(const std::string& command) {
  return std::system(("/bin/sh -c '" + command + "' >/dev/null 2>&1").c_str()) == 0;
}

// A loopback port nobody listens on now (and, with pair, the one after it too).
inline std::optional<std::uint16_t> free_port(bool pair = false) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    const std::uint16_t port = ntohs(addr.sin_port);
    if (!pair) return port;
    if (port == 65535) continue;
    const int next = ::socket(AF_INET, SOCK_STREAM, 0);
    addr.sin_port = htons(static_cast<std::uint16_t>(port + 1));
    const bool ok = ::bind(next, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(next);
    if (ok) return port;
  }
  return std::nullopt;
}

// A certificate authority made for one test, and a server certificate it signed for one DNS
// name. A client trusts it through SSL_CERT_FILE=ca_file.
struct ScratchCa {
  TempDir dir{"orvane-ca-"};
  std::filesystem::path ca_file = dir.path() / "ca.pem";
  std::filesystem::path cert_file = dir.path() / "server.pem";
  std::filesystem::path key_file = dir.path() / "server.key";

  // Makes the authority and a certificate for host; false when openssl failed.
  bool make(const std::string& host) {
    const std::string d = dir.path().string();
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    return run_shell("cd " + d + " && openssl req -x509 " + ec +
                     " -keyout ca.key -out ca.pem -days 2 -subj /CN=scratch-ca"
                     " -addext basicConstraints=critical,CA:TRUE"
                     " -addext keyUsage=critical,keyCertSign" +
                     " && openssl req " + ec + " -keyout server.key -out server.csr -subj /CN=" +
                     host + " && printf \"subjectAltName=DNS:" + host +
                     "\\nbasicConstraints=CA:FALSE\\n\" >ext && openssl x509 -req -in server.csr"
                     " -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
                     " -extfile ext");
  }
};

// nnrpd serving a copy of a spool tree; with a certificate, over TLS on port() and with
// STARTTLS on starttls_port().
class InnServer {
 public:
  // Starts it; nothing, with why in message, where INN is not installed or will not start.
  static std::unique_ptr<InnServer> start(const std::filesystem::path& spool, std::string& message,
                                          const ScratchCa* tls = nullptr) {
    auto server = std::unique_ptr<InnServer>(new InnServer);
    const std::filesystem::path script =
        std::filesystem::path(ORVANE_SOURCE_DIR) / "scripts" / "inn-server.sh";
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::optional<std::uint16_t> port = free_port(tls != nullptr);
      if (!port) break;
      server->port_ = *port;
      const std::filesystem::path d = server->dir_.path() / ("inn" + std::to_string(attempt));
      server->inn_dir_ = d;
      std::string command = script.string() + " start " + d.string() + " " + spool.string() + " " +
                            std::to_string(*port);
      if (tls) command += " " + tls->cert_file.string() + " " + tls->key_file.string();
      const std::filesystem::path log = server->dir_.path() / "start.log";
      const int rc = std::system((command + " >" + log.string() + " 2>&1").c_str());
      if (rc == 0) return server;
      message = read_file(log).value_or("inn-server.sh failed");
      while (!message.empty() && message.back() == '\n') message.pop_back();
      if (WIFEXITED(rc) && WEXITSTATUS(rc) == 2) break;  // not installed
    }
    server->inn_dir_.clear();
    return nullptr;
  }
  ~InnServer() {
    if (inn_dir_.empty()) return;
    const std::filesystem::path script =
        std::filesystem::path(ORVANE_SOURCE_DIR) / "scripts" / "inn-server.sh";
    std::system((script.string() + " stop " + inn_dir_.string() + " >/dev/null 2>&1").c_str());
  }
  InnServer(const InnServer&) = delete;
  InnServer& operator=(const InnServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::uint16_t starttls_port() const { return static_cast<std::uint16_t>(port_ + 1); }
  // Where its copy of the spool lies.
  std::filesystem::path articles() const { return inn_dir_ / "spool" / "articles"; }

 private:
  // nnrpd runs as the news user, which must reach the scratch directory.
  InnServer() { std::filesystem::permissions(dir_.path(), std::filesystem::perms(0711)); }
  TempDir dir_{"orvane-inn-"};
  std::filesystem::path inn_dir_;
  std::uint16_t port_ = 0;
};

}  // namespace e2e
