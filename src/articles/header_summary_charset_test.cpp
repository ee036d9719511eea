// The header summary in the article's charset: header text as characters, pieces cut by
// display columns at the ASCII break characters, and the charset handed on to the pager.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "articles/header_summary.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "ui/screen.h"

namespace articles {
namespace {

class SummaryCharsetTest : public ::testing::Test {
 protected:
  SummaryCharsetTest() { ui::open_window(0, 0, 24, 79, 0x17); }
  // Shows the summary of bytes; the charset it chose, or nothing.
  std::optional<text::Charset> show(const std::string& bytes) {
    tree.write("101", bytes);
    const std::optional<spool::Article> article = show_header_summary(tree.root().string(), 101);
    if (!article) return std::nullopt;
    return article->charset;
  }
  // Row r from column 1 on, as UTF-8, blanks at the end left off.
  static std::string row(int r) {
    std::string s;
    for (int c = 1; c <= 78; ++c) s += ui::cell_utf8(ui::cell_at(r, c));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  ui::TestScreen screen;
  testutil::TempTree tree;
};

TEST_F(SummaryCharsetTest, HeadersShowTheirCharacters) {
  EXPECT_EQ(
      show("From: Zo\xC3\xAB <z@x>\nSubject: \xC2\xAB\xD0\x9F\xD0\xB8\xD0\xBA\xC2\xBB\n\nx\n"),
      text::Charset::kUtf8);
  EXPECT_EQ(row(8), " Subject: \u00AB\u041F\u0438\u043A\u00BB");
  EXPECT_EQ(row(11), " From: Zo\u00EB <z@x>");

  EXPECT_EQ(show("From: J\xFCrgen\nContent-Type: text/plain; charset=iso-8859-1\n\n"),
            text::Charset::kLatin1);
  EXPECT_EQ(row(11), " From: J\u00FCrgen");

  // Undeclared and not UTF-8: Windows-1252, the commonest such charset.
  EXPECT_EQ(show("From: J\xFCrgen\n\n"), text::Charset::kWindows1252);
  EXPECT_EQ(row(11), " From: J\u00FCrgen");
  EXPECT_FALSE(show_header_summary(tree.root().string(), 7).has_value());
}

TEST_F(SummaryCharsetTest, HeadsOfTodayShowDecoded) {
  struct Case {
    std::string head;
    int row;
    std::string shown;  // the row from column 1 on
  };
  std::string long_head;
  for (int i = 0; i < 20; ++i) long_head += "X-Line-" + std::to_string(i) + ": filler\n";
  std::string e_acute, shown_rest;
  for (int i = 0; i < 130; ++i) e_acute += "\xC3\xA9";
  for (int i = 0; i < 64; ++i) shown_rest += "\u00E9";
  const std::vector<Case> cases = {
      {"From: =?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>\n", 11,
       " From: Keith Moore <moore@cs.utk.edu>"},
      // Folded, words in any case, a character split between two words of one charset.
      {"Subject: =?utf-8?q?Gr=C3?=\n =?UTF-8?Q?=BC=C3=9Fe?= aus\n\t=?UTF-8?b?S8O2bG4=?=\n", 8,
       " Subject: Gr\u00FC\u00DFe aus K\u00F6ln"},
      {"Subject: (=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)\n", 8, " Subject: (a b)"},
      {"Subject: =?UTF-8*de?Q?Stra=C3=9Fe?=\n", 8, " Subject: Stra\u00DFe"},
      {"Subject: =?UTF-8?Q?"
       "?= and =?UTF-8?B?w7w==?=\n",
       8,
       " Subject: =?UTF-8?Q?"
       "?= and =?UTF-8?B?w7w==?="},  // malformed words stand
      // Raw UTF-8 in an article declared Latin-1, and raw bytes in its declared charset.
      {"Organization: Soci\xC3\xA9t\xC3\xA9\nContent-Type: text/plain; charset=iso-8859-1\n", 11,
       " Organization: Soci\u00E9t\u00E9"},
      {"Subject: \xF0\xD2\xC9\xD7\xC5\xD4\nContent-Type: text/plain; charset=koi8-r\n", 8,
       " Subject: \u041F\u0440\u0438\u0432\u0435\u0442"},
      // 130 characters of two bytes: no piece ends inside one (66 on row 8, 64 on row 9).
      {"Subject: " + e_acute + "\n", 9, std::string(11, ' ') + shown_rest},
      // A Summary after 20 lines of head.
      {long_head + "Summary: late\n", 11, " Summary: late"},
      // An ESC that a word decodes to is a glyph like any other.
      {"Subject: =?UTF-8?Q?x=1B[2Jy?=\n", 8, " Subject: x\u2190[2Jy"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(show(c.head + "\nbody\n")) << c.head;
    EXPECT_EQ(row(c.row), c.shown) << c.head;
  }
}

TEST_F(SummaryCharsetTest, PiecesAreCutByColumnsAtBreakCharacters) {
  // "Subject: " and 40 wide characters, a blank after the 30th: the first piece holds 75
  // columns at most, so it ends before the blank (9 + 60 columns), the rest goes to row 9.
  std::string subject = "Subject: ";
  // The second piece begins with the blank, at column 12.
  std::string first = " Subject: ", second(12, ' ');
  for (int i = 0; i < 40; ++i) {
    if (i == 30) subject += " ";
    subject += "\xE4\xB8\xAD";
    (i < 30 ? first : second) += "\u4E2D";
  }
  ASSERT_TRUE(show(subject + "\n\n"));
  EXPECT_EQ(row(8), first);
  EXPECT_EQ(row(9), second);
  // With no break character in reach, the piece ends at the last character that fits: a
  // wide character never straddles the width.
  std::string solid = "Subject: ";
  std::string solid_first = " Subject: ";
  for (int i = 0; i < 40; ++i) solid += "\xE4\xB8\xAD";
  for (int i = 0; i < 33; ++i) solid_first += "\u4E2D";  // 9 + 66 = 75 columns
  ASSERT_TRUE(show(solid + "\n\n"));
  EXPECT_EQ(row(8), solid_first);
  EXPECT_EQ(row(9), std::string(11, ' ') + "\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D");
}

}  // namespace
}  // namespace articles
