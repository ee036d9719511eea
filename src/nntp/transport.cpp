// TCP and TLS for the connection to a news server.
#include "nntp/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nntp {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait asks the caller's Waiting.
constexpr milliseconds kSlice{40};

bool is_ip_address(const std::string& host) {
  in6_addr a6;
  in_addr a4;
  return ::inet_pton(AF_INET6, host.c_str(), &a6) == 1 ||
         ::inet_pton(AF_INET, host.c_str(), &a4) == 1;
}

// While it lives, a write to a connection the server has closed fails with EPIPE instead of
// raising SIGPIPE (which would end the program): OpenSSL writes with write(2), which cannot be
// told MSG_NOSIGNAL. A SIGPIPE raised meanwhile is taken off the thread before the mask goes.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    // Taken before the signal is blocked, to know whether a SIGPIPE was already waiting. One that
    // was belongs to other code, and the destructor leaves it pending.
    sigpending(&pending_before_);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeBlocked() {
    if (!sigismember(&pending_before_, SIGPIPE)) {
      const timespec zero{0, 0};
      // The zero timeout makes this a poll: it takes a pending SIGPIPE and ends as soon as there
      // is none. Restoring the mask first would deliver the signal.
      while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t pipe_, old_, pending_before_;
};

// OpenSSL's queued errors as one text, the queue emptied.
std::string ssl_errors() {
  // Emptying the queue matters as much as the text. SSL_get_error looks at the thread's queue, so
  // an old entry could make a later call look failed.
  std::string text;
  while (const unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    const char* reason = ERR_reason_error_string(e);
    if (!text.empty()) text += "; ";
    text += reason ? reason : buf;
  }
  return text;
}

}  // namespace

// Owns the OpenSSL objects from the first step of start_tls, so either may still be null when an
// early return destroys it. The socket is not closed here: SSL_set_fd leaves it with its owner,
// fd_.
struct Transport::Tls {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  ~Tls() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
  }
};

Transport::Transport(util::UniqueFd fd) : fd_(std::move(fd)) {}

Transport::~Transport() {
  // tls_ is set only after a completed handshake, so a half-made session is not shut down. The
  // socket is still open here, since members are destroyed after this body.
  if (tls_ && tls_->ssl) {
    SigpipeBlocked blocked;
    SSL_shutdown(tls_->ssl);  // one close_notify, not waited for
    ERR_clear_error();
  }
}

// The deadline is counted afresh on each call, so the timeout limits one silence and not a whole
// transfer. The time told to the caller's function runs from wait.started instead, and so spans
// several calls.
IoStatus Transport::wait_ready(short events, Wait& wait, std::string& message) {
  const Clock::time_point deadline = Clock::now() + wait.timeout;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (wait.waiting && *wait.waiting &&
        !(*wait.waiting)(std::chrono::duration_cast<milliseconds>(now - wait.started))) {
      message = "given up";
      return IoStatus::kGivenUp;
    }
    if (now >= deadline) {
      message = "no answer within " + std::to_string(wait.timeout.count() / 1000) + " s";
      return IoStatus::kTimeout;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
    pollfd p{fd_.get(), events, 0};
    // Casting to milliseconds rounds down, and the added 1 keeps the last fraction from becoming a
    // poll of 0 that spins. With 3.7 ms left it sleeps up to 4 ms, and with seconds left up to 41
    // ms before the caller is asked again.
    const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()) + 1);
    if (n < 0 && errno != EINTR) {
      message = std::strerror(errno);
      return IoStatus::kFailed;
    }
    // An error or hang-up on the socket also counts as ready. The caller's next read, write or
    // SO_ERROR query then finds out what happened.
    if (n > 0) return IoStatus::kOk;
  }
}

// Tries the host's addresses in the order the resolver gives them and returns the first that
// connects. A timeout on one address moves on to the next, which gets a full timeout of its own,
// while giving up ends the whole attempt.
std::unique_ptr<Transport> Transport::open(const std::string& host, std::uint16_t port, bool tls,
                                           Wait& wait, IoStatus& status, std::string& message) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    status = IoStatus::kFailed;
    message = std::string("cannot find the host: ") +
              (rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc));
    return nullptr;
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
  status = IoStatus::kFailed;
  message = "no address to connect to";
  for (const addrinfo* a = found; a; a = a->ai_next) {
    util::UniqueFd fd(
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!fd.is_open()) continue;
    std::unique_ptr<Transport> t(new Transport(std::move(fd)));
    if (::connect(t->fd_.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        message = std::strerror(errno);
        continue;
      }
      // A non-blocking connect becomes writable when it finishes, whether or not it succeeded, so
      // SO_ERROR has to be read before the socket is used.
      status = t->wait_ready(POLLOUT, wait, message);
      if (status == IoStatus::kGivenUp) return nullptr;
      if (status != IoStatus::kOk) continue;
      int error = 0;
      socklen_t len = sizeof error;
      ::getsockopt(t->fd_.get(), SOL_SOCKET, SO_ERROR, &error, &len);
      if (error != 0) {
        status = IoStatus::kFailed;
        message = std::strerror(error);
        continue;
      }
    }
    // Without this a short command could be held back until the server acknowledges the one
    // before.
    const int one = 1;
    ::setsockopt(t->fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (tls) {
      // A TLS failure ends the attempt instead of trying another address, so a refused certificate
      // is what the user is told about.
      status = t->start_tls(host, wait, message);
      if (status != IoStatus::kOk) return nullptr;
    }
    status = IoStatus::kOk;
    // An earlier address may have left its error in message.
    message.clear();
    return t;
  }
  return nullptr;
}

// The context is fully configured before SSL_new, because the session takes its settings from the
// context at that moment. tls_ is assigned only at the end, so on failure the local object frees
// everything.
IoStatus Transport::start_tls(const std::string& host, Wait& wait, std::string& message) {
  auto tls = std::make_unique<Tls>();
  tls->ctx = SSL_CTX_new(TLS_client_method());
  if (!tls->ctx) {
    message = "TLS cannot start: " + ssl_errors();
    return IoStatus::kFailed;
  }
  SSL_CTX_set_min_proto_version(tls->ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(tls->ctx, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_default_verify_paths(tls->ctx) != 1) {
    message = "TLS cannot read the system's certificates: " + ssl_errors();
    return IoStatus::kFailed;
  }
  tls->ssl = SSL_new(tls->ctx);
  if (!tls->ssl || SSL_set_fd(tls->ssl, fd_.get()) != 1) {
    message = "TLS cannot start: " + ssl_errors();
    return IoStatus::kFailed;
  }
  // The certificate must be for the host named: a DNS name (also sent as SNI) or an address.
  if (is_ip_address(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls->ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(tls->ssl, host.c_str());
    // A wildcard must be a whole label: "*.example.org" can match "news.example.org", but
    // "n*.example.org" cannot.
    SSL_set_hostflags(tls->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(tls->ssl, host.c_str());
  }
  for (;;) {
    int rc;
    {
      // The inner block ends the masking before wait_ready runs, so the caller's function is
      // called with the thread's usual signal mask.
      SigpipeBlocked blocked;
      rc = SSL_connect(tls->ssl);
    }
    if (rc == 1) break;
    const int error = SSL_get_error(tls->ssl, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      const IoStatus s = wait_ready(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, wait, message);
      if (s != IoStatus::kOk) return s;
      continue;
    }
    // The verify result stays X509_V_OK when the handshake broke for another reason, which
    // separates a refused certificate from a protocol or network error.
    const long verify = SSL_get_verify_result(tls->ssl);
    const std::string errors = ssl_errors();
    if (verify != X509_V_OK)
      message = std::string("the server's certificate is not accepted: ") +
                X509_verify_cert_error_string(verify);
    else
      message = "the TLS handshake failed" + (errors.empty() ? "" : ": " + errors);
    return IoStatus::kFailed;
  }
  tls_ = std::move(tls);
  return IoStatus::kOk;
}

// Turns a failed SSL_read_ex or SSL_write into a wait or an end; kOk means call again. The
// direction comes from OpenSSL and not from the operation, since a read may need to write first
// and the reverse. An orderly close by the server and a broken connection both give kClosed.
IoStatus Transport::tls_wait(int rc, Wait& wait, std::string& message) {
  const int error = SSL_get_error(tls_->ssl, rc);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
    return wait_ready(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, wait, message);
  ERR_clear_error();
  message = "the connection was lost";
  return IoStatus::kClosed;
}

IoStatus Transport::write_all(std::string_view data, Wait& wait, std::string& message) {
  while (!data.empty()) {
    ssize_t n;
    if (tls_) {
      SigpipeBlocked blocked;
      // SSL_write takes an int, so large data goes in pieces: 2.5 MiB is sent as 1, 1 and 0.5 MiB.
      // After a wait the loop comes back with data unchanged, as OpenSSL requires a retry to
      // repeat the same buffer and length.
      const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
      const int rc = SSL_write(tls_->ssl, data.data(), chunk);
      if (rc <= 0) {
        if (const IoStatus s = tls_wait(rc, wait, message); s != IoStatus::kOk) return s;
        continue;
      }
      n = rc;
    } else {
      n = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          const IoStatus s = wait_ready(POLLOUT, wait, message);
          if (s != IoStatus::kOk) return s;
          continue;
        }
        message = "the connection was lost";
        return IoStatus::kClosed;
      }
    }
    // send may take only part of the data, and the rest goes in the next round. After an error
    // some of it may already have been sent.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return IoStatus::kOk;
}

// Returns as soon as some bytes are there, not when buf is full. got is 0 unless the result is
// kOk. size must be above 0, since a recv of 0 bytes is taken as the end of the connection.
IoStatus Transport::read_some(char* buf, std::size_t size, std::size_t& got, Wait& wait,
                              std::string& message) {
  got = 0;
  // Acknowledged at once: a server that writes a status line and then its data in two writes
  // (INN does) holds the data back until the first is acknowledged (Nagle), which a delayed
  // acknowledgement would put off by 40 ms. Linux turns this off again by itself.
  const int one = 1;
  ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
  for (;;) {
    if (tls_) {
      SigpipeBlocked blocked;
      std::size_t n = 0;
      // Reading comes before polling because OpenSSL may already hold decrypted bytes from an
      // earlier record. The socket would then show nothing to read, and a poll would wait for data
      // that has arrived.
      const int rc = SSL_read_ex(tls_->ssl, buf, size, &n);
      if (rc == 1) {
        got = n;
        return IoStatus::kOk;
      }
      if (const IoStatus s = tls_wait(rc, wait, message); s != IoStatus::kOk) return s;
      continue;
    }
    const ssize_t n = ::recv(fd_.get(), buf, size, 0);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return IoStatus::kOk;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const IoStatus s = wait_ready(POLLIN, wait, message);
      if (s != IoStatus::kOk) return s;
      ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
      continue;
    }
    message = "the connection was lost";
    return IoStatus::kClosed;
  }
}

}  // namespace nntp
