// The screen at other terminal sizes than 80 x 25, end to end: the pager over the whole terminal
// (its page, its status row, End and Home), the base screens on 80 x 24 with every label and the
// status line in sight, and a storm of resizes while paging, read back against a fresh start at
// the final size.
#include <cstdio>
#include <random>

#include "app.h"

namespace e2e {
namespace {

// Rows of text: a first line wider than the widest terminal tried, then "help line 002" and on.
constexpr int kHelpLines = 200;
constexpr int kWideLine = 230;

std::string help_text() {
  std::string text = "wide " + std::string(kWideLine - 5, '=') + "\n";
  char line[32];
  for (int i = 2; i <= kHelpLines; ++i) {
    std::snprintf(line, sizeof line, "help line %03d\n", i);
    text += line;
  }
  return text;
}

std::string help_line(int n) {
  char line[32];
  std::snprintf(line, sizeof line, "help line %03d", n);
  return line;
}

struct Size {
  int rows, cols;
};

class PagerSize : public ::testing::TestWithParam<Size> {
 protected:
  std::unique_ptr<Terminal> start(App& app, Size size) {
    make_article(app.spool / "comp", 1, "Subject: one\n\nx\n");
    write_file(app.bin / "ORVANE.HLP", help_text());
    TerminalOptions opt = app.options();
    opt.rows = size.rows;
    opt.cols = size.cols;
    return app.start(opt);
  }
};

// The pager uses the whole terminal: a page of rows - 2 rows as wide as the terminal, the status
// row on the last row; End and Home at that size.
TEST_P(PagerSize, PagerTakesTheWholeTerminal) {
  const Size size = GetParam();
  App app;
  auto term = start(app, size);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::F2);
  const int last_text = size.rows - 2;
  const int status = size.rows - 1;
  // The wide first line fills its rows, each as wide as the terminal; line n follows it.
  const int wide_rows = (kWideLine + size.cols - 1) / size.cols;
  const auto line_on = [&](int row) { return help_line(row - wide_rows + 1); };
  const std::string wide = "wide " + std::string(static_cast<std::size_t>(size.cols - 5), '=');
  ASSERT_TRUE(text_at(*term, 1, 0, wide)) << term->dump();
  EXPECT_EQ(term->row_text(wide_rows),
            std::string(static_cast<std::size_t>(kWideLine - (wide_rows - 1) * size.cols), '='));
  EXPECT_EQ(term->row_text(wide_rows + 1), help_line(2));
  EXPECT_EQ(term->row_text(last_text), line_on(last_text)) << term->dump();
  EXPECT_TRUE(text_at(*term, status, 0, " -- MORE -- ")) << term->dump();
  EXPECT_TRUE(text_at(*term, status, 40, " '?' = Help     Text read = "));
  EXPECT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic:    Article #:ORVANE.HLP"));
  // Title and status rows in reverse video across the terminal (the status row but its last cell).
  EXPECT_TRUE(term->cell(0, size.cols - 1).bg == pc_color(7)) << term->dump();
  EXPECT_TRUE(term->cell(status, size.cols - 2).bg == pc_color(7));

  term->send_key(Key::End);
  ASSERT_TRUE(text_at(*term, last_text, 0, help_line(kHelpLines))) << term->dump();
  EXPECT_EQ(term->row_text(1), help_line(kHelpLines - last_text + 1));
  EXPECT_TRUE(text_at(*term, status, 0, "End of text."));
  EXPECT_TRUE(text_at(*term, status, 40, " '?' = Help     Text read = 100%"));

  term->send_key(Key::Up);
  ASSERT_TRUE(text_at(*term, 1, 0, help_line(kHelpLines - last_text))) << term->dump();
  EXPECT_EQ(term->row_text(last_text), help_line(kHelpLines - 1));

  term->send_key(Key::Home);
  ASSERT_TRUE(text_at(*term, 1, 0, wide)) << term->dump();
  EXPECT_EQ(term->row_text(last_text), line_on(last_text));
  EXPECT_TRUE(text_at(*term, status, 0, " -- MORE -- "));

  // A page forward starts where the page ended.
  term->send_key(Key::PgDn);
  ASSERT_TRUE(text_at(*term, 1, 0, line_on(last_text + 1))) << term->dump();

  // The key window stays inside the screen.
  term->send("?");
  ASSERT_TRUE(text_at(*term, 7, 16, " Home         or 'H'  - Go to begining of text"))
      << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PagerSize, ::testing::Values(Size{24, 80}, Size{25, 80}, Size{43, 132}, Size{60, 200}),
    [](const ::testing::TestParamInfo<Size>& param) {
      return std::to_string(param.param.cols) + "x" + std::to_string(param.param.rows);
    });

// On 80 x 24 the base screens leave out the blank row under their heading: every label, the
// status line and the border stay in sight, and their windows stay on the screen.
TEST(ScreenSize24, BaseScreensKeepEveryLabel) {
  App app;
  make_article(app.spool / "comp", 1, "Subject: first\nFrom: a@b\n\nx\n");
  make_article(app.spool / "comp", 2, "Subject: second\n\ny\n");
  make_dirs(app.spool / "misc");
  make_article(app.spool / "misc", 5, "Subject: m\n\nz\n");
  TerminalOptions opt = app.options();
  opt.rows = 24;
  auto term = app.start(opt);
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  EXPECT_TRUE(text_at(*term, 6, 32, "SUB-NEWSGROUPS"));
  EXPECT_TRUE(text_at(*term, 7, 2, "comp")) << term->dump();  // the picker's first row
  EXPECT_TRUE(text_at(*term, 20, 2, "[F1] = Quit ORVANE"));
  EXPECT_TRUE(text_at(*term, 21, 2, "[F2] = Help"));
  EXPECT_TRUE(text_at(*term, 22, 2, "[F3] = Reset Last Art."));
  EXPECT_TRUE(text_at(*term, 21, 26, "[\u2191\u2192\u2193\u2190] = Move Highlight"));
  EXPECT_TRUE(text_at(*term, 22, 26, "[Enter] = Select Newsgroup"));
  EXPECT_TRUE(text_at(*term, 21, 53, "[Space] = Read Articles"));
  EXPECT_TRUE(text_at(*term, 22, 53, "[ESC] = Exit this level"));
  E2E_EXPECT_WAIT(*term, [&] { return term->cell(23, 0).text == "\u255a"; });
  E2E_EXPECT_WAIT(*term, [&] { return term->cell(23, 79).text == "\u255d"; });

  // The status line carries the level's messages.
  term->send_key(Key::F2);  // no help file on PATH
  ASSERT_TRUE(text_at(*term, 5, 1, " Sorry. Can't find help file orvane.hlp")) << term->dump();

  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #:")) << term->dump();
  EXPECT_TRUE(text_at(*term, 6, 41, "1 "));
  EXPECT_TRUE(text_at(*term, 7, 2, "Subject: first")) << term->dump();
  EXPECT_TRUE(text_at(*term, 10, 2, "From: a@b"));
  EXPECT_TRUE(text_at(*term, 19, 2, "[F1,Q] = Quit ORVANE"));
  EXPECT_TRUE(text_at(*term, 20, 2, "[F2,H] = Help"));
  EXPECT_TRUE(text_at(*term, 21, 2, "[F3,G] = Go to article"));
  EXPECT_TRUE(text_at(*term, 22, 2, "[F4,S] = Save to file"));
  EXPECT_TRUE(text_at(*term, 19, 25, "[F5,N] = Next article"));
  EXPECT_TRUE(text_at(*term, 20, 25, "[F6,P] = Previous article"));
  EXPECT_TRUE(text_at(*term, 21, 25, "[F9,#] = Set Seq Save file"));
  EXPECT_TRUE(text_at(*term, 19, 52, "[F10,/] = Save Seq file"));
  EXPECT_TRUE(text_at(*term, 20, 52, "[Space] = Read article"));
  EXPECT_TRUE(text_at(*term, 21, 52, "[ESC] = Exit this level"));

  // The go-to prompt and its message.
  term->send_key(Key::F3);
  ASSERT_TRUE(text_at(*term, 20, 28, "Article #:")) << term->dump();
  E2E_EXPECT_WAIT(*term, [&] { return term->cell(21, 27).text == "\u255a"; });
  term->send("\t9\r");
  ASSERT_TRUE(text_at(*term, 5, 1, " Illegal Article Number")) << term->dump();

  // The sequential file prompt, its hint row and the save's message.
  term->send("#");
  ASSERT_TRUE(text_at(*term, 20, 2, "Sequential file name: ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 21, 9, "TAB = clear"));
  E2E_EXPECT_WAIT(*term, [&] { return term->cell(22, 1).text == "\u255a"; });
  term->send("\r");
  ASSERT_TRUE(text_at(*term, 5, 1, " Sequential save file: ")) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 20, 2, "[F1] = Quit ORVANE")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

// Every cell of two screens, characters and colours, with the first difference named.
::testing::AssertionResult same_screens(const Terminal& a, const Terminal& b) {
  if (a.rows() != b.rows() || a.cols() != b.cols())
    return ::testing::AssertionFailure() << "sizes differ";
  for (int r = 0; r < a.rows(); ++r) {
    for (int c = 0; c < a.cols(); ++c) {
      const Cell x = a.cell(r, c), y = b.cell(r, c);
      if (x.text != y.text || x.fg != y.fg || x.bg != y.bg || x.reverse != y.reverse ||
          x.bold != y.bold)
        return ::testing::AssertionFailure()
               << "cell (" << r << ", " << c << ") differs: \"" << x.text << "\" " << x.fg << "/"
               << x.bg << " against \"" << y.text << "\" " << y.fg << "/" << y.bg << "\n"
               << a.dump() << "\nfresh:\n"
               << b.dump();
    }
  }
  return ::testing::AssertionSuccess();
}

// A hundred sizes from 60 x 20 to 200 x 60 while paging by rows; what the terminal shows at the
// end is what a fresh start at the final size shows after the same moves, cell by cell.
TEST(ScreenSizeStorm, ResizesWhilePagingEndAsAFreshPaint) {
  App app;
  make_article(app.spool / "comp", 1, "x\n");
  std::string text;
  for (int i = 1; i <= 1000; ++i) text += "line " + std::to_string(i) + " of the storm\n";
  write_file(app.bin / "ORVANE.HLP", text);
  auto term = app.start();
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::F2);
  ASSERT_TRUE(text_at(*term, 1, 0, "line 1 of the storm")) << term->dump();

  std::mt19937 rng(20240611);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  int top = 0;  // the page's first line, less one
  Size last{25, 80};
  for (int i = 0; i < 100; ++i) {
    last = i < 99 ? Size{20 + below(41), 60 + below(141)} : Size{24 + below(37), 80 + below(121)};
    term->resize(last.rows, last.cols);
    if (below(2) == 0) {
      const bool down = top == 0 || below(3) != 0;
      term->send_key(down ? Key::Down : Key::Up);
      top += down ? 1 : -1;
    }
    term->pump(Millis{1});
  }
  ASSERT_TRUE(term->wait_quiet(Millis{300}));

  TerminalOptions opt = app.options();
  opt.rows = last.rows;
  opt.cols = last.cols;
  auto fresh = app.start(opt);
  ASSERT_TRUE(fresh->wait_for_text("SUB-NEWSGROUPS")) << fresh->dump();
  fresh->send_key(Key::F2);
  ASSERT_TRUE(text_at(*fresh, 1, 0, "line 1 of the storm")) << fresh->dump();
  for (int i = 0; i < top; ++i) fresh->send_key(Key::Down);
  ASSERT_TRUE(text_at(*fresh, 1, 0, "line " + std::to_string(top + 1) + " of the storm"))
      << fresh->dump();
  ASSERT_TRUE(fresh->wait_quiet(Millis{200}));
  EXPECT_TRUE(same_screens(*term, *fresh))
      << "after " << top << " rows down at " << last.rows << " x " << last.cols;

  // Both leave to the same newsgroup level.
  term->send("q");
  fresh->send("q");
  ASSERT_TRUE(term->wait_for_text("SUB-NEWSGROUPS")) << term->dump();
  ASSERT_TRUE(fresh->wait_for_text("SUB-NEWSGROUPS")) << fresh->dump();
  ASSERT_TRUE(term->wait_quiet(Millis{200}));
  ASSERT_TRUE(fresh->wait_quiet(Millis{200}));
  EXPECT_TRUE(same_screens(*term, *fresh));
}

}  // namespace
}  // namespace e2e
