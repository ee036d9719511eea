// A news server for tests that plays a script: each connection to its loopback port is handed
// to the test's conversation, which greets, reads command lines and answers as it likes,
// breaking the rules where a test needs a fault that a real server cannot show. With a
// certificate and key it speaks TLS from the first byte. NewsScript is the usual conversation:
// a few groups and articles, with a hook to answer any command otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testutil {

// One client connection as the conversation sees it.
class ServerConnection {
 public:
  virtual ~ServerConnection() = default;
  // Sends bytes as they stand; false once the client has gone.
  virtual bool send(std::string_view bytes) = 0;
  // The next command line without CR LF; nothing when the client closed the connection.
  virtual std::optional<std::string> read_line() = 0;
};

class ScriptedServer {
 public:
  using Conversation = std::function<void(ServerConnection&)>;

  // Listens on 127.0.0.1 on a free port; with cert_file and key_file (PEM), over TLS.
  explicit ScriptedServer(Conversation conversation, std::string cert_file = {},
                          std::string key_file = {});
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void serve();

  Conversation conversation_;
  std::string cert_file_, key_file_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A server of groups and articles, answering as RFC 3977 says, unless override_reply gives
// another answer for a command (its whole reply, CR LF and all; nothing: answer as usual). A
// reply that ends in kClose closes the connection once the rest is sent.
struct NewsScript {
  static constexpr std::string_view kClose = "<close>";

  std::string greeting = "200 scripted server ready";
  // Group name to its articles by number (the article's text with LF line ends).
  std::map<std::string, std::map<std::int32_t, std::string>> groups;
  std::function<std::optional<std::string>(const std::string& command, int connection)>
      override_reply;
  // What every connection was sent, in order (safe to read once the server is gone or idle).
  std::vector<std::string> commands;
  std::mutex mutex;

  // The conversation that plays this script.
  ScriptedServer::Conversation conversation();
  // The commands received so far.
  std::vector<std::string> received();
};

}  // namespace testutil
