// The server's hierarchy and groups as the newsgroup level sees them.
#include "nntp/server_source.h"

#include <gtest/gtest.h>

#include "testutil/scripted_server.h"
#include "testutil/temp_tree.h"

namespace nntp {
namespace {

using namespace std::chrono_literals;

class ServerSourceTest : public ::testing::Test {
 protected:
  // Every group holds article 10, and "comp.sys" also holds 12, so its first and last numbers
  // differ and 11 is a gap. "comp.lang-x" is there because it sorts between "comp.lang" and
  // "comp.lang.c".
  ServerSourceTest() {
    for (const char* g : {"comp.lang.c", "comp.lang.c++", "comp.lang-x", "comp.sys",
                          "comp.sys.ibm.pc", "misc.forsale", "news"})
      script.groups[g][10] = "Subject: s\n\nb\n";
    script.groups["comp.sys"][12] = "Subject: t\n\nb\n";
  }
  // The server starts and the source connects on the first call only, and later calls share that
  // connection. The server must come first, as its port goes into the settings.
  ServerSource& source() {
    if (!source_) {
      server.emplace(script.conversation());
      ServerSettings s;
      s.client.url.host = "127.0.0.1";
      s.client.url.port = server->port();
      s.client.timeout = 2s;
      s.cache_dir = tree.path("cache");
      std::string message;
      source_ = open_server(s, nullptr, message);
      EXPECT_TRUE(source_) << message;
    }
    return *source_;
  }
  // The waiting callback answers true each time, meaning carry on, so only the 2 s timeout can end
  // a wait.
  spool::Listed list(const std::string& path, std::vector<std::string>& subgroups,
                     std::vector<spool::ArticleNum>& articles) {
    return source().list_group(path, subgroups, articles, [](auto) { return true; });
  }

  // Members are destroyed in reverse order, so the source lets go of its connection before the
  // server stops, and the script outlives both.
  testutil::TempTree tree;
  testutil::NewsScript script;
  std::optional<testutil::ScriptedServer> server;
  std::unique_ptr<ServerSource> source_;
};

TEST_F(ServerSourceTest, TheHierarchyIsCutFromTheGroupListAsDirectoriesAre) {
  struct Case {
    const char* path;
    std::vector<std::string> subgroups;
    std::size_t count;
    spool::ArticleNum first, last;
  };
  // "comp.sys" is a group and a level at once: its count is 2 and its total 3 with "ibm".
  // "comp.sys.ibm" is only a level, as the group is "comp.sys.ibm.pc", so its counts are zero.
  const Case cases[] = {
      {"", {"comp", "misc", "news"}, 0, 0, 0},
      {"comp", {"lang", "lang-x", "sys"}, 0, 0, 0},
      {"comp.lang", {"c", "c++"}, 0, 0, 0},
      {"comp.sys", {"ibm"}, 2, 10, 12},
      {"news", {}, 1, 10, 10},
      {"comp.sys.ibm", {"pc"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> subgroups;
    std::vector<spool::ArticleNum> articles;
    const spool::Listed listed = list(c.path, subgroups, articles);
    EXPECT_EQ(subgroups, c.subgroups) << c.path;
    // Counted by the server, not listed.
    EXPECT_TRUE(articles.empty()) << c.path;
    ASSERT_TRUE(listed.counts) << c.path;
    EXPECT_EQ(listed.counts->count, c.count) << c.path;
    EXPECT_EQ(listed.counts->first, c.first) << c.path;
    EXPECT_EQ(listed.counts->last, c.last) << c.path;
    EXPECT_EQ(listed.count, c.subgroups.size() + c.count) << c.path;
    EXPECT_TRUE(listed.failure.empty()) << c.path;
  }
  EXPECT_EQ(source().child_path("", "comp"), "comp");
  EXPECT_EQ(source().child_path("comp.sys", "ibm"), "comp.sys.ibm");
  // Only levels that are groups were asked, and only for their counts.
  EXPECT_EQ(script.received(), (std::vector<std::string>{"MODE READER", "LIST ACTIVE",
                                                         "GROUP comp.sys", "GROUP news"}));
  // Their numbers come when they are read: one LISTGROUP.
  std::vector<spool::ArticleNum> articles;
  // The script has kept every command since the start, so the last one received shows what this
  // call sent.
  const spool::Listed listed =
      source().list_articles("comp.sys", articles, [](auto) { return true; });
  EXPECT_EQ(articles, (std::vector<spool::ArticleNum>{10, 12}));
  EXPECT_EQ(listed.count, 2u);
  EXPECT_EQ(script.received().back(), "LISTGROUP comp.sys");
}

TEST_F(ServerSourceTest, AGroupThatVanishedIsToldAndKeepsItsSubgroups) {
  // Connecting first matters: the source reads the group list while both groups still exist, and
  // the script then drops them, so its names are out of date.
  source();
  script.groups.erase("comp.sys");
  script.groups.erase("news");
  std::vector<std::string> subgroups;
  std::vector<spool::ArticleNum> articles;
  spool::Listed listed = list("news", subgroups, articles);
  EXPECT_EQ(listed.count, 0u);
  // The expected text has no full stop, because the source removes it for use inside a longer
  // sentence.
  EXPECT_EQ(listed.failure, "no such group on 127.0.0.1");
  listed = source().list_articles("news", articles, [](auto) { return true; });
  EXPECT_EQ(listed.failure, "no such group on 127.0.0.1");
  // Unlike "news", "comp.sys" has a group below it, so the refusal does not clear the subgroups.
  listed = list("comp.sys", subgroups, articles);
  EXPECT_EQ(subgroups, std::vector<std::string>{"ibm"});
  EXPECT_TRUE(articles.empty());
}

TEST_F(ServerSourceTest, ArticlesAreFilesOfTheCacheOrToldGoneOrFailed) {
  spool::ArticleFile file = source().article_file("comp.sys", 12, 10, [](auto) { return true; });
  EXPECT_EQ(file.path, tree.path("cache/comp.sys/12"));
  EXPECT_TRUE(file.failure.empty());
  // Article 11 lies in the gap between 10 and 12. The server answers that it is not there, which
  // is no failure, so both fields are empty.
  file = source().article_file("comp.sys", 11, std::nullopt, [](auto) { return true; });
  EXPECT_TRUE(file.path.empty());
  EXPECT_TRUE(file.failure.empty());
  server.reset();  // the server goes away
  // This article has not been fetched before, so the cache cannot supply it and the lost server
  // must show as a failure.
  file = source().article_file("news", 10, std::nullopt, [](auto) { return true; });
  EXPECT_TRUE(file.path.empty());
  EXPECT_FALSE(file.failure.empty());
}

}  // namespace
}  // namespace nntp
