// One connection to a news server: a TCP stream, in the clear or over TLS (OpenSSL), read and
// written without blocking the program for longer than the user allows. Every wait is bounded by
// a timeout (measured from the last byte that moved) and can be given up by the caller's
// Waiting, which is asked every few milliseconds. TLS verifies the server's certificate against
// the system's trust store (SSL_CERT_FILE and SSL_CERT_DIR name others) and the host name.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spool/source.h"
#include "util/unique_fd.h"

namespace nntp {

// How one call waits: for timeout without progress at most, asking waiting (when set) as it
// goes with the time since started.
struct Wait {
  std::chrono::milliseconds timeout{30000};
  const spool::Waiting* waiting = nullptr;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

enum class IoStatus {
  kOk,
  kClosed,   // the server closed or reset the connection
  kTimeout,  // nothing moved for the timeout
  kGivenUp,  // the caller's Waiting gave up
  kFailed,   // anything else (the message says what): no address, refused, a TLS failure
};

class Transport {
 public:
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Connects to host (a name or an IP address) on port, trying each address it resolves to;
  // with tls, the TLS handshake follows at once. Nothing, with status and a message (a
  // sentence), when no connection could be made.
  static std::unique_ptr<Transport> open(const std::string& host, std::uint16_t port, bool tls,
                                         Wait& wait, IoStatus& status, std::string& message);

  // The TLS handshake on the open connection (after STARTTLS), verifying host.
  IoStatus start_tls(const std::string& host, Wait& wait, std::string& message);

  IoStatus write_all(std::string_view data, Wait& wait, std::string& message);
  // Reads what has arrived, at least one byte and at most size, into buf.
  IoStatus read_some(char* buf, std::size_t size, std::size_t& got, Wait& wait,
                     std::string& message);

 private:
  struct Tls;
  explicit Transport(util::UniqueFd fd);
  IoStatus wait_ready(short events, Wait& wait, std::string& message);
  // After a TLS read or write that returned rc: waits as OpenSSL asks (kOk: try again), or
  // tells the connection lost.
  IoStatus tls_wait(int rc, Wait& wait, std::string& message);

  util::UniqueFd fd_;
  std::unique_ptr<Tls> tls_;
};

}  // namespace nntp
