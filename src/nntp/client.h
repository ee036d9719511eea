// The NNTP conversation with one news server (RFC 3977, STARTTLS from RFC 4642, AUTHINFO
// USER/PASS from RFC 4643), over one connection that is kept for the run. A connection the
// server dropped is made again, and the command it was lost in sent once more. Commands are
// pipelined where RFC 3977 allows: a group's selection with its article, and the next article
// read ahead with the one asked for; an answer read ahead waits in the connection until it is
// asked for, or until another command needs the connection.
// Every call returns what went wrong as a sentence for the user; none holds a password.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nntp/cache.h"
#include "nntp/netrc.h"
#include "nntp/transport.h"
#include "nntp/url.h"
#include "spool/scan.h"

namespace nntp {

// A line of the server's group list.
struct ActiveGroup {
  std::string name;
  spool::ArticleNum high = 0, low = 0;
};

struct Outcome {
  enum Kind {
    kOk,
    kGone,    // the group or article asked for is not there (411, 423, 430)
    kFailed,  // the server could not be reached, or its answer cannot be used
  };
  Kind kind = kOk;
  std::string message;  // a sentence: what went wrong
  bool ok() const { return kind == kOk; }
};

struct ClientOptions {
  ServerUrl url;
  std::chrono::milliseconds timeout{30000};  // without a byte moving
  std::string netrc_path;                    // where credentials are looked up when asked for
};

class Client {
 public:
  // Limits on what one line of the server may hold: a status line, and a line of a group list
  // or an article number list. A longer one is no NNTP the program can use.
  static constexpr std::size_t kMaxStatusLine = 4096;
  static constexpr std::size_t kMaxListLine = 65536;

  explicit Client(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // A Wait with the client's timeout, asking waiting (may be null).
  Wait wait(const spool::Waiting* waiting) const;

  // Connects, when not connected: the greeting, STARTTLS where the URL asks for it, MODE
  // READER, and the login where one was needed before.
  Outcome connect(Wait& wait);
  // The server's groups (LIST ACTIVE). Lines that name no usable group are left out.
  Outcome list_active(std::vector<ActiveGroup>& groups, Wait& wait);
  // Selects group (GROUP) and gives the server's count of its articles and their lowest and
  // highest numbers; count 0 when it has none.
  struct GroupCount {
    std::int64_t count = 0;
    spool::ArticleNum low = 0, high = 0;
  };
  Outcome select_group(const std::string& group, GroupCount& counted, Wait& wait);
  // The article numbers of group, ascending (LISTGROUP); with from above 0 only those from it on
  // (LISTGROUP group from-). The group is selected after it.
  Outcome list_group(const std::string& group, std::vector<spool::ArticleNum>& numbers, Wait& wait,
                     spool::ArticleNum from = 0);
  // The overview lines of the articles first to last of group (OVER, or XOVER where the server
  // knows no OVER; after GROUP when another group is selected), each given to take, until take
  // returns false (the rest of the answer is then not read: the connection is dropped, to be
  // made again for the next command). kGone when the server keeps no overview, or the group is
  // not there; a server that keeps none is not asked again.
  Outcome overview(const std::string& group, spool::ArticleNum first, spool::ArticleNum last,
                   const std::function<bool(std::string_view line)>& take, Wait& wait);
  // Article number of group as a file of cache (ARTICLE, after GROUP when another group is
  // selected), in path. next, when given and not cached, is asked for in the same go and read
  // when it is asked for in turn.
  Outcome fetch_article(const std::string& group, spool::ArticleNum number,
                        std::optional<spool::ArticleNum> next, ArticleCache& cache,
                        std::string& path, Wait& wait);

  // Ends the session (QUIT, not waited for long) and closes the connection.
  void quit();

 private:
  struct Pending {
    std::string group;
    spool::ArticleNum number;
  };
  struct Status {
    int code = 0;
    std::string line;  // the whole status line, without CR LF
  };

  Outcome open_connection(Wait& wait);
  Outcome authenticate(Wait& wait);
  Outcome send(const std::string& commands, Wait& wait);
  Outcome read_more(Wait& wait);
  Outcome read_status(Status& status, Wait& wait);
  Outcome read_line(std::string& line, std::size_t limit, Wait& wait);
  Outcome read_article_block(ArticleCache::Writer* writer, Wait& wait);
  Outcome simple_command(const std::string& command, Status& status, Wait& wait);
  // Runs once, and once more where it failed for the connection lost.
  Outcome again_if_lost(const std::function<Outcome()>& once);
  Outcome read_article_answer(const Pending& p, ArticleCache& cache, std::string* path, Wait& wait);
  Outcome discard_answer(Wait& wait);
  Outcome drain_one(ArticleCache* cache, Wait& wait);
  Outcome drain(ArticleCache* cache, Wait& wait);
  Outcome login_asked();
  Outcome fetch_once(const std::string& group, spool::ArticleNum number,
                     std::optional<spool::ArticleNum> next, ArticleCache& cache, std::string& path,
                     Wait& wait);
  Outcome io_failure(IoStatus status, const std::string& message);
  Outcome unexpected(const std::string& command, const Status& status) const;
  void drop_connection();
  std::string host() const;

  ClientOptions options_;
  std::unique_ptr<Transport> conn_;
  std::string in_;  // bytes read and not yet taken
  std::size_t in_pos_ = 0;
  std::string selected_;         // the group the server has selected, or empty
  std::deque<Pending> pending_;  // articles asked for ahead, in order; their answers unread
  ArticleCache* pending_cache_ = nullptr;
  bool logged_in_ = false;  // a login was needed and given: give it on every new connection
  std::optional<Credentials> credentials_;
  bool lost_ = false;         // the last failure was the connection lost (it may be made again)
  bool login_asked_ = false;  // the last fetch was answered 480
  bool no_overview_ = false;  // the server answered OVER and XOVER with no overview
};

}  // namespace nntp
