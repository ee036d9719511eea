// Overview files: where they are looked for, and their lines read into summary fields.
#include "spool/overview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil/temp_tree.h"

namespace spool {
namespace {

// Checks the paths composed for a group, then the lines read back from a file in a temporary tree.
// The path checks need no files, since only strings are built. The reading test puts good,
// malformed and overlong lines in one file and uses it again to see the callback stop the reading.
TEST(OverviewTest, LooksInTheGroupsDirectoryThenBesideTheArticlesRoot) {
  EXPECT_EQ(overview_files("/var/spool/news/articles", "/var/spool/news/articles/comp/lang/c",
                           "comp.lang.c"),
            (std::vector<std::string>{"/var/spool/news/articles/comp/lang/c/.overview",
                                      "/var/spool/news/overview/c/l/c/comp.lang.c.DAT"}));
  // The root's last slash is dropped before its parent is taken, which leaves "" and so a path
  // from /overview.
  EXPECT_EQ(overview_files("/news/", "/news/alt/2600", "alt.2600"),
            (std::vector<std::string>{"/news/alt/2600/.overview", "/overview/a/2/alt.2600.DAT"}));
  // A name that cannot be a group's gives no INN file.
  for (const char* bad : {"", "a..b", ".a", "a.", "a/b"})
    EXPECT_EQ(overview_files("/s", "/s/x", bad).size(), 1u) << bad;
}

TEST(OverviewTest, ReadsEachLineThatBeginsWithANumber) {
  testutil::TempTree tree;
  // Two bytes over the limit, so 9 must be missing from the numbers below while 12, right after
  // it, is there.
  const std::string long_line = "9\t" + std::string(kOverviewLineMost, 'x') + "\n";
  const std::string path = tree.write(
      "o",
      "3\tRe: =?UTF-8?Q?K=C3=B6ln?=\tAnn <a@x>\tTue, 5 Mar 2024 10:00:00 +0000\t<m3@x>\t<m1@x> "
      "<m2@x>\t1234\t17\tXref: h g:3\r\n"
      "not a line\n\tno number\n0\tzero\n" +
          long_line + "12\tshort\n7\tlast\tB\t\t<m7@x>\t\t\t5");
  std::vector<ArticleNum> numbers;
  std::vector<std::string> subjects;
  ASSERT_TRUE(read_overview(path, [&](const OverviewLine& line) {
    numbers.push_back(line.number);
    // Copied, because the view points into a buffer that later reads may overwrite.
    subjects.emplace_back(line.fields.subject);
    if (numbers.size() == 1) {
      const Summary s = make_summary(line.fields);
      EXPECT_EQ(s.subject, "Re: K\xC3\xB6ln");
      EXPECT_EQ(s.author, "Ann");
      EXPECT_EQ(s.day, 5);
      EXPECT_EQ(s.lines, 17);
      EXPECT_EQ(s.message_id, "<m3@x>");
      EXPECT_EQ(s.references, "<m1@x> <m2@x>");
    }
    return true;
  }));
  EXPECT_EQ(numbers, (std::vector<ArticleNum>{3, 12, 7}));
  EXPECT_EQ(subjects, (std::vector<std::string>{"Re: =?UTF-8?Q?K=C3=B6ln?=", "short", "last"}));

  // take ends the reading.
  int calls = 0;
  EXPECT_TRUE(read_overview(path, [&](const OverviewLine&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(read_overview(tree.path("none"), [](const OverviewLine&) { return true; }));
}

}  // namespace
}  // namespace spool
