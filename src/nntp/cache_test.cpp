#include "nntp/cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <set>

#include "testutil/temp_tree.h"

namespace nntp {
namespace {

namespace fs = std::filesystem;

// Every file and directory below root, relative to it.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(e.path(), root).string());
  return out;
}

TEST(GroupFileName, NoGroupNameLeadsOutOfTheCache) {
  // A mail and news reader once built its header cache's paths from group names unchecked
  // (CVE-2018-14363): each of these must be one plain name inside the directory.
  struct Case {
    std::string group;
    const char* file;
  };
  const Case cases[] = {
      {"comp.lang.c", "comp.lang.c"},
      {"alt.Fan.Monty-Python", "alt.Fan.Monty-Python"},
      {"comp.lang.c++", "comp.lang.c++"},
      {"..", "%2E."},
      {".", "%2E"},
      {"../../../../etc/passwd", "%2E.%2F..%2F..%2F..%2Fetc%2Fpasswd"},
      {"a/../../b", "a%2F..%2F..%2Fb"},
      {".hidden", "%2Ehidden"},
      {std::string("nul\0byte", 8), "nul%00byte"},
      {"100%", "100%25"},
      {"", "%"},
      {"tab\there", "tab%09here"},
  };
  for (const Case& c : cases) {
    const std::string name = group_file_name(c.group);
    EXPECT_EQ(name, c.file);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find('\0'), std::string::npos);
    EXPECT_NE(name.front(), '.');
  }
  // Long names are cut, and two that share their beginning still differ.
  const std::string a(400, 'a'), b = std::string(399, 'a') + "b";
  EXPECT_LE(group_file_name(a).size(), 200u);
  EXPECT_NE(group_file_name(a), group_file_name(b));
}

TEST(ArticleCache, AnArticleIsWholeOrAbsent) {
  testutil::TempTree tree;
  ArticleCache cache(tree.path("cache"), 1 << 20);
  {
    std::optional<ArticleCache::Writer> w = cache.begin("comp.lang.c", 5001);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->add("Subject: half\r\n\r\nthe fir"));
    // Dropped part-way (the connection went): nothing of it is left.
  }
  EXPECT_EQ(listing(tree.path("cache")), std::set<std::string>{"comp.lang.c"});
  EXPECT_FALSE(cache.find("comp.lang.c", 5001));

  std::optional<ArticleCache::Writer> w = cache.begin("comp.lang.c", 5001);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->add("Subject: whole\r\n\r\nbody\r\n.\r\n"));
  EXPECT_FALSE(cache.find("comp.lang.c", 5001)) << "visible before it was stored";
  const std::optional<std::string> path = w->store();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, tree.path("cache/comp.lang.c/5001"));
  EXPECT_EQ(cache.find("comp.lang.c", 5001), path);
  EXPECT_EQ(tree.read("cache/comp.lang.c/5001"), "Subject: whole\r\n\r\nbody\r\n.\r\n");
  EXPECT_EQ(listing(tree.path("cache")),
            (std::set<std::string>{"comp.lang.c", "comp.lang.c/5001"}));
}

TEST(ArticleCache, AFileWithoutTheFinalDotLineIsNotTaken) {
  testutil::TempTree tree;
  tree.write("cache/g/7", "Subject: cut short\r\n\r\nbo");
  tree.write("cache/g/8", "Subject: ok\r\n\r\nbody\r\n.\r\n");
  ArticleCache cache(tree.path("cache"), 1 << 20);
  EXPECT_FALSE(cache.find("g", 7));
  EXPECT_TRUE(cache.find("g", 8));
}

TEST(ArticleCache, PastItsLimitTheFilesUsedLongestAgoGoFirst) {
  testutil::TempTree tree;
  const std::string body(1000, 'x');
  const std::string article = "Subject: s\r\n\r\n" + body + "\r\n.\r\n";
  // Files from an earlier run, used at times 1 to 6 (seconds since the epoch).
  for (int n = 1; n <= 6; ++n) {
    const std::string path = tree.write("cache/g/" + std::to_string(n), article);
    const utimbuf times{n, n};
    ::utime(path.c_str(), &times);
  }
  // Room for about five articles.
  ArticleCache cache(tree.path("cache"), 5 * article.size() + 100);
  ASSERT_TRUE(cache.find("g", 1));  // used now: the newest
  std::optional<ArticleCache::Writer> w = cache.begin("g", 7);
  ASSERT_TRUE(w && w->add(article) && w->store());
  // Down to nine tenths of the limit: the files used longest ago went.
  EXPECT_EQ(listing(tree.path("cache/g")), (std::set<std::string>{"1", "5", "6", "7"}));
  EXPECT_LE(cache.size(), 5 * article.size() + 100);
}

}  // namespace
}  // namespace nntp
