// Finding text in the pager end to end: an article decoded in its reading view, a text with a
// Latin letter typed in UTF-8 and found in the other case, its matches in reverse video, and n
// on to the next match and past the last.
#include "app.h"

namespace e2e {
namespace {

// The row of the screen that holds text, or -1.
int row_with(const Terminal& term, std::string_view text) {
  for (int r = 0; r < term.rows(); ++r)
    if (term.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

// Whether the cells of row from col on, n of them, are in reverse video (the text colours
// swapped, as the terminal shows them) and the cell after them is not.
bool marked(const Terminal& term, int row, int col, int n) {
  auto reversed = [&](int c) {
    const Cell cell = term.cell(row, c);
    return cell.reverse || cell.bg == pc_color(7);
  };
  for (int c = col; c < col + n; ++c)
    if (!reversed(c)) return false;
  return !reversed(col + n);
}

TEST(FindJourney, FindsInAnArticleAndGoesOnWithN) {
  App app;
  std::string body;
  for (int i = 1; i <= 200; ++i) {
    body += "filler line " + std::to_string(i) + "\n";
    if (i == 60) body += "Die Stra=C3=9Fe nach Z=C3=BCrich\n";
    if (i == 150) body += "Z=C3=9CRICH again, and z=C3=BCrich once more\n";
  }
  make_article(app.spool / "comp", 1,
               "Subject: Ways\nFrom: a@b.example\nContent-Type: text/plain; charset=utf-8\n"
               "Content-Transfer-Encoding: quoted-printable\n\n" +
                   body);
  app.install_help();
  auto term = app.start();
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(term->wait_for_text("Number of Articles")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(term->wait_for_text("Article #: 1")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 1, 0, "Subject: Ways")) << term->dump();

  // F8 asks; the field offers nothing yet, and takes the letter as the terminal sends it.
  term->send_key(Key::F8);
  ASSERT_TRUE(term->wait_for_text("Find:")) << term->dump();
  term->send("z\xC3\xBCRICH");
  ASSERT_TRUE(term->wait_for_text("Find: z\u00FCRICH")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 1, 0, "Die Stra\u00DFe nach Z\u00FCrich")) << term->dump();
  E2E_EXPECT_WAIT(*term, [&] { return marked(*term, 1, 16, 6); });
  EXPECT_FALSE(term->contains("Find:"));
  // The row below the page's top holds the next match: two on one row, both marked.
  term->send("n");
  ASSERT_TRUE(text_at(*term, 1, 0, "Z\u00DCRICH again, and z\u00FCrich once more")) << term->dump();
  E2E_EXPECT_WAIT(*term, [&] { return marked(*term, 1, 0, 6) && marked(*term, 1, 18, 6); });
  EXPECT_TRUE(text_at(*term, 24, 0, " -- MORE --"));
  // Past the last match: the page stays.
  term->send("n");
  ASSERT_TRUE(text_at(*term, 24, 0, "Not found.")) << term->dump();
  EXPECT_EQ(row_with(*term, "Z\u00DCRICH again"), 1);
  term->send("q");  // past the group's one article: back at the newsgroup
  ASSERT_TRUE(term->wait_for_text("Last article read: 1")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
  EXPECT_TRUE(term->termios_restored()) << term->termios_differences();
}

}  // namespace
}  // namespace e2e
