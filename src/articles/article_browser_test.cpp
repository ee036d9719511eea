// The article browser on the memory backend, with its newsgroup in a temporary spool: where it
// starts, its moves, go-to, reading, saving, help, and the read state it leaves behind.
#include "articles/article_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "save/save.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "testutil/text.h"
#include "ui/status.h"
#include "ui/terminate.h"

namespace articles {
namespace {

using testutil::trim_right;

using ui::key::kEnter;
using ui::key::kEsc;
using ui::key::kTab;

class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() : cwd(tree.root()) {
    group = {tree.mkdir("spool/grp"), "grp"};
    session.newsrc_path = tree.write("ORVANERC.DAT", "other 5      \r\n");
    ui::open_window(0, 0, 24, 79, 0x17);
    // What the newsgroup level showed before: it must come back when the browser ends.
    for (int r = 6; r <= 23; ++r) {
      ui::tw_goto(ui::window_at(0).id, r, 2);
      ui::tw_print("level row " + std::to_string(r));
    }
    level_screen = ui::grid();
    screen.backend.on_read_key([this] { shown.push_back(shown_number()); });
  }

  void add(const std::vector<spool::ArticleNum>& list) {
    for (spool::ArticleNum n : list) {
      tree.write("spool/grp/" + std::to_string(n), "Subject: article " + std::to_string(n) +
                                                       "\nFrom: someone\n\nbody of " +
                                                       std::to_string(n) + "\n");
      numbers.push_back(n);
    }
  }
  // Runs the browser with keys; true when it ended by itself before the keys ran out.
  bool run(spool::ArticleNum last_read, const std::vector<ui::KeyCode>& keys) {
    screen.backend.push_keys(keys);
    try {
      article_browser(session, group, numbers, last_read);
    } catch (const ui::NoMoreKeys&) {
      return false;
    }
    return true;
  }
  // The number at row 6, column 41, as the browser shows it.
  static std::string shown_number() { return trim_right(ui::row_text(6).substr(41, 20)); }
  static std::string status() { return trim_right(ui::row_text(5).substr(2, 77)); }
  std::string read_state() { return tree.read("ORVANERC.DAT"); }
  // Whether rows 6 to 23, which the browser owns, hold what the level had drawn there.
  bool level_rows_back() const {
    for (int r = 6; r <= 23; ++r)
      if (ui::grid()[r] != level_screen[r]) return false;
    return true;
  }

  ui::TestScreen screen;
  ui::ExitThrows exit_throws;
  testutil::TempTree tree;
  testutil::ChangeDir cwd;
  Session session;
  Group group;
  std::vector<spool::ArticleNum> numbers;
  ui::Grid level_screen;
  std::vector<std::string> shown;  // the number on the screen at each key read
};

TEST_F(BrowserTest, OpensOnTheFirstUnreadArticleWithItsLabelAndLegends) {
  add({101, 102, 103, 104, 105});
  EXPECT_FALSE(run(102, {}));
  EXPECT_EQ(ui::row_text(6).substr(30, 14), "Article #: 103");
  EXPECT_EQ(trim_right(ui::row_text(8).substr(1, 78)), " Subject: article 103");
  EXPECT_EQ(trim_right(ui::row_text(11).substr(1, 78)), " From: someone");
  EXPECT_EQ(ui::row_text(20).substr(2, 20), "[F1,Q] = Quit ORVANE");
  EXPECT_EQ(ui::row_text(20).substr(25, 21), "[F5,N] = Next article");
  EXPECT_EQ(ui::row_text(22).substr(52, 23), "[ESC] = Exit this level");
  EXPECT_EQ(ui::row_text(23).substr(2, 21), "[F4,S] = Save to file");
  EXPECT_EQ(ui::row_text(23).substr(25, 21), "[F7,L] = Article list");
  EXPECT_EQ(ui::row_text(23).substr(52, 27), "[F8,F] = Find [C] = Catchup");
  EXPECT_EQ(read_state(), "other 5      \r\n");  // nothing stored while it runs
}

struct Journey {
  const char* name;
  spool::ArticleNum last_read;
  std::vector<ui::KeyCode> keys;
  std::vector<std::string> shown;  // the article at each key read
  const char* stored;              // grp's line in ORVANERC.DAT afterwards, or "" for none
};

TEST_F(BrowserTest, MovesAndTheLastArticleReadItLeavesBehind) {
  const Journey journeys[] = {
      {"esc stores the one before", 103, {kEsc}, {"104"}, "grp 103    \r\n"},
      {"next then esc", 102, {'n', 'N', kEsc}, {"103", "104", "105"}, "grp 104    \r\n"},
      {"past the last stores it",
       102,
       {'n', ui::key::kF5, 'n'},
       {"103", "104", "105"},
       "grp 105    \r\n"},
      {"esc at the first unreads the group", 0, {kEsc}, {"101"}, "grp 100    \r\n"},
      {"previous at the first shows it again",
       0,
       {'p', 'P', kEsc},
       {"101", "101", "101"},
       "grp 100    \r\n"},
      {"previous goes back and stores lower",
       103,
       {'p', ui::key::kF6, kEsc},
       {"104", "103", "102"},
       "grp 101    \r\n"},
      {"keys outside the table do nothing",
       102,
       {ui::key::kUp, kEnter, 'x', ui::key::kIns, kEsc},
       {"103", "103", "103", "103", "103"},
       "grp 102    \r\n"},
      {"read pages then shows the next", 103, {' ', kEsc, kEsc}, {"104", "105"}, "grp 104    \r\n"},
      {"read the last runs past it", 104, {' ', 'q'}, {"105"}, "grp 105    \r\n"},
  };
  for (const Journey& j : journeys) {
    SCOPED_TRACE(j.name);
    tree.write("ORVANERC.DAT", "other 5      \r\n");
    numbers.clear();
    add({101, 102, 103, 104, 105});
    shown.clear();
    EXPECT_TRUE(run(j.last_read, j.keys));
    EXPECT_EQ(screen.backend.keys_left(), 0u);
    // The pager's own key reads show no article number row; keep the browser's alone.
    std::vector<std::string> browser_shown;
    for (const std::string& s : shown)
      if (!s.empty()) browser_shown.push_back(s);
    EXPECT_EQ(browser_shown, j.shown);
    EXPECT_EQ(read_state(), std::string("other 5      \r\n") + j.stored);
    EXPECT_TRUE(level_rows_back()) << "rows 6 to 23 were not put back";
  }
}

TEST_F(BrowserTest, TheArticleListShowsTheArticleChosenOrGoesBackToTheOneLeft) {
  struct Case {
    const char* name;
    std::vector<ui::KeyCode> keys;
    const char* stored;  // by ESC at the article shown last
  };
  const Case cases[] = {
      {"Enter shows the article highlighted",
       {'l', ui::key::kDown, kEnter, kEsc},
       "grp 103    \r\n"},
      {"ESC goes back to the article left", {'L', ui::key::kDown, kEsc, kEsc}, "grp 102    \r\n"},
      {"F7, twice",
       {ui::key::kF7, ui::key::kEnd, kEnter, ui::key::kF7, kEnter, kEsc},
       "grp 104    \r\n"},
  };
  add({101, 102, 103, 104, 105});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.write("ORVANERC.DAT", "other 5      \r\n");
    EXPECT_TRUE(run(102, c.keys));
    EXPECT_EQ(screen.backend.keys_left(), 0u);
    EXPECT_EQ(read_state(), std::string("other 5      \r\n") + c.stored);
    EXPECT_TRUE(level_rows_back());
  }
}

TEST_F(BrowserTest, FindShowsTheNextArticleThatHoldsTheTextOrSaysNotFound) {
  // f, the text typed, Enter.
  const auto find = [](const std::string& text) {
    std::vector<ui::KeyCode> keys = {'f'};
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    keys.push_back(kEnter);
    return keys;
  };
  const auto then = [](std::vector<ui::KeyCode> keys, std::vector<ui::KeyCode> more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  struct Case {
    const char* name;
    std::vector<ui::KeyCode> keys;
    const char* status;  // at the last key read
    const char* stored;
  };
  const Case cases[] = {
      {"in a Subject, case ignored", then(find("ARTICLE 105"), {kEsc}), "", "grp 104    \r\n"},
      {"in a body, from the article after the one shown",
       then(find("body of 10"), {ui::key::kF8, kEnter, kEsc}), "", "grp 104    \r\n"},
      {"none: the article stays", then(find("body of 102"), {kEsc}), "Not found.",
       "grp 102    \r\n"},
      {"ESC in the field searches nothing", {'F', 'x', kEsc, kEsc}, "", "grp 102    \r\n"},
      // Typed as a terminal in UTF-8 sends it, looked for in the ISO-8859-1 body as it reads.
      {"a text beyond ASCII", then(find("GR\u00DC\u00DFE"), {kEsc}), "", "grp 103    \r\n"},
  };
  add({101, 102, 103, 104, 105});
  tree.write("spool/grp/104",
             "Subject: article 104\nFrom: someone\nContent-Type: text/plain; charset=ISO-8859-1\n"
             "\nbody of 104, viele Gr\xFC\xDF"
             "e\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.write("ORVANERC.DAT", "other 5      \r\n");
    std::string status_seen;
    screen.backend.on_read_key([&] { status_seen = status(); });
    EXPECT_TRUE(run(102, c.keys));
    EXPECT_EQ(status_seen, c.status);
    EXPECT_EQ(read_state(), std::string("other 5      \r\n") + c.stored);
  }
}

TEST_F(BrowserTest, CatchUpStoresTheLastArticleAndSaysSo) {
  add({101, 102, 103, 104, 105});
  for (ui::KeyCode key : {ui::KeyCode{'c'}, ui::KeyCode{'C'}}) {
    tree.write("ORVANERC.DAT", "other 5      \r\n");
    EXPECT_TRUE(run(102, {key}));
    EXPECT_EQ(read_state(), "other 5      \r\ngrp 105    \r\n");
    EXPECT_EQ(status(), "Caught up: all articles up to 105 count as read.");
    EXPECT_TRUE(level_rows_back());
  }
  // Where nothing can be stored, the status line says so, and not that it caught up.
  session.newsrc_path = tree.mkdir("not-a-file");
  EXPECT_TRUE(run(102, {'c'}));
  EXPECT_EQ(status(), "Cannot save the read state in ORVANERC.DAT.");
}

TEST_F(BrowserTest, QuitStoresByTheLeavingRuleAndEndsWithABlankLine) {
  add({101, 102, 103, 104, 105});
  screen.backend.push_keys({'n', 'q'});
  try {
    article_browser(session, group, numbers, 102);
    FAIL() << "quit returned";
  } catch (const ui::ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.message, " ");
  }
  EXPECT_EQ(read_state(), "other 5      \r\ngrp 103    \r\n");
}

TEST_F(BrowserTest, GoToShowsTheArticleOrTheClosestAboveOrRefusesTheNumber) {
  add({101, 103, 107});
  struct Case {
    const char* typed;
    const char* shown_after;
    const char* message;
  } cases[] = {
      {"107", "107", ""},
      {"105", "107", "Article does not exist. Here is closest article."},
      {"0103", "103", ""},
      {"100", "101", "Illegal Article Number"},
      {"108", "101", "Illegal Article Number"},
      {"0", "101", "Illegal Article Number"},
      {"1a", "101", "Illegal Article Number"},
      {"", "101", "Illegal Article Number"},
      {"4294967399", "101", "Illegal Article Number"},  // does not fit 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shown.clear();
    std::vector<ui::KeyCode> keys = {'g', kTab};
    for (const char* p = c.typed; *p; ++p) keys.push_back(static_cast<ui::KeyCode>(*p));
    keys.push_back(kEnter);
    run(0, keys);
    EXPECT_EQ(shown_number(), c.shown_after);
    EXPECT_EQ(status(), c.message);
  }
}

TEST_F(BrowserTest, GoToOffersTheNumberShownOrTheTextRefusedAndEscKeepsTheArticle) {
  add({101, 103, 107});
  std::vector<std::string> fields;
  screen.backend.on_read_key(
      [&] { fields.push_back(trim_right(ui::row_text(21).substr(38, 12))); });
  // g then ESC keeps 103; g offers "103"; a refused "9" is offered again.
  run(101, {'g', kEsc, 'g', kTab, '9', kEnter, 'g'});
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields[1], "103");  // the field at its first key
  EXPECT_EQ(fields[3], "103");
  EXPECT_EQ(fields[7], "9");
  EXPECT_EQ(shown_number(), "103");
}

TEST_F(BrowserTest, NamedAndSequentialSavesWriteTheArticleShown) {
  add({101, 102});
  // F4 with the offered name: saved, the article stays. F10: saved, named on, next article.
  run(100, {ui::key::kF4, kEnter, '/'});
  const std::string crlf_101 = "Subject: article 101\r\nFrom: someone\r\n\r\nbody of 101\r\n";
  EXPECT_EQ(tree.read("article.orv"), crlf_101);
  EXPECT_EQ(tree.read("save_1.orv"), crlf_101);
  EXPECT_EQ(session.save_names.seq_save_name, "save_2.orv");
  EXPECT_EQ(shown_number(), "102");
  EXPECT_EQ(status(), "Saved file: save_1.orv");

  // F9 names the sequential file; ESC in F4's prompt aborts and the article stays.
  run(100, {'#', kTab, 'x', '7', '.', 't', kEnter, 's', kEsc});
  EXPECT_EQ(session.save_names.seq_save_name, "x7.t");
  EXPECT_EQ(status(), "File save aborted");
  EXPECT_EQ(shown_number(), "101");
}

TEST_F(BrowserTest, HelpIsPagedOrItsAbsenceToldAndTheArticleStays) {
  add({101, 102});
  run(100, {'h'});
  EXPECT_EQ(status(), "Sorry. Can't find help file orvane.hlp");
  session.help_path = tree.write("ORVANE.HLP", "the help text\n");
  std::vector<std::string> first_rows;
  screen.backend.on_read_key([&] { first_rows.push_back(trim_right(ui::row_text(1))); });
  run(100, {ui::key::kF2, kEsc});
  ASSERT_EQ(first_rows.size(), 3u);
  EXPECT_EQ(first_rows[1], "the help text");
  EXPECT_EQ(shown_number(), "101");
}

// Articles that cannot be opened since the scan (removed, or not ours to read) are told and
// passed over in the direction of travel; only with none left that way does the browser end.
TEST_F(BrowserTest, ArticlesThatCannotBeReadArePassedOver) {
  using Seen = std::pair<std::string, std::string>;  // the number shown, the status line
  const std::string kCannot = "Cannot read articles.";
  struct Case {
    const char* name;
    std::vector<spool::ArticleNum> articles;
    std::vector<spool::ArticleNum> removed;
    bool locked;  // made unreadable to the user instead of removed
    spool::ArticleNum last_read;
    std::vector<ui::KeyCode> keys;
    std::vector<Seen> seen;  // at the browser's key reads, repeats left out
    const char* stored;      // grp's line afterwards, "" for none
  } cases[] = {
      {"n",
       {101, 102, 103, 104},
       {102},
       false,
       100,
       {'n', kEsc},
       {{"101", ""}, {"103", kCannot}},
       "grp 102    \r\n"},
      {"the first unread",
       {101, 102, 103},
       {101},
       false,
       100,
       {kEsc},
       {{"102", kCannot}},
       "grp 101    \r\n"},
      {"not ours to read",
       {101, 102, 103},
       {101, 102},
       true,
       100,
       {kEsc},
       {{"103", kCannot}},
       "grp 102    \r\n"},
      {"space",
       {101, 102, 103, 104},
       {103},
       false,
       101,
       {' ', kEsc, kEsc},
       {{"102", ""}, {"104", kCannot}},
       "grp 103    \r\n"},
      {"F10",
       {101, 102, 103, 104},
       {103},
       false,
       101,
       {ui::key::kF10, kEsc},
       {{"102", ""}, {"104", kCannot}},
       "grp 103    \r\n"},
      {"go-to's closest",
       {101, 103, 105, 107},
       {105},
       false,
       100,
       {'g', kTab, '1', '0', '4', kEnter, kEsc},
       {{"101", ""}, {"107", kCannot}},
       "grp 105    \r\n"},
      {"p goes on backward",
       {101, 102, 103, 104},
       {102},
       false,
       102,
       {'p', kEsc},
       {{"103", ""}, {"101", kCannot}},
       "grp 100    \r\n"},
      {"past the last: all read",
       {101, 102, 103, 104},
       {103, 104},
       false,
       101,
       {'n'},
       {{"102", ""}},
       "grp 104    \r\n"},
      {"nothing before: as if left",
       {101, 102, 103},
       {101},
       false,
       101,
       {'p'},
       {{"102", ""}},
       "grp 101    \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.write("ORVANERC.DAT", "other 5      \r\n");
    ui::show_status("");
    numbers.clear();
    std::filesystem::remove_all(tree.path("spool/grp"));
    add(c.articles);
    for (spool::ArticleNum n : c.removed) {
      const std::string file = tree.path("spool/grp/" + std::to_string(n));
      if (c.locked)
        std::filesystem::permissions(file, std::filesystem::perms::none);
      else
        std::filesystem::remove(file);
    }
    std::vector<Seen> seen;
    screen.backend.on_read_key([&] {
      const Seen now{shown_number(), status()};
      // The pager's and the prompt's reads show no new number.
      if (!now.first.empty() && (seen.empty() || seen.back() != now)) seen.push_back(now);
    });
    const auto check = [&] {
      EXPECT_TRUE(run(c.last_read, c.keys));
      EXPECT_EQ(screen.backend.keys_left(), 0u);
      EXPECT_EQ(seen, c.seen);
      EXPECT_EQ(read_state(), std::string("other 5      \r\n") + c.stored);
      EXPECT_TRUE(level_rows_back()) << "rows 6 to 23 were not put back";
    };
    if (c.locked) {
      std::filesystem::permissions(session.newsrc_path, std::filesystem::perms::all);
      tree.open_to_others();
      testutil::as_unprivileged(check);
    } else {
      check();
    }
  }
}

// A signal from outside (a hang-up, SIGTERM) stores what ESC would have, wherever the browser
// waits for a key: the terminal backend runs the signal exit action in its key wait, as the hook
// does here when the keys before the signal have run out.
TEST_F(BrowserTest, EndedFromOutsideItStoresWhatEscWould) {
  struct SignalExit {};
  session.help_path = tree.write("ORVANE.HLP", "the help text\n");
  struct Case {
    const char* name;
    spool::ArticleNum last_read;
    std::vector<ui::KeyCode> keys;  // before the signal
    const char* stored;
  } cases[] = {
      {"at an article", 102, {'n'}, "grp 103    \r\n"},
      {"at the first", 100, {}, "grp 100    \r\n"},
      {"in the go-to field", 102, {'n', 'g', '1'}, "grp 103    \r\n"},
      {"paging an article", 102, {'n', ' ', ui::key::kPgDn}, "grp 103    \r\n"},
      {"paging the help", 102, {'h'}, "grp 102    \r\n"},
      {"naming the sequential file", 103, {'#', 'x'}, "grp 103    \r\n"},
  };
  add({101, 102, 103, 104, 105});
  screen.backend.on_read_key([&] {
    if (screen.backend.keys_left() != 0) return;
    ui::run_signal_exit_action();
    throw SignalExit{};
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.write("ORVANERC.DAT", "other 5      \r\n");
    screen.backend.push_keys(c.keys);
    EXPECT_THROW(article_browser(session, group, numbers, c.last_read), SignalExit);
    EXPECT_EQ(read_state(), std::string("other 5      \r\n") + c.stored);
  }
  // Once the browser has returned, there is nothing of it left to store.
  screen.backend.on_read_key([] {});
  EXPECT_TRUE(run(102, {kEsc}));
  tree.write("ORVANERC.DAT", "grp 7      \r\n");
  ui::run_signal_exit_action();
  EXPECT_EQ(read_state(), "grp 7      \r\n");
}

// Started after its group's lookup failed (another instance held the file), the browser begins
// at the first article; what it leaves behind never lowers the number stored there meanwhile.
TEST_F(BrowserTest, AfterAFailedLookupItNeverStoresBelowTheFilesNumber) {
  add({101, 102, 103});
  struct Case {
    std::vector<ui::KeyCode> keys;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {{kEsc}, "grp 102    \r\n", "grp 102    \r\n"},
      {{'n', kEsc}, "grp 99     \r\n", "grp 101    \r\n"},
      {{'n', 'n', 'n'}, "grp 102    \r\n", "grp 103    \r\n"},
      {{kEsc}, "", "grp 100    \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    tree.write("ORVANERC.DAT", std::string("other 5      \r\n") + c.before);
    session.lookup_failed_in = group.path;
    EXPECT_TRUE(run(-1, c.keys));
    EXPECT_EQ(read_state(), std::string("other 5      \r\n") + c.after);
  }
}

TEST(FindArticle, FirstNumberNotBelowTheOneAskedForInsideTheRange) {
  const std::vector<spool::ArticleNum> numbers = {7, 7, 9, 12};
  EXPECT_EQ(find_article(numbers, 7).index, 0);
  EXPECT_TRUE(find_article(numbers, 7).exact);
  EXPECT_EQ(find_article(numbers, 10).index, 3);
  EXPECT_FALSE(find_article(numbers, 10).exact);
  EXPECT_EQ(find_article(numbers, 6).index, -1);
  EXPECT_EQ(find_article(numbers, 13).index, -1);
  EXPECT_EQ(find_article(numbers, 0).index, -1);
}

}  // namespace
}  // namespace articles
