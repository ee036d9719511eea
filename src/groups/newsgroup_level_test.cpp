// Walking the newsgroup hierarchy on a small spool: header, panel, picker, the level's keys
// and what they store in the read-state file.
#include "groups/newsgroup_level.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "groups/info_panel.h"
#include "spool/group_names.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "ui/status.h"

namespace groups {
namespace {

using ui::key::kDown;
using ui::key::kEnter;
using ui::key::kEsc;
using ui::key::kRight;

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 120; n <= 180; ++n) tree.write("spool/comp/" + std::to_string(n), "Subject: x\n");
    tree.write("spool/comp/sys/3", "a\n");
    tree.write("spool/comp/sys/9", "a\n");
    tree.write("spool/comp/sys/ibm/42", "a\n");
    tree.write("spool/misc/empty/.keep", "");
    tree.write("spool/rec/.overview", "");
    tree.mkdir("spool/rec/arts");
    tree.write("spool/rec/arts/5", "a\n");
    tree.write("ORVANERC.DAT", "");
    root = {tree.path("spool"), ""};
    session.newsrc_path = tree.path("ORVANERC.DAT");
    ui::open_window(0, 0, 24, 79, 0x17);
  }

  // Runs the root level with keys; when they run out the screen is left as it was then.
  void run(const std::vector<ui::KeyCode>& keys) {
    screen.backend.push_keys(keys);
    try {
      newsgroup_level(session, root);
    } catch (const ui::NoMoreKeys&) {
    }
  }
  std::string row(int r, int col = 1, std::size_t n = 78) { return ui::row_text(r).substr(col, n); }
  // Row r from column 2, as long as the text expected there.
  std::string at(int r, const std::string& expected) { return row(r, 2, expected.size()); }
  std::string status() { return row(5, 2, 60).substr(0, row(5, 2, 76).find_last_not_of(' ') + 1); }
  std::string lit() {
    std::string s;
    for (int r = 8; r <= 20; ++r)
      for (int c = 1; c <= 78; ++c)
        if (ui::cell_at(r, c).attr == 0x71) s.push_back(static_cast<char>(ui::cell_at(r, c).ch));
    return s;
  }

  ui::TestScreen screen;
  ui::ExitThrows exit_throws;
  testutil::TempTree tree;
  articles::Session session;
  articles::Group root;
};

TEST_F(LevelTest, RootShowsHeaderBlankPanelPickerAndMenu) {
  run({});
  EXPECT_EQ(row(2, 2, 68), "Newsgroup: " + std::string(57, ' '));
  EXPECT_EQ(row(3), std::string(78, ' '));
  EXPECT_EQ(row(4), std::string(78, ' '));
  EXPECT_EQ(row(6, 32, 14), "SUB-NEWSGROUPS");
  EXPECT_EQ(row(8, 2, 4), "comp");
  EXPECT_EQ(lit(), "comp");
  EXPECT_EQ(row(21, 2, 18), "[F1] = Quit ORVANE");
  EXPECT_EQ(row(22, 26, 23), "[\x18\x1A\x19\x1B] = Move Highlight");
  EXPECT_EQ(row(23, 53, 23), "[ESC] = Exit this level");
}

TEST_F(LevelTest, F4OrUWithoutSubNewsgroupsShowsYourGroups) {
  tree.write("ORVANERC.DAT", "comp 150    \r\ncomp.sys.ibm 0      \r\n");
  session.spool_root = root.path;
  std::vector<std::string> titles;
  screen.backend.on_read_key([&] { titles.push_back(row(0, 0, 80)); });
  // F4 at the root, whose picker keeps u for its own jump; then u at comp.sys.ibm, which
  // lists no sub-newsgroups.
  run({ui::key::kF4, kEsc, 'u', kEnter, kEnter, kEnter, 'u', kEsc});
  ASSERT_EQ(titles.size(), 9u);  // the last read finds no key
  const std::string list = " ORVANE  Your groups";
  EXPECT_EQ(titles[1].substr(0, list.size()), list);
  EXPECT_NE(titles[3].substr(0, list.size()), list);  // u there jumped in the picker
  EXPECT_EQ(titles[7].substr(0, list.size()), list);
  EXPECT_EQ(row(21, 26, 18), "[F4] = Your groups");
}

TEST_F(LevelTest, DescendShowsPanelAndEscReturnsWithHighlightOnTheGroupLeft) {
  run({kRight, kRight, kEnter});  // rec
  EXPECT_EQ(row(2, 2, 15), "Newsgroup: rec ");
  EXPECT_EQ(row(3, 2, 21), "Number of Articles: 0");
  EXPECT_EQ(row(4, 2, 25), "Last article read: None  ");
  EXPECT_EQ(lit(), "arts");

  ui::reset_layer();
  ui::open_window(0, 0, 24, 79, 0x17);
  run({kRight, kRight, kEnter, kEsc});
  EXPECT_EQ(lit(), "rec");
  EXPECT_EQ(row(2, 2, 12), "Newsgroup:  ");
}

TEST_F(LevelTest, PanelOfAGroupWithManyArticles) {
  run({kEnter});
  EXPECT_EQ(row(2, 2, 16), "Newsgroup: comp ");
  const std::string range = "Number of Articles: 61               Article Numbers: 120 - 180";
  EXPECT_EQ(at(3, range), range);
  EXPECT_EQ(row(4, 2, 26), "Last article read: None   ");
  EXPECT_EQ(lit(), "sys");
}

TEST_F(LevelTest, F3StoresFirstArticleMinusOneAndThePanelShowsIt) {
  run({kEnter, ui::key::kF3});
  EXPECT_EQ(tree.read("ORVANERC.DAT"), "comp 119    \r\n");
  EXPECT_EQ(row(4, 2, 25), "Last article read: 119   ");
}

TEST_F(LevelTest, F3WithoutArticlesStoresNothing) {
  run({kRight, kRight, kEnter, ui::key::kF3, kEsc, ui::key::kF3});
  EXPECT_EQ(tree.read("ORVANERC.DAT"), "");
}

TEST_F(LevelTest, SpaceWithNothingToReadAlerts) {
  const char* kNoMore = "Sorry! No more Articles today. Try another newsgroup.";
  run({' '});  // the root holds no articles
  EXPECT_EQ(status(), kNoMore);
  // The highest article read, and a number above it: the newest articles are gone since, and
  // no server numbers another article so. F3 still makes everything unread.
  for (const char* stored : {"180", "500"}) {
    SCOPED_TRACE(stored);
    tree.write("ORVANERC.DAT", std::string("comp ") + stored + "    \r\n");
    ui::reset_layer();
    ui::open_window(0, 0, 24, 79, 0x17);
    screen.sound = ui::FakeSound();
    run({kEnter, ' '});
    EXPECT_EQ(row(4, 2, 25), std::string("Last article read: ") + stored + "   ");
    EXPECT_EQ(status(), kNoMore);
    EXPECT_FALSE(screen.sound.events().empty());
    ui::reset_layer();
    ui::open_window(0, 0, 24, 79, 0x17);
    run({kEnter, ui::key::kF3});
    EXPECT_EQ(tree.read("ORVANERC.DAT"), "comp 119    \r\n");
    EXPECT_EQ(row(4, 2, 25), "Last article read: 119   ");
  }
}

// While articles are read the spool goes on: after the browser the level lists the group again,
// so the panel, the next Space and the go-to range follow it; the highlight stays on its name.
TEST_F(LevelTest, TheGroupIsListedAgainAfterTheBrowser) {
  tree.write("ORVANERC.DAT", "comp 178    \r\n");
  bool changed = false;
  screen.backend.on_read_key([&] {
    if (changed || row(6, 30, 10) != "Article #:") return;
    changed = true;
    std::filesystem::remove(tree.path("spool/comp/120"));  // expired
    tree.write("spool/comp/181", "Subject: new\n");        // arrived
    tree.write("spool/comp/182", "Subject: newer\n");
    tree.mkdir("spool/comp/arch");  // a new sub-newsgroup before the one lit
  });
  run({kEnter, ' ', kEsc});  // comp; the browser shows 179; ESC stores 178
  const std::string range = "Number of Articles: 62               Article Numbers: 121 - 182";
  EXPECT_EQ(at(3, range), range);
  EXPECT_EQ(row(4, 2, 25), "Last article read: 178   ");
  EXPECT_EQ(lit(), "sys");

  ui::reset_layer();
  ui::open_window(0, 0, 24, 79, 0x17);
  run({kEnter, ' ', 'n', 'n', 'n', 'n', ' '});  // 179 to 182, past the last, Space again
  EXPECT_EQ(tree.read("ORVANERC.DAT"), "comp 182    \r\n");
  EXPECT_EQ(status(), "Sorry! No more Articles today. Try another newsgroup.");
}

// A group that lists nothing says why, and the level goes back to its parent.
TEST_F(LevelTest, EmptyOrUnreadableGroupAlertsAndReturnsToItsParent) {
  namespace fs = std::filesystem;
  tree.write("spool/misc/locked/5", "a\n");  // mode 0770, another user's
  fs::permissions(tree.path("spool/misc/locked"), fs::perms::owner_all | fs::perms::group_all);
  tree.open_to_others();
  struct Case {
    std::vector<ui::KeyCode> keys;  // misc holds empty, locked and vanished
    const char* name;
    const char* message;
  } cases[] = {
      {{kRight, kEnter, kEnter}, "empty", "Sorry!   Empty newsgroup. Try another one."},
      {{kRight, kEnter, kRight, kEnter},
       "locked",
       "Cannot read this newsgroup: Permission denied."},
      {{kRight, kEnter, kRight, kRight, kEnter},
       "vanished",
       "Cannot read this newsgroup: No such file or directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::reset_layer();
    ui::open_window(0, 0, 24, 79, 0x17);
    tree.mkdir("spool/misc/vanished");
    // Removed once misc was listed, as an expired group is.
    screen.backend.on_read_key([&] {
      std::error_code ignored;  // the locked case runs as a user who may not remove it
      if (row(2, 2, 16) == "Newsgroup: misc ")
        fs::remove(tree.path("spool/misc/vanished"), ignored);
    });
    const auto check = [&] {
      run(c.keys);
      EXPECT_EQ(status(), c.message);
      EXPECT_EQ(row(2, 2, 16), "Newsgroup: misc ");
      EXPECT_EQ(lit(), c.name);
    };
    if (std::string_view(c.name) == "locked")
      testutil::as_unprivileged(check);
    else
      check();
  }
}

TEST_F(LevelTest, GroupWithoutSubgroupsWaitsForItsKeys) {
  run({kEnter, kEnter, kDown, kEnter, kEnter});  // comp.sys.ibm
  EXPECT_EQ(row(2, 2, 24), "Newsgroup: comp.sys.ibm ");
  EXPECT_EQ(row(8, 2, 19), "[no sub-newsgroups]");
  const std::string single = "Number of Articles: 1               Article Number: 42";
  EXPECT_EQ(at(3, single), single);
}

TEST_F(LevelTest, EscAtTheRootReturns) {
  screen.backend.push_keys({kEnter, kEnter, kEsc, kEsc, kEsc});
  EXPECT_TRUE(newsgroup_level(session, root));
  EXPECT_EQ(screen.backend.keys_left(), 0u);
}

TEST_F(LevelTest, F1QuitsFromAnyDepth) {
  screen.backend.push_keys({kEnter, kEnter, kEnter, ui::key::kF1});
  try {
    newsgroup_level(session, root);
    FAIL() << "F1 did not end the program";
  } catch (const ui::ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.message, "");
  }
}

TEST_F(LevelTest, KeysAboveTheHighBitNeverChooseAGroup) {
  run({0x8100, ui::key::kCtrlPgUp, 0xFFFF});
  EXPECT_EQ(row(2, 2, 12), "Newsgroup:  ");
  EXPECT_EQ(lit(), "comp");
}

// Keys that do not leave the level leave the highlight where it was, not on the group last
// entered.
TEST_F(LevelTest, KeysThatStayInTheLevelKeepTheHighlight) {
  for (ui::KeyCode k : {ui::key::kF2, ui::key::kF3, ui::key::kTab, ui::key::kF5, ui::key::kF9,
                        ui::KeyCode{' '}, ui::KeyCode{0x8100}}) {
    SCOPED_TRACE(k);
    ui::reset_layer();
    ui::open_window(0, 0, 24, 79, 0x17);
    run({kRight, kRight, k});  // rec
    EXPECT_EQ(lit(), "rec");
    EXPECT_EQ(row(2, 2, 12), "Newsgroup:  ");
  }
  // Also after coming back from a sub-newsgroup and moving on.
  ui::reset_layer();
  ui::open_window(0, 0, 24, 79, 0x17);
  run({kEnter, kEsc, kRight, ui::key::kF3});
  EXPECT_EQ(lit(), "misc");
}

// In a list longer than a page the band, too, stays as it was.
TEST_F(LevelTest, KeysThatStayInTheLevelKeepTheBandOfALongList) {
  for (int i = 0; i < 120; ++i) tree.mkdir("spool/group" + std::to_string(100 + i));
  std::vector<std::string> bands;
  screen.backend.on_read_key([&] {
    std::string band;
    for (int r = 8; r <= 20; ++r) band += ui::row_text(r);
    bands.push_back(band);
  });
  run({ui::key::kPgDn, ui::key::kTab});
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_NE(bands[0], bands[1]);
  EXPECT_EQ(bands[1], bands[2]);
  EXPECT_EQ(lit(), "group190");  // comp, then group100 on: index 91
}

TEST_F(LevelTest, HelpMissingAlerts) {
  run({ui::key::kF2});
  EXPECT_EQ(status(), "Sorry. Can't find help file orvane.hlp");
}

TEST_F(LevelTest, F2PagesTheHelpFileAndComesBackToTheLevel) {
  std::string help;
  for (int i = 1; i <= 30; ++i) help += "help " + std::to_string(i) + "\n";
  session.help_path = tree.write("ORVANE.HLP", help);
  std::vector<std::string> first_text_rows;
  screen.backend.on_read_key([&] { first_text_rows.push_back(ui::row_text(1).substr(0, 8)); });
  run({ui::key::kF2, ui::key::kDown, ui::key::kEsc});
  // The level's first wait, the pager's first page, one row on, and the level again.
  ASSERT_EQ(first_text_rows.size(), 4u);
  EXPECT_EQ(first_text_rows[1], "help 1  ");
  EXPECT_EQ(first_text_rows[2], "help 2  ");
  EXPECT_EQ(ui::row_text(0).substr(0, 39), " ORVANE  Topic:    Article #:ORVANE.HLP");
  EXPECT_EQ(ui::depth(), 0);
}

class PanelTest : public LevelTest {};

TEST_F(PanelTest, WhichLastReadCounts) {
  struct Case {
    std::string stored;  // ORVANERC.DAT
    std::vector<spool::ArticleNum> articles;
    std::string row3, row4;
    spool::ArticleNum result;
  } cases[] = {
      {"misc.x 150    \r\n",
       {120, 150, 180},
       "Number of Articles: 3               Article Numbers: 120 - 180",
       "Last article read: 150   ",
       150},
      {"misc.x 180    \r\n", {120, 180}, "", "Last article read: 180   ", 180},
      {"misc.x 500    \r\n", {120, 180}, "", "Last article read: 500   ", 500},
      {"misc.x 0      \r\n",
       {120},
       "Number of Articles: 1               Article Number: 120",
       "Last article read: 0     ",
       0},
      {"misc.x 7      \r\n", {120}, "", "Last article read: 7     ", 7},
      {"", {120}, "", "Last article read: None  ", 0},
      {"misc.x 77     \r\n",
       {},
       "Number of Articles: 0               ",
       "Last article read: 77    ",
       0},
      {"misc.x 2147483648\r\n",
       {2147483647},
       "Number of Articles: 1               Article Number: 2147483647",
       "Last article read: None  ",
       0},
  };
  const articles::Group group{tree.path("spool"), "misc.x"};
  for (const Case& c : cases) {
    tree.write("ORVANERC.DAT", c.stored);
    EXPECT_EQ(counted_last_read(group_info_panel(session, group, c.articles), c.articles), c.result)
        << c.stored;
    if (!c.row3.empty()) {
      EXPECT_EQ(row(3, 2, c.row3.size()), c.row3);
    }
    EXPECT_EQ(row(4, 2, c.row4.size()), c.row4);
    EXPECT_EQ(tree.read("ORVANERC.DAT"), c.stored);  // showing the panel never writes
  }
}

TEST_F(PanelTest, RangeOfHugeNumbersStaysInsideTheBorder) {
  group_info_panel(session, {tree.path("spool"), "misc.x"}, {1000000000, 2147483647});
  EXPECT_EQ(ui::cell_at(3, 79).ch, 0xBA);
  EXPECT_EQ(ui::row_text(4)[79], static_cast<char>(0xBA));
}

TEST_F(PanelTest, RootLeavesBothRowsBlank) {
  ui::tw_goto(0, 3, 2);
  ui::tw_print("stale");
  EXPECT_EQ(counted_last_read(group_info_panel(session, root, {1, 2}), {1, 2}), 0);
  EXPECT_EQ(row(3), std::string(78, ' '));
}

// ORVANEDIR naming INN's spool directory, one above the articles, is told on the status line.
TEST(InnSpoolParent, TheRootLevelTellsWhenItHoldsInnsDirectoriesAndNoArticle) {
  const std::string kTold =
      "ORVANEDIR is INN's spool directory: its newsgroups are under articles/.";
  struct Case {
    std::vector<std::string> files;  // under the spool root; a trailing / makes a directory
    std::string root;                // ORVANEDIR, under the tree
    std::string status;
  } cases[] = {
      {{"articles/comp/1", "overview/", "incoming/", "innfeed/", "outgoing/", "archive/"},
       "spool",
       kTold},
      {{"articles/comp/1", "overview/"}, "spool/articles", ""},
      {{"articles/", "overview/", "7"}, "spool", ""},  // the root holds an article
      {{"articles/", "comp/"}, "spool", ""},
      {{"comp/articles/", "comp/overview/"}, "spool", ""},  // below the root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front() + " in " + c.root);
    ui::TestScreen screen;
    ui::ExitThrows exit_throws;
    testutil::TempTree tree;
    for (const std::string& f : c.files) {
      if (f.back() == '/')
        tree.mkdir("spool/" + f);
      else
        tree.write("spool/" + f, "Subject: x\n");
    }
    articles::Session session;
    session.newsrc_path = tree.write("ORVANERC.DAT", "");
    ui::open_window(0, 0, 24, 79, 0x17);
    std::string status;
    screen.backend.on_read_key([&] {
      const std::string row = ui::row_text(5).substr(2, 77);
      status = row.substr(0, row.find_last_not_of(' ') + 1);
      throw ui::NoMoreKeys{};
    });
    EXPECT_THROW(newsgroup_level(session, {tree.path(c.root), ""}), ui::NoMoreKeys);
    EXPECT_EQ(status, c.status);
  }
}

// A leafnode spool: its own dotted directories beside the groups, group directories lower-cased
// with '-' before all-digit components, and the real names in leaf.node/groupinfo.
class LeafnodeLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("spool/leaf.node/groupinfo",
               "alt.2600 3 2 1700000000 Hackers\n"
               "alt.Fan.Monty-Python 3 2 1700000000 Spam\n");
    for (const char* dir : {"failed.postings", "message.id/000", "out.going", "temp.files"})
      tree.mkdir(std::string("spool/") + dir);
    tree.write("spool/interesting.groups/alt.2600", "");
    for (const char* group : {"alt/-2600", "alt/fan/monty-python"}) {
      tree.write(std::string("spool/") + group + "/.overview", "");
      tree.write(std::string("spool/") + group + "/2", "Subject: two\n");
      tree.write(std::string("spool/") + group + "/3", "Subject: three\n");
    }
    tree.write("spool/alt/binaries/7", "Subject: not listed\n");
    tree.write("ORVANERC.DAT", "");
    session.newsrc_path = tree.path("ORVANERC.DAT");
    session.group_names = spool::read_group_names(tree.path("spool"));
    ui::open_window(0, 0, 24, 79, 0x17);
  }
  void run(const std::vector<ui::KeyCode>& keys) {
    screen.backend.push_keys(keys);
    try {
      newsgroup_level(session, {tree.path("spool"), ""});
    } catch (const ui::NoMoreKeys&) {
    }
  }
  // The names in the picker's first row, from column 2.
  static std::string first_row() {
    const std::string row = ui::row_text(8).substr(2, 76);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  static std::string header() { return ui::row_text(2).substr(2, 40); }

  ui::TestScreen screen;
  ui::ExitThrows exit_throws;
  testutil::TempTree tree;
  articles::Session session;
};

TEST_F(LeafnodeLevelTest, ServerDirectoriesAreNotListedAndGroupsHaveTheirRealNames) {
  std::vector<std::string> rows, headers;
  screen.backend.on_read_key([&] {
    rows.push_back(first_row());
    headers.push_back(header());
  });
  // The root, alt, alt.2600 (F3 stores under its name), alt, alt.fan, alt.Fan.Monty-Python.
  run({kEnter, kEnter, ui::key::kF3, kEsc, kRight, kRight, kEnter, kEnter});
  // At each key: the root, alt, alt.2600 twice, alt three times, alt.fan, alt.Fan.Monty-Python.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], "alt");
  EXPECT_EQ(rows[1].substr(0, 5), "2600 ");  // 2600, binaries, fan in a row
  EXPECT_NE(rows[1].find(" binaries "), std::string::npos);
  EXPECT_EQ(rows[1].substr(rows[1].size() - 4), " fan");
  EXPECT_EQ(headers[2].substr(0, 20), "Newsgroup: alt.2600 ");
  EXPECT_EQ(tree.read("ORVANERC.DAT"), "alt.2600 1      \r\n");
  EXPECT_EQ(headers[7].substr(0, 19), "Newsgroup: alt.fan ");
  EXPECT_EQ(rows[7], "Monty-Python");
  EXPECT_EQ(headers[8].substr(0, 32), "Newsgroup: alt.Fan.Monty-Python ");
}

TEST_F(LeafnodeLevelTest, ALineStoredUnderTheDirectoryNameCountsUntilTheRealOneIsStored) {
  tree.write("ORVANERC.DAT", "alt.fan.monty-python 2      \r\n");
  run({kEnter, kRight, kRight, kEnter, kEnter, ' ', kEsc});  // read from 3, ESC stores 2
  EXPECT_EQ(ui::row_text(4).substr(2, 20), "Last article read: 2");
  EXPECT_EQ(tree.read("ORVANERC.DAT"),
            "alt.fan.monty-python 2      \r\nalt.Fan.Monty-Python 2      \r\n");
}

TEST_F(LeafnodeLevelTest, WithoutTheServersListDirectoriesNameTheGroups) {
  session.group_names.clear();
  run({kEnter, kEnter});
  EXPECT_EQ(header().substr(0, 21), "Newsgroup: alt.-2600 ");
}

// A source whose one group "g" is counted at entry, as a news server's is, and listed on Space.
class CountingSource final : public spool::Source {
 public:
  spool::Listed list_group(std::string_view path, std::vector<std::string>& subgroups,
                           std::vector<spool::ArticleNum>& articles,
                           const spool::Waiting&) override {
    subgroups.clear();
    articles.clear();
    spool::Listed listed;
    const bool root = path != "g";
    if (root) subgroups = {"g"};
    listed.counts = root ? spool::GroupCounts{} : spool::GroupCounts{3, 10, 12};
    listed.count = subgroups.size() + listed.counts->count;
    return listed;
  }
  spool::Listed list_articles(std::string_view, std::vector<spool::ArticleNum>& articles,
                              const spool::Waiting&) override {
    ++lists;
    articles = numbers;
    spool::Listed result;
    result.count = articles.size();
    result.failure = failure;
    return result;
  }
  std::string child_path(std::string_view, std::string_view component) const override {
    return std::string(component);
  }
  spool::ArticleFile article_file(std::string_view, spool::ArticleNum,
                                  std::optional<spool::ArticleNum>,
                                  const spool::Waiting&) override {
    return {{}, "the server went away."};
  }
  std::vector<spool::ArticleNum> numbers;
  std::string failure;
  int lists = 0;
};

TEST_F(LevelTest, ACountedGroupShowsItsCountAndListsItsArticlesOnlyOnSpace) {
  CountingSource source;
  session.source = &source;
  tree.write("ORVANERC.DAT", "g 11     \r\n");
  run({kEnter});
  const std::string range = "Number of Articles: 3               Article Numbers: 10 - 12";
  EXPECT_EQ(at(3, range), range);
  EXPECT_EQ(row(4, 2, 21), "Last article read: 11");
  EXPECT_EQ(source.lists, 0);

  // Listed, the numbers say everything was read after all; or they cannot be had.
  source.numbers = {10, 11};
  run({kEnter, ' '});
  EXPECT_EQ(source.lists, 1);
  EXPECT_EQ(status(), "Sorry! No more Articles today. Try another newsgroup.");
  source.failure = "the server went away";
  run({kEnter, ' '});
  EXPECT_EQ(status(), "Cannot read this newsgroup: the server went away.");
  EXPECT_EQ(tree.read("ORVANERC.DAT"), "g 11     \r\n");
  // F3 resets to below the first number counted.
  run({kEnter, ui::key::kF3});
  EXPECT_EQ(tree.read("ORVANERC.DAT"), "g 9      \r\n");
}

}  // namespace
}  // namespace groups
