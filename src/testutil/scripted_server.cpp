// The scripted news server: a listener thread, each connection in turn.
#include "testutil/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "testutil/wire_texts.h"

namespace testutil {
namespace {

// Splits a socket's byte stream into lines. Bytes come in through the virtual receive, so the TLS
// connection shares the buffering and replaces only the transfer itself.
class PlainConnection : public ServerConnection {
 public:
  explicit PlainConnection(int fd) : fd_(fd) {}
  bool send(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
      // SIGPIPE that would end the test process. A short send is carried on by the loop with the
      // bytes left.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  std::optional<std::string> read_line() override {
    for (;;) {
      // One receive may bring several commands or part of one, so what follows the LF stays in the
      // buffer for the next call. An empty line comes back as an empty string, distinct from the
      // nullopt of a closed connection.
      const std::size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      char chunk[4096];
      const ssize_t n = receive(chunk, sizeof chunk);
      // An end or error drops a last piece that had no LF.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 protected:
  virtual ssize_t receive(char* out, std::size_t size) {
    ssize_t n;
    do n = ::recv(fd_, out, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
  }
  int fd_;
  std::string buffer_;
};

// Borrows the SSL object: serve makes it, does the handshake before any line is read, and frees it
// afterwards.
class TlsConnection : public PlainConnection {
 public:
  TlsConnection(int fd, SSL* ssl) : PlainConnection(fd), ssl_(ssl) {}
  bool send(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 protected:
  ssize_t receive(char* out, std::size_t size) override {
    return SSL_read(ssl_, out, static_cast<int>(size));
  }

 private:
  SSL* ssl_;
};

}  // namespace

ScriptedServer::ScriptedServer(Conversation conversation, std::string cert_file,
                               std::string key_file)
    : conversation_(std::move(conversation)),
      cert_file_(std::move(cert_file)),
      key_file_(std::move(key_file)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one and getsockname reads it back; servers in
  // parallel tests don't collide.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(stop_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("scripted server: cannot listen");
  port_ = ntohs(addr.sin_port);
  // Started last, once the socket listens and port_ is set, as serve uses the descriptors at once.
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
  // The byte is never read, so the pipe stays readable and wakes both the accept loop and the
  // watcher of a connection in progress. The descriptors are closed only after the join, when
  // neither can be polling them.
  const char stop = 1;
  (void)!::write(stop_pipe_[1], &stop, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void ScriptedServer::serve() {
  SSL_CTX* ctx = nullptr;
  if (!cert_file_.empty()) {
    ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx, cert_file_.c_str());
    SSL_CTX_use_PrivateKey_file(ctx, key_file_.c_str(), SSL_FILETYPE_PEM);
  }
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Looked at before the listening socket, so a stop wins over a client waiting to be accepted.
    if (fds[1].revents) break;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A conversation that waits on a client which never closes must still end with the server:
    // the stop pipe shuts the connection down.
    std::thread watcher([fd, this] {
      // Wakes on the stop byte or when the connection is shut down from either side; only the stop
      // makes it shut the socket down, which ends a blocked read in the conversation.
      pollfd w[2] = {{stop_pipe_[0], POLLIN, 0}, {fd, POLLRDHUP, 0}};
      while (::poll(w, 2, -1) < 0) {
      }
      if (w[0].revents) ::shutdown(fd, SHUT_RDWR);
    });
    if (ctx) {
      SSL* ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        TlsConnection c(fd, ssl);
        conversation_(c);
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      // OpenSSL keeps its error queue per thread, and this thread serves the next connection too.
      ERR_clear_error();
    } else {
      PlainConnection c(fd);
      conversation_(c);
    }
    ::shutdown(fd, SHUT_RDWR);
    // The shutdown just before wakes the watcher even if the client is still connected; without it
    // the join could wait forever. Closing comes after, so the watcher can't act on a descriptor
    // number that has been reused.
    watcher.join();
    ::close(fd);
  }
  if (ctx) SSL_CTX_free(ctx);
}

std::vector<std::string> NewsScript::received() {
  // The server thread may be appending meanwhile, so the copy is made under the lock.
  std::lock_guard<std::mutex> lock(mutex);
  return commands;
}

ScriptedServer::Conversation NewsScript::conversation() {
  // Captures this, so the script must outlive the server running the conversation.
  return [this](ServerConnection& c) {
    // Shared by all scripts in the process: the numbers given to override_reply run on from one
    // server to the next and don't restart at 1.
    static std::atomic<int> counter{0};
    const int connection = ++counter;
    if (!c.send(greeting + "\r\n")) return;
    std::string group;
    while (const std::optional<std::string> line = c.read_line()) {
      {
        // Held for the append alone, so override_reply can call received() without deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(*line);
      }
      if (override_reply) {
        // Asked first for every command, even QUIT; nullopt leaves the command to the replies
        // below.
        if (const std::optional<std::string> reply = override_reply(*line, connection)) {
          // A reply ending in kClose is sent, and then the connection is closed.
          const bool close = reply->ends_with(kClose);
          if (!c.send(close ? reply->substr(0, reply->size() - kClose.size()) : *reply) || close)
            return;
          continue;
        }
      }
      const std::size_t space = line->find(' ');
      // Without a space, find gives npos and substr takes the whole line as the verb.
      const std::string verb = line->substr(0, space);
      const std::string arg = space == std::string::npos ? "" : line->substr(space + 1);
      std::string reply;
      if (verb == "QUIT") {
        c.send("205 bye\r\n");
        return;
      } else if (verb == "MODE") {
        reply = "200 reader\r\n";
      } else if (verb == "CAPABILITIES") {
        reply = "101 capabilities\r\nVERSION 2\r\nREADER\r\n.\r\n";
      } else if (verb == "LIST") {
        reply = "215 list follows\r\n";
        for (const auto& [name, articles] : groups) {
          // High comes before low here, the reverse of the GROUP reply: articles 3 and 7 are
          // listed as "7 3". An empty group gets 0 and 1, a low above the high, which marks it as
          // empty.
          const std::int32_t high = articles.empty() ? 0 : articles.rbegin()->first;
          const std::int32_t low = articles.empty() ? 1 : articles.begin()->first;
          reply += name + " " + std::to_string(high) + " " + std::to_string(low) + " y\r\n";
        }
        reply += ".\r\n";
      } else if (verb == "GROUP" || verb == "LISTGROUP") {
        const auto g = groups.find(arg);
        if (g == groups.end()) {
          reply = "411 no such group\r\n";
        } else {
          group = arg;
          const auto& a = g->second;
          // Count, low, high: articles 3 and 7 give "211 2 3 7" and the name.
          reply = "211 " + std::to_string(a.size()) + " " +
                  std::to_string(a.empty() ? 0 : a.begin()->first) + " " +
                  std::to_string(a.empty() ? 0 : a.rbegin()->first) + " " + arg + "\r\n";
          if (verb == "LISTGROUP") {
            for (const auto& [n, text] : a) reply += std::to_string(n) + "\r\n";
            reply += ".\r\n";
          }
        }
      } else if (verb == "ARTICLE") {
        // The group is empty until GROUP or LISTGROUP succeeds on this connection, and a failed
        // one leaves the earlier choice in place.
        const auto g = groups.find(group);
        if (g == groups.end()) {
          reply = "412 no group selected\r\n";
        } else {
          // An argument that is no number, or a missing one, becomes 0 and is looked up as article
          // 0.
          const auto a = g->second.find(static_cast<std::int32_t>(std::atol(arg.c_str())));
          if (a == g->second.end())
            reply = "423 no such article\r\n";
          else
            reply = "220 " + arg + " <" + arg + "@scripted> article\r\n" + wire_form(a->second);
        }
      } else {
        reply = "500 what?\r\n";
      }
      if (!c.send(reply)) return;
    }
  };
}

}  // namespace testutil
