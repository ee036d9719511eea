// The pager end to end: help on F2 at the newsgroup level, paging, the key window, saving
// under a typed name with the exists box, and the sequential save files.
#include "app.h"
#include "testutil/text.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// A help file of numbered lines: "help line 01" ... so every row is known.
std::string numbered_help(int lines) {
  std::string text;
  char buf[32];
  for (int i = 1; i <= lines; ++i) {
    std::snprintf(buf, sizeof buf, "help line %02d\n", i);
    text += buf;
  }
  return text;
}

// Each test gets its own running program with 60 lines of help. The members are destroyed in
// reverse order, so the terminal goes before the App it was started from.
class PagerJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    // One article gives the spool the group "comp", which the newsgroup screen lists when the
    // pager is left.
    make_article(app.spool / "comp", 1, "x\n");
    write_file(app.bin / "ORVANE.HLP", help);
    term = app.start();
    // A fatal failure in SetUp makes the framework skip the test body, so no test types into a
    // program that has not drawn its first screen.
    ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  }
  void open_help() {
    term->send_key(Key::F2);
    // ASSERT_TRUE returns from this helper only; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(text_at(*term, 1, 0, "help line 01")) << term->dump();
  }
  // Row 24 is the status line. Above it lie the heading in row 0 and 23 rows of text in rows 1 to
  // 23.
  bool status_is(std::string_view text) { return text_at(*term, 24, 0, text); }

  App app;
  // Kept as a member because the save tests compare the files written with this same text.
  std::string help = numbered_help(60);
  std::unique_ptr<Terminal> term;
};

TEST_F(PagerJourney, PagesTheHelpFileAndGivesTheScreenBack) {
  open_help();
  EXPECT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic:    Article #:ORVANE.HLP"));
  EXPECT_TRUE(text_at(*term, 23, 0, "help line 23"));
  // 23 of 60 lines of 13 bytes: 299 of 780 bytes read.
  EXPECT_TRUE(status_is(" -- MORE --                              '?' = Help     Text read = 38%"))
      << term->dump();
  // Either rendering of the status bar passes: the reverse attribute, or an explicit background in
  // colour 7.
  E2E_EXPECT_WAIT(*term,
                  [&] { return term->cell(24, 5).reverse || term->cell(24, 5).bg == pc_color(7); });

  term->send_key(Key::Down);
  ASSERT_TRUE(text_at(*term, 23, 0, "help line 24")) << term->dump();
  EXPECT_TRUE(text_at(*term, 1, 0, "help line 02"));
  term->send("k");
  ASSERT_TRUE(text_at(*term, 1, 0, "help line 01")) << term->dump();
  // The first line is already at the top, so the key moves nothing and the status line says why.
  term->send_key(Key::Up);
  EXPECT_TRUE(status_is("Beginning of text.")) << term->dump();
  term->send_key(Key::PgDn);
  ASSERT_TRUE(text_at(*term, 1, 0, "help line 24")) << term->dump();
  // End puts the last line in the bottom row instead of the top one, so the first line shown is 60
  // - 23 + 1 = 38.
  term->send_key(Key::End);
  ASSERT_TRUE(text_at(*term, 23, 0, "help line 60")) << term->dump();
  EXPECT_TRUE(text_at(*term, 1, 0, "help line 38"));
  EXPECT_TRUE(
      status_is("End of text.                             '?' = Help     Text read = 100%"));
  term->send_key(Key::Home);
  ASSERT_TRUE(text_at(*term, 1, 0, "help line 01")) << term->dump();

  // '?' shows the keys; the next key closes the window and still acts.
  term->send("?");
  ASSERT_TRUE(term->wait_for_text("Go to begining of text")) << term->dump();
  EXPECT_TRUE(text_at(*term, 7, 16, " Home         or 'H'  - Go to begining of text"));
  EXPECT_TRUE(text_at(*term, 16, 16, " F10          or '/'  - Save to next file"));
  // The corner of the window's double frame sits one row above and one column left of the first
  // key entry at row 7, column 16.
  E2E_EXPECT_WAIT(*term, [&] { return term->cell(6, 15).text == "\u2554"; });
  term->send_key(Key::Down);
  ASSERT_TRUE(text_at(*term, 1, 0, "help line 02")) << term->dump();
  E2E_EXPECT_WAIT(*term, [&] { return !term->contains("Go to begining of text"); });
  term->send("?");
  ASSERT_TRUE(term->wait_for_text("Go to begining of text")) << term->dump();
  term->send_key(Key::Esc);  // closes the window and leaves, on one key
  ASSERT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "comp"));
  EXPECT_TRUE(text_at(*term, 21, 2, "[F1] = Quit ORVANE"));
  // Leaving must also erase the pager's text, not just draw the newsgroup window over part of it.
  E2E_EXPECT_WAIT(*term, [&] { return !term->contains("help line"); });
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
  EXPECT_TRUE(term->termios_restored()) << term->termios_differences();
}

TEST_F(PagerJourney, SavesUnderATypedNameWithTheExistsBox) {
  open_help();
  term->send("s");
  ASSERT_TRUE(term->wait_for_text("File: article.orv")) << term->dump();
  E2E_EXPECT_TEXT(*term, "TAB = clear, HOME = begining, END = end, \u2192\u2190 BS DEL = obvious");
  E2E_EXPECT_WAIT(*term, [&] { return term->cursor_visible(); });
  // Tab empties the field, so the offered article.orv does not become part of the typed name.
  term->send_key(Key::Tab);
  term->send("kept.txt");
  term->send_key(Key::Enter);
  ASSERT_TRUE(status_is("Saved file: kept.txt")) << term->dump();
  E2E_EXPECT_WAIT(*term, [&] { return !term->cursor_visible(); });
  // The help file has bare LF line ends and the save writes CR LF, so the expected text goes
  // through with_crs first.
  EXPECT_EQ(read_file(app.work / "kept.txt"), testutil::with_crs(help));

  // Again: the name is offered as last typed, and the file exists.
  term->send_key(Key::F2);
  // At the newsgroup level F2 opens the help, but inside the pager it asks for a file name as 's'
  // does. The prompt therefore also shows that the pager stayed open after the save.
  ASSERT_TRUE(term->wait_for_text("File: kept.txt")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(term->wait_for_text("File already exists.")) << term->dump();
  E2E_EXPECT_TEXT(*term, "Append      [A]");
  E2E_EXPECT_TEXT(*term, "Overwrite   [O]");
  E2E_EXPECT_TEXT(*term, "Abort       [ESC]");
  term->send("A");
  // The file itself is polled, since the status text after this save is the same as after the
  // first one and cannot tell them apart. Appending leaves two full copies.
  E2E_ASSERT_WAIT(*term, [&] {
    return read_file(app.work / "kept.txt") == testutil::with_crs(help) + testutil::with_crs(help);
  });
  EXPECT_TRUE(status_is("Saved file: kept.txt")) << term->dump();

  term->send("s");
  term->send_key(Key::Enter);
  ASSERT_TRUE(term->wait_for_text("File already exists.")) << term->dump();
  // The box shows a capital O, but the lower-case letter is taken as well.
  term->send("o");
  // Going from two copies back to exactly one shows that overwriting drops the old content.
  E2E_ASSERT_WAIT(*term,
                  [&] { return read_file(app.work / "kept.txt") == testutil::with_crs(help); });

  term->send("s");
  term->send_key(Key::Enter);
  ASSERT_TRUE(term->wait_for_text("File already exists.")) << term->dump();
  // ESC answers the box only. The pager stays open, as the next 's' needs, and the file keeps its
  // single copy.
  term->send_key(Key::Esc);
  ASSERT_TRUE(status_is("File save aborted")) << term->dump();
  EXPECT_EQ(read_file(app.work / "kept.txt"), testutil::with_crs(help));

  // A name that cannot be written: the alert and the failure, never "Saved file: ".
  term->send("s");
  term->send_key(Key::Tab);
  // The directories do not exist and the save does not create them, so it has to fail.
  term->send("no/such/dir/x");
  term->send_key(Key::Enter);
  ASSERT_TRUE(status_is("Cannot save in that file name.")) << term->dump();
  term->send_key(Key::F1);  // leaves the pager
  ASSERT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

// F10 and '/' save without asking for a name and then leave the pager, which is why the help is
// opened again before each round.
TEST_F(PagerJourney, SequentialSavesAdvanceTheNumberAndLeave) {
  open_help();
  term->send_key(Key::F10);
  ASSERT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS")) << term->dump();
  EXPECT_TRUE(status_is("Saved file: save_1.orv")) << term->dump();
  EXPECT_EQ(read_file(app.work / "save_1.orv"), testutil::with_crs(help));

  open_help();
  term->send("/");
  ASSERT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS")) << term->dump();
  EXPECT_EQ(read_file(app.work / "save_2.orv"), testutil::with_crs(help));

  // The directory must be there before the save, because the name typed below points into it.
  make_dirs(app.work / "keep");
  open_help();
  term->send("#");
  // Two saves have used up 1 and 2, so the name offered carries 3.
  ASSERT_TRUE(term->wait_for_text("Sequential file name: save_3.orv")) << term->dump();
  term->send_key(Key::Tab);
  term->send("keep/my notes.text");
  term->send_key(Key::Enter);
  // The typed name is reshaped: the directory stays, the space goes, the number starts again at 1
  // and the extension is cut to three letters. So "my notes.text" becomes "mynotes1.tex". '#' only
  // sets the name; the F10 that follows writes the file.
  ASSERT_TRUE(status_is("Sequential save file: keep/mynotes1.tex")) << term->dump();
  term->send_key(Key::F10);
  ASSERT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS")) << term->dump();
  EXPECT_EQ(read_file(app.work / "keep" / "mynotes1.tex"), testutil::with_crs(help));
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

TEST(PagerText, EscapeSequencesInATextShowAsGlyphs) {
  App app;
  make_article(app.spool / "comp", 1, "x\n");
  // The first line carries sequences that would set the title, clear the screen, turn the text red
  // and move the cursor home. The space after \x07 also ends that hex escape; a letter from a to f
  // there would be read as part of it.
  write_file(app.bin / "ORVANE.HLP",
             "title \x1b]0;pwned\x07 clear \x1b[2J red \x1b[31m home \x1b[H end\n"
             "tab\there\r\nlast line without LF");
  auto term = app.start();
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::F2);
  // The left arrow is the CP437 glyph of byte 0x1B, so the rest of each sequence follows it as
  // plain text.
  ASSERT_TRUE(text_at(*term, 1, 0, "title \u2190]0;pwned")) << term->dump();
  E2E_EXPECT_TEXT(*term, "clear \u2190[2J red \u2190[31m home \u2190[H end");
  // The tab runs to column 8: three letters, then five blanks.
  EXPECT_TRUE(text_at(*term, 2, 0, "tab     here"));
  EXPECT_TRUE(text_at(*term, 3, 0, "last line without LF"));
  // The title shows what the emulator acted on, and the raw log shows that the sequence was never
  // sent at all.
  EXPECT_FALSE(term->title().has_value());
  EXPECT_EQ(term->output_log().find("\x1b]0;pwned"), std::string::npos);
  // No colour taken from the text.
  E2E_EXPECT_WAIT(*term, [&] { return term->cell(1, 40).fg == term->cell(1, 0).fg; });
  term->send_key(Key::Esc);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

// A wire-format article of the sample spool (reached here as the help file, which the pager
// shows the same way): one dot where the file has two, no final "." row, "End of text." with
// the last row, and a save writes the article's own lines with CR LF.
TEST(PagerText, WireFormatArticleIsPagedAndSavedAsTheArticle) {
  App app;
  make_article(app.spool / "comp", 1, "x\n");
  const auto article = read_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / "spool" /
                                 "comp" / "lang" / "c" / "5006");
  ASSERT_TRUE(article.has_value());
  // The size and dot checks at the end count on this terminator, so a changed sample fails here
  // first.
  ASSERT_EQ(article->substr(article->size() - 5), "\r\n.\r\n");
  write_file(app.bin / "ORVANE.HLP", *article);
  auto term = app.start();
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::F2);
  ASSERT_TRUE(text_at(*term, 1, 0, "Path: news.fennmoor.edu!cornbelt!")) << term->dump();
  // The file has four dots at the start of this line; the first is the wire format's extra one and
  // is not shown.
  EXPECT_TRUE(text_at(*term, 23, 0, "...and a line that ends at EOF without a newline"));
  EXPECT_TRUE(text_at(*term, 24, 0, " -- MORE -- ")) << term->dump();
  term->send_key(Key::PgDn);
  ASSERT_TRUE(text_at(*term, 1, 0, "other line, which is what most callers want")) << term->dump();
  // The blank after the dot proves that the doubled dot is shown as one. A lone dot inside the
  // article is text and does not end it.
  EXPECT_TRUE(text_at(*term, 2, 0, ". "));
  EXPECT_TRUE(text_at(*term, 6, 0, "-- Philippa"));
  // Paging down does not pull the text back to fill the screen: the last line stands in row 6, and
  // a blank row follows where the terminator would show. End, further down, puts the same line in
  // row 23.
  EXPECT_TRUE(text_at(*term, 7, 0, std::string(80, ' ')));
  EXPECT_TRUE(text_at(*term, 24, 0,
                      "End of text.                             '?' = Help     Text read = 100%"))
      << term->dump();
  // The top goes back one line, so the lone dot moves from row 2 to row 3.
  term->send_key(Key::Up);
  ASSERT_TRUE(text_at(*term, 1, 0, "...and a line that ends at EOF")) << term->dump();
  EXPECT_TRUE(text_at(*term, 3, 0, ". "));
  term->send_key(Key::End);
  ASSERT_TRUE(text_at(*term, 23, 0, "-- Philippa")) << term->dump();
  EXPECT_TRUE(text_at(*term, 24, 0,
                      "End of text.                             '?' = Help     Text read = 100%"))
      << term->dump();

  term->send("s");
  ASSERT_TRUE(term->wait_for_text("File: article.orv")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 24, 0, "Saved file: article.orv")) << term->dump();
  const auto saved = read_file(app.work / "article.orv");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->substr(0, 9), "Path: new");
  EXPECT_NE(saved->find("\r\n...and a line that ends"), std::string::npos);
  EXPECT_EQ(saved->find("\r\n....and"), std::string::npos);
  EXPECT_NE(saved->find("\r\n.\r\n(The line above"), std::string::npos);
  EXPECT_EQ(saved->substr(saved->size() - 13), "-- Philippa\r\n");
  // The article already has CR LF line ends, so the save must not put a second CR before the LF.
  EXPECT_EQ(saved->find("\r\r"), std::string::npos);
  // The two dots are the extra ones of the "...and" line and of the lone dot line.
  EXPECT_EQ(saved->size(), article->size() - 3 - 2);  // the final dot line and two dots less
  term->send_key(Key::Esc);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
