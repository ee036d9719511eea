// Tests of the newsgroup directory scan on small directory trees built per test, and of the
// article-number rule.
#include "spool/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testutil/temp_tree.h"

namespace spool {
namespace {

namespace fs = std::filesystem;

class ScanTest : public ::testing::Test {
 protected:
  void make_file(const std::string& name) { std::ofstream(root_ / name).put('x'); }
  void make_dir(const std::string& name) { fs::create_directory(root_ / name); }
  void make_link(const std::string& target, const std::string& name) {
    fs::create_symlink(target, root_ / name);
  }

  // Scans with both lists holding leftovers, which the scan must replace.
  std::size_t scan() {
    subgroups_ = {"stale"};
    articles_ = {424242};
    return scan_group_dir(dir_, subgroups_, articles_);
  }

  testutil::TempTree tree_;
  fs::path root_ = tree_.root();
  std::string dir_ = root_.string();  // the directory scan() lists
  std::vector<std::string> subgroups_;
  std::vector<ArticleNum> articles_;
};

TEST_F(ScanTest, SortsSubgroupsByBytesAndArticlesByNumber) {
  // Only a number's own decimal form names an article: 0012 and 007 are not 12 and 7.
  for (const char* name : {"105", "99", "1000", "12", "0012", "007", "12.TXT", "0", ".overview",
                           ".nntp-state", "123.lock", "12a", "-5", "4294967296"}) {
    make_file(name);
  }
  // Directories with a dot in the name are the server's own (leafnode's and others').
  for (const char* name :
       {"MISC", "comp", "ALT", "1990", "COMP", "Monty-Python", ".hidden", "\xE9t\xE9", "alt", "486",
        "leaf.node", "message.id", "out.going", "0486"}) {
    make_dir(name);
  }
  make_link("leaf.node", "linked.dir");
  EXPECT_EQ(scan(), 14u);
  EXPECT_EQ(subgroups_, (std::vector<std::string>{"0486", "1990", "486", "ALT", "COMP", "MISC",
                                                  "Monty-Python", "alt", "comp", "\xE9t\xE9"}));
  EXPECT_EQ(articles_, (std::vector<ArticleNum>{12, 99, 105, 1000}));
}

TEST_F(ScanTest, FollowsLinksAndIgnoresWhatIsNeitherDirectoryNorFile) {
  make_dir("real");
  make_file("target");
  make_link("real", "linked");  // a linked directory is a sub-newsgroup
  make_link("real", "700");     // even with a numeric name
  make_link("target", "500");   // a linked file is an article
  make_link("target", "name");  // but only with a numeric name
  make_link("missing", "600");  // a dangling link is nothing
  make_link("missing", "gone");
  ASSERT_EQ(mkfifo((root_ / "800").c_str(), 0600), 0);  // nor is a pipe
  make_link("800", "900");                              // or a link to one
  EXPECT_EQ(scan(), 4u);
  EXPECT_EQ(subgroups_, (std::vector<std::string>{"700", "linked", "real"}));
  EXPECT_EQ(articles_, (std::vector<ArticleNum>{500}));
}

TEST_F(ScanTest, ListsEveryArticleOfALargeGroup) {
  // More files than any small fixed table would hold, created in descending order.
  std::vector<ArticleNum> expected;
  for (ArticleNum n = 2500; n >= 1; n -= 1) {
    make_file(std::to_string(n));
    expected.insert(expected.begin(), n);
  }
  make_dir("sub");
  EXPECT_EQ(scan(), 2501u);
  EXPECT_EQ(articles_, expected);
  EXPECT_EQ(subgroups_, std::vector<std::string>{"sub"});
}

TEST_F(ScanTest, OnlyArticlesGiveNoSubgroups) {
  make_file("3");
  make_file("1");
  EXPECT_EQ(scan(), 2u);
  EXPECT_TRUE(subgroups_.empty());
  EXPECT_EQ(articles_, (std::vector<ArticleNum>{1, 3}));
}

TEST_F(ScanTest, EmptyMissingOrUnreadableDirectoryGivesNothing) {
  EXPECT_EQ(scan(), 0u);  // only . and ..
  EXPECT_TRUE(subgroups_.empty());
  EXPECT_TRUE(articles_.empty());

  dir_ = (root_ / "does-not-exist").string();
  EXPECT_EQ(scan(), 0u);
  EXPECT_TRUE(subgroups_.empty());
  EXPECT_TRUE(articles_.empty());

  make_file("1");
  dir_ = (root_ / "1").string();  // a file, not a directory
  EXPECT_EQ(scan(), 0u);
  EXPECT_TRUE(articles_.empty());
}

TEST_F(ScanTest, UnreadableDirectoryGivesNothing) {
  make_file("1");
  make_dir("SUB");
  tree_.open_to_others();
  fs::permissions(root_, fs::perms::none);
  testutil::as_unprivileged([&] {
    EXPECT_EQ(scan(), 0u);
    EXPECT_TRUE(subgroups_.empty());
    EXPECT_TRUE(articles_.empty());
  });
}

TEST_F(ScanTest, EmptyPathIsTheRootDirectory) {
  // From a string, not the literal: GCC 12 at -O3 reports a false -Wrestrict inside libstdc++
  // for assigning a one-character literal.
  dir_ = std::string("/");
  std::size_t with_slash = scan();
  std::vector<std::string> root_subgroups = subgroups_;
  dir_ = "";
  EXPECT_EQ(scan(), with_slash);
  EXPECT_GT(with_slash, 0u);
  EXPECT_EQ(subgroups_, root_subgroups);
}

TEST(SortArticleNumbersTest, SortsLikeAComparisonSortAtEverySize) {
  std::mt19937 random(20240521);
  auto any_number = [&](std::size_t) {
    return static_cast<ArticleNum>(random() % 2147483647u) + 1;
  };
  struct Case {
    const char* what;
    std::size_t size;
    std::function<ArticleNum(std::size_t)> number;
  };
  const Case cases[] = {
      {"empty", 0, any_number},
      {"one", 1, any_number},
      {"small", 40, any_number},
      {"just below the radix size", 255, any_number},
      {"at it", 256, any_number},
      {"past it", 257, any_number},
      {"large, full range", 20000, any_number},
      {"many duplicates", 5000,
       [&](std::size_t) { return static_cast<ArticleNum>(random() % 7) + 1; }},
      {"all equal", 3000, [](std::size_t) { return ArticleNum{42}; }},
      {"descending", 3000, [](std::size_t i) { return static_cast<ArticleNum>(3000 - i); }},
      {"ascending", 3000, [](std::size_t i) { return static_cast<ArticleNum>(i + 1); }},
      // Numbers that differ in the highest bits only, and in the lowest and highest only.
      {"high bits", 3000,
       [&](std::size_t) { return static_cast<ArticleNum>((random() % 511 + 1) << 22); }},
      {"low and high bits", 3000,
       [&](std::size_t) {
         return static_cast<ArticleNum>(((random() % 511) << 22) | (random() % 2047 + 1));
       }},
      {"largest and smallest", 1000,
       [](std::size_t i) { return i % 2 == 0 ? ArticleNum{2147483647} : ArticleNum{1}; }},
  };
  for (const Case& c : cases) {
    std::vector<ArticleNum> numbers;
    for (std::size_t i = 0; i < c.size; ++i) numbers.push_back(c.number(i));
    std::vector<ArticleNum> expected = numbers;
    std::sort(expected.begin(), expected.end());
    sort_article_numbers(numbers);
    EXPECT_EQ(numbers, expected) << c.what;
  }
}

TEST(ParseNumberTest, AcceptsOnlyDigitStringsThatFit) {
  struct Case {
    const char* text;
    ArticleNum expected;
  };
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"12345678", 12345678},
      {"000000000000000000000012", 12},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"99999999999999999999999", 0},
      {"12.TXT", 0},
      {"12a", 0},
      {"a12", 0},
      {"-5", 0},
      {"+5", 0},
      {" 5", 0},
      {"5 ", 0},
      {"\xD9\xA3", 0},  // a digit of another script
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_number(c.text), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(parse_number(std::string_view("12\0"
                                          "3",
                                          4)),
            0);
}

}  // namespace
}  // namespace spool
