// The header summary on the grid: where each header goes, how long lines are cut, the rows each
// kind of header may use, the whole head and nothing of the body, folded fields, text mode,
// untrusted and broken files, files that cannot be read, and the sample spool's article as it
// comes off the wire.
#include "articles/header_summary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "spool/read_state.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "testutil/text.h"
#include "ui/screen.h"

namespace articles {
namespace {

using testutil::trim_right;

constexpr std::uint8_t kAttr = 0x17;

// A row as expected from column 1: text starting at column 2, or at column 12.
std::string at2(const std::string& s) { return " " + s; }
std::string at12(const std::string& s) { return std::string(11, ' ') + s; }
std::string rep(std::size_t n, char c) { return std::string(n, c); }

class HeaderSummaryTest : public ::testing::Test {
 protected:
  HeaderSummaryTest() {
    ui::open_window(0, 0, 24, 79, kAttr);
    // Everything inside the border holds a mark, so that a cell the summary blanks or writes
    // shows, and so does one it should have left alone.
    for (int r = 1; r <= 23; ++r) {
      ui::tw_goto(0, r, 1);
      ui::tw_print_glyphs(rep(78, '#'));
    }
    before = ui::grid();
  }

  // Writes bytes as article number in the group directory and shows its summary.
  bool show(const std::string& bytes, spool::ArticleNum number = 101) {
    tree.write(std::to_string(number), bytes);
    return show_header_summary(dir(), number).has_value();
  }
  std::string dir() const { return tree.root().string(); }

  // Rows 7 to 19 from column 1 to 78, blanks at the end left off.
  static std::map<int, std::string> summary() {
    std::map<int, std::string> rows;
    for (int r = 7; r <= 19; ++r) {
      std::string text = trim_right(ui::row_text(r).substr(1, 78));
      if (!text.empty()) rows[r] = text;
    }
    return rows;
  }
  // Whether every cell outside rows 6 to 19, columns 1 to 78 is as before, and the rest of row
  // 6 outside the number's 20 columns too.
  bool outside_unchanged() const {
    const ui::Grid& now = ui::grid();
    for (int r = 0; r < ui::kRows; ++r) {
      for (int c = 0; c < ui::kCols; ++c) {
        const bool area = r >= 7 && r <= 19 && c >= 1 && c <= 78;
        const bool number = r == 6 && c >= 41 && c <= 60;
        if (!area && !number && now[r][c] != before[r][c]) {
          ADD_FAILURE() << "cell (" << r << ", " << c << ") changed";
          return false;
        }
      }
    }
    return true;
  }
  static std::string number_field() { return ui::row_text(6).substr(41, 20); }

  ui::TestScreen screen;
  testutil::TempTree tree;
  ui::Grid before;
};

TEST_F(HeaderSummaryTest, SubjectFirstThenTheOtherHeadersInFileOrder) {
  EXPECT_TRUE(
      show("Path: a!b\n"
           "From: Ann <ann@x.org>\n"
           "Newsgroups: comp.lang.c\n"
           "Subject: Hello\n"
           "Date: Sat, 11 Sep 1993\n"
           "Message-ID: <1@x>\n"
           "Lines: 3\n"
           "\n"
           "body\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, " Subject: Hello"},
                           {11, " From: Ann <ann@x.org>"},
                           {12, " Newsgroups: comp.lang.c"},
                           {13, " Date: Sat, 11 Sep 1993"},
                           {14, " Lines: 3"},
                       }));
  EXPECT_EQ(number_field(), "101                 ");
  EXPECT_EQ(show_header_summary(dir(), 101)->path, dir() + "/101");
  EXPECT_EQ(ui::cell_at(8, 2), (ui::Cell{'S', kAttr}));
  EXPECT_EQ(ui::cell_at(8, 1), (ui::Cell{' ', kAttr}));
  EXPECT_EQ(ui::cell_at(19, 78), (ui::Cell{' ', kAttr}));
  EXPECT_TRUE(outside_unchanged());
}

TEST_F(HeaderSummaryTest, AllSevenHeadersInReverseOrder) {
  EXPECT_TRUE(
      show("Newsgroups: a.b\n"
           "Lines: 12\n"
           "Organization: Org\n"
           "Date: today\n"
           "Summary: short\n"
           "From: me\n"
           "Subject: all\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, " Subject: all"},
                           {11, " Newsgroups: a.b"},
                           {12, " Lines: 12"},
                           {13, " Organization: Org"},
                           {14, " Date: today"},
                           {15, " Summary: short"},
                           {16, " From: me"},
                       }));
}

TEST_F(HeaderSummaryTest, LongLinesAreCutBeforeTheLastBreakCharacterInReach) {
  struct Case {
    const char* what;
    std::string line;  // without its LF
    std::map<int, std::string> rows;
  } cases[] = {
      {"100 characters, a blank at 70 the only break among 41-75",
       "From:" + rep(65, 'a') + " " + rep(29, 'b'),
       {{11, at2("From:" + rep(65, 'a'))}, {12, at12(" " + rep(29, 'b'))}, {13, " Date: d"}}},
      {"75 characters: the LF alone takes the next row",
       "From:" + rep(70, 'a'),
       {{11, at2("From:" + rep(70, 'a'))}, {13, " Date: d"}}},
      {"74 characters: the LF ends the only piece",
       "From:" + rep(69, 'a'),
       {{11, at2("From:" + rep(69, 'a'))}, {12, " Date: d"}}},
      {"120 characters without breaks: cut at 75",
       "From:" + rep(115, 'a'),
       {{11, at2("From:" + rep(70, 'a'))}, {12, at12(rep(45, 'a'))}, {13, " Date: d"}}},
      {"a break at 40 is out of reach",
       "From:" + rep(35, 'a') + "-" + rep(59, 'a'),
       {{11, at2("From:" + rep(35, 'a') + "-" + rep(34, 'a'))},
        {12, at12(rep(25, 'a'))},
        {13, " Date: d"}}},
      {"breaks at 41 and 75: the later one",
       "From:" + rep(36, 'a') + "." + rep(33, 'a') + "," + rep(24, 'a'),
       {{11, at2("From:" + rep(36, 'a') + "." + rep(33, 'a'))},
        {12, at12("," + rep(24, 'a'))},
        {13, " Date: d"}}},
      {"a break at 41 only",
       "From:" + rep(36, 'a') + "." + rep(58, 'a'),
       {{11, at2("From:" + rep(36, 'a'))}, {12, at12("." + rep(58, 'a'))}, {13, " Date: d"}}},
      {"200 characters: 75, 65 and the rest",
       "From:" + rep(195, 'a'),
       {{11, at2("From:" + rep(70, 'a'))},
        {12, at12(rep(65, 'a'))},
        {13, at12(rep(60, 'a'))},
        {14, " Date: d"}}},
      {"a further piece looks from 65 down to 31",
       "From:" + rep(70, 'a') + rep(30, 'a') + "-+" + rep(53, 'a'),
       {{11, at2("From:" + rep(70, 'a'))},
        {12, at12(rep(30, 'a') + "-")},
        {13, at12("+" + rep(53, 'a'))},
        {14, " Date: d"}}},
      {"every printable non-alphanumeric character breaks",
       "From:" + rep(70, 'a') + "~" + rep(20, 'a'),
       {{11, at2("From:" + rep(70, 'a'))}, {12, at12("~" + rep(20, 'a'))}, {13, " Date: d"}}},
      {"a TAB does not break",
       "From:" + rep(65, 'a') + "\t" + rep(29, 'b'),
       {{11, at2("From:" + rep(65, 'a'))}, {12, at12(rep(25, 'b'))}, {13, " Date: d"}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(show(c.line + "\nDate: d\n")) << c.what;
    EXPECT_EQ(summary(), c.rows) << c.what;
  }
}

TEST_F(HeaderSummaryTest, SubjectOfOneHundredCharactersBrokenAtABlank) {
  ASSERT_TRUE(show("Subject:" + rep(62, 'a') + " " + rep(29, 'b') + "\nFrom: f\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, at2("Subject:" + rep(62, 'a'))},
                           {9, at12(" " + rep(29, 'b'))},
                           {11, " From: f"},
                       }));
  EXPECT_EQ(ui::cell_at(9, 12), (ui::Cell{' ', kAttr}));
  EXPECT_EQ(ui::cell_at(9, 13), (ui::Cell{'b', kAttr}));
}

TEST_F(HeaderSummaryTest, SubjectKeepsToRowsEightToTen) {
  // 255 characters and the LF, with breaks placed so that the line falls into seven pieces
  // of 41, 35, 31, 35, 31, 35 and 48 characters; three of them fit.
  std::string subject = "Subject:" + rep(247, 'x') + "\n";
  for (int at : {41, 76, 107, 142, 173, 208, 239}) subject[static_cast<std::size_t>(at)] = '-';
  ASSERT_EQ(subject.size(), 256u);
  ASSERT_TRUE(show(subject + "From: f\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, at2("Subject:" + rep(33, 'x'))},
                           {9, at12("-" + rep(34, 'x'))},
                           {10, at12("-" + rep(30, 'x'))},
                           {11, " From: f"},
                       }));
  EXPECT_TRUE(outside_unchanged());
}

TEST_F(HeaderSummaryTest, OtherHeadersKeepToRowsElevenToNineteen) {
  ASSERT_TRUE(show("From:" + rep(195, 'f') + "\n" +
                   // 260 characters: a line longer than 256 is one header, cut into rows
                   "Newsgroups:" + rep(245, 'n') + "nnnn\n" + "Organization:" + rep(187, 'o') +
                   "\n" +
                   "Date: dropped\n"
                   "Lines: dropped\n"
                   "Subject: still shown\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, " Subject: still shown"},
                           {11, at2("From:" + rep(70, 'f'))},
                           {12, at12(rep(65, 'f'))},
                           {13, at12(rep(60, 'f'))},
                           {14, at2("Newsgroups:" + rep(64, 'n'))},
                           {15, at12(rep(65, 'n'))},
                           {16, at12(rep(65, 'n'))},
                           {17, at12(rep(55, 'n'))},
                           {18, at2("Organization:" + rep(62, 'o'))},
                           {19, at12(rep(65, 'o'))},
                       }));
  EXPECT_TRUE(outside_unchanged());
}

TEST_F(HeaderSummaryTest, NamesMatchCaseSensitivelyAtTheStartAndOnlyOnce) {
  ASSERT_TRUE(
      show("subject: lower case\n"
           " Subject: after a blank\n"
           "Subjects: plural\n"
           "From\n"
           "Subject:no blank\n"
           "From: first\n"
           "Subject: second\n"
           "Lines:\n"
           "Lines: again\n"
           "\n"
           "Summary: in the body\n"));
  // " Subject: after a blank" goes on the line before it; the body holds no header.
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, " Subject:no blank"},
                           {11, " From: first"},
                           {12, " Lines:"},
                       }));
}

// The whole head is looked at, up to its empty line, and nothing of the body; a line of more
// than 256 characters is one line, and its tail no header.
TEST_F(HeaderSummaryTest, TheWholeHeadIsExaminedAndNothingOfTheBody) {
  std::string head;
  for (int i = 1; i <= 30; ++i) head += "X-Line-" + std::to_string(i) + ": v\n";
  ASSERT_TRUE(show(head + "Subject: thirty-first\nSummary: late\n\nFrom: in the body\n"));
  EXPECT_EQ(summary(),
            (std::map<int, std::string>{{8, " Subject: thirty-first"}, {11, " Summary: late"}}));

  ASSERT_TRUE(show("X-Face: " + rep(300, 'v') + "From: Trusted Admin <root@x>\nFrom: real\n\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{{11, " From: real"}}));
}

// A folded field is joined to its line before the break rule cuts it.
TEST_F(HeaderSummaryTest, FoldedFieldsAreJoined) {
  ASSERT_TRUE(show("Subject: one two\n three\n\tfour\nFrom: f\n\n"));
  EXPECT_EQ(summary(),
            (std::map<int, std::string>{{8, " Subject: one two three four"}, {11, " From: f"}}));
}

TEST_F(HeaderSummaryTest, TextModeDropsCarriageReturnsAndStopsAtCtrlZ) {
  ASSERT_TRUE(show("Subject: crlf\r\nFrom: a\rb\r\nLines: 2\r\r\r\n\r\nDate: body\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, " Subject: crlf"},
                           {11, " From: ab"},
                           {12, " Lines: 2"},
                       }));
  // The line that the Ctrl-Z cuts short counts as the end of the file, as a last line without
  // LF does.
  ASSERT_TRUE(
      show("Subject: s\nFrom: f\x1a"
           "Date: d\nLines: 1\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{{8, " Subject: s"}}));
  ASSERT_TRUE(show("Subject: s\n\x1a\nFrom: f\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{{8, " Subject: s"}}));
  ASSERT_TRUE(show("Subject: s\nFrom: no LF"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{{8, " Subject: s"}}));
}

TEST_F(HeaderSummaryTest, UntrustedBytesStayInTheirOwnRowAsGlyphs) {
  const std::string subject("Subject: a\x1b[2J\x0b\x0c\x08\x07\x00\x9b\x1b]0;t\x07z", 27);
  const std::string from = "From: b" + rep(12, '\b') + "XX\x0b\x0b\x0c";
  ASSERT_TRUE(show(subject + "\n" + from + "\n" + "Date: d\n"));
  // The byte 0x9B, no UTF-8, is the character Windows-1252 has there (U+203A), a glyph.
  std::string shown = subject;
  shown[19] = '?';
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, at2(shown)},
                           {11, at2(from)},
                           {12, " Date: d"},
                       }));
  EXPECT_EQ(ui::cell_at(8, 16), (ui::Cell{0x0B, kAttr}));
  EXPECT_EQ(ui::cell_at(8, 20), (ui::Cell{0x00, kAttr}));
  EXPECT_EQ(ui::cell_at(8, 21), (ui::Cell{'?', kAttr, 0x203A}));
  EXPECT_TRUE(outside_unchanged());
  ui::flush();
  EXPECT_EQ(screen.backend.bell_count(), 0);
}

TEST_F(HeaderSummaryTest, TabsMoveToMultiplesOfEightAndStopAtTheBorder) {
  ASSERT_TRUE(
      show("Subject:\tx\n"
           "From:" +
           rep(66, 'a') + "\tzz\n" + "Date:" + rep(59, 'b') + "\t012345678\n" +
           "Lines:" + rep(71, 'c') + "\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, " Subject:" + rep(6, ' ') + "x"},
                           {11, at2("From:" + rep(66, 'a'))},
                           {12, at2("Date:" + rep(59, 'b')) + rep(6, ' ') + "0123456"},
                           {13, at2("Lines:" + rep(69, 'c'))},
                           {14, at12(rep(2, 'c'))},
                       }));
  EXPECT_TRUE(outside_unchanged());
}

TEST_F(HeaderSummaryTest, FirstLineOfOneMegabyte) {
  ASSERT_TRUE(show("Subject: " + rep(1 << 20, 'x') + "\nFrom: f\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, at2("Subject: " + rep(66, 'x'))},
                           {9, at12(rep(65, 'x'))},
                           {10, at12(rep(65, 'x'))},
                           {11, " From: f"},  // the line after a long one is a header again
                       }));
  EXPECT_TRUE(outside_unchanged());
}

// What the process read from files, from the kernel's own count; -1 where it keeps none.
long long bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

TEST_F(HeaderSummaryTest, TheBodyIsNotRead) {
  tree.write("5", "Subject: s\nFrom: f\n\n" + rep(1 << 20, 'x') + "\n");
  const long long start = bytes_read_so_far();
  if (start < 0) GTEST_SKIP() << "no read count from /proc/self/io";
  ASSERT_TRUE(show_header_summary(dir(), 5).has_value());
  const long long read = bytes_read_so_far() - start;
  // One 4 KB block holds the head; the count also holds the first reading of /proc/self/io.
  EXPECT_LE(read, 8192);
}

TEST_F(HeaderSummaryTest, EmptyFileAndFileWithoutLineEnds) {
  EXPECT_TRUE(show("", 7));
  EXPECT_EQ(summary(), (std::map<int, std::string>{}));
  EXPECT_EQ(number_field(), "7                   ");

  // A last line without LF is not seen, however long.
  EXPECT_TRUE(show("Subject: no line end"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{}));
  EXPECT_TRUE(show("Subject: " + rep(10000, 'y')));
  EXPECT_EQ(summary(), (std::map<int, std::string>{}));
}

TEST_F(HeaderSummaryTest, HeadOfTenThousandLines) {
  std::string head = "From: early\n";
  for (int i = 1; i <= 10000; ++i) head += "X-Trace-" + std::to_string(i) + ": hop\n";
  ASSERT_TRUE(show(head + "Subject: late\n\nbody\n"));
  EXPECT_EQ(summary(), (std::map<int, std::string>{{8, " Subject: late"}, {11, " From: early"}}));
}

TEST_F(HeaderSummaryTest, BinaryDataStaysInsideTheSummaryArea) {
  std::string bytes;
  std::uint32_t state = 12345;
  for (int i = 0; i < 65536; ++i) {
    state = state * 1103515245u + 12345u;
    const auto byte = static_cast<char>(state >> 24);
    bytes.push_back(byte == '\x1a' ? '\x1b' : byte);  // a Ctrl-Z would end the file early
  }
  // Header names among the noise, so that some of it is shown.
  for (const char* name : {"Subject:", "From:", "Date:", "Lines:"}) {
    bytes.insert(0, std::string(name) + bytes.substr(1000, 300) + "\n");
  }
  ASSERT_TRUE(show(bytes));
  EXPECT_NE(summary(), (std::map<int, std::string>{}));
  EXPECT_TRUE(outside_unchanged());
}

TEST_F(HeaderSummaryTest, FilesThatCannotBeOpenedLeaveTheAreaBlank) {
  tree.mkdir("20");
  ASSERT_EQ(::mkfifo(tree.path("30").c_str(), 0600), 0);
  tree.write("007", "Subject: leading zeros\n");
  struct Case {
    const char* what;
    spool::ArticleNum number;
  } cases[] = {{"missing", 10}, {"directory", 20}, {"pipe", 30}, {"leading zeros", 7}};
  for (const Case& c : cases) {
    show("Subject: shown before\n", 99);
    ASSERT_EQ(summary(), (std::map<int, std::string>{{8, " Subject: shown before"}}));
    EXPECT_FALSE(show_header_summary(dir(), c.number).has_value()) << c.what;
    EXPECT_EQ(summary(), (std::map<int, std::string>{})) << c.what;
    EXPECT_EQ(number_field(), "99                  ") << c.what;
  }
}

TEST_F(HeaderSummaryTest, UnreadableFileCannotBeOpened) {
  tree.write("40", "Subject: secret\n");
  std::filesystem::permissions(tree.path("40"), std::filesystem::perms::none);
  tree.open_to_others();
  testutil::as_unprivileged([&] {
    EXPECT_FALSE(show_header_summary(dir(), 40).has_value());
    EXPECT_EQ(summary(), (std::map<int, std::string>{}));
  });
}

TEST_F(HeaderSummaryTest, PathAndNumberField) {
  tree.write("2147483647", "Subject: last\n");
  const std::optional<spool::Article> last = show_header_summary(dir(), 2147483647);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->path, dir() + "/2147483647");
  EXPECT_EQ(number_field(), "2147483647          ");
  EXPECT_EQ(ui::row_text(6).substr(61, 18), rep(18, '#'));
  EXPECT_TRUE(show("", 5));
  EXPECT_EQ(number_field(), "5                   ");  // the longer number is wiped out

  EXPECT_EQ(spool::article_path("", 12345), "/12345");
  EXPECT_EQ(spool::article_path("/news/comp/lang", 3), "/news/comp/lang/3");
}

TEST_F(HeaderSummaryTest, SampleArticleWithCarriageReturns) {
  const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path();
  const std::string group = (source.parent_path() / "examples/spool/comp/lang/c").string();
  ASSERT_TRUE(std::filesystem::is_regular_file(group + "/5006")) << group;
  ASSERT_TRUE(show_header_summary(group, 5006).has_value());
  EXPECT_EQ(summary(), (std::map<int, std::string>{
                           {8, " Subject: Re: Portable way to read a line of any length?"},
                           {11, " From: Philippa Beale <pbeale@ee.tarnwood.ac.uk>"},
                           {12, " Newsgroups: comp.lang.c"},
                           {13, " Date: Sat, 11 Sep 1993 09:15:37 +0100"},
                           {14, " Organization: University of Tarnwood, Electrical Engineering"},
                           {15, " Lines: 19"},
                       }));
  EXPECT_EQ(number_field(), "5006                ");
  EXPECT_TRUE(outside_unchanged());
}

}  // namespace
}  // namespace articles
