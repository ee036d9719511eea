// The NNTP conversation against the scripted server: what each fault looks like, that nothing
// partial is cached, pipelining and the reconnection.
#include "nntp/client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "testutil/scripted_server.h"
#include "testutil/temp_tree.h"
#include "testutil/wire_texts.h"

namespace nntp {
namespace {

using namespace std::chrono_literals;

// The text has plain LF ends, as wire_form() is given it. Its last line begins with a dot, which
// NNTP doubles on the wire, so a comparison with wire_form(article(n)) also shows whether dots
// came through as they should.
std::string article(int n) {
  return "Subject: article " + std::to_string(n) + "\nFrom: a@example.org\n\nbody " +
         std::to_string(n) + "\n.dotted line\n";
}

// Server and client are made only when client() is first called, so a test can change the script,
// or start the server itself, beforehand. Tests that need other options, or a server for each
// case, build their own Client from options() and leave client_ empty.
class ClientTest : public ::testing::Test {
 protected:
  // Article 4 is left out on purpose: the group has a hole between its lowest and highest number,
  // and a number to ask for that is not there. Naming misc.empty is enough to create it, since
  // operator[] inserts an empty group.
  ClientTest() {
    for (int n : {1, 2, 3, 5}) script.groups["comp.lang.c"][n] = article(n);
    script.groups["misc.empty"];
  }
  void start() { server.emplace(script.conversation()); }
  // The port is a parameter because some tests run a server of their own. The netrc path lies in
  // the temporary tree, so the login of whoever runs the tests is never read, and the short
  // timeout ends a hanging test soon.
  ClientOptions options(std::uint16_t port) {
    ClientOptions o;
    o.url.host = "127.0.0.1";
    o.url.port = port;
    o.timeout = 2s;
    o.netrc_path = tree.path("home/.netrc");
    return o;
  }
  // The server has to come first, as the client's options need its port. Later calls give the same
  // client, and with it the same connection, which the tests that count connections rely on.
  Client& client() {
    if (!server) start();
    if (!client_) client_.emplace(options(server->port()));
    return *client_;
  }
  // Each call has a Wait of its own and asks in comp.lang.c; a test that wants another group calls
  // fetch_article itself.
  Outcome fetch(spool::ArticleNum n, std::optional<spool::ArticleNum> next, std::string& path) {
    Wait w = client().wait(nullptr);
    return client().fetch_article("comp.lang.c", n, next, cache, path, w);
  }
  // The commands the server got, MODE READER left out.
  std::vector<std::string> commands() {
    // The list runs over all connections of the script, so a command sent again after a drop
    // appears twice.
    std::vector<std::string> out;
    for (const std::string& c : script.received())
      if (c != "MODE READER") out.push_back(c);
    return out;
  }
  // The same once there are at least n (a command sent ahead may still be on its way to the
  // server's thread), or after two seconds.
  std::vector<std::string> commands(std::size_t n) {
    // When the time is up the list is returned as it stands: the caller's comparison then fails
    // and shows what did arrive, instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    std::vector<std::string> out = commands();
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
      out = commands();
    }
    return out;
  }

  // The order of these members matters. cache is built from a path in tree, so tree must come
  // before it, and as members are destroyed last to first, the client goes before the server it
  // talks to, and the directory goes after everything that uses it.
  testutil::TempTree tree;
  testutil::NewsScript script;
  std::optional<testutil::ScriptedServer> server;
  std::optional<Client> client_;
  ArticleCache cache{tree.path("cache"), 1 << 20};
};

TEST_F(ClientTest, ReadsTheGroupListAndAGroupsNumbers) {
  // A name with an empty part between two dots is no usable group. The server now has three
  // groups, and the list must come back with two.
  script.groups["bad..name"];
  Wait w = client().wait(nullptr);
  std::vector<ActiveGroup> groups;
  ASSERT_TRUE(client().list_active(groups, w).ok());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "comp.lang.c");
  // High and low are the ends of the range and not a count: 5 and 1 although the group holds four
  // articles.
  EXPECT_EQ(groups[0].high, 5);
  EXPECT_EQ(groups[0].low, 1);
  std::vector<spool::ArticleNum> numbers;
  ASSERT_TRUE(client().list_group("comp.lang.c", numbers, w).ok());
  EXPECT_EQ(numbers, (std::vector<spool::ArticleNum>{1, 2, 3, 5}));
  const Outcome gone = client().list_group("comp.gone", numbers, w);
  EXPECT_EQ(gone.kind, Outcome::kGone);
  // The vector still held the four numbers of the call before; a group that is gone must not leave
  // them to be taken for its own.
  EXPECT_TRUE(numbers.empty());
}

TEST_F(ClientTest, AnArticleIsCachedInTheWireFormAsSent) {
  std::string path;
  ASSERT_TRUE(fetch(1, std::nullopt, path).ok());
  EXPECT_EQ(path, tree.path("cache/comp.lang.c/1"));
  EXPECT_EQ(tree.read("cache/comp.lang.c/1"), testutil::wire_form(article(1)));
  // Once cached it is not asked for again.
  const std::size_t asked = commands().size();
  // The number of commands was taken after the first fetch had its answer, so the ARTICLE command
  // is counted in it. An equal number now means that the cache alone answered.
  ASSERT_TRUE(fetch(1, std::nullopt, path).ok());
  EXPECT_EQ(commands().size(), asked);
}

TEST_F(ClientTest, TheNextArticleIsAskedForInTheSameGoAndReadWhenItsTurnComes) {
  Wait w = client().wait(nullptr);
  std::vector<spool::ArticleNum> numbers;
  // LISTGROUP leaves the group selected, which is why no GROUP command appears in the list
  // expected below.
  ASSERT_TRUE(client().list_group("comp.lang.c", numbers, w).ok());
  std::string path;
  // Two commands go out, ARTICLE 1 and ARTICLE 2, but only the first answer is needed to return.
  // The second stays unread until the next line asks for article 2, which then sends ARTICLE 3
  // alone.
  ASSERT_TRUE(fetch(1, 2, path).ok());
  ASSERT_TRUE(fetch(2, 3, path).ok());
  EXPECT_EQ(tree.read("cache/comp.lang.c/2"), testutil::wire_form(article(2)));
  // The article after 3 is 5, as the caller picks next from the numbers that exist; the client
  // does not count on by itself.
  ASSERT_TRUE(fetch(3, 5, path).ok());
  // The group was selected by LISTGROUP; each article was asked for once, ahead of its turn.
  EXPECT_EQ(commands(5), (std::vector<std::string>{"LISTGROUP comp.lang.c", "ARTICLE 1",
                                                   "ARTICLE 2", "ARTICLE 3", "ARTICLE 5"}));
  // Cached already, an article still has the next one asked for ahead.
  std::filesystem::remove(tree.path("cache/comp.lang.c/2"));
  // Article 1 comes from the cache, while 2 was just removed from it and so is asked for again.
  ASSERT_TRUE(fetch(1, 2, path).ok());
  ASSERT_TRUE(fetch(2, std::nullopt, path).ok());
  // No waiting is needed here: fetch(2) has read the answer, so the server must have received the
  // command.
  EXPECT_EQ(commands().back(), "ARTICLE 2");
  // Another command first reads the answer waiting for article 5, which is cached.
  ASSERT_TRUE(client().list_group("misc.empty", numbers, w).ok());
  // Nobody fetched article 5 in its turn. It is in the cache only because its waiting answer had
  // to be read before LISTGROUP's could be, and was stored rather than thrown away.
  EXPECT_TRUE(cache.find("comp.lang.c", 5));
  EXPECT_EQ(server->connections(), 1);
}

TEST_F(ClientTest, AGoneArticleOrGroupIsToldApartFromAFailure) {
  std::string path;
  // Number 4 is the hole in the group, so this is the scripted server's own answer; the 430 below
  // is the same outcome for an article the group does hold.
  EXPECT_EQ(fetch(4, std::nullopt, path).kind, Outcome::kGone);
  script.override_reply = [](const std::string& c, int) -> std::optional<std::string> {
    if (c == "ARTICLE 3") return "430 no such article\r\n";
    return std::nullopt;
  };
  EXPECT_EQ(fetch(3, std::nullopt, path).kind, Outcome::kGone);
  // The path may be empty or left from before, but must not name a file for the article that was
  // not there.
  EXPECT_TRUE(path.empty() || path.find("/3") == std::string::npos);
  Wait w = client().wait(nullptr);
  // Another group than the selected one, so here it is the group's selection that fails, before
  // any article can be read.
  EXPECT_EQ(client().fetch_article("comp.vanished", 1, std::nullopt, cache, path, w).kind,
            Outcome::kGone);
  // Still usable.
  EXPECT_TRUE(fetch(1, std::nullopt, path).ok());
}

TEST_F(ClientTest, OverviewLinesComeFromOverOrXoverAndAServerWithoutIsNotAskedAgain) {
  // OVER where the server knows it (a doubled dot undone); XOVER where it answers OVER with
  // 500; a range without articles is no fault; 503 means no overview, and is remembered.
  std::string over =
      "224 overview\r\n1\tarticle 1\ta@x\t\t<1@x>\t\t10\t1\r\n"
      "..2\tdotted\r\n.\r\n";
  int xover_calls = 0;
  script.override_reply = [&](const std::string& c, int) -> std::optional<std::string> {
    // Ranges without a case here go to the script's own answers, so each range below stands for
    // one kind of server reply.
    if (c == "OVER 1-3") return over;
    if (c == "OVER 5-5") return std::string("500 what?\r\n");
    if (c == "XOVER 5-5") {
      ++xover_calls;
      return std::string("224 overview\r\n5\tarticle 5\r\n.\r\n");
    }
    if (c == "OVER 7-9") return std::string("423 no articles in that range\r\n");
    if (c == "OVER 10-12") return std::string("503 overview not available\r\n");
    return std::nullopt;
  };
  std::vector<std::string> lines;
  const auto take = [&](std::string_view line) {
    // The line is copied into a string because the test looks at it after the call has returned,
    // and a view need not last that long.
    lines.emplace_back(line);
    return true;
  };
  Wait w = client().wait(nullptr);
  ASSERT_TRUE(client().overview("comp.lang.c", 1, 3, take, w).ok());
  // The second line was sent as "..2" and must arrive as ".2": one dot was added for the wire. The
  // closing line with a single dot is not given to take.
  EXPECT_EQ(lines, (std::vector<std::string>{"1\tarticle 1\ta@x\t\t<1@x>\t\t10\t1", ".2\tdotted"}));
  lines.clear();
  ASSERT_TRUE(client().overview("comp.lang.c", 5, 5, take, w).ok());
  EXPECT_EQ(lines, (std::vector<std::string>{"5\tarticle 5"}));
  // The 500 to OVER made the client put the same range again as XOVER, within the one call.
  EXPECT_EQ(xover_calls, 1);
  // A take that stops leaves the rest unread; the next command has a connection of its own.
  int taken = 0;
  ASSERT_TRUE(client()
                  .overview(
                      "comp.lang.c", 1, 3, [&](std::string_view) { return ++taken < 1; }, w)
                  .ok());
  // The first call raises taken to 1, and 1 < 1 is false, so take stops at the first of two lines.
  EXPECT_EQ(taken, 1);
  std::string path;
  EXPECT_TRUE(fetch(2, std::nullopt, path).ok());
  EXPECT_TRUE(client().overview("comp.lang.c", 7, 9, take, w).ok());
  // The 503 is told as kGone, so a caller can do without the overview instead of reporting a
  // failure. The next line asks for a range that was answered earlier, and gets kGone without a
  // command being sent.
  EXPECT_EQ(client().overview("comp.lang.c", 10, 12, take, w).kind, Outcome::kGone);
  EXPECT_EQ(client().overview("comp.lang.c", 1, 3, take, w).kind, Outcome::kGone);
  const std::vector<std::string> sent = commands();
  // The two are the first call and the one whose take stopped. That the second was sent at all
  // shows that OVER is still tried first after one range was answered with 500.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "OVER 1-3"), 2);  // not asked after the 503
  // Only the take that stopped cost a connection; the 500, 423 and 503 answers left it in use.
  EXPECT_EQ(server->connections(), 2);
}

TEST_F(ClientTest, ADropInTheMiddleOfAnArticleLeavesNoFileAndIsTriedOnceMore) {
  // Once: the connection is made again, the command sent again, and the article comes.
  int drops = 1;
  script.override_reply = [&](const std::string& c, int) -> std::optional<std::string> {
    // The first ARTICLE 2 finds drops at 1 and is cut off in the middle of a header line; the
    // second finds 0, so the script answers it in full. The cut text has no closing dot line,
    // which is how an unfinished article can be told from a short one.
    if (c == "ARTICLE 2" && drops-- > 0) return "220 2 <2@x> article\r\nSubject: art<close>";
    return std::nullopt;
  };
  std::string path;
  ASSERT_TRUE(fetch(2, std::nullopt, path).ok());
  EXPECT_EQ(tree.read("cache/comp.lang.c/2"), testutil::wire_form(article(2)));
  EXPECT_EQ(server->connections(), 2);

  // Every time: the fault is told, and nothing of the article is in the cache.
  script.override_reply = [](const std::string& c, int) -> std::optional<std::string> {
    // Without a counter the repeated command is cut off as well, so the one further try is used up
    // and the loss reaches the caller.
    if (c == "ARTICLE 3") return "220 3 <3@x> article\r\nSubject: art<close>";
    return std::nullopt;
  };
  const Outcome lost = fetch(3, std::nullopt, path);
  EXPECT_EQ(lost.kind, Outcome::kFailed);
  EXPECT_EQ(lost.message, "The connection to 127.0.0.1 was lost.");
  // The whole directory is looked through, not just the name 3, so a partial file left under any
  // other name there would be found too. Article 2 is from the first half of the test.
  for (const auto& e : std::filesystem::directory_iterator(tree.path("cache/comp.lang.c")))
    EXPECT_EQ(e.path().filename(), "2");
  // And the next command has a connection again.
  EXPECT_TRUE(fetch(1, std::nullopt, path).ok());
}

// A connection whose server greets with greeting and then answers per reply.
struct FaultCase {
  const char* what;
  std::string greeting;
  // Null where the greeting alone is the fault, as no command needs a special answer then.
  std::function<std::optional<std::string>(const std::string&, int)> reply;
  const char* message;  // what the fault is told as, in part
};

TEST_F(ClientTest, EachFaultAtConnectOrListIsToldAsASentence) {
  // Four times the limit, 16384 bytes, so that the line cannot pass by being only slightly too
  // long.
  const std::string long_line(Client::kMaxStatusLine * 4, 'x');
  const FaultCase cases[] = {
      {"busy", "400 too busy, come back later", nullptr, "127.0.0.1 cannot serve now: \"400 too"},
      {"refusing", "502 you may not read here", nullptr, "127.0.0.1 refuses to serve: \"502 you"},
      {"not NNTP", "SSH-2.0-OpenSSH_9.2p1 Debian-2", nullptr,
       "127.0.0.1 does not speak NNTP: it sent \"SSH-2.0-OpenSSH_9.2p1"},
      {"a line longer than any buffer", long_line, nullptr,
       "127.0.0.1 sent a line longer than 4096 bytes"},
      {"a list line longer than any buffer", "200 hi",
       [](const std::string& c, int) -> std::optional<std::string> {
         // The status line is in order and only the line after it is too long, so the larger limit
         // for list lines is the one that is met.
         if (c == "LIST ACTIVE")
           return "215 list\r\n" + std::string(Client::kMaxListLine * 3, 'g') + " 2 1 y\r\n.\r\n";
         return std::nullopt;
       },
       "sent a line longer than 65536 bytes"},
      {"login asked, none in ~/.netrc", "200 hi",
       [](const std::string& c, int) -> std::optional<std::string> {
         // The tree has no home/.netrc in this test, so the lookup finds nothing to log in with.
         if (c == "LIST ACTIVE") return "480 authentication required\r\n";
         return std::nullopt;
       },
       "127.0.0.1 asks for a login, and ~/.netrc has none for it."},
  };
  for (const FaultCase& c : cases) {
    script.greeting = c.greeting;
    script.override_reply = c.reply;
    // Each case has a new server and a new client, so neither a connection nor a remembered login
    // carries over from the case before.
    testutil::ScriptedServer s(script.conversation());
    Client cl(options(s.port()));
    Wait w = cl.wait(nullptr);
    std::vector<ActiveGroup> groups;
    // A bad greeting already fails here; the cases greeted with 200 get through and fail in
    // list_active.
    Outcome o = cl.connect(w);
    if (o.ok()) o = cl.list_active(groups, w);
    EXPECT_EQ(o.kind, Outcome::kFailed) << c.what;
    EXPECT_NE(o.message.find(c.message), std::string::npos) << c.what << ": " << o.message;
    // Messages quote what the server sent, so this bound makes sure that an overlong line is not
    // repeated to the user in full.
    EXPECT_LT(o.message.size(), 200u) << c.what;
  }
}

TEST_F(ClientTest, LogsInWithTheNetrcEntryAndNeverTellsThePassword) {
  std::string sent_password;
  script.override_reply = [&](const std::string& c, int) -> std::optional<std::string> {
    if (c == "AUTHINFO USER ann") return "381 password please\r\n";
    if (c.starts_with("AUTHINFO PASS ")) {
      // "AUTHINFO PASS " is 14 characters long, so the rest is the password as the client sent it.
      sent_password = c.substr(14);
      return sent_password == "right" ? "281 welcome\r\n" : "481 no, never\r\n";
    }
    if (c == "LIST ACTIVE" && sent_password != "right") return "480 login first\r\n";
    return std::nullopt;
  };
  tree.write("home/.netrc", "machine 127.0.0.1 login ann password wrong\n");
  ::chmod(tree.path("home/.netrc").c_str(), 0600);
  std::vector<ActiveGroup> groups;
  {
    Wait w = client().wait(nullptr);
    const Outcome refused = client().list_active(groups, w);
    EXPECT_EQ(refused.kind, Outcome::kFailed);
    // The server's words are quoted but the password, "wrong", is not; the whole message is
    // compared, so it could not slip in.
    EXPECT_EQ(refused.message, "127.0.0.1 refused the login from ~/.netrc: \"481 no, never\".");
    EXPECT_EQ(sent_password, "wrong");
  }
  // Put right, the next command logs in, and so does every new connection after a drop.
  tree.write("home/.netrc", "machine 127.0.0.1 login ann password right\n");
  Wait w = client().wait(nullptr);
  // It is the same client as before, so the refused password must not have been kept: the file has
  // to be read again for this to succeed.
  ASSERT_TRUE(client().list_active(groups, w).ok());
  EXPECT_EQ(groups.size(), 2u);
  // A new connection logs in again with what was read, even once the file has gone.
  std::filesystem::remove(tree.path("home/.netrc"));
  // Emptied so that the "right" expected at the end can only have come from a login on the second
  // connection.
  sent_password.clear();
  bool dropped = false;
  // A copy, held by value in the new function, because assigning to override_reply replaces the
  // function it was taken from.
  const auto login = script.override_reply;
  script.override_reply = [&, login](const std::string& c, int n) -> std::optional<std::string> {
    // exchange gives the old value and sets true, so only the first ARTICLE 1 is dropped. The
    // comparison stands first so that no other command uses up the drop.
    if (c == "ARTICLE 1" && !std::exchange(dropped, true)) return std::string("<close>");
    return login(c, n);
  };
  std::string path;
  ASSERT_TRUE(fetch(1, std::nullopt, path).ok());
  // The script answers 480 only to LIST ACTIVE, which the fetch does not send. The login was
  // therefore given unasked, because the client remembers that this server needed one.
  EXPECT_EQ(sent_password, "right");
  EXPECT_EQ(server->connections(), 2);
  client_->quit();  // while what the script looks at is still there
}

TEST_F(ClientTest, AServerThatStopsAnsweringTimesOutOrIsGivenUp) {
  // Atomic because the test's thread clears it while the server's side is looping on it.
  std::atomic<bool> hang{true};
  script.override_reply = [&](const std::string& c, int) -> std::optional<std::string> {
    if (c == "LISTGROUP comp.lang.c" && hang) {
      while (hang) std::this_thread::sleep_for(5ms);
      return "";
    }
    return std::nullopt;
  };
  start();
  ClientOptions o = options(server->port());
  o.timeout = 300ms;
  Client cl(o);
  std::vector<spool::ArticleNum> numbers;
  Wait w = cl.wait(nullptr);
  const Outcome timed_out = cl.list_group("comp.lang.c", numbers, w);
  // The 300 ms are told as 1 s: the message speaks in whole seconds and does not say 0.
  EXPECT_EQ(timed_out.message, "127.0.0.1 did not answer within 1 s.");
  o.timeout = 30s;
  // With 30 s to wait, a quick return can only come from the Waiting function, which says true
  // four times and false at the fifth.
  Client patient(o);
  int asked = 0;
  const spool::Waiting esc_at_the_fifth = [&](std::chrono::milliseconds) { return ++asked < 5; };
  Wait given_up = patient.wait(&esc_at_the_fifth);
  EXPECT_EQ(patient.list_group("comp.lang.c", numbers, given_up).message,
            "Gave up waiting for 127.0.0.1.");
  // Cleared before the next call, which sends the same LISTGROUP and would hang again otherwise.
  // That call also shows that a client is still usable after a wait was given up.
  hang = false;
  Wait again = patient.wait(nullptr);
  EXPECT_TRUE(patient.list_group("comp.lang.c", numbers, again).ok());
}

TEST_F(ClientTest, ConnectionRefusedAndAHostThatDoesNotResolve) {
  // The port 1 is only a filler; the real one is set below, from a server that is gone by the time
  // the client connects.
  ClientOptions o = options(1);
  {
    // A port nobody listens on: bind one and close it.
    testutil::ScriptedServer s(script.conversation());
    o.url.port = s.port();
  }
  Client refused(o);
  Wait w = refused.wait(nullptr);
  EXPECT_EQ(refused.connect(w).message, "Cannot connect to 127.0.0.1 port " +
                                            std::to_string(o.url.port) + ": Connection refused.");
  // The ending .invalid is reserved for names that never exist, so the lookup fails on any
  // network.
  o.url.host = "no-such-host.invalid";
  Client nowhere(o);
  Wait w2 = nowhere.wait(nullptr);
  const Outcome unknown = nowhere.connect(w2);
  // rfind with position 0 can match only at the very start, which makes this a test of the
  // message's beginning.
  EXPECT_EQ(unknown.message.rfind("Cannot connect to no-such-host.invalid port ", 0), 0u)
      << unknown.message;
  EXPECT_NE(unknown.message.find("cannot find the host"), std::string::npos) << unknown.message;
}

TEST_F(ClientTest, AHundredThousandGroups) {
  for (int i = 0; i < 100000; ++i) script.groups["big.g" + std::to_string(i)];
  Wait w = client().wait(nullptr);
  std::vector<ActiveGroup> groups;
  ASSERT_TRUE(client().list_active(groups, w).ok());
  // The 100000 made here and the two of the fixture. They have no articles, yet a group without
  // articles is listed all the same.
  EXPECT_EQ(groups.size(), 100002u);
}

TEST_F(ClientTest, StartTlsThatIsNotOfferedIsNoConnectionInTheClear) {
  // This test has a client of its own, so nothing else would start the server, and its port is
  // needed for the options.
  start();
  ClientOptions o = options(server->port());
  o.url.security = Security::kStartTls;
  Client cl(o);
  Wait w = cl.wait(nullptr);
  EXPECT_EQ(cl.connect(w).message,
            "127.0.0.1 does not offer STARTTLS, and the URL asks for it: not connected.");
  // The client asked what the server offers and stopped there: neither STARTTLS nor a login was
  // sent.
  EXPECT_EQ(commands(), std::vector<std::string>{"CAPABILITIES"});
}

}  // namespace
}  // namespace nntp
