// The article browser end to end: from the newsgroup level into the browser and back, moves,
// go-to, reading through the pager, saves, and the read state left behind by each way out.
#include <unistd.h>

#include <csignal>

#include "app.h"
#include "testutil/text.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

std::string article(int n) {
  return "Subject: article " + std::to_string(n) + "\nFrom: poster" + std::to_string(n) +
         "@example.org\nLines: 1\n\nbody of article " + std::to_string(n) + "\n";
}

// The characters of cells col to col + n - 1 of a row, as UTF-8.
std::string cells(const Terminal& term, int row, int col, int n) {
  std::string text;
  for (int c = col; c < col + n && c < term.cols(); ++c) text += term.cell(row, c).text;
  return text;
}

// Whether the row holds only blanks between the borders.
bool blank_inside(const Terminal& term, int row) {
  const std::string inside = cells(term, row, 1, 78);
  return inside.find_first_not_of(' ') == std::string::npos;
}

class BrowserJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n : {101, 102, 103, 104, 105}) make_article(app.spool / "grp", n, article(n));
    write_file(app.work / "ORVANERC.DAT", "other 9      \r\ngrp 102    \r\n");
    app.install_help();
    term = app.start();
    ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
    term->send_key(Key::Enter);
    ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: grp ")) << term->dump();
    ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 102")) << term->dump();
    ASSERT_TRUE(text_at(*term, 8, 2, "[no sub-newsgroups]")) << term->dump();
  }
  // Space at the level; waits for the article's number and subject.
  void open_browser(int expected) {
    term->send(" ");
    ASSERT_TRUE(showing(expected)) << term->dump();
  }
  bool showing(int n) {
    const std::string number = std::to_string(n);
    return term->wait_for([&] {
      return cells(*term, 6, 30, 22) ==
                 "Article #: " + number + std::string(11 - number.size(), ' ') &&
             cells(*term, 8, 2, 20) == "Subject: article " + number;
    });
  }
  bool status_is(std::string_view text) { return text_at(*term, 5, 2, text); }
  bool back_at_level(const std::string& last_read) {
    const std::string panel = "Last article read: " + last_read;
    return term->wait_for([&] {
      return cells(*term, 4, 2, static_cast<int>(panel.size())) == panel &&
             cells(*term, 8, 2, 19) == "[no sub-newsgroups]" && blank_inside(*term, 11) &&
             blank_inside(*term, 20) && cells(*term, 21, 2, 18) == "[F1] = Quit ORVANE";
    });
  }

  App app;
  std::unique_ptr<Terminal> term;
};

TEST_F(BrowserJourney, ShowsTheFirstUnreadMovesAndLeavesByTheLeavingRule) {
  // The level's rows 6 to 23 before the browser took them over.
  std::vector<std::string> level_rows;
  for (int r = 6; r <= 23; ++r) level_rows.push_back(term->row_text(r));
  open_browser(103);
  EXPECT_TRUE(text_at(*term, 11, 2, "From: poster103@example.org"));
  EXPECT_TRUE(text_at(*term, 12, 2, "Lines: 1"));
  EXPECT_TRUE(text_at(*term, 20, 2, "[F1,Q] = Quit ORVANE"));
  EXPECT_TRUE(text_at(*term, 21, 52, "[Space] = Read article"));
  term->send("n");
  ASSERT_TRUE(showing(104)) << term->dump();
  term->send_key(Key::F5);
  ASSERT_TRUE(showing(105)) << term->dump();
  term->send("p");
  ASSERT_TRUE(showing(104)) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(back_at_level("103")) << term->dump();
  EXPECT_EQ(app.read_state(), "other 9      \r\ngrp 103    \r\n");
  EXPECT_TRUE(term->wait_for([&] {
    for (int r = 6; r <= 23; ++r)
      if (term->row_text(r) != level_rows[static_cast<std::size_t>(r - 6)]) return false;
    return true;
  })) << term->dump();

  // Again from 104: running past the last article stores it.
  open_browser(104);
  term->send("n");
  ASSERT_TRUE(showing(105)) << term->dump();
  term->send("N");
  ASSERT_TRUE(back_at_level("105")) << term->dump();
  EXPECT_EQ(app.read_state(), "other 9      \r\ngrp 105    \r\n");
  term->send(" ");
  EXPECT_TRUE(status_is("Sorry! No more Articles today. Try another newsgroup.")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

TEST_F(BrowserJourney, GoToFindsRefusesOrOffersTheClosest) {
  std::filesystem::remove(app.spool / "grp" / "104");  // expired before the scan: a gap
  term->send_key(Key::Esc);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: grp ")) << term->dump();
  open_browser(103);
  const auto go_to = [&](std::string_view typed) {
    term->send("g");
    ASSERT_TRUE(text_at(*term, 21, 28, "Article #:")) << term->dump();
    term->send_key(Key::Tab);
    term->send(typed);
    term->send_key(Key::Enter);
  };
  go_to("105");
  ASSERT_TRUE(showing(105)) << term->dump();
  go_to("104");
  EXPECT_TRUE(status_is("Article does not exist. Here is closest article.")) << term->dump();
  ASSERT_TRUE(showing(105)) << term->dump();
  go_to("106");
  EXPECT_TRUE(status_is("Illegal Article Number")) << term->dump();
  EXPECT_TRUE(showing(105));
  go_to("101");
  ASSERT_TRUE(showing(101)) << term->dump();
  // q stores the one before 101 and ends the program with a line holding one blank.
  term->send("q");
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
  EXPECT_EQ(app.read_state(), "other 9      \r\ngrp 100    \r\n");
  EXPECT_FALSE(term->alt_screen());
  EXPECT_TRUE(term->termios_restored()) << term->termios_differences();
  EXPECT_NE(term->output_log().find(" \r\n"), std::string::npos);
}

TEST_F(BrowserJourney, SpacePagesTheArticleAndThenShowsTheNext) {
  open_browser(103);
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic: grp   Article #:103")) << term->dump();
  EXPECT_TRUE(text_at(*term, 5, 0, "body of article 103"));
  EXPECT_TRUE(text_at(*term, 24, 0, "End of text."));
  term->send(" ");  // Space at the end of the text leaves the pager
  ASSERT_TRUE(showing(104)) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(back_at_level("103")) << term->dump();
}

TEST_F(BrowserJourney, NamedAndSequentialSavesHoldTheArticleWithCrLf) {
  open_browser(103);
  term->send("s");
  ASSERT_TRUE(term->wait_for_text("article.orv")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(status_is("Saved file: article.orv")) << term->dump();
  EXPECT_TRUE(showing(103));
  term->send("/");
  ASSERT_TRUE(showing(104)) << term->dump();
  EXPECT_TRUE(status_is("Saved file: save_1.orv")) << term->dump();
  term->send_key(Key::F10);
  ASSERT_TRUE(showing(105)) << term->dump();
  EXPECT_EQ(read_file(app.work / "article.orv").value_or(""), testutil::with_crs(article(103)));
  EXPECT_EQ(read_file(app.work / "save_1.orv").value_or(""), testutil::with_crs(article(103)));
  EXPECT_EQ(read_file(app.work / "save_2.orv").value_or(""), testutil::with_crs(article(104)));
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
  EXPECT_EQ(app.read_state(), "other 9      \r\ngrp 104    \r\n");
}

// A hang-up while the browser or its pager is on the screen stores what ESC in the browser would
// have, then gives the terminal back and ends with 128 + the signal.
TEST_F(BrowserJourney, AHangUpInTheBrowserStoresWhatEscWould) {
  open_browser(103);
  term->send("n");
  ASSERT_TRUE(showing(104)) << term->dump();
  term->wait_quiet();
  term->kill(SIGHUP);
  EXPECT_EQ(term->wait_exit(), 128 + SIGHUP) << term->dump();
  EXPECT_EQ(app.read_state(), "other 9      \r\ngrp 103    \r\n");
  EXPECT_FALSE(term->alt_screen());
  EXPECT_TRUE(term->termios_restored()) << term->termios_differences();
}

TEST_F(BrowserJourney, AHangUpInThePagerStoresWhatEscInTheBrowserWould) {
  open_browser(103);
  term->send("n");
  ASSERT_TRUE(showing(104)) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic: grp   Article #:104")) << term->dump();
  term->wait_quiet();
  term->kill(SIGHUP);
  EXPECT_EQ(term->wait_exit(), 128 + SIGHUP) << term->dump();
  EXPECT_EQ(app.read_state(), "other 9      \r\ngrp 103    \r\n");
  EXPECT_FALSE(term->alt_screen());
  EXPECT_TRUE(term->termios_restored()) << term->termios_differences();
}

// A live spool: an article removed while the one before it is read is passed over, and back at
// the newsgroup the group is listed again, with what arrived and what expired meanwhile.
TEST_F(BrowserJourney, ALiveSpoolIsFollowedWhileReading) {
  make_article(app.spool / "grp", 106, article(106));
  write_file(app.work / "ORVANERC.DAT", "grp 100    \r\n");
  term->send_key(Key::Esc);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 100")) << term->dump();
  open_browser(101);
  for (int n : {101, 102}) {  // read in the pager; Space at its end shows the next
    term->send(" ");
    ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic: grp   Article #:" + std::to_string(n)))
        << term->dump();
    term->send(" ");
    ASSERT_TRUE(showing(n + 1)) << term->dump();
  }
  std::filesystem::remove(app.spool / "grp" / "104");  // cancelled while 103 is read
  term->send("n");
  ASSERT_TRUE(showing(105)) << term->dump();
  EXPECT_TRUE(status_is("Cannot read articles.")) << term->dump();
  std::filesystem::remove(app.spool / "grp" / "101");  // expired
  make_article(app.spool / "grp", 107, article(107));  // arrived
  term->send_key(Key::Esc);
  ASSERT_TRUE(back_at_level("104")) << term->dump();
  EXPECT_EQ(app.read_state(), "grp 104    \r\n");
  EXPECT_TRUE(
      text_at(*term, 3, 2, "Number of Articles: 5               Article Numbers: 102 - 107"))
      << term->dump();
  open_browser(105);
  term->send("g");
  ASSERT_TRUE(text_at(*term, 21, 28, "Article #:")) << term->dump();
  term->send_key(Key::Tab);
  term->send("107");
  term->send_key(Key::Enter);
  ASSERT_TRUE(showing(107)) << term->dump();
  term->send("n");
  ASSERT_TRUE(back_at_level("107")) << term->dump();
  EXPECT_EQ(app.read_state(), "grp 107    \r\n");
}

// The first unread article is not the user's to read: it is told and passed over.
TEST(BrowserUnreadable, AnUnreadableFirstUnreadArticleIsPassedOver) {
  App app;
  for (int n : {101, 102, 103}) make_article(app.spool / "grp", n, article(n));
  write_file(app.work / "ORVANERC.DAT", "grp 100    \r\n");
  std::filesystem::permissions(app.spool / "grp" / "101", std::filesystem::perms::none);
  TerminalOptions opt = app.options();
  if (::geteuid() == 0) {  // permissions do not stop the superuser: run as nobody
    constexpr uid_t kNobody = 65534;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app.dir.path()))
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    ASSERT_EQ(::chown(app.dir.path().c_str(), kNobody, kNobody), 0);
    opt.user = {kNobody, kNobody};
  }
  auto term = app.start(opt);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 100")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 102 ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 5, 2, "Cannot read articles.")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "Subject: article 102")) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 101")) << term->dump();
  EXPECT_EQ(app.read_state(), "grp 101    \r\n");
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

// A last article read above the highest (the newest articles were cancelled since): all read,
// until F3 makes them unread.
TEST(BrowserStoredAboveTheHighest, CountsAsAllReadUntilReset) {
  App app;
  for (int n : {101, 102, 103}) make_article(app.spool / "grp", n, article(n));
  write_file(app.work / "ORVANERC.DAT", "grp 105    \r\n");
  auto term = app.start();
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 105   ")) << term->dump();
  term->send(" ");
  EXPECT_TRUE(text_at(*term, 5, 2, "Sorry! No more Articles today. Try another newsgroup."))
      << term->dump();
  term->send_key(Key::F3);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 100   ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 101 ")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
  EXPECT_EQ(app.read_state(), "grp 100    \r\n");
}

// Under a file-size limit (ulimit -f) a save that runs past it is told as incomplete, what fit
// is kept, and the program goes on.
TEST(BrowserSave, ASavePastTheFileSizeLimitIsToldAndTheProgramGoesOn) {
  App app;
  std::string body;
  while (body.size() < 3000) body += "a line of the article, saved with CR LF\n";
  make_article(app.spool / "grp", 1, "Subject: long\n\n" + body);
  make_article(app.spool / "grp", 2, article(2));
  write_file(app.work / "ORVANERC.DAT", "grp 0      \r\n");
  TerminalOptions opt = app.options();
  opt.file_size_limit = 1024;
  auto term = app.start(opt);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: grp ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 8, 2, "Subject: long")) << term->dump();
  term->send("s");
  ASSERT_TRUE(term->wait_for_text("article.orv")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 5, 2, "Incomplete save: File too large")) << term->dump();
  EXPECT_EQ(read_file(app.work / "article.orv").value_or("").size(), 1024u);
  term->send("n");
  ASSERT_TRUE(text_at(*term, 8, 2, "Subject: article 2")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

TEST(BrowserSample, WireFormatArticleAndAHostileSubjectShowCleanly) {
  App app;
  TerminalOptions opt = app.options();
  opt.env["ORVANEDIR"] = (std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / "spool").string();
  write_file(app.work / "ORVANERC.DAT", "comp.lang.c 5005   \r\nalt.2600 4002   \r\n");
  auto term = app.start(opt);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send("c");  // comp
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp ")) << term->dump();
  term->send("l");  // lang
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp.lang ")) << term->dump();
  term->send_key(Key::Enter);  // c, the first name, before c++
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp.lang.c ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 5006")) << term->dump();
  // No CR of the wire format reaches a header row: the line ends in blanks, not a glyph.
  EXPECT_TRUE(text_at(*term, 8, 2, "Subject: Re: Portable way to read a line of any length?  "))
      << term->dump();
  EXPECT_TRUE(text_at(*term, 11, 2, "From: Philippa Beale <pbeale@ee.tarnwood.ac.uk>  "));

  // Up to the top and into alt.2600, whose next article carries ESC [ 31 m in its Subject.
  term->send_key(Key::Esc);  // the browser
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp.lang.c ")) << term->dump();
  for (const char* level : {"Newsgroup: comp.lang ", "Newsgroup: comp ", "Newsgroup:  "}) {
    term->send_key(Key::Esc);
    ASSERT_TRUE(text_at(*term, 2, 2, level)) << term->dump();
  }
  term->send("a");
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt ")) << term->dump();
  term->send("2");
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt.2600 ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 4004")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2,
                      "Subject: ANSI bombs still work on some readers \u2190[31m-- test "
                      "inside\u2190[0m"))
      << term->dump();
  EXPECT_EQ(term->title(), std::nullopt);
  EXPECT_EQ(term->output_log().find("\x1b[31m--"), std::string::npos);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

TEST(BrowserSample, AWireFormatArticleIsPagedAndSavedAsTheArticleItStandsFor) {
  App app;
  const std::filesystem::path group =
      std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / "spool" / "comp" / "lang" / "c";
  TerminalOptions opt = app.options();
  opt.env["ORVANEDIR"] = (std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / "spool").string();
  write_file(app.work / "ORVANERC.DAT", "comp.lang.c 5005   \r\n");
  auto term = app.start(opt);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send("c");
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp ")) << term->dump();
  term->send("l");
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp.lang ")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp.lang.c ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 5006")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic: comp.lang.c   Article #:5006")) << term->dump();
  term->send_key(Key::End);
  // The last rows as the native article has them: single dots, no final dot row.
  E2E_ASSERT_WAIT(*term, [&] {
    return term->row_text(23) == "-- Philippa" && term->row_text(22).empty() &&
           term->row_text(19) == "." &&
           term->row_text(17) ==
               "...and a line that ends at EOF "
               "without a newline is returned like any";
  });
  EXPECT_TRUE(text_at(*term, 24, 0, "End of text.")) << term->dump();
  term->send("/");  // the sequential save leaves the pager; the browser then runs past 5006
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 5008")) << term->dump();

  // Saved as the native article is saved: each line once with CR LF, no doubled dot, no final
  // dot line.
  std::string wire = read_file(group / "5006").value_or("");
  ASSERT_GT(wire.size(), 5u);
  std::string expected;
  bool line_start = true;
  for (std::size_t i = 0; i + 3 < wire.size(); ++i) {  // the final ".\r\n" left out
    const bool doubled = line_start && wire[i] == '.' && wire[i + 1] == '.';
    line_start = wire[i] == '\n';
    if (doubled) continue;
    expected += wire[i];
  }
  EXPECT_EQ(read_file(app.work / "save_1.orv").value_or("<none>"), expected);
  EXPECT_EQ(expected.find("\r\r"), std::string::npos);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

}  // namespace
}  // namespace e2e
