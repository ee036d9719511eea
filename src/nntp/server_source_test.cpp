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
  ServerSourceTest() {
    for (const char* g : {"comp.lang.c", "comp.lang.c++", "comp.lang-x", "comp.sys",
                          "comp.sys.ibm.pc", "misc.forsale", "news"})
      script.groups[g][10] = "Subject: s\n\nb\n";
    script.groups["comp.sys"][12] = "Subject: t\n\nb\n";
  }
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
  spool::Listed list(const std::string& path, std::vector<std::string>& subgroups,
                     std::vector<spool::ArticleNum>& articles) {
    return source().list_group(path, subgroups, articles, [](auto) { return true; });
  }

  testutil::TempTree tree;
  testutil::NewsScript script;
  std::optional<testutil::ScriptedServer> server;
  std::unique_ptr<ServerSource> source_;
};

TEST_F(ServerSourceTest, TheHierarchyIsCutFromTheGroupListAsDirectoriesAre) {
  struct Case {
    const char* path;
    std::vector<std::string> subgroups;
    std::vector<spool::ArticleNum> articles;
  };
  const Case cases[] = {
      {"", {"comp", "misc", "news"}, {}},
      {"comp", {"lang", "lang-x", "sys"}, {}},
      {"comp.lang", {"c", "c++"}, {}},
      {"comp.sys", {"ibm"}, {10, 12}},
      {"news", {}, {10}},
      {"comp.sys.ibm", {"pc"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> subgroups;
    std::vector<spool::ArticleNum> articles;
    const spool::Listed listed = list(c.path, subgroups, articles);
    EXPECT_EQ(subgroups, c.subgroups) << c.path;
    EXPECT_EQ(articles, c.articles) << c.path;
    EXPECT_EQ(listed.count, c.subgroups.size() + c.articles.size()) << c.path;
    EXPECT_TRUE(listed.failure.empty()) << c.path;
  }
  EXPECT_EQ(source().child_path("", "comp"), "comp");
  EXPECT_EQ(source().child_path("comp.sys", "ibm"), "comp.sys.ibm");
  // Only levels that are groups were asked for their numbers.
  std::vector<std::string> listgroups;
  for (const std::string& c : script.received())
    if (c.starts_with("LISTGROUP")) listgroups.push_back(c);
  EXPECT_EQ(listgroups, (std::vector<std::string>{"LISTGROUP comp.sys", "LISTGROUP news"}));
}

TEST_F(ServerSourceTest, AGroupThatVanishedIsToldAndKeepsItsSubgroups) {
  source();
  script.groups.erase("comp.sys");
  script.groups.erase("news");
  std::vector<std::string> subgroups;
  std::vector<spool::ArticleNum> articles;
  spool::Listed listed = list("news", subgroups, articles);
  EXPECT_EQ(listed.count, 0u);
  EXPECT_EQ(listed.failure, "no such group on 127.0.0.1");
  listed = list("comp.sys", subgroups, articles);
  EXPECT_EQ(subgroups, std::vector<std::string>{"ibm"});
  EXPECT_TRUE(articles.empty());
}

TEST_F(ServerSourceTest, ArticlesAreFilesOfTheCacheOrToldGoneOrFailed) {
  spool::ArticleFile file = source().article_file("comp.sys", 12, 10, [](auto) { return true; });
  EXPECT_EQ(file.path, tree.path("cache/comp.sys/12"));
  EXPECT_TRUE(file.failure.empty());
  file = source().article_file("comp.sys", 11, std::nullopt, [](auto) { return true; });
  EXPECT_TRUE(file.path.empty());
  EXPECT_TRUE(file.failure.empty());
  server.reset();  // the server goes away
  file = source().article_file("news", 10, std::nullopt, [](auto) { return true; });
  EXPECT_TRUE(file.path.empty());
  EXPECT_FALSE(file.failure.empty());
}

}  // namespace
}  // namespace nntp
