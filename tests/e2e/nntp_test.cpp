// ORVANE on a news server end to end: against a private INN serving the sample spool, the same
// journeys give the same screens, saved bytes and read state as on the spool itself, in the
// clear and over TLS; against the scripted server, every fault is told and loses nothing.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "app.h"
#include "news_server.h"
#include "testutil/scripted_server.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kSampleSpool = fs::path(ORVANE_SOURCE_DIR) / "examples" / "spool";

// ORVANE reading a news server: a home directory for its cache, read state and ~/.netrc.
struct ServerApp : App {
  fs::path home = dir.path() / "home";
  ServerApp() { make_dirs(home); }
  TerminalOptions options(const std::string& url) const {
    TerminalOptions opt = App::options();
    opt.env["ORVANEDIR"] = url;
    opt.env["HOME"] = home.string();
    return opt;
  }
  fs::path cache() const { return home / ".cache" / "orvane"; }
  fs::path state(const std::string& server) const {
    return home / ".local" / "state" / "orvane" / server / "ORVANERC.DAT";
  }
};

// Every file below root, relative to it.
std::set<std::string> files_below(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != decltype(it)();
       it.increment(ec))
    if (it->is_regular_file()) out.insert(fs::relative(it->path(), root).string());
  return out;
}

// The screens of a walk: each step's keys, then the screen once marker shows and all is quiet.
struct Walk {
  Terminal& term;
  std::vector<std::string> screens;
  void step(std::string_view keys, std::string_view marker) {
    term.send(keys);
    EXPECT_TRUE(term.wait_for_text(marker)) << marker << "\n" << term.dump();
    term.wait_quiet(50ms);
    screens.push_back(term.screen_text());
  }
  // From the root level down to comp.lang.c.
  void down_to_comp_lang_c() {
    EXPECT_TRUE(term.wait_for_text("SUB-NEWSGROUPS"));
    term.wait_quiet(50ms);
    screens.push_back(term.screen_text());
    step(key_bytes(Key::Right), "SUB-NEWSGROUPS");
    step(key_bytes(Key::Enter), "Newsgroup: comp ");
    step(key_bytes(Key::Enter), "Newsgroup: comp.lang ");
    step(key_bytes(Key::Enter), "Newsgroup: comp.lang.c ");
  }
  std::vector<std::string> quit() {
    term.send_key(Key::F1);
    EXPECT_EQ(term.wait_exit(), 0) << term.dump();
    return screens;
  }
};

// One walk through the sample spool: down to comp.lang.c, into its articles, through the
// pager, a save and the way back; the screen at each step.
std::vector<std::string> walk(Terminal& term) {
  Walk w{term, {}};
  w.down_to_comp_lang_c();
  w.step(" ", "Article #: 5001");
  w.step("n", "Article #: 5002");
  w.step(" ", "Article #:5002");
  w.step(key_bytes(Key::PgDn), "Article #:5002");
  w.step(key_bytes(Key::Esc), "Article #: 5003");
  w.step("s", "File: article.orv");
  w.step(key_bytes(Key::Enter), "Saved file:");
  w.step("/", "Article #: 5005");
  w.step(key_bytes(Key::Esc), "Last article read: 5003");
  return w.quit();
}

// Finding what to read: the article list in thread and in number order, a search in the
// group, and your groups counting what is left above the article stored on leaving.
std::vector<std::string> finding_walk(Terminal& term) {
  Walk w{term, {}};
  w.down_to_comp_lang_c();
  w.step(" ", "Article #: 5001");
  w.step("l", "articles in thread order");
  w.step("t", "articles in number order");
  w.step(key_bytes(Key::Esc), "Article #: 5001");
  w.step("f", "Find:");
  w.step("forty-six\r", "Article #: 5008");
  w.step(key_bytes(Key::Esc), "Last article read: 5006");
  w.step(key_bytes(Key::Esc), "Newsgroup: comp.lang ");
  w.step(key_bytes(Key::Esc), "Newsgroup: comp ");
  w.step(key_bytes(Key::Esc), "Newsgroup:  ");
  w.step(key_bytes(Key::F4), "Your groups");
  w.step(key_bytes(Key::Esc), "SUB-NEWSGROUPS");
  return w.quit();
}

// The sample spool read directly and served by a private INN: a walk on each, screen by screen.
class InnJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    inn = InnServer::start(kSampleSpool, why);
    if (!inn) GTEST_SKIP() << "INN cannot serve the sample spool here: " << why;
    fs::remove(spool_app.spool);
    fs::create_directory_symlink(kSampleSpool, spool_app.spool);
    spool_app.install_help();
    server_app.install_help();
    server = "localhost:" + std::to_string(inn->port());
  }
  std::unique_ptr<Terminal> start_on_server() {
    return server_app.start(server_app.options("nntp://" + server + "/"));
  }
  // Walks the spool and then the server with walk; the screens of each step are the same.
  void both_give_the_same_screens(std::vector<std::string> (*walk)(Terminal&)) {
    on_spool = walk(*spool_app.start());
    on_server = walk(*start_on_server());
    ASSERT_EQ(on_server.size(), on_spool.size());
    for (std::size_t i = 0; i < on_spool.size(); ++i)
      EXPECT_EQ(on_server[i], on_spool[i]) << "step " << i;
  }

  std::unique_ptr<InnServer> inn;
  App spool_app;
  ServerApp server_app;
  std::string server;
  std::vector<std::string> on_spool, on_server;
};

TEST_F(InnJourney, TheJourneysOfTheSpoolGiveTheSameScreensSavesAndReadState) {
  both_give_the_same_screens(walk);
  for (const char* saved : {"article.orv", "save_1.orv"})
    EXPECT_EQ(read_file(server_app.work / saved), read_file(spool_app.work / saved)) << saved;
  // The server's read state is its own file, in the same format; the one in the working
  // directory is not touched.
  EXPECT_EQ(read_file(server_app.state(server)), read_file(spool_app.work / "ORVANERC.DAT"));
  EXPECT_EQ(server_app.read_state(), "");
  EXPECT_EQ(files_below(server_app.cache() / server),
            (std::set<std::string>{"comp.lang.c/5001", "comp.lang.c/5002", "comp.lang.c/5003",
                                   "comp.lang.c/5005", "comp.lang.c/5006"}));

  // Started again, it goes on from the number stored, from the cache where it can.
  auto term = start_on_server();
  term->send_key(Key::Right);
  term->send_key(Key::Enter);
  term->send_key(Key::Enter);
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 5003")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 5005")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

TEST_F(InnJourney, FindingWhatToReadGivesTheSameScreensAsOnTheSpool) {
  both_give_the_same_screens(finding_walk);
  const std::string& yours = on_server[on_server.size() - 2];
  EXPECT_NE(yours.find("  3  comp.lang.c"), std::string::npos) << yours;
  // The list's rows came from the server's overview: no article was fetched for them, so the
  // one article neither the search nor the browser read is not in the cache.
  const std::set<std::string> cached = files_below(server_app.cache() / server);
  EXPECT_EQ(cached.count("comp.lang.c/5012"), 0u);
  EXPECT_EQ(cached.count("comp.lang.c/5008"), 1u);

  EXPECT_EQ(read_file(server_app.state(server)), read_file(spool_app.work / "ORVANERC.DAT"));
}

// The root level of the sample spool, as a server shows it.
bool at_sample_root(Terminal& term) {
  return term.wait_for_text("alt      comp     control  misc     news     rec", 10s);
}

TEST(InnServer, OverTlsTheCertificateOfTheTrustedAuthorityIsAccepted) {
  ScratchCa ca;
  ASSERT_TRUE(ca.make("localhost"));
  std::string why;
  const std::unique_ptr<InnServer> inn = InnServer::start(kSampleSpool, why, &ca);
  if (!inn) GTEST_SKIP() << "INN cannot serve the sample spool over TLS here: " << why;
  for (const std::string& url :
       {"nntps://localhost:" + std::to_string(inn->port()) + "/",
        "nntp://localhost:" + std::to_string(inn->starttls_port()) + "/?starttls"}) {
    ServerApp app;
    TerminalOptions opt = app.options(url);
    opt.env["SSL_CERT_FILE"] = ca.ca_file.string();
    auto term = app.start(opt);
    ASSERT_TRUE(at_sample_root(*term)) << url << "\n" << term->dump();
    term->send_key(Key::Right);
    term->send_key(Key::Enter);
    term->send_key(Key::Enter);
    term->send_key(Key::Enter);
    term->send(" ");
    ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 5001")) << url << "\n" << term->dump();
    term->send_key(Key::F1);
    EXPECT_EQ(term->wait_exit(), 0);
  }
}

// Starts ORVANE on url and returns what it said when it ended, with its status.
std::pair<std::string, std::optional<int>> failed_start(const TerminalOptions& opt) {
  Terminal term(opt);
  const std::optional<int> status = term.wait_exit(10s);
  // One line, wrapped at the terminal's width.
  std::string text;
  for (int r = 0; r < term.rows(); ++r) text += term.row_text(r, false);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return {text, status};
}

TEST(TlsServer, ACertificateForAnotherHostOrOfAnUntrustedAuthorityEndsStartUp) {
  ScratchCa ca;
  ASSERT_TRUE(ca.make("news.example.net"));
  testutil::NewsScript script;
  testutil::ScriptedServer server(script.conversation(), ca.cert_file.string(),
                                  ca.key_file.string());
  const std::string port = std::to_string(server.port());
  ServerApp app;
  TerminalOptions opt = app.options("nntps://localhost:" + port + "/");
  opt.env["SSL_CERT_FILE"] = ca.ca_file.string();
  auto [said, status] = failed_start(opt);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "orvane: Cannot connect to localhost port " + port +
                      ": the server's certificate is not accepted: hostname mismatch.");
  opt.env["SSL_CERT_FILE"] = (app.dir.path() / "no-such-file").string();
  std::tie(said, status) = failed_start(opt);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "orvane: Cannot connect to localhost port " + port +
                      ": the server's certificate is not accepted: unable to get local issuer "
                      "certificate.");
  EXPECT_EQ(script.received(), std::vector<std::string>{});
}

TEST(ScriptedServer, FaultsAtStartAreOneLineAndStatusOne) {
  testutil::NewsScript script;
  script.groups["comp.lang.c"][1] = "Subject: s\n\nb\n";
  script.override_reply = [](const std::string& c, int) -> std::optional<std::string> {
    if (c == "LIST ACTIVE") return "480 login first\r\n";
    return std::nullopt;
  };
  testutil::ScriptedServer server(script.conversation());
  const std::string port = std::to_string(server.port());
  ServerApp app;
  const TerminalOptions opt = app.options("nntp://127.0.0.1:" + port + "/");
  // A login asked for, with ~/.netrc readable by others: refused, naming the file.
  const fs::path netrc = app.home / ".netrc";
  write_file(netrc, "machine 127.0.0.1 login ann password s3cret\n");
  fs::permissions(netrc, fs::perms(0644));
  auto [said, status] = failed_start(opt);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "orvane: " + netrc.string() +
                      " can be read or changed by others, so it is not used (chmod 600 it).");
  fs::remove(netrc);
  std::tie(said, status) = failed_start(opt);
  EXPECT_EQ(said, "orvane: 127.0.0.1 asks for a login, and ~/.netrc has none for it.");
  // Nothing listens: refused.
  const std::optional<std::uint16_t> closed = free_port();
  ASSERT_TRUE(closed);
  std::tie(said, status) =
      failed_start(app.options("nntp://127.0.0.1:" + std::to_string(*closed) + "/"));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "orvane: Cannot connect to 127.0.0.1 port " + std::to_string(*closed) +
                      ": Connection refused.");
  std::tie(said, status) = failed_start(app.options("nntp://ann:pw@127.0.0.1/"));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "orvane: ORVANEDIR must not hold a password: put it in ~/.netrc.");
  for (const char* password : {"s3cret", "pw"}) {
    EXPECT_EQ(said.find(password), std::string::npos);
    EXPECT_FALSE(read_file(app.state("127.0.0.1:" + port)).value_or("").find(password) !=
                 std::string::npos);
  }
}

class ScriptedJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n : {1, 2, 3})
      script.groups["comp.lang.c"][n] = "Subject: article " + std::to_string(n) + "\n\nbody\n";
    script.groups["misc.slow"][7] = "Subject: slow\n\nbody\n";
  }
  void start() {
    server.emplace(script.conversation());
    name = "127.0.0.1:" + std::to_string(server->port());
    term = app.start(app.options("nntp://" + name + "/"));
    ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  }
  // The names the picker shows, left to right and top to bottom.
  std::vector<std::string> picked() {
    std::vector<std::string> names;
    for (int r = 8; r <= 20; ++r) {
      std::string row;
      for (int c = 1; c < 79; ++c) row += term->cell(r, c).text;
      std::istringstream words(row);
      for (std::string w; words >> w;) names.push_back(w);
    }
    return names;
  }
  // Enters the group at the picker's index on the root level, through its one sub-level.
  void enter(int right, const std::string& header) {
    for (int i = 0; i < right; ++i) term->send_key(Key::Right);
    term->send_key(Key::Enter);
    term->send_key(Key::Enter);
    ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: " + header)) << term->dump();
  }
  void enter_lang_c() {
    term->send_key(Key::Enter);
    term->send_key(Key::Enter);
    term->send_key(Key::Enter);
    ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp.lang.c ")) << term->dump();
  }
  bool status_is(std::string_view text) { return text_at(*term, 5, 2, text); }

  testutil::NewsScript script;
  std::optional<testutil::ScriptedServer> server;
  std::string name;
  ServerApp app;
  std::unique_ptr<Terminal> term;
};

TEST_F(ScriptedJourney, AServerThatStopsAnsweringIsGivenUpWithEsc) {
  std::atomic<bool> hang{true};
  script.override_reply = [&](const std::string& c, int) -> std::optional<std::string> {
    if (c == "GROUP misc.slow" && hang) {
      while (hang) std::this_thread::sleep_for(5ms);
      return std::string("<close>");
    }
    return std::nullopt;
  };
  start();
  enter(1, "misc.slow");
  ASSERT_TRUE(status_is("Waiting for the news server. ESC gives up.")) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(status_is("Cannot read this newsgroup: Gave up waiting for 127.0.0.1."))
      << term->dump();
  hang = false;
  // Back at the level above, and the server is used again.
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: misc ")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 3, 2, "Number of Articles: 1 ")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

TEST_F(ScriptedJourney, ADropInAnArticleAndAnExpiredArticleLoseNothing) {
  script.override_reply = [&](const std::string& c, int) -> std::optional<std::string> {
    if (c == "ARTICLE 2") return "430 no such article\r\n";
    if (c == "ARTICLE 3") return "220 3 <3@x>\r\nSubject: art<close>";
    return std::nullopt;
  };
  start();
  write_file(app.state(name), "comp.lang.c 0      \r\n");
  enter_lang_c();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 1 ")) << term->dump();
  // Article 2 expired: passed over to 3, whose every fetch is cut off; 1 stays.
  term->send("n");
  ASSERT_TRUE(status_is("The connection to 127.0.0.1 was lost.")) << term->dump();
  EXPECT_TRUE(text_at(*term, 6, 30, "Article #: 1 ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "Subject: article 1")) << term->dump();
  EXPECT_EQ(files_below(app.cache() / name), std::set<std::string>{"comp.lang.c/1"});
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 0 ")) << term->dump();
  EXPECT_EQ(read_file(app.state(name)), "comp.lang.c 0      \r\n");
  EXPECT_EQ(app.read_state(), "");  // the spool's file along PATH is not the server's
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

TEST_F(ScriptedJourney, NamesFromTheServerNeverLeaveTheCacheNorReachTheTerminalRaw) {
  // Names that would lead out of the cache, hide in it, or drive the terminal.
  for (const char* evil :
       {"../../../../tmp/orvane-escaped", "a/../../b", ".hidden", "x..y", "up/and/away",
        "alt.\x9b"
        "2Jcsi"})
    script.groups[evil][5] = "Subject: evil\n\nbody\n";
  start();
  // Only the names the hierarchy can hold are shown; the CSI byte as its glyph.
  ASSERT_TRUE(text_at(*term, 8, 2, "alt")) << term->dump();
  EXPECT_EQ(picked(), (std::vector<std::string>{"alt", "comp", "misc", "up/and/away"}));
  term->send_key(Key::Enter);  // alt
  ASSERT_TRUE(text_at(*term, 8, 2, "\u00a22Jcsi")) << term->dump();
  EXPECT_EQ(picked(), std::vector<std::string>{"\u00a22Jcsi"}) << term->dump();
  EXPECT_EQ(term->output_log().find("\x9b"), std::string::npos);
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup:  ")) << term->dump();
  for (int i = 0; i < 3; ++i) term->send_key(Key::Right);
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: up/and/away ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 5 ")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
  EXPECT_EQ(files_below(app.cache()), std::set<std::string>{name + "/up%2Fand%2Faway/5"});
  // Nothing was made anywhere else in the test's directory, nor in /tmp.
  for (const std::string& f : files_below(app.dir.path()))
    EXPECT_TRUE(f.starts_with("home/.cache/orvane/") || f.starts_with("home/.local/state/") ||
                f.starts_with("bin/") || f.starts_with("work/"))
        << f;
  EXPECT_FALSE(fs::exists("/tmp/orvane-escaped"));
}

TEST_F(ScriptedJourney, AHundredThousandGroups) {
  for (int i = 0; i < 100000; ++i) script.groups["big.g" + std::to_string(100000 + i)];
  start();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: big ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "g100000")) << term->dump();
  term->send_key(Key::End);
  EXPECT_TRUE(term->wait_for_text("g199999")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
