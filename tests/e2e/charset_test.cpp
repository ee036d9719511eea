// Articles in their own charsets end to end, on the sample spool's 9121 (Latin-1 without a
// declaration: read as Windows-1252), 9123 (UTF-8: Cyrillic, CJK and symbols) and 9131, in
// the header summary and the pager, in a UTF-8 locale and in the C locale.
#include "app.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The row of the screen that holds text, or -1.
int row_with(const Terminal& term, std::string_view text) {
  for (int r = 0; r < term.rows(); ++r)
    if (term.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

class CharsetJourney : public ::testing::Test {
 protected:
  // Starts ORVANE on a group "written" holding the three sample articles, 9120 read.
  void start(const TerminalOptions& opt) {
    const fs::path samples =
        fs::path(ORVANE_SOURCE_DIR) / "examples" / "spool" / "rec" / "arts" / "sf" / "written";
    for (int n : {9121, 9123, 9131})
      make_article(app.spool / "written", n, *read_file(samples / std::to_string(n)));
    write_file(app.work / "ORVANERC.DAT", "written 9120   \r\n");
    app.install_help();
    term = app.start(opt);
    ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
    term->send_key(Key::Enter);
    ASSERT_TRUE(term->wait_for_text("Article Numbers: 9121 - 9131")) << term->dump();
    term->send(" ");
    ASSERT_TRUE(term->wait_for_text("Article #: 9121")) << term->dump();
  }
  bool shows(std::string_view text) {
    return term->wait_for([&] { return row_with(*term, text) >= 0; });
  }

  App app;
  std::unique_ptr<Terminal> term;
};

TEST_F(CharsetJourney, SampleArticlesShowTheirCharacters) {
  start(app.options());
  // 9121 declares nothing and is no UTF-8: its Latin-1 bytes are read as Windows-1252.
  EXPECT_TRUE(shows("From: jweiss@rz.uni-haldenau.de (J\u00FCrgen Wei\u00DF)")) << term->dump();
  term->send(" ");
  EXPECT_TRUE(shows("\"Gr\u00FC\u00DFe aus dem Orbit\"")) << term->dump();
  term->send("q");  // reading an article moves on to the next

  ASSERT_TRUE(term->wait_for_text("Article #: 9123")) << term->dump();
  EXPECT_TRUE(shows("From: Zo\u00EB Castellanos <zcastellanos@cs.northvale.edu>")) << term->dump();
  term->send(" ");
  // A line of 69 columns in 86 bytes is one row.
  EXPECT_TRUE(
      shows("  \u00AB\u041F\u0438\u043A\u043D\u0438\u043A \u043D\u0430 "
            "\u043E\u0431\u043E\u0447\u0438\u043D\u0435\u00BB - not hard SF, but the "
            "physics of the Zone is"))
      << term->dump();
  EXPECT_TRUE(shows("  \u00ABDe la Terre \u00E0 la Lune\u00BB - the cannon is wrong"));
  EXPECT_TRUE(shows("gives \u0394v for"));
  // The CJK title: seven wide characters from column 2, the text after them at column 16.
  ASSERT_TRUE(shows("\u300D - the Japanese edition")) << term->dump();
  const int r = row_with(*term, "\u300D - the Japanese edition");
  const char* wide[] = {"\u300C", "\u4E8C", "\u3007", "\u3007", "\u4E00", "\u5E74", "\u300D"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(term->cell(r, 2 + 2 * i).text, wide[i]) << i;
    EXPECT_EQ(term->cell(r, 2 + 2 * i).width, 2) << i;
  }
  EXPECT_EQ(term->cell(r, 17).text, "-");
  term->send_key(Key::End);
  EXPECT_TRUE(shows("\u2248 6 km/s in total")) << term->dump();
  term->send("q");

  ASSERT_TRUE(term->wait_for_text("Article #: 9131")) << term->dump();
  EXPECT_TRUE(shows("From: Zo\u00EB Castellanos")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

// Characters the locale cannot show are '?', or the ASCII form of a CP437 glyph they are.
TEST_F(CharsetJourney, TheCLocaleShowsQuestionMarksNeverRawBytes) {
  TerminalOptions opt = app.options();
  const std::string c_locale(1, 'C');
  opt.env["LANG"] = c_locale;
  opt.env["LC_ALL"] = c_locale;
  start(opt);
  term->send("n");
  ASSERT_TRUE(term->wait_for_text("Article #: 9123")) << term->dump();
  EXPECT_TRUE(shows("From: Zoe Castellanos")) << term->dump();
  term->send(" ");
  // Built piece by piece: "??" followed by '>' or '=' would read as a trigraph.
  std::string pikinik = "  <";
  pikinik.append(6, '?').append(" ").append(2, '?').append(" ").append(7, '?');
  pikinik += "> - not hard SF";
  EXPECT_TRUE(shows(pikinik)) << term->dump();
  EXPECT_TRUE(shows("  ? ? ? ? ? ? ?  - the Japanese")) << term->dump();
  term->send_key(Key::F1);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

// A combining mark after a plain letter reaches the terminal in the letter's cell, and a soft
// hyphen shows as the replacement glyph in a column of its own, in the header summary and in
// the pager.
TEST(CharsetMarks, MarksAfterLettersAndSoftHyphensReachTheTerminalInTheirCells) {
  App app;
  const std::string text = "Cafe\u0301 co\u00ADop";
  make_article(
      app.spool / "grp", 1,
      "Subject: " + text + "\nContent-Type: text/plain; charset=UTF-8\n\n" + text + " end\n");
  write_file(app.work / "ORVANERC.DAT", "grp 0      \r\n");
  auto term = app.start();
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(term->wait_for_text("Newsgroup: grp ")) << term->dump();
  const std::string shown = "Cafe\u0301 co\uFFFDop";
  const auto cells_hold_the_text = [&] {
    const std::optional<Pos> at = term->find(shown);
    if (!at) return false;
    const char* cells[] = {"C", "a", "f", "e\u0301", " ", "c", "o", "\uFFFD", "o", "p"};
    for (int i = 0; i < 10; ++i)
      if (term->cell(at->row, at->col + i).text != cells[i]) return false;
    return true;
  };
  term->send(" ");
  ASSERT_TRUE(term->wait_for_text("Article #: 1")) << term->dump();
  EXPECT_TRUE(term->wait_for(cells_hold_the_text)) << term->dump();
  EXPECT_EQ(row_with(*term, "Subject: " + shown), 8) << term->dump();
  term->send(" ");
  ASSERT_TRUE(term->wait_for_text(shown + " end")) << term->dump();
  EXPECT_TRUE(term->wait_for(cells_hold_the_text)) << term->dump();
  EXPECT_EQ(term->output_log().find("\u00AD"), std::string::npos);
  term->send_key(Key::F1);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

}  // namespace
}  // namespace e2e
