// ORVANE over NNTP against a private INN on loopback (scripts/inn-server.sh), beside the local
// spool scan and beside tin and slrn reading the same server, all in pseudo-terminals at
// 80 x 25, in turns within each round:
//   - entering a group of 20,000 articles: ORVANE's LISTGROUP against its own directory scan of
//     the same files, and against tin and slrn, which fetch the overview of every article;
//   - n in the browser with a 50 ms round trip added by a delaying proxy: each article after
//     the first, which was read ahead while the one before was shown;
//   - start-up to the first screen with a list of 10,000 groups, direct and through the proxy.
// Peers that are not installed are left out and said so.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "harness.h"
#include "news_server.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A TCP proxy on a loopback port that holds every chunk for delay before passing it on, in
// both directions: a round trip of twice delay.
class DelayingProxy {
 public:
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
  // back into port_. The socket already listens before the acceptor thread starts, so a client may
  // connect as soon as the constructor returns. The thread comes last because accept_loop reads
  // listen_, target_ and delay_.
  DelayingProxy(std::uint16_t target, milliseconds delay) : target_(target), delay_(delay) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len);
    ::listen(listen_, 16);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  // The order matters. Shutting the listening socket down wakes a blocked accept4, so the acceptor
  // can be joined; after that nothing adds to pipes_ and the loop can walk it without a lock.
  // Joining a pipe thread waits until both directions of its connection have ended, so programs
  // connected through the proxy must be gone by then or this blocks.
  ~DelayingProxy() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_);
    for (std::thread& t : pipes_) t.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  // Copies from one socket to the other, each chunk delay after it arrived.
  void pipe(int from, int to) {
    // due is the arrival time plus delay_, not a pause after the previous chunk, so the proxy adds
    // latency without limiting throughput. With a delay of 25 ms, chunks arriving at 0 and 3 ms
    // leave at 25 and 28 ms, not at 25 and 50.
    struct Chunk {
      Clock::time_point due;
      std::string bytes;
    };
    std::deque<Chunk> queue;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Sending has a thread of its own so that the recv loop below keeps stamping arrivals while an
    // earlier chunk waits for its time. After the last chunk it shuts down only the sending side
    // of to, which passes the end of the stream on while the opposite direction can still carry
    // data.
    std::thread writer([&] {
      for (;;) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done || !queue.empty(); });
        // The wait ends with an empty queue only when done is set, so chunks still queued when the
        // sender closes are delivered, each at its due time, before the writer stops.
        if (queue.empty()) break;
        Chunk c = std::move(queue.front());
        queue.pop_front();
        // Released before the sleep; held through it, the lock would block the receiving loop and
        // the next chunks would be stamped too late.
        lock.unlock();
        std::this_thread::sleep_until(c.due);
        std::string_view rest = c.bytes;
        while (!rest.empty()) {
          const ssize_t n = ::send(to, rest.data(), rest.size(), MSG_NOSIGNAL);
          // A failed send gives up the rest of this chunk only. The writer goes on emptying the
          // queue until done is set, so the thread still ends and can be joined.
          if (n <= 0) break;
          rest.remove_prefix(static_cast<std::size_t>(n));
        }
      }
      ::shutdown(to, SHUT_WR);
    });
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(from, buf, sizeof buf, 0);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(m);
      queue.push_back({Clock::now() + delay_, std::string(buf, static_cast<std::size_t>(n))});
      cv.notify_one();
    }
    {
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_one();
    }
    // The writer uses queue, m, cv and done of this call by reference, so it must end before they
    // go out of scope.
    writer.join();
  }
  // Runs on the acceptor thread until accept4 fails, which the destructor brings about by shutting
  // the listening socket down. When the target can't be reached, the client's connection is closed
  // and the loop goes on to the next one.
  void accept_loop() {
    while (!stop_) {
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) break;
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(target_);
      if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      // Without TCP_NODELAY, Nagle's algorithm could hold back small writes such as single NNTP
      // commands until earlier data is acknowledged, adding waits beyond the chosen delay.
      const int one = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // One thread per connection carries client to server itself and starts a second for the way
      // back. Both directions use both sockets, so these are closed only once the two have
      // finished; closing earlier could let a reused descriptor number receive another
      // connection's bytes.
      pipes_.emplace_back([this, client, server] {
        std::thread back([this, client, server] { pipe(server, client); });
        pipe(client, server);
        back.join();
        ::close(client);
        ::close(server);
      });
    }
  }

  std::uint16_t target_;
  milliseconds delay_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  // Filled by the acceptor thread alone and read by the destructor only after that thread is
  // joined, which is why it has no mutex.
  std::vector<std::thread> pipes_;
};

// The bench spool: bench.big with articles articles, and groups groups of one article each.
void make_spool(const fs::path& spool, int articles, int groups) {
  // The subject goes on after the number, so a wait for "Article number 1 " with its trailing
  // space can't match article 10 or 11. The group name in the Message-ID keeps IDs distinct across
  // groups, as n is 1 in each of the small ones.
  const auto head = [](const std::string& group, int n) {
    return "Path: bench!not-for-mail\nFrom: Poster " + std::to_string(n % 97) + " <p" +
           std::to_string(n % 97) + "@example.org>\nNewsgroups: " + group +
           "\nSubject: Article number " + std::to_string(n) +
           " of the bench group\nDate: Mon, 1 Nov 1993 12:00:00 GMT\nMessage-ID: <" + group + "." +
           std::to_string(n) + "@bench.example>\nLines: 3\n\nThe body of article " +
           std::to_string(n) + ".\nIt has three lines.\nThe last.\n";
  };
  for (int n = 1; n <= articles; ++n)
    e2e::make_article(spool / "bench" / "big", n, head("bench.big", n));
  for (int g = 0; g < groups; ++g) {
    // Counting from 100000 keeps the names equally long: with 10,000 groups they run from g100000
    // to g109999, so their text order is also their number order.
    const std::string name = "g" + std::to_string(100000 + g);
    e2e::make_article(spool / "bench" / "many" / name, 1, head("bench.many." + name, 1));
  }
}

// One program to be measured. The callers start a Terminal from options(), wait for ready, take
// the time, call enter and stop the clock when entered returns true; false from ready or entered
// means the screen did not appear in time. options is called again for each start, so it must not
// depend on an earlier one.
struct Peer {
  const char* name;
  const char* note;
  std::function<e2e::TerminalOptions()> options;  // a fresh start, its own home
  std::function<bool(e2e::Terminal&)> ready;      // at the screen from which the group is entered
  std::function<void(e2e::Terminal&)> enter;      // the keys that enter bench.big
  std::function<bool(e2e::Terminal&)> entered;    // the group's first screen is shown
};

bool program_exists(const char* path) { return ::access(path, X_OK) == 0; }

// The floor under entering the group: LISTGROUP on a bare socket, its answer read to the end.
class BareClient {
 public:
  // Each step runs only if the one before succeeded, so ok() covers the connection, the greeting
  // and MODE READER together. The greeting time is taken before MODE READER is sent, and that
  // exchange is over before a caller can time a command of its own.
  explicit BareClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const auto t0 = Clock::now();
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ok_ = ok_ && read_until("\r\n");
    greeting_ms_ = ms_since(t0);
    ok_ = ok_ && ask("MODE READER\r\n", "\r\n");
  }
  // From connect to the server's greeting.
  double greeting_ms() const { return greeting_ms_; }
  ~BareClient() { ::close(fd_); }
  bool ok() const { return ok_; }
  // Sends command and reads until the answer ends with end.
  bool ask(const std::string& command, const char* end) {
    return ::send(fd_, command.data(), command.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(command.size()) &&
           read_until(end);
  }

 private:
  // Compares the tail of everything received so far, not of the last chunk, so a terminator split
  // between two reads, "\r\n." and then "\r\n", is still found. Nothing is kept for the next call,
  // so commands must be sent one at a time, each after the previous answer. False means the
  // connection ended or failed first.
  bool read_until(std::string_view end) {
    std::string got;
    char buf[65536];
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
      // Linux does not keep TCP_QUICKACK set for good, so it is renewed before each recv. Delayed
      // acknowledgements could otherwise hold up a sender waiting for them and be counted as
      // server time.
      const int one = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  int fd_ = -1;
  bool ok_ = false;
  double greeting_ms_ = 0;
};

}  // namespace

// Returns 1 when INN can't start or a screen needed in the first two parts does not appear. A
// missed goal is only printed and leaves the result at 0. The directory, the server and the proxy
// are locals, so a return at any point takes them down in reverse order: proxy first, directory
// last.
int run_nntp_bench(int argc, char** argv) {
  int runs = 5, articles = 20000, groups = 10000, steps = 10;
  // Options come in pairs from argv[1] on, argv[0] being the benchmark's name. A last option
  // without a value is not looked at, and an unknown one is skipped along with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (opt == "--runs") runs = value;
    if (opt == "--articles") articles = value;
    if (opt == "--groups") groups = value;
    if (opt == "--steps") steps = value;
  }
  e2e::TempDir dir("orvane-nntp-bench-");
  // 0711 lets a process of another user pass through to paths below that it knows, without being
  // able to list the directory.
  fs::permissions(dir.path(), fs::perms(0711));
  const fs::path spool = dir.path() / "spool";
  std::printf("making a spool of %d articles in bench.big and %d groups...\n", articles, groups);
  std::fflush(stdout);
  make_spool(spool, articles, groups);
  std::string why;
  const auto t_inn = Clock::now();
  const std::unique_ptr<e2e::InnServer> inn = e2e::InnServer::start(spool, why);
  if (!inn) {
    std::fprintf(stderr, "INN cannot run here: %s\n", why.c_str());
    return 1;
  }
  std::printf("INN serves it on port %u (set up in %.1f s)\n", inn->port(), ms_since(t_inn) / 1000);
  // 25 ms each way makes the 50 ms round trip named in the output.
  DelayingProxy proxy(inn->port(), milliseconds(25));
  const std::string direct = "localhost:" + std::to_string(inn->port());
  const std::string delayed = "localhost:" + std::to_string(proxy.port());

  int counter = 0;
  // Each call makes a new directory, home1, home2 and so on, so a program finds no cache or
  // settings left in its home by an earlier start.
  const auto fresh_home = [&] {
    const fs::path home = dir.path() / ("home" + std::to_string(++counter));
    fs::create_directories(home);
    return home;
  };
  const auto orvane = [&](const std::string& orvanedir) {
    e2e::TerminalOptions opt;
    opt.argv = {ORVANE_BINARY};
    const fs::path home = fresh_home();
    e2e::write_file(home / "ORVANERC.DAT", "");
    opt.env["ORVANEDIR"] = orvanedir;
    opt.env["HOME"] = home.string();
    opt.env["PATH"] = "/usr/bin:/bin";
    opt.cwd = home;
    return opt;
  };
  // The trailing space in "Newsgroup: bench " keeps a name such as bench.big from matching. The
  // final quiet period lets drawing finish, so that a timer started afterwards does not include
  // it.
  const auto orvane_ready = [](e2e::Terminal& t) {
    if (!t.wait_for_text("SUB-NEWSGROUPS", milliseconds(60000))) return false;
    t.send_key(e2e::Key::Enter);  // bench
    return t.wait_for_text("Newsgroup: bench ", milliseconds(60000)) &&
           t.wait_quiet(milliseconds(100));
  };
  // Holds the full article count, so a screen showing another number does not end the wait. The
  // lambdas below refer to it by reference, as does next_times further down.
  const std::string count = "Number of Articles: " + std::to_string(articles);
  // The two ORVANE entries must stay first and in this order: index 0 is the scan that the ratios
  // divide by, index 1 is the one held to the goal, and both are indexed directly for the Space
  // and list timings. From index 2 on come the optional programs.
  std::vector<Peer> peers = {
      {"ORVANE, local spool scan", "", [&] { return orvane((inn->articles()).string()); },
       orvane_ready, [](e2e::Terminal& t) { t.send_key(e2e::Key::Enter); },
       [&](e2e::Terminal& t) { return t.wait_for_text(count, milliseconds(60000)); }},
      {"ORVANE over NNTP", " (GROUP)", [&] { return orvane("nntp://" + direct + "/"); },
       orvane_ready, [](e2e::Terminal& t) { t.send_key(e2e::Key::Enter); },
       [&](e2e::Terminal& t) { return t.wait_for_text(count, milliseconds(60000)); }},
  };
  if (program_exists("/usr/bin/tin")) {
    const fs::path tin_home = fresh_home();
    // tin_home is captured by value because it belongs to this block, while options is called long
    // after the block has ended.
    peers.push_back({"tin over NNTP", " (overview of every article)",
                     [&, tin_home] {
                       // A home in which tin has run once (no welcome page), the group subscribed.
                       const fs::path home = fresh_home();
                       fs::copy(tin_home, home, fs::copy_options::recursive);
                       e2e::TerminalOptions opt;
                       opt.argv = {"/usr/bin/tin", "-r",        "-q", "-Q",
                                   "-g",           "localhost", "-p", std::to_string(inn->port())};
                       opt.env["HOME"] = home.string();
                       opt.cwd = home;
                       return opt;
                     },
                     [](e2e::Terminal& t) {
                       return t.wait_for_text("Group Selection", milliseconds(60000)) &&
                              t.wait_quiet(milliseconds(100));
                     },
                     [](e2e::Terminal& t) { t.send_key(e2e::Key::Enter); },
                     // The index's title row: "bench.big (2000T 2000A ...)"; its progress line says
                     // "Group bench.big ('q' to quit)..." before.
                     [](e2e::Terminal& t) {
                       return t.wait_for(
                           [&] { return t.row_text(0).find("bench.big (") != std::string::npos; },
                           milliseconds(120000));
                     }});
    // Written before options() is first called, since each call copies tin_home as it is at that
    // moment.
    e2e::write_file(tin_home / ".newsrc", "bench.big: \n");
    // Once, to get past tin's first-run welcome.
    e2e::TerminalOptions first = peers.back().options();
    // options() has set HOME to a throw-away copy. Pointing it back at tin_home makes what tin
    // writes on its first run land in the directory that later homes are copied from.
    first.env["HOME"] = tin_home.string();
    e2e::Terminal t(first);
    if (t.wait_for_text("Press <RETURN> to continue", milliseconds(10000)))
      t.send_key(e2e::Key::Enter);
    t.wait_for_text("Group Selection", milliseconds(10000));
    t.send("q");
    // The exit is awaited so that tin has written its files before tin_home is copied for the
    // timed starts.
    t.wait_exit(milliseconds(3000));
  } else {
    std::printf("tin is not installed (Debian tin): left out\n");
  }
  if (program_exists("/usr/bin/slrn")) {
    peers.push_back({"slrn over NNTP", " (overview of every article)",
                     [&] {
                       const fs::path home = fresh_home();
                       e2e::write_file(home / ".jnewsrc", "bench.big: \n");
                       // With a cutoff of 0 slrn does not ask how many articles to fetch from a
                       // large group, a question the single Enter sent by enter would leave open.
                       e2e::write_file(home / ".slrnrc",
                                       "set query_read_group_cutoff 0\nset read_active 0\n"
                                       "set hostname \"example.net\"\nset username \"bench\"\n");
                       e2e::TerminalOptions opt;
                       opt.argv = {"/usr/bin/slrn", "--nntp", "-h",
                                   direct,          "-f",     (home / ".jnewsrc").string()};
                       opt.env["HOME"] = home.string();
                       opt.cwd = home;
                       return opt;
                     },
                     [](e2e::Terminal& t) {
                       return t.wait_for_text("bench.big", milliseconds(60000)) &&
                              t.wait_quiet(milliseconds(100));
                     },
                     [](e2e::Terminal& t) { t.send_key(e2e::Key::Enter); },
                     [](e2e::Terminal& t) {
                       return t.wait_for_text("Group: bench.big", milliseconds(120000));
                     }});
  } else {
    std::printf("slrn is not installed (Debian slrn): left out\n");
  }

  // 1. Entering the group, each peer in turn within a round; for ORVANE also Space from there
  // to the first article, where a server is asked for the numbers, and the article list in
  // thread order from there, which reads the group's overview (the server's OVER, or INN's
  // overview file beside the spool).
  std::vector<std::vector<double>> enter(peers.size()), space(2), list(2);
  // Taking the programs in turns within a round spreads slow changes in the machine's load over
  // all of them, where running one after the other in blocks would charge them to whichever was
  // running.
  for (int r = 0; r < runs; ++r) {
    for (std::size_t p = 0; p < peers.size(); ++p) {
      e2e::Terminal t(peers[p].options());
      if (!peers[p].ready(t)) {
        std::fprintf(stderr, "%s did not start:\n%s\n", peers[p].name, t.dump().c_str());
        return 1;
      }
      // Started after ready, so start-up is not part of the time to enter the group.
      const auto t0 = Clock::now();
      peers[p].enter(t);
      if (!peers[p].entered(t)) {
        std::fprintf(stderr, "%s did not enter the group:\n%s\n", peers[p].name, t.dump().c_str());
        return 1;
      }
      enter[p].push_back(ms_since(t0));
      if (p < 2) {
        // Lets the group's screen settle first, so that leftover drawing is not charged to Space.
        t.wait_quiet(milliseconds(100));
        const auto t1 = Clock::now();
        t.send(" ");
        if (!t.wait_for_text("Subject: Article number 1 ", milliseconds(60000))) return 1;
        space[p].push_back(ms_since(t1));
        t.wait_quiet(milliseconds(100));
        const auto t2 = Clock::now();
        t.send("l");
        if (!t.wait_for_text("articles in thread order", milliseconds(120000))) {
          std::fprintf(stderr, "%s showed no list:\n%s\n", peers[p].name, t.dump().c_str());
          return 1;
        }
        list[p].push_back(ms_since(t2));
      }
    }
  }
  // What the server itself takes, on a bare socket.
  std::vector<double> bare_group, bare_listgroup, bare_active, bare_greeting;
  // The greeting comes once per connection, so each sample needs a new client, closed again at the
  // end of the statement.
  for (int r = 0; r < runs; ++r) bare_greeting.push_back(BareClient(inn->port()).greeting_ms());
  {
    BareClient client(inn->port());
    // All three commands share one connection, so no connect time gets into their samples. A
    // failed command ends the loop and keeps the samples taken so far.
    for (int r = 0; r < runs && client.ok(); ++r) {
      auto t0 = Clock::now();
      if (!client.ask("GROUP bench.big\r\n", "\r\n")) break;
      bare_group.push_back(ms_since(t0));
      t0 = Clock::now();
      if (!client.ask("LISTGROUP bench.big\r\n", "\r\n.\r\n")) break;
      bare_listgroup.push_back(ms_since(t0));
      t0 = Clock::now();
      if (!client.ask("LIST ACTIVE\r\n", "\r\n.\r\n")) break;
      bare_active.push_back(ms_since(t0));
    }
  }
  std::printf("\nentering a group of %d articles (median of %d, in turns):\n", articles, runs);
  std::printf("  %-50s %8.1f ms   (the server's part)\n", "GROUP alone, bare socket",
              median(bare_group));
  std::printf("  %-50s %8.1f ms   (the server's part)\n", "LISTGROUP alone, bare socket",
              median(bare_listgroup));
  const double scan = median(enter[0]);
  for (std::size_t p = 0; p < peers.size(); ++p)
    std::printf("  %-50s %8.1f ms   %6.2f x the local scan\n",
                (std::string(peers[p].name) + peers[p].note).c_str(), median(enter[p]),
                median(enter[p]) / scan);
  for (std::size_t p = 0; p < 2; ++p)
    std::printf("  %-50s %8.1f ms   %6.2f x the local spool\n",
                (std::string(peers[p].name) + ", then Space to the first article").c_str(),
                median(space[p]), median(space[p]) / median(space[0]));
  std::printf("  goal (ORVANE over NNTP at most 2 x the local scan): %s\n",
              median(enter[1]) <= 2 * scan ? "met" : "NOT met");
  for (std::size_t p = 0; p < 2; ++p)
    std::printf("  %-50s %8.1f ms   %6.2f x the local spool\n",
                (std::string(peers[p].name) + ", then l: the list in thread order").c_str(),
                median(list[p]), median(list[p]) / median(list[0]));

  // 2. n with a 50 ms round trip, from a cold cache; the local spool beside it.
  const auto next_times = [&](const std::string& orvanedir, std::vector<double>& first,
                              std::vector<double>& after) {
    e2e::Terminal t(orvane(orvanedir));
    if (!orvane_ready(t)) return false;
    t.send_key(e2e::Key::Enter);
    if (!t.wait_for_text(count, milliseconds(60000))) return false;
    t.wait_quiet(milliseconds(100));
    auto t0 = Clock::now();
    t.send(" ");
    if (!t.wait_for_text("Article #: 1 ", milliseconds(10000))) return false;
    if (!t.wait_for_text("Subject: Article number 1 ", milliseconds(10000))) return false;
    first.push_back(ms_since(t0));
    // Article 1 was opened with Space, so the n presses show articles 2 to steps + 1, and the
    // group must hold that many. The 120 ms pause is longer than the 50 ms round trip, which gives
    // a read-ahead time to arrive before n is pressed.
    for (int k = 2; k <= steps + 1; ++k) {
      // The user reads for a moment, as the proxy's round trip passes.
      t.wait_quiet(milliseconds(120));
      t0 = Clock::now();
      t.send("n");
      const std::string subject = "Subject: Article number " + std::to_string(k) + " ";
      if (!t.wait_for_text(subject, milliseconds(10000))) return false;
      after.push_back(ms_since(t0));
    }
    return true;
  };
  std::vector<double> first_delayed, next_delayed, first_local, next_local;
  for (int r = 0; r < runs; ++r) {
    if (!next_times("nntp://" + delayed + "/", first_delayed, next_delayed) ||
        !next_times(inn->articles().string(), first_local, next_local)) {
      std::fprintf(stderr, "the browser did not show the articles\n");
      return 1;
    }
  }
  std::printf("\nn in the browser, 50 ms round trip (median of %zu n, %d runs, cold cache):\n",
              next_delayed.size(), runs);
  std::printf("  %-50s %8.1f ms (first article, Space: %.1f ms)\n", "ORVANE over NNTP, delayed",
              median(next_delayed), median(first_delayed));
  std::printf("  %-50s %8.1f ms (first article, Space: %.1f ms)\n", "ORVANE, local spool",
              median(next_local), median(first_local));
  std::printf("  goal (n under 5 ms after the first article): %s\n",
              median(next_delayed) < 5 ? "met" : "NOT met");

  // 3. Start-up to the first screen with the group list.
  const auto startup = [&](const e2e::TerminalOptions& opt, const char* marker) -> double {
    const auto t0 = Clock::now();
    e2e::Terminal t(opt);
    if (!t.wait_for_text(marker, milliseconds(60000))) return -1;
    return ms_since(t0);
  };
  std::vector<std::pair<const char*, std::function<e2e::TerminalOptions()>>> starts = {
      {"ORVANE, local spool", [&] { return orvane(inn->articles().string()); }},
      {"ORVANE over NNTP", [&] { return orvane("nntp://" + direct + "/"); }},
      {"ORVANE over NNTP, 50 ms round trip", [&] { return orvane("nntp://" + delayed + "/"); }},
  };
  // The three ORVANE starts take slots 0 to 2, and the last two are for the optional programs:
  // peer p goes to slot 3 + p - 2, so peer 2 is in slot 3 and peer 3 in slot 4. Without tin, slrn
  // is peer 2 and uses slot 3. The printing loop at the end uses the same formula.
  std::vector<std::vector<double>> start_times(starts.size() + 2);
  for (int r = 0; r < runs; ++r) {
    for (std::size_t s = 0; s < starts.size(); ++s)
      start_times[s].push_back(startup(starts[s].second(), "SUB-NEWSGROUPS"));
    for (std::size_t p = 2; p < peers.size(); ++p) {
      const auto t0 = Clock::now();
      e2e::Terminal t(peers[p].options());
      // ready ends with a wait for 100 ms of quiet after its text has appeared; that is taken off
      // again, so 180 ms on the clock is recorded as 80.
      if (peers[p].ready(t)) start_times[starts.size() + p - 2].push_back(ms_since(t0) - 100);
    }
  }
  // groups + 1 adds bench.big to the groups of one article: 10,001 with the defaults.
  std::printf("\nstart-up to the first screen, %d groups on the server (median of %d):\n",
              groups + 1, runs);
  std::printf("  %-50s %8.1f ms   (the server's part)\n", "connect to greeting, bare socket",
              median(bare_greeting));
  std::printf("  %-50s %8.1f ms   (the server's part)\n", "LIST ACTIVE alone, bare socket",
              median(bare_active));
  for (std::size_t s = 0; s < starts.size(); ++s)
    std::printf("  %-50s %8.1f ms\n", starts[s].first, median(start_times[s]));
  for (std::size_t p = 2; p < peers.size(); ++p)
    std::printf("  %-50s %8.1f ms (its one subscribed group)\n", peers[p].name,
                median(start_times[starts.size() + p - 2]));
  return 0;
}

}  // namespace bench
