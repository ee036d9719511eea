// Finding what to read, end to end: the article list of a small group with a thread tree, the
// search in a group, catch-up and the store it makes, and your groups with a vanished
// directory and a number stored above a group's highest article.
#include <string>
#include <vector>

#include "app.h"

namespace e2e {
namespace {

std::string head(const std::string& subject, const std::string& from, const std::string& id,
                 const std::string& references, int day) {
  std::string h = "Subject: " + subject + "\nFrom: " + from + "\nDate: Tue, " +
                  std::to_string(day) + " Mar 2024 10:00:00 +0000\nMessage-ID: " + id + "\n";
  if (!references.empty()) h += "References: " + references + "\n";
  return h + "Lines: 3\n\nbody of " + subject + "\n";
}

// The characters of cells col to col + n - 1 of a row, as UTF-8.
std::string cells(const Terminal& term, int row, int col, int n) {
  std::string text;
  for (int c = col; c < col + n && c < term.cols(); ++c) text += term.cell(row, c).text;
  return text;
}

class Finding : public ::testing::Test {
 protected:
  void SetUp() override {
    // 9 replies to 11 with a lower number, 13's parent is missing, 14 joins 12's thread by
    // its Subject alone.
    const std::filesystem::path grp = app.spool / "grp";
    make_article(grp, 9, head("Re: Hardware question", "Cy <cy@x>", "<c@x>", "<a@x> <b@x>", 7));
    make_article(grp, 10, head("Hardware question", "Ann Example <ann@x>", "<a@x>", "", 5));
    make_article(grp, 11, head("Re: Hardware question", "bob@x (Bob)", "<b@x>", "<a@x>", 6));
    make_article(grp, 12, head("Another topic", "Dee <d@x>", "<d@x>", "", 6));
    make_article(grp, 13, head("Re: Hardware question", "Eve <e@x>", "<e@x>", "<a@x> <gone@x>", 8));
    make_article(grp, 14, head("Re: Another topic", "Fay <f@x>", "<f@x>", "", 9));
    make_article(grp, 15, head("Re: Hardware question", "Gus <g@x>", "<g@x>", "<a@x> <b@x>", 9));
    make_article(app.spool / "high", 10, head("old", "Old <o@x>", "<o@x>", "", 1));
    make_article(app.spool / "high", 11, head("older", "Old <o@x>", "<p@x>", "", 1));
    write_file(app.work / "ORVANERC.DAT", "grp 11     \r\ngone.away 5      \r\nhigh 99     \r\n");
    term = app.start();
    ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  }
  // Into grp (the first name) and its browser, on its first unread article, 12.
  void open_browser() {
    term->send_key(Key::Enter);
    ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: grp ")) << term->dump();
    term->send(" ");
    ASSERT_TRUE(showing(12)) << term->dump();
  }
  bool showing(int n) {
    const std::string number = std::to_string(n);
    return term->wait_for([&] {
      return cells(*term, 6, 30, 22) ==
             "Article #: " + number + std::string(11 - number.size(), ' ');
    });
  }
  // Whether row r of the list is the highlighted one (blue on light grey).
  bool lit(int r) const {
    return term->cell(r, 3).fg == pc_color(1) && term->cell(r, 3).bg == pc_color(7);
  }

  App app;
  std::unique_ptr<Terminal> term;
};

TEST_F(Finding, TheArticleListShowsTheThreadTreeAndEnterReadsTheArticleChosen) {
  open_browser();
  term->send("l");
  ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic: grp")) << term->dump();
  const std::vector<std::string> rows = {
      "   10  5 Mar Ann Example            3 Hardware question",
      "   11  6 Mar Bob                    3 \u251c>Re: Hardware question",
      "    9  7 Mar Cy                     3 \u2502 \u251c>Re: Hardware question",
      " + 15  9 Mar Gus                    3 \u2502 \u2514>Re: Hardware question",
      " + 13  8 Mar Eve                    3 \u2514>Re: Hardware question",
      " + 12  6 Mar Dee                    3 Another topic",
      " + 14  9 Mar Fay                    3 \u2514>Re: Another topic",
  };
  E2E_ASSERT_WAIT(*term, [&] {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (term->row_text(static_cast<int>(1 + i)) != rows[i]) return false;
    return term->row_text(8).empty() && lit(6);
  });
  EXPECT_TRUE(text_at(*term, 0, 52, " 7 articles in thread order")) << term->dump();
  EXPECT_TRUE(text_at(*term, 24, 0, " Enter = Read   t = Number order   ESC = Back"))
      << term->dump();
  // Pages past the end stop on the last row; Enter shows that article in the browser.
  term->send_key(Key::PgDn);
  term->send_key(Key::PgDn);
  E2E_ASSERT_WAIT(*term, [&] { return lit(7) && !lit(6); });
  term->send_key(Key::Enter);
  ASSERT_TRUE(showing(14)) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "Subject: Re: Another topic")) << term->dump();
  // t: number order, the highlight on the same article; ESC back to the article left.
  term->send_key(Key::F7);
  ASSERT_TRUE(text_at(*term, 0, 52, " 7 articles in thread order")) << term->dump();
  term->send("t");
  ASSERT_TRUE(text_at(*term, 0, 52, " 7 articles in number order")) << term->dump();
  E2E_ASSERT_WAIT(*term, [&] { return term->row_text(6).rfind(" + 14", 0) == 0 && lit(6); });
  term->send_key(Key::Esc);
  ASSERT_TRUE(showing(14)) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "Subject: Re: Another topic")) << term->dump();
  EXPECT_TRUE(text_at(*term, 23, 25, "[F7,L] = Article list")) << term->dump();
  // The list stored nothing; ESC in the browser stores by the leaving rule.
  EXPECT_EQ(app.read_state(), "grp 11     \r\ngone.away 5      \r\nhigh 99     \r\n");
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 13")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

TEST_F(Finding, SearchShowsTheNextArticleThatHoldsTheTextOrSaysNotFound) {
  make_article(app.spool / "grp", 16,
               "Subject: Postcard\nFrom: Hal <h@x>\nContent-Type: text/plain; charset=ISO-8859-1\n"
               "\nViele Gr\xFC\xDF"
               "e\n");
  open_browser();
  term->send("f");
  ASSERT_TRUE(text_at(*term, 21, 2, "Find:")) << term->dump();
  term->send("no such text");
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 5, 2, "Not found.")) << term->dump();
  EXPECT_TRUE(showing(12)) << term->dump();
  // F8 offers the text searched for last: TAB clears it. The From of 15 holds "gus".
  term->send_key(Key::F8);
  ASSERT_TRUE(text_at(*term, 21, 2, "Find: no such text")) << term->dump();
  term->send_key(Key::Tab);
  term->send("gus");
  term->send_key(Key::Enter);
  ASSERT_TRUE(showing(15)) << term->dump();
  EXPECT_TRUE(text_at(*term, 11, 2, "From: Gus <g@x>")) << term->dump();
  // A text beyond ASCII, as the terminal sends it, found in the ISO-8859-1 body of 16.
  term->send_key(Key::F8);
  term->send_key(Key::Tab);
  term->send("GR\u00DC\u00DFE");
  ASSERT_TRUE(text_at(*term, 21, 2, "Find: GR\u00DC\u00DFE")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(showing(16)) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

TEST_F(Finding, CatchUpStoresTheLastArticleAndSaysSo) {
  open_browser();
  EXPECT_TRUE(text_at(*term, 23, 52, "[F8,F] = Find [C] = Catchup")) << term->dump();
  term->send("c");
  ASSERT_TRUE(text_at(*term, 5, 2, "Caught up: all articles up to 15 count as read."))
      << term->dump();
  EXPECT_TRUE(text_at(*term, 4, 2, "Last article read: 15")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "[no sub-newsgroups]")) << term->dump();
  EXPECT_EQ(app.read_state(), "grp 15     \r\ngone.away 5      \r\nhigh 99     \r\n");
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

// The lists follow the terminal's size: the status row on the last row, the rows kept, the
// highlight on its article, and back at 80 x 25 as they were.
TEST_F(Finding, ListsFollowTheTerminalsSize) {
  open_browser();
  term->send("l");
  const std::string status = " Enter = Read   t = Number order   ESC = Back";
  const std::string first = "   10  5 Mar Ann Example            3 Hardware question";
  E2E_ASSERT_WAIT(*term, [&] { return term->row_text(1) == first && lit(6); });
  const struct { int rows, cols; } sizes[] = {{24, 80}, {30, 100}, {25, 80}};
  for (const auto& size : sizes) {
    term->resize(size.rows, size.cols);
    const int last = size.rows - 1;
    E2E_ASSERT_WAIT(*term,
                    [&] {
                      return term->row_text(last).rfind(status, 0) == 0 &&
                             cells(*term, last, size.cols - 7, 7) == "6 of 7 " &&
                             term->row_text(1) == first && lit(6) &&
                             term->cell(last, size.cols - 1).bg == term->cell(last, 0).bg;
                    })
        << size.rows << " x " << size.cols;
    EXPECT_TRUE(text_at(*term, 0, size.cols - 28, " 7 articles in thread order")) << term->dump();
  }
  term->send_key(Key::Down);
  E2E_ASSERT_WAIT(*term, [&] { return lit(7) && cells(*term, 24, 73, 7) == "7 of 7 "; });

  // Your groups at 24 rows: its status row on the last.
  term->send_key(Key::Esc);
  ASSERT_TRUE(showing(12)) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS")) << term->dump();
  term->resize(24, 80);
  term->send_key(Key::F4);
  ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Your groups")) << term->dump();
  EXPECT_TRUE(text_at(*term, 23, 0, " Enter = Read   ESC = Back")) << term->dump();
  EXPECT_TRUE(text_at(*term, 23, 73, "1 of 3 ")) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

TEST_F(Finding, YourGroupsCountTheUnreadAndEnterReadsOneFromItsFirstUnread) {
  EXPECT_TRUE(text_at(*term, 21, 26, "[F4] = Your groups")) << term->dump();
  term->send_key(Key::F4);
  ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Your groups")) << term->dump();
  E2E_ASSERT_WAIT(*term, [&] {
    return term->row_text(1) == "  4  grp" &&
           term->row_text(2) == "  0  gone.away  (No such file or directory)" &&
           term->row_text(3) == "  0  high" && term->row_text(4).empty() && lit(1);
  });
  EXPECT_TRUE(text_at(*term, 0, 52, "3 groups, 4 unread articles")) << term->dump();
  // A vanished directory says why; a number above the highest article leaves nothing to read.
  term->send_key(Key::Down);
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 24, 0, " Cannot read this newsgroup: No such file or directory."))
      << term->dump();
  term->send_key(Key::Down);
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 24, 0, " Sorry! No more Articles today. Try another newsgroup."))
      << term->dump();
  // grp from its first unread article; n once and ESC there stores 12, and its count follows.
  term->send_key(Key::Home);
  term->send_key(Key::Enter);
  ASSERT_TRUE(showing(12)) << term->dump();
  EXPECT_TRUE(text_at(*term, 2, 2, "Newsgroup: grp ")) << term->dump();
  term->send("n");
  ASSERT_TRUE(showing(13)) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Your groups")) << term->dump();
  E2E_ASSERT_WAIT(*term, [&] { return term->row_text(1) == "  3  grp"; });
  EXPECT_EQ(app.read_state(), "grp 12     \r\ngone.away 5      \r\nhigh 99     \r\n");
  // ESC: the root level as it was.
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS")) << term->dump();
  EXPECT_TRUE(text_at(*term, 2, 2, "Newsgroup:  ")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

}  // namespace
}  // namespace e2e
