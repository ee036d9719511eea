// The article list on the grid, its group in a temporary spool: the thread tree of a small
// group (replies out of number order, a missing parent, a Subject-only thread), number order,
// pages past the end, Enter and ESC, the heads it reads, the thread pass stopped with ESC, and
// a leafnode overview read instead of the heads.
#include "articles/article_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil/file_source.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "testutil/text.h"
#include "ui/screen.h"

namespace articles {
namespace {

using testutil::trim_right;
using ui::key::kEnter;
using ui::key::kEsc;

std::string head(const std::string& subject, const std::string& from, const std::string& id,
                 const std::string& references, int day) {
  std::string h = "Subject: " + subject + "\nFrom: " + from + "\nDate: Tue, " +
                  std::to_string(day) + " Mar 2024 10:00:00 +0000\nMessage-ID: " + id + "\n";
  if (!references.empty()) h += "References: " + references + "\n";
  return h + "Lines: 3\n\nbody\n";
}

// The Message-ID "<n>".
std::string id_of(spool::ArticleNum n) {
  std::string id(1, '<');
  id += std::to_string(n);
  id += '>';
  return id;
}

class ArticleListTest : public ::testing::Test {
 protected:
  ArticleListTest() {
    session.spool_root = tree.path("spool");
    group = {tree.mkdir("spool/grp"), "grp"};
    ui::open_window(0, 0, 24, 79, 0x17);
    for (int r = 1; r <= 23; ++r) {
      ui::tw_goto(0, r, 1);
      ui::tw_print_glyphs(std::string(78, '#'));
    }
    before = ui::grid();
  }

  void add(spool::ArticleNum n, const std::string& text) {
    tree.write("spool/grp/" + std::to_string(n), text);
    numbers.push_back(n);
  }
  // The thread tree of the tests: 9 replies to 11 with a lower number, 13's parent is missing,
  // 14 belongs to 12's thread by its Subject alone.
  void add_tree() {
    add(9, head("Re: Hardware question", "Cy <cy@x>", "<c@x>", "<a@x> <b@x>", 7));
    add(10, head("Hardware question", "Ann Example <ann@x>", "<a@x>", "", 5));
    add(11, head("Re: Hardware question", "bob@x (Bob)", "<b@x>", "<a@x>", 6));
    add(12, head("Another topic", "\"Dee, D.\" <d@x>", "<d@x>", "", 6));
    add(13, head("Re: Hardware question", "Eve <e@x>", "<e@x>", "<a@x> <gone@x>", 8));
    add(14, head("Re: Another topic", "Fay <f@x>", "<f@x>", "", 9));
    add(15, head("Re: Hardware question", "Gus <g@x>", "<g@x>", "<a@x> <b@x>", 9));
  }
  // Shows the list at index with keys; the index chosen, or none. Keys left over stay queued.
  std::optional<std::size_t> show(ArticleList& list, std::size_t index,
                                  const std::vector<ui::KeyCode>& keys) {
    screen.backend.push_keys(keys);
    return list.show(index);
  }
  // Row r of the list as it reads on the screen, blanks at the end left off.
  static std::string row(int r) { return trim_right(ui::row_utf8(r)); }
  static bool lit(int r) { return ui::cell_at(r, 0).attr == 0x71; }

  ui::TestScreen screen;
  testutil::TempTree tree;
  Session session;
  Group group;
  std::vector<spool::ArticleNum> numbers;
  ui::Grid before;
};

TEST_F(ArticleListTest, ShowsTheThreadTreeWithTheHighlightOnTheBrowsersArticle) {
  add_tree();
  ArticleList list(session, group, numbers, 11);
  std::vector<std::string> rows;
  std::vector<bool> lit_rows;
  screen.backend.on_read_key([&] {
    for (int r = 0; r <= 24; ++r) {
      rows.push_back(row(r));
      lit_rows.push_back(lit(r));
    }
  });
  EXPECT_EQ(show(list, 4, {kEsc}), std::nullopt);  // at 13
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0],
            " ORVANE  Topic: grp                                  7 articles in thread order");
  const std::vector<std::string> expected = {
      "   10  5 Mar Ann Example            3 Hardware question",
      "   11  6 Mar Bob                    3 \u251c>Re: Hardware question",
      "    9  7 Mar Cy                     3 \u2502 \u251c>Re: Hardware question",
      " + 15  9 Mar Gus                    3 \u2502 \u2514>Re: Hardware question",
      " + 13  8 Mar Eve                    3 \u2514>Re: Hardware question",
      " + 12  6 Mar Dee, D.                3 Another topic",
      " + 14  9 Mar Fay                    3 \u2514>Re: Another topic",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[1 + i], expected[i]) << i;
  for (int r = 8; r <= 23; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r)], "") << r;
  EXPECT_EQ(rows[24],
            " Enter = Read   t = Number order   ESC = Back" + std::string(28, ' ') + "5 of 7");
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(lit_rows[static_cast<std::size_t>(r)], r == 5) << r;
  EXPECT_TRUE(list.in_thread_order());
  EXPECT_EQ(list.heads_read(), numbers.size());
  // ESC puts the screen back as it was.
  EXPECT_EQ(ui::grid(), before);
}

TEST_F(ArticleListTest, MovesTogglesTheOrderAndChoosesWithEnter) {
  add_tree();
  ArticleList list(session, group, numbers, 11);
  // In thread order from 10, two rows down is 9, which is index 0.
  EXPECT_EQ(show(list, 1, {ui::key::kDown, ui::key::kDown, kEnter}), 0u);
  // Pages past the end stop at its last row: 14.
  EXPECT_EQ(show(list, 1, {ui::key::kPgDn, ui::key::kPgDn, kEnter}), 5u);
  // t keeps the highlight on its article: 9 comes first in number order, 10 after it.
  std::vector<std::string> titles;
  screen.backend.on_read_key([&] { titles.push_back(row(0)); });
  EXPECT_EQ(show(list, 0, {'t', ui::key::kDown, kEnter}), 1u);
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_NE(titles[1].find("7 articles in number order"), std::string::npos) << titles[1];
  EXPECT_FALSE(list.in_thread_order());
  // The list opens again in the order it was left in; t goes back to threads, on 15.
  titles.clear();
  EXPECT_EQ(show(list, 6, {'T', ui::key::kUp, kEnter}), 0u);  // 9, the row above 15's
  EXPECT_NE(titles[0].find("in number order"), std::string::npos) << titles[0];
  EXPECT_NE(titles[1].find("in thread order"), std::string::npos) << titles[1];
  EXPECT_EQ(list.heads_read(), numbers.size());  // each head once, however often shown
}

TEST_F(ArticleListTest, NumberOrderReadsOnlyTheHeadsOfTheRowsShown) {
  // More articles than threads are made for; only the first few files exist.
  for (spool::ArticleNum n = 1; n <= 60; ++n)
    add(n, head("article " + std::to_string(n), "A <a@x>", id_of(n), "", 1));
  for (spool::ArticleNum n = 61; n <= static_cast<spool::ArticleNum>(kThreadOrderMost) + 10; ++n)
    numbers.push_back(n);
  ArticleList list(session, group, numbers, 0);
  std::vector<std::size_t> heads;
  std::vector<std::string> first_rows;
  screen.backend.on_read_key([&] {
    heads.push_back(list.heads_read());
    first_rows.push_back(row(1));
  });
  EXPECT_EQ(show(list, 0, {ui::key::kDown, ui::key::kPgDn, ui::key::kPgDn, ui::key::kEnd, kEsc}),
            std::nullopt);
  EXPECT_FALSE(list.in_thread_order());
  EXPECT_EQ(heads, (std::vector<std::size_t>{23, 23, 46, 69, 92}));
  // After two pages, from article 47; at the end, articles whose files are not there.
  ASSERT_EQ(first_rows.size(), 5u);
  EXPECT_EQ(first_rows[3], " +    47  1 Mar A" + std::string(17, ' ') + "     3 article 47");
  EXPECT_EQ(first_rows[4], " + 49988" + std::string(33, ' ') + "(cannot be read)");
  EXPECT_EQ(ui::grid(), before);  // ESC puts the screen back
}

TEST_F(ArticleListTest, FromAnotherSourceHeadsAreItsFilesAndAFailureIsToldAndNotAskedAgain) {
  for (spool::ArticleNum n = 1; n <= 30; ++n) {
    tree.write("cache/" + std::to_string(n),
               head("article " + std::to_string(n), "A <a@x>", id_of(n), "", 1));
    numbers.push_back(n);
  }
  testutil::FileSource source(tree.path("cache"), 5);
  session.source = &source;
  ArticleList list(session, group, numbers, 0);
  std::vector<std::string> status_rows;
  screen.backend.on_read_key([&] { status_rows.push_back(row(24)); });
  EXPECT_EQ(show(list, 0, {kEsc}), std::nullopt);
  // The thread pass asked for each article up to the one that failed, and no more.
  EXPECT_EQ(source.asked, (std::vector<spool::ArticleNum>{1, 2, 3, 4, 5}));
  ASSERT_EQ(status_rows.size(), 1u);
  EXPECT_EQ(status_rows[0].substr(0, testutil::kSourceFailure.size() + 1),
            " " + std::string(testutil::kSourceFailure));
}

TEST_F(ArticleListTest, FromASourcesOverviewThreadsAskOnceAndNumberOrderABlockAtATime) {
  // 1 to 30 in the overview, 31 only as an article; 2 replies to 1.
  testutil::FileSource source(tree.path("cache"), 1 << 30);
  source.overview_lines.emplace();
  for (spool::ArticleNum n = 1; n <= 31; ++n) {
    const std::string subject = n == 2 ? "Re: article 1" : "article " + std::to_string(n);
    const std::string refs = n == 2 ? "<1>" : "";
    tree.write("cache/" + std::to_string(n), head(subject, "A <a@x>", id_of(n), refs, 1));
    if (n <= 30)
      (*source.overview_lines)[n] = std::to_string(n) + "\t" + subject +
                                    "\tA <a@x>\tTue, 1 Mar 2024 10:00:00 +0000\t" + id_of(n) +
                                    "\t" + refs + "\t100\t3";
    numbers.push_back(n);
  }
  session.source = &source;
  std::string second;  // row 2 at the first key read
  screen.backend.on_read_key([&] {
    if (second.empty()) second = row(2);
  });
  {
    ArticleList list(session, group, numbers, 0);
    EXPECT_EQ(show(list, 0, {kEsc}), std::nullopt);
    EXPECT_TRUE(list.in_thread_order());
    EXPECT_EQ(second, " +  2  1 Mar A" + std::string(22, ' ') + "3 \xe2\x94\x94>Re: article 1");
    using Range = std::pair<spool::ArticleNum, spool::ArticleNum>;
    EXPECT_EQ(source.overview_asked, (std::vector<Range>{{1, 31}}));
    EXPECT_EQ(source.asked, (std::vector<spool::ArticleNum>{31}));  // the one the overview lacks
    EXPECT_EQ(list.overview_used(), 30u);
  }
  // In number order, past the threads' limit: the blocks of 64 of the rows shown, each once.
  source.overview_asked.clear();
  source.asked.clear();
  for (spool::ArticleNum n = 32; n <= static_cast<spool::ArticleNum>(kThreadOrderMost) + 10; ++n)
    numbers.push_back(n);
  ArticleList list(session, group, numbers, 0);
  EXPECT_EQ(show(list, 0, {ui::key::kPgDn, ui::key::kPgUp, ui::key::kEnd, kEsc}), std::nullopt);
  EXPECT_FALSE(list.in_thread_order());
  const auto last = static_cast<spool::ArticleNum>(numbers.size());
  using Range = std::pair<spool::ArticleNum, spool::ArticleNum>;
  EXPECT_EQ(source.overview_asked, (std::vector<Range>{{1, 64}, {last - last % 64 + 1, last}}));
}

TEST_F(ArticleListTest, EscStopsTheThreadPassAndLeavesNumberOrder) {
  // The progress shows, and ESC is looked for, from the start.
  struct Restore {
    std::chrono::milliseconds after = ui::progress_after();
    ~Restore() { ui::progress_after() = after; }
  } restore;
  ui::progress_after() = std::chrono::milliseconds(0);
  for (spool::ArticleNum n = 1; n <= 200; ++n)
    add(n, head("subject " + std::to_string(n), "A <a@x>", id_of(n), "", 1));
  ArticleList list(session, group, numbers, 0);
  // The first ESC stops the pass before it reads a head; the second leaves the list.
  EXPECT_EQ(show(list, 0, {kEsc, kEsc}), std::nullopt);
  EXPECT_FALSE(list.in_thread_order());
  EXPECT_EQ(list.heads_read(), 23u);  // the rows shown in number order
  // Opened again, it stays in number order and reads nothing new; t makes the threads.
  EXPECT_EQ(show(list, 0, {kEsc}), std::nullopt);
  EXPECT_EQ(list.heads_read(), 23u);
  // ESC typed once the pass is over, when the list reads its next key.
  screen.backend.on_read_key([&] {
    if (screen.backend.keys_left() == 0) screen.backend.push_keys({kEsc});
  });
  EXPECT_EQ(show(list, 0, {'t'}), std::nullopt);
  EXPECT_TRUE(list.in_thread_order());
  EXPECT_EQ(list.heads_read(), 200u);
}

TEST_F(ArticleListTest, ThreadsFromAnOverviewReadOnlyTheHeadsItLacks) {
  struct Case {
    const char* name;
    const char* file;  // under the temporary tree
  };
  const Case cases[] = {
      {"leafnode's, in the group's directory", "spool/grp/.overview"},
      {"INN's tradindexed data, beside the articles root", "overview/g/grp.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempTree fresh;
    numbers.clear();
    add_tree();
    // Every article but 15, a line for an article not in the group, and its Subjects marked.
    std::string overview;
    const char* lines[] = {
        "10\tHardware (ov)\tAnn <ann@x>\t5 Mar 2024\t<a@x>\t\t99\t3",
        "11\tRe: Hardware (ov)\tBob <b@x>\t6 Mar 2024\t<b@x>\t<a@x>\t99\t3",
        "9\tRe: Hardware (ov)\tCy <cy@x>\t7 Mar 2024\t<c@x>\t<a@x> <b@x>\t99\t3",
        "12\tAnother (ov)\tDee <d@x>\t6 Mar 2024\t<d@x>\t\t99\t3",
        "13\tRe: Hardware (ov)\tEve <e@x>\t8 Mar 2024\t<e@x>\t<a@x> <gone@x>\t99\t3",
        "14\tRe: Another (ov)\tFay <f@x>\t9 Mar 2024\t<f@x>\t\t99\t3",
        "400\tnot in the group\tX\t\t<x@x>\t\t1\t1",
    };
    for (const char* line : lines) overview += std::string(line) + "\r\n";
    tree.write(c.file, overview);
    ArticleList list(session, group, numbers, 0);
    std::vector<std::string> rows;
    screen.backend.on_read_key([&] {
      rows.clear();
      for (int r = 1; r <= 7; ++r) rows.push_back(row(r).substr(38));
    });
    show(list, 0, {kEsc});
    EXPECT_EQ(list.overview_used(), 6u);
    EXPECT_EQ(list.heads_read(), 1u);  // 15's
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Hardware (ov)", "\u251c>Re: Hardware (ov)",
                        "\u2502 \u251c>Re: Hardware (ov)", "\u2502 \u2514>Re: Hardware question",
                        "\u2514>Re: Hardware (ov)", "Another (ov)", "\u2514>Re: Another (ov)"}));
    std::filesystem::remove(tree.path(c.file));
  }
}

}  // namespace
}  // namespace articles
