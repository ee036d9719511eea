// Your groups on a small spool: the directory a stored name stands for, the unread counts (a
// vanished directory, a number above the highest article, a line without a number, a group
// stored under two names), the screen, and reading a group from it.
#include "groups/your_groups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "articles/group_commands.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "testutil/text.h"
#include "ui/screen.h"
#include "ui/terminate.h"

namespace groups {
namespace {

using testutil::trim_right;
using ui::key::kDown;
using ui::key::kEnter;
using ui::key::kEsc;

class YourGroupsTest : public ::testing::Test {
 protected:
  YourGroupsTest() {
    session.spool_root = tree.path("spool");
    session.newsrc_path = tree.path("ORVANERC.DAT");
    session.group_names = {{"alt.-2600", "alt.2600"}};
    ui::open_window(0, 0, 24, 79, 0x17);
  }
  void articles(const std::string& dir, spool::ArticleNum first, spool::ArticleNum last) {
    for (spool::ArticleNum n = first; n <= last; ++n)
      tree.write("spool/" + dir + "/" + std::to_string(n),
                 "Subject: " + dir + " " + std::to_string(n) + "\n\nbody\n");
  }
  // The spool of most tests and its ORVANERC.DAT.
  void make_spool() {
    articles("comp/lang/c", 1, 5);
    articles("rec/high", 10, 11);
    articles("misc/none", 1, 2);
    articles("alt/-2600", 1, 4);
    tree.write("ORVANERC.DAT",
               "comp.lang.c 2      \r\nalt.gone 5      \r\nrec.high 99     \r\nmisc.none\r\n"
               "alt.-2600 3      \r\nbad..name 3      \r\nalt.2600 1      \r\n");
  }
  // Runs the screen with keys; false when it was still running when they ran out.
  bool run(const std::vector<ui::KeyCode>& keys) {
    screen.backend.push_keys(keys);
    try {
      your_groups(session);
    } catch (const ui::NoMoreKeys&) {
      return false;
    }
    return true;
  }
  static std::string row(int r) { return trim_right(ui::row_text(r)); }

  ui::TestScreen screen;
  ui::ExitThrows exit_throws;
  testutil::TempTree tree;
  articles::Session session;
};

TEST_F(YourGroupsTest, AStoredNameStandsForTheDirectoryTheServerKeepsItIn) {
  const std::string root = tree.path("spool");
  struct Case {
    const char* name;
    const char* path;  // under the spool root; "" for none
    const char* shown;
    const char* dir_name;
  };
  const Case cases[] = {
      {"comp.lang.c", "/comp/lang/c", "comp.lang.c", ""},
      {"alt.2600", "/alt/-2600", "alt.2600", "alt.-2600"},   // the server's name
      {"alt.-2600", "/alt/-2600", "alt.2600", "alt.-2600"},  // its directory's
      {"", "", "", ""},
      {".a", "", "", ""},
      {"a.", "", "", ""},
      {"a..b", "", "", ""},
      {"a/b", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<articles::Group> g = group_named(session, c.name);
    if (std::string(c.path).empty()) {
      EXPECT_FALSE(g) << c.name;
      continue;
    }
    ASSERT_TRUE(g) << c.name;
    EXPECT_EQ(g->path, root + c.path);
    EXPECT_EQ(g->name, c.shown);
    EXPECT_EQ(g->dir_name, c.dir_name);
  }
}

TEST_F(YourGroupsTest, CountsTheArticlesAboveEachStoredNumber) {
  make_spool();
  ui::Progress progress([](std::string_view) {});
  const std::optional<std::vector<spool::ReadStateLine>> lines = articles::all_last_read(session);
  ASSERT_TRUE(lines);
  const std::optional<std::vector<YourGroup>> groups = count_your_groups(session, *lines, progress);
  ASSERT_TRUE(groups);
  struct Expected {
    const char* name;
    std::size_t unread;
    const char* failure;
  };
  const Expected expected[] = {
      {"comp.lang.c", 3, ""},
      {"misc.none", 2, ""},  // no number on its line: all unread
      {"alt.2600", 3, ""},   // once, by the line under the server's name
      {"alt.gone", 0, std::strerror(ENOENT)},
      {"rec.high", 0, ""},  // above the highest article: all read
  };
  ASSERT_EQ(groups->size(), std::size(expected));
  for (std::size_t i = 0; i < groups->size(); ++i) {
    EXPECT_EQ((*groups)[i].group.name, expected[i].name) << i;
    EXPECT_EQ((*groups)[i].unread, expected[i].unread) << expected[i].name;
    EXPECT_EQ((*groups)[i].failure, expected[i].failure) << expected[i].name;
  }
}

TEST_F(YourGroupsTest, ShowsTheGroupsWithTheirUnreadCountsAndReadsOneFromItsFirstUnread) {
  make_spool();
  std::vector<std::vector<std::string>> screens;  // rows 0-24 at each key read
  std::vector<std::string> article_rows;          // the browser's number row at each key read
  screen.backend.on_read_key([&] {
    std::vector<std::string> rows;
    for (int r = 0; r <= 24; ++r) rows.push_back(row(r));
    screens.push_back(rows);
  });
  // Enter on comp.lang.c, catch-up there, then ESC.
  EXPECT_TRUE(run({kEnter, 'c', kEsc}));
  ASSERT_EQ(screens.size(), 3u);
  const std::vector<std::string>& list = screens[0];
  EXPECT_EQ(list[0],
            " ORVANE  Your groups                                5 groups, 8 unread articles");
  EXPECT_EQ(list[1], "  3  comp.lang.c");
  EXPECT_EQ(list[2], "  2  misc.none");
  EXPECT_EQ(list[3], "  3  alt.2600");
  EXPECT_EQ(list[4], "  0  alt.gone  (No such file or directory)");
  EXPECT_EQ(list[5], "  0  rec.high");
  EXPECT_EQ(list[6], "");
  EXPECT_EQ(list[24], " Enter = Read   ESC = Back" + std::string(47, ' ') + "1 of 5");
  // The browser, on comp.lang.c's first unread article, under its header and panel.
  EXPECT_EQ(screens[1][2].substr(2, 22), "Newsgroup: comp.lang.c");
  EXPECT_EQ(screens[1][6].substr(30, 12), "Article #: 3");
  // Back in the list: its count, and what catch-up said.
  EXPECT_EQ(screens[2][1], "  0  comp.lang.c");
  EXPECT_EQ(screens[2][24].substr(0, 47), " Caught up: all articles up to 5 count as read.");
  EXPECT_NE(tree.read("ORVANERC.DAT").find("comp.lang.c 5      \r\n"), std::string::npos);
}

TEST_F(YourGroupsTest, AGroupWithNothingToReadIsToldInTheList) {
  make_spool();
  std::vector<std::string> status;
  screen.backend.on_read_key([&] { status.push_back(row(24)); });
  EXPECT_TRUE(run({kDown, kDown, kDown, kEnter, kDown, kEnter, kEsc}));
  ASSERT_EQ(status.size(), 7u);
  const std::string cannot = " Cannot read this newsgroup: No such file or directory.";
  const std::string no_more = " Sorry! No more Articles today. Try another newsgroup.";
  EXPECT_EQ(status[4].substr(0, cannot.size()), cannot);
  EXPECT_EQ(status[5].substr(0, 26), " Enter = Read   ESC = Back");  // until the next key
  EXPECT_EQ(status[6].substr(0, no_more.size()), no_more);
  EXPECT_EQ(screen.backend.bell_count(), 0);  // the melody, not the bell: no terminal here
}

TEST_F(YourGroupsTest, NoGroupsOrAStoppedCountLeavesTheLevelAsItWas) {
  tree.write("ORVANERC.DAT", "");
  const ui::Grid before = ui::grid();
  EXPECT_TRUE(run({}));
  EXPECT_EQ(trim_right(ui::row_text(5).substr(2, 77)), "ORVANERC.DAT names no newsgroup yet.");

  make_spool();
  struct Restore {
    std::chrono::milliseconds after = ui::progress_after();
    ~Restore() { ui::progress_after() = after; }
  } restore;
  ui::progress_after() = std::chrono::milliseconds(0);
  EXPECT_TRUE(run({kEsc}));  // ESC while counting
  for (int r = 0; r <= 24; ++r) {
    if (r != 5) {
      EXPECT_EQ(ui::grid()[r], before[r]) << r;  // the status line is blank again
    }
  }
  EXPECT_EQ(trim_right(ui::row_text(5).substr(2, 77)), "");
}

}  // namespace
}  // namespace groups
