// The NNTP conversation: connecting, logging in, the group list, a group's numbers, articles.
#include "nntp/client.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>

#include "spool/overview.h"
#include "text/charset.h"
#include "util/printable.h"

namespace nntp {
namespace {

// Asked of the transport on each read: read_more grows in_ by this much and then trims it to what
// came.
constexpr std::size_t kReadChunk = 64 * 1024;
// How much of a server's text a message quotes.
constexpr std::size_t kQuoted = 48;

// The cut is made before printable, so the limit counts the server's own bytes, not the longer
// text that escapes may give.
std::string quoted(std::string_view text) {
  return util::printable(text.substr(0, kQuoted)) + (text.size() > kQuoted ? "..." : "");
}

// A group name the program can use: no blank or control byte (it is sent in commands and
// split on blanks), and no empty component (the hierarchy has no level for one).
bool usable_group_name(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.' ||
      name.find("..") != std::string_view::npos)
    return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // As unsigned, bytes from 0x80 up compare as 128 to 255 and pass; as a signed char they would
    // be negative and count as control bytes.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

// A line with no blank is returned whole: find_first_of then gives npos, which substr takes as "to
// the end".
std::string_view first_word(std::string_view line) {
  const std::size_t end = line.find_first_of(" \t");
  return line.substr(0, end);
}

}  // namespace

Client::Client(ClientOptions options) : options_(std::move(options)) {}

Client::~Client() { quit(); }

Wait Client::wait(const spool::Waiting* waiting) const {
  Wait w;
  w.timeout = options_.timeout;
  w.waiting = waiting;
  return w;
}

std::string Client::host() const { return util::printable(options_.url.host); }

// Unread bytes, the selected group and the answers still due belong to one connection and go with
// it. A non-empty selected_ or pending_ therefore means that conn_ is open. The login is kept, so
// open_connection can log in again by itself.
void Client::drop_connection() {
  conn_.reset();
  in_.clear();
  in_pos_ = 0;
  selected_.clear();
  pending_.clear();
}

// After a failed read or write nobody knows how far the conversation got, so the connection goes
// in each case. Only kClosed sets lost_, which lets again_if_lost and fetch_article try once more;
// a timeout or a wait given up is told at once.
Outcome Client::io_failure(IoStatus status, const std::string& message) {
  drop_connection();
  lost_ = status == IoStatus::kClosed;
  switch (status) {
    case IoStatus::kTimeout:
      // Rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and 200 ms gives 1
      // instead of 0.
      return {Outcome::kFailed, host() + " did not answer within " +
                                    std::to_string((options_.timeout.count() + 999) / 1000) +
                                    " s."};
    case IoStatus::kGivenUp:
      return {Outcome::kFailed, "Gave up waiting for " + host() + "."};
    case IoStatus::kClosed:
      return {Outcome::kFailed, "The connection to " + host() + " was lost."};
    default:
      return {Outcome::kFailed, host() + ": " + message + "."};
  }
}

// The flag is what fetch_article looks at: while no login has been accepted it logs in and fetches
// again, and this message is dropped. The message reaches the user only when logged_in_ was
// already set.
Outcome Client::login_asked() {
  login_asked_ = true;
  return {Outcome::kFailed, host() + " asks for a login again after it accepted one."};
}

Outcome Client::unexpected(const std::string& command, const Status& status) const {
  return {Outcome::kFailed,
          host() + " answered " + command + " with \"" + quoted(status.line) + "\"."};
}

// Needs an open connection. When it fails, io_failure has already dropped that connection, so
// callers just return the outcome.
Outcome Client::send(const std::string& commands, Wait& wait) {
  std::string message;
  const IoStatus s = conn_->write_all(commands, wait, message);
  if (s != IoStatus::kOk) return io_failure(s, message);
  return {};
}

// Taken bytes are erased first, so in_ holds only what is still unread. This moves the buffer:
// views into in_ and offsets from before the call no longer hold.
Outcome Client::read_more(Wait& wait) {
  if (in_pos_ > 0) {
    in_.erase(0, in_pos_);
    in_pos_ = 0;
  }
  const std::size_t had = in_.size();
  in_.resize(had + kReadChunk);
  std::size_t got = 0;
  std::string message;
  const IoStatus s = conn_->read_some(in_.data() + had, kReadChunk, got, wait, message);
  // Cut back to what arrived; the zero bytes that resize put in would otherwise be read as text
  // from the server.
  in_.resize(had + got);
  if (s != IoStatus::kOk) return io_failure(s, message);
  return {};
}

// Gives one line without its LF or CRLF and moves in_pos_ past it. Bytes after it stay in in_ for
// the next call, as several answers may arrive in one read.
Outcome Client::read_line(std::string& line, std::size_t limit, Wait& wait) {
  for (;;) {
    const std::size_t lf = in_.find('\n', in_pos_);
    // The one byte over the limit is the CR: with a limit of 512, a full line has its LF at offset
    // 513. An LF further on fails this test and then meets the one below, so the line is refused
    // and not read on.
    if (lf != std::string::npos && lf - in_pos_ <= limit + 1) {
      std::size_t end = lf;
      if (end > in_pos_ && in_[end - 1] == '\r') --end;
      line.assign(in_, in_pos_, end - in_pos_);
      in_pos_ = lf + 1;
      return {};
    }
    // Checked before reading more, so a server that sends no LF cannot make in_ grow without end.
    if (in_.size() - in_pos_ > limit + 1) {
      drop_connection();
      return {Outcome::kFailed, host() + " sent a line longer than " + std::to_string(limit) +
                                    " bytes: that is no NNTP."};
    }
    if (Outcome o = read_more(wait); !o.ok()) return o;
  }
}

// A status is three digits, then a blank or the end: "200 ok" and "200" pass, "2000 ok" does not.
// For anything else the connection is dropped, since there is no telling where the next answer
// would start.
Outcome Client::read_status(Status& status, Wait& wait) {
  std::string line;
  if (Outcome o = read_line(line, kMaxStatusLine, wait); !o.ok()) return o;
  const bool nntp = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                    std::isdigit(static_cast<unsigned char>(line[1])) &&
                    std::isdigit(static_cast<unsigned char>(line[2])) &&
                    (line.size() == 3 || line[3] == ' ');
  if (!nntp) {
    drop_connection();
    return {Outcome::kFailed, host() + " does not speak NNTP: it sent \"" + quoted(line) + "\"."};
  }
  // The check above leaves exactly three digits here, so stoi can neither throw nor overflow.
  status.code = std::stoi(line.substr(0, 3));
  status.line = std::move(line);
  return {};
}

// Reads the block to its end and hands the bytes on as they came, with doubled dots and the
// closing dot line, which ArticleCache::find looks for. Without a writer, or after a write error,
// it still reads everything: the next answer starts only behind this block. A write error is told
// at the end, with the connection intact.
Outcome Client::read_article_block(ArticleCache::Writer* writer, Wait& wait) {
  // Kept across reads, because a line may arrive in pieces: after "ab", a following ".\r\n" ends
  // that line and not the block.
  bool line_start = true;
  int write_error = 0;
  for (;;) {
    const std::string_view avail = std::string_view(in_).substr(in_pos_);
    // The lines that have arrived are taken, and written in one go. The block ends with a line
    // holding a single dot; a line of a dot and more is dot-stuffed text, and a dot alone at the
    // end of the bytes so far needs the next ones to tell.
    std::size_t taken = 0;
    bool ended = false;
    while (taken < avail.size()) {
      const std::string_view rest = avail.substr(taken);
      if (line_start && rest[0] == '.') {
        // With "body\r\n.\r" so far, the first 6 bytes are taken and ".\r" waits in in_ for the
        // next read.
        if (rest.size() < 3) break;
        if (rest.substr(0, 3) == ".\r\n") {
          taken += 3;
          ended = true;
          break;
        }
      }
      // Without an LF the piece is taken all the same and line_start turns false, so a long line
      // need not be held until it is complete.
      const std::size_t lf = rest.find('\n');
      line_start = lf != std::string_view::npos;
      taken += line_start ? lf + 1 : rest.size();
    }
    if (writer && write_error == 0 && taken > 0 && !writer->add(avail.substr(0, taken)))
      write_error = errno;
    // Moved on even when writing failed, and only after the write, which uses a view of these
    // bytes.
    in_pos_ += taken;
    if (ended) {
      if (write_error != 0) {
        return {Outcome::kFailed, std::string("Cannot store the article in the cache: ") +
                                      std::strerror(write_error) + "."};
      }
      return {};
    }
    if (Outcome o = read_more(wait); !o.ok()) return o;
  }
}

// The order matters: greeting, then STARTTLS where the URL asks for it, then MODE READER, then the
// login. So with STARTTLS the login goes out only once TLS is up.
Outcome Client::open_connection(Wait& wait) {
  drop_connection();
  const ServerUrl& url = options_.url;
  IoStatus status = IoStatus::kOk;
  std::string message;
  conn_ =
      Transport::open(url.host, url.port, url.security == Security::kTls, wait, status, message);
  // A plain failure to connect does not set lost_, so the callers that try again after a loss do
  // not dial a second time.
  if (!conn_) {
    if (status == IoStatus::kGivenUp || status == IoStatus::kTimeout)
      return io_failure(status, message);
    return {Outcome::kFailed, "Cannot connect to " + host() + " port " + std::to_string(url.port) +
                                  ": " + message + "."};
  }
  Status greeting;
  if (Outcome o = read_status(greeting, wait); !o.ok()) return o;
  if (greeting.code == 400 || greeting.code == 502) {
    drop_connection();
    return {Outcome::kFailed,
            host() + (greeting.code == 400 ? " cannot serve now: \"" : " refuses to serve: \"") +
                quoted(greeting.line) + "\"."};
  }
  // 200 and 201 differ only in whether posting is allowed, which makes no difference to reading.
  if (greeting.code != 200 && greeting.code != 201) {
    drop_connection();
    return {Outcome::kFailed,
            host() + " does not speak NNTP: it sent \"" + quoted(greeting.line) + "\"."};
  }
  if (url.security == Security::kStartTls) {
    Status caps;
    if (Outcome o = send("CAPABILITIES\r\n", wait); !o.ok()) return o;
    if (Outcome o = read_status(caps, wait); !o.ok()) return o;
    bool offered = false;
    if (caps.code == 101) {
      // The list is read to its dot even once STARTTLS was seen; a line left over would be taken
      // for the answer to the next command.
      for (std::string line;;) {
        if (Outcome o = read_line(line, kMaxListLine, wait); !o.ok()) return o;
        if (line == ".") break;
        if (text::equal_nocase(first_word(line), "STARTTLS")) offered = true;
      }
    }
    // Also reached when CAPABILITIES was not answered with 101. There is no falling back to clear
    // text.
    if (!offered) {
      drop_connection();
      return {Outcome::kFailed,
              host() + " does not offer STARTTLS, and the URL asks for it: not connected."};
    }
    Status go;
    if (Outcome o = send("STARTTLS\r\n", wait); !o.ok()) return o;
    if (Outcome o = read_status(go, wait); !o.ok()) return o;
    if (go.code != 382) {
      drop_connection();
      return {Outcome::kFailed, host() + " refused STARTTLS: \"" + quoted(go.line) + "\"."};
    }
    // Left in in_, these bytes would later be read as answers that came through TLS.
    if (in_pos_ != in_.size()) {
      // Bytes after the answer and before TLS: something between us and the server.
      drop_connection();
      return {Outcome::kFailed, host() + " sent text in the clear after STARTTLS: not connected."};
    }
    const IoStatus s = conn_->start_tls(url.host, wait, message);
    if (s != IoStatus::kOk) {
      if (s == IoStatus::kGivenUp || s == IoStatus::kTimeout) return io_failure(s, message);
      drop_connection();
      return {Outcome::kFailed, "Cannot connect to " + host() + " port " +
                                    std::to_string(url.port) + ": " + message + "."};
    }
  }
  // Some servers start in a mode for other servers and switch to reading only on this command.
  // Apart from 502 any answer will do, as a server may not know the command or need it.
  Status mode;
  if (Outcome o = send("MODE READER\r\n", wait); !o.ok()) return o;
  if (Outcome o = read_status(mode, wait); !o.ok()) return o;
  if (mode.code == 502) {
    drop_connection();
    return {Outcome::kFailed, host() + " refuses to serve: \"" + quoted(mode.line) + "\"."};
  }
  // The server ties a login to the connection, while logged_in_ outlives it. So a new connection
  // repeats the login before the first command.
  if (logged_in_) return authenticate(wait);
  return {};
}

// An open connection is used as it is. One that the server closed meanwhile still looks open here;
// that shows at the next exchange, which is why callers try again when lost_ is set.
Outcome Client::connect(Wait& wait) {
  if (conn_) return {};
  lost_ = false;
  return open_connection(wait);
}

// The login is looked up once and kept in credentials_, so later connections do without ~/.netrc.
Outcome Client::authenticate(Wait& wait) {
  if (!credentials_) {
    const NetrcLookup found =
        look_up_netrc(options_.netrc_path, options_.url.host, options_.url.user);
    if (found.status == NetrcStatus::kRefused || found.status == NetrcStatus::kUnreadable)
      return {Outcome::kFailed, found.message};
    if (found.status == NetrcStatus::kNone)
      return {Outcome::kFailed, host() + " asks for a login, and ~/.netrc has none for it."};
    // A CR or LF would end the AUTHINFO line early, and the server would take the rest as another
    // command.
    const auto bad = [](const std::string& s) {
      return s.find_first_of("\r\n") != std::string::npos;
    };
    if (bad(found.credentials.login) || bad(found.credentials.password) ||
        found.credentials.login.empty())
      return {Outcome::kFailed, "The login for " + host() + " in ~/.netrc cannot be sent."};
    credentials_ = found.credentials;
  }
  Status status;
  if (Outcome o = send("AUTHINFO USER " + credentials_->login + "\r\n", wait); !o.ok()) return o;
  if (Outcome o = read_status(status, wait); !o.ok()) return o;
  // 381 asks for the password. A server content with the name alone answers 281 at once, and the
  // password is not sent.
  if (status.code == 381) {
    if (Outcome o = send("AUTHINFO PASS " + credentials_->password + "\r\n", wait); !o.ok())
      return o;
    if (Outcome o = read_status(status, wait); !o.ok()) return o;
  }
  if (status.code != 281) {
    credentials_.reset();  // read again next time: the user may have put it right meanwhile
    return {Outcome::kFailed,
            host() + " refused the login from ~/.netrc: \"" + quoted(status.line) + "\"."};
  }
  logged_in_ = true;
  return {};
}

// Only 220 is followed by a block; reading one after another code would swallow the answers behind
// it.
Outcome Client::discard_answer(Wait& wait) {
  Status status;
  Outcome o = read_status(status, wait);
  if (o.ok() && status.code == 220) o = read_article_block(nullptr, wait);
  return o;
}

// The entry is copied and taken off before its answer is read: a failing read clears pending_, and
// a reference into it would dangle.
Outcome Client::drain_one(ArticleCache* cache, Wait& wait) {
  const Pending p = pending_.front();
  pending_.pop_front();
  if (cache) return read_article_answer(p, *cache, nullptr, wait);
  return discard_answer(wait);
}

// Answers come in the order of the commands, so these must be read before another command's status
// can be. On an OK outcome pending_ is empty.
Outcome Client::drain(ArticleCache* cache, Wait& wait) {
  while (!pending_.empty()) {
    // Only a failure of the connection matters here: an article read ahead that is gone
    // is told when it is asked for.
    if (Outcome o = drain_one(cache, wait); !o.ok() && !conn_) return o;
  }
  return {};
}

// once may run twice, so it has to reset lost_ and whatever it fills in before it starts. If lost_
// kept an old value, a later failure of another kind would be taken for a loss.
Outcome Client::again_if_lost(const std::function<Outcome()>& once) {
  Outcome o = once();
  if (!o.ok() && lost_) o = once();
  return o;
}

// Sends one command and reads its status line; a block that follows is left to the caller, which
// must read it to the end before the next command.
Outcome Client::simple_command(const std::string& command, Status& status, Wait& wait) {
  if (Outcome o = connect(wait); !o.ok()) return o;
  if (Outcome o = drain(pending_cache_, wait); !o.ok()) return o;
  if (Outcome o = send(command + "\r\n", wait); !o.ok()) return o;
  if (Outcome o = read_status(status, wait); !o.ok()) return o;
  // The server wants a login first: log in and send the same command once more. Once logged in, a
  // further 480 goes to the caller like any other code.
  if (status.code == 480 && !logged_in_) {
    if (Outcome o = authenticate(wait); !o.ok()) return o;
    if (Outcome o = send(command + "\r\n", wait); !o.ok()) return o;
    if (Outcome o = read_status(status, wait); !o.ok()) return o;
  }
  return {};
}

Outcome Client::list_active(std::vector<ActiveGroup>& groups, Wait& wait) {
  const auto once = [&]() -> Outcome {
    // A second run after a lost connection would otherwise add to the groups read by the first.
    groups.clear();
    lost_ = false;
    Status status;
    if (Outcome o = simple_command("LIST ACTIVE", status, wait); !o.ok()) return o;
    if (status.code != 215) return unexpected("LIST ACTIVE", status);
    for (std::string line;;) {
      if (Outcome o = read_line(line, kMaxListLine, wait); !o.ok()) return o;
      if (line == ".") break;
      // "name high low status"; a line that is not is left out.
      const std::size_t a = line.find(' ');
      // For "comp.lang.c 5010 4001 y" the blanks are at 11, 16 and 21, giving the high number 5010
      // and the low 4001. With fewer than three blanks the npos is carried on to c, which is all
      // that needs testing.
      const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
      const std::size_t c = b == std::string::npos ? b : line.find(' ', b + 1);
      if (c == std::string::npos) continue;
      std::string name = line.substr(0, a);
      if (!usable_group_name(name)) continue;
      const std::string_view fields(line);
      groups.push_back({std::move(name), spool::parse_number(fields.substr(a + 1, b - a - 1)),
                        spool::parse_number(fields.substr(b + 1, c - b - 1))});
    }
    return {};
  };
  return again_if_lost(once);
}

Outcome Client::select_group(const std::string& group, GroupCount& counted, Wait& wait) {
  if (!usable_group_name(group)) return {Outcome::kGone, "no such group on " + host()};
  const auto once = [&]() -> Outcome {
    counted = {};
    lost_ = false;
    Status status;
    if (Outcome o = simple_command("GROUP " + group, status, wait); !o.ok()) return o;
    if (status.code == 411) {
      // Forgetting the selection costs one more GROUP at most, while a wrong one would fetch
      // another group's articles.
      selected_.clear();
      return {Outcome::kGone, "no such group on " + host()};
    }
    if (status.code != 211) return unexpected("GROUP", status);
    // Set only after a 211; fetch_once and overview leave out GROUP when this matches.
    selected_ = group;
    // "211 count low high group"; an empty group may have any low and high.
    std::istringstream fields(status.line.substr(3));
    std::string count, low, high;
    fields >> count >> low >> high;
    // parse_number gives 0 for what is no number.
    const spool::ArticleNum n = spool::parse_number(count);
    const spool::ArticleNum lo = spool::parse_number(low), hi = spool::parse_number(high);
    // "211 0 4010 4009 g" leaves counted at its default, and so do numbers that cannot be read or
    // a low above the high.
    if (n > 0 && lo > 0 && lo <= hi) counted = {n, lo, hi};
    return {};
  };
  return again_if_lost(once);
}

Outcome Client::list_group(const std::string& group, std::vector<spool::ArticleNum>& numbers,
                           Wait& wait, spool::ArticleNum from) {
  if (!usable_group_name(group)) return {Outcome::kGone, "no such group on " + host()};
  const auto once = [&]() -> Outcome {
    numbers.clear();
    lost_ = false;
    Status status;
    // With from 5001 this is " 5001-", a range open at its end; with 0 the whole group is listed.
    const std::string range = from > 0 ? " " + std::to_string(from) + "-" : std::string();
    if (Outcome o = simple_command("LISTGROUP " + group + range, status, wait); !o.ok()) return o;
    if (status.code == 411) {
      selected_.clear();
      return {Outcome::kGone, "no such group on " + host()};
    }
    if (status.code != 211) return unexpected("LISTGROUP", status);
    selected_ = group;
    bool sorted = true;
    for (std::string line;;) {
      if (Outcome o = read_line(line, kMaxListLine, wait); !o.ok()) return o;
      if (line == ".") break;
      // Drops lines that are no number, and numbers below from should the server send the whole
      // list regardless of the range.
      if (const spool::ArticleNum n = spool::parse_number(line); n > 0 && n >= from) {
        // An equal number counts as unsorted too, so that duplicates are removed: 3, 5, 5, 4 ends
        // as 3, 4, 5. A list that arrives in strict order is not sorted again.
        if (!numbers.empty() && n <= numbers.back()) sorted = false;
        numbers.push_back(n);
      }
    }
    if (!sorted) {
      spool::sort_article_numbers(numbers);
      numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }
    return {};
  };
  return again_if_lost(once);
}

// Hands each line to take as it arrives instead of collecting them. The view is good only during
// the call, as the next line reuses its buffer. After a lost connection the range is asked for
// again from first, so take can be given the same lines twice.
Outcome Client::overview(const std::string& group, spool::ArticleNum first, spool::ArticleNum last,
                         const std::function<bool(std::string_view line)>& take, Wait& wait) {
  if (!usable_group_name(group)) return {Outcome::kGone, "no such group on " + host()};
  if (no_overview_) return {Outcome::kGone, "no overview on " + host()};
  const auto once = [&]() -> Outcome {
    lost_ = false;
    // selected_ is cleared with the connection, so a match also says that the group is selected on
    // the one now open.
    if (selected_ != group) {
      GroupCount counted;
      if (Outcome o = select_group(group, counted, wait); !o.ok()) return o;
    }
    std::string range = " ";  // built in place: GCC 12 misreads a chain of + here (-Wrestrict)
    range += std::to_string(first);
    range += '-';
    range += std::to_string(last);
    Status status;
    if (Outcome o = simple_command("OVER" + range, status, wait); !o.ok()) return o;
    if (status.code == 500 || status.code == 501) {  // before RFC 3977 it was XOVER
      if (Outcome o = simple_command("XOVER" + range, status, wait); !o.ok()) return o;
    }
    if (status.code == 420 || status.code == 423) return {};  // no article in the range
    if (status.code == 412 || status.code == 411) {
      selected_.clear();
      return {Outcome::kGone, "no such group on " + host()};
    }
    // 500 or 501 here means that XOVER was refused as well. The flag makes later calls answer at
    // once, without asking the server.
    if (status.code == 500 || status.code == 501 || status.code == 502 || status.code == 503) {
      no_overview_ = true;
      return {Outcome::kGone, "no overview on " + host()};
    }
    if (status.code != 224) return unexpected("OVER", status);
    for (std::string line;;) {
      if (Outcome o = read_line(line, spool::kOverviewLineMost, wait); !o.ok()) return o;
      if (line == ".") return {};
      // Takes off the dot that the server puts before a line starting with one: "..x" becomes
      // ".x".
      const std::string_view text = std::string_view(line).substr(line.starts_with("..") ? 1 : 0);
      if (!take(text)) {
        // take wants no more. The rest of the block is not read, so the connection cannot be used
        // further; the next command opens a new one.
        drop_connection();
        return {};
      }
    }
  };
  return again_if_lost(once);
}

// Reads the answer to one ARTICLE command and stores the article. path is null for an article read
// ahead, which is only put in the cache. On an early return the writer goes without store, so no
// partial file is left.
Outcome Client::read_article_answer(const Pending& p, ArticleCache& cache, std::string* path,
                                    Wait& wait) {
  Status status;
  if (Outcome o = read_status(status, wait); !o.ok()) return o;
  if (status.code == 423 || status.code == 430 || status.code == 412)
    return {Outcome::kGone, "no such article"};
  if (status.code == 480) return login_asked();
  if (status.code != 220) return unexpected("ARTICLE", status);
  std::optional<ArticleCache::Writer> writer = cache.begin(p.group, p.number);
  // Kept at once, since reading the block may change errno. The block is read even without a
  // writer, to keep in step with the server.
  const int begin_error = writer ? 0 : errno;
  if (Outcome o = read_article_block(writer ? &*writer : nullptr, wait); !o.ok()) return o;
  if (!writer)
    return {Outcome::kFailed, std::string("Cannot store the article in the cache: ") +
                                  std::strerror(begin_error) + "."};
  const std::optional<std::string> stored = writer->store();
  if (!stored)
    return {Outcome::kFailed,
            std::string("Cannot store the article in the cache: ") + std::strerror(errno) + "."};
  if (path) *path = *stored;
  return {};
}

Outcome Client::fetch_once(const std::string& group, spool::ArticleNum number,
                           std::optional<spool::ArticleNum> next, ArticleCache& cache,
                           std::string& path, Wait& wait) {
  lost_ = false;
  // simple_command stores answers read ahead through this pointer later on, so the cache has to
  // live as long as such answers may be due.
  pending_cache_ = &cache;
  const auto is_this = [&](const Pending& p) { return p.group == group && p.number == number; };
  // Answers read ahead for other articles come first: they are stored as they are read.
  while (!pending_.empty() && !is_this(pending_.front())) {
    if (Outcome o = drain_one(&cache, wait); !o.ok() && !conn_) return o;
  }
  // Asked only after the loop above, which may have just stored that very article: with 12 read
  // ahead, a step back to 11 with 12 as next finds 12 in the cache.
  const bool ahead_wanted = next && *next != number && !cache.find(group, *next);
  if (!pending_.empty()) {
    // This one was asked for ahead: ask for the one after it before reading it.
    const Pending p = pending_.front();
    pending_.pop_front();
    if (ahead_wanted && send("ARTICLE " + std::to_string(*next) + "\r\n", wait).ok())
      pending_.push_back({group, *next});
    // A failed send has dropped the connection, and with it the answer that was due. Where lost_
    // is set, fetch_article starts over.
    if (!conn_) return {Outcome::kFailed, "The connection to " + host() + " was lost."};
    return read_article_answer(p, cache, &path, wait);
  }
  if (Outcome o = connect(wait); !o.ok()) return o;
  // Worked out after connect, because a new connection clears selected_ and needs GROUP again.
  const bool select = selected_ != group;
  // All commands go out in one write, saving the wait for each answer. For article 5 of a group
  // not yet selected, with 6 next, that is GROUP, ARTICLE 5, ARTICLE 6; the answers are then read
  // in this order.
  std::string batch;
  if (select) batch += "GROUP " + group + "\r\n";
  batch += "ARTICLE " + std::to_string(number) + "\r\n";
  if (ahead_wanted) batch += "ARTICLE " + std::to_string(*next) + "\r\n";
  if (Outcome o = send(batch, wait); !o.ok()) return o;
  if (ahead_wanted) pending_.push_back({group, *next});
  if (select) {
    Status status;
    if (Outcome o = read_status(status, wait); !o.ok()) return o;
    if (status.code == 211) {
      selected_ = group;
    } else {
      selected_.clear();
      // The ARTICLE answers that follow are read to keep in step, and dropped: where another
      // group was selected before, they are its articles.
      if (Outcome o = discard_answer(wait); !o.ok()) return o;
      if (ahead_wanted) {
        // The entry added above goes, since its answer is read right here.
        pending_.pop_back();
        if (Outcome o = discard_answer(wait); !o.ok()) return o;
      }
      if (status.code == 411) return {Outcome::kGone, "no such group on " + host()};
      if (status.code == 480) return login_asked();
      return unexpected("GROUP", status);
    }
  }
  return read_article_answer({group, number}, cache, &path, wait);
}

// The cache is asked first, so an article held there needs no connection.
Outcome Client::fetch_article(const std::string& group, spool::ArticleNum number,
                              std::optional<spool::ArticleNum> next, ArticleCache& cache,
                              std::string& path, Wait& wait) {
  if (!usable_group_name(group)) return {Outcome::kGone, "no such group on " + host()};
  if (std::optional<std::string> cached = cache.find(group, number)) {
    path = *cached;
    // The next one is asked for all the same, where that needs no more than the one command.
    if (next && *next != number && conn_ && selected_ == group && pending_.empty() &&
        !cache.find(group, *next) && send("ARTICLE " + std::to_string(*next) + "\r\n", wait).ok())
      pending_.push_back({group, *next});
    return {};
  }
  // Cleared so that only a 480 met during this fetch leads to a login.
  login_asked_ = false;
  Outcome o = fetch_once(group, number, next, cache, path, wait);
  if (!o.ok() && login_asked_ && !logged_in_) {
    if (Outcome a = authenticate(wait); !a.ok()) return a;
    o = fetch_once(group, number, next, cache, path, wait);
  } else if (!o.ok() && lost_) {
    // An idle connection that the server closed shows up only when used. pending_ and selected_
    // are empty by now, so this run connects anew and sends GROUP again.
    o = fetch_once(group, number, next, cache, path, wait);
  }
  return o;
}

// The destructor ends here too, so QUIT gets a short limit of its own instead of the configured
// timeout. Its answer is not awaited, and a failed write changes nothing: the connection is
// dropped either way.
void Client::quit() {
  if (!conn_) return;
  Wait w;
  w.timeout = std::chrono::milliseconds(200);
  std::string message;
  conn_->write_all("QUIT\r\n", w, message);
  drop_connection();
}

}  // namespace nntp
