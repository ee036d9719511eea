// Summaries of articles: the display name of From, the day of Date, and a head read into one.
#include "spool/summary.h"

#include <gtest/gtest.h>

#include <string>

#include "testutil/temp_tree.h"

namespace spool {
namespace {

TEST(SummaryTest, DisplayNameOfEveryFormOfFrom) {
  struct Case {
    const char* from;
    const char* shown;
  };
  // In a quoted name the outer quotes go first, then each backslash gives way to the character
  // after it, so the quotes around "the" stay. Empty parentheses leave no name, and the address
  // before them is shown instead.
  const Case cases[] = {
      {"Ann Example <ann@example.org>", "Ann Example"},
      {"\"Example, Ann \\\"the\\\" Poster\" <ann@example.org>", "Example, Ann \"the\" Poster"},
      {"<ann@example.org>", "ann@example.org"},
      {"ann@example.org (Ann Example)", "Ann Example"},
      {"ann@example.org ()", "ann@example.org"},
      {"  ann@example.org  ", "ann@example.org"},
      {"K\xC3\xB6ln <k@example.de>", "K\xC3\xB6ln"},
      {"a<b <x@y>", "a<b"},  // the address is the last <...>
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(display_name(c.from), c.shown) << c.from;
}

TEST(SummaryTest, DayAndMonthOfTheFormsOfDate) {
  struct Case {
    const char* date;
    int day, month;
  };
  // In "10:07:09 5 mar 24" the first three numbers each touch a colon and are passed over, so 5 is
  // the day, and the scan stops at mar before it reaches 24. In "2024-03-05T10:00:00Z" 03 passes
  // for a day, but without a month name day_month drops it and returns zeros for both.
  const Case cases[] = {
      {"Tue, 5 Mar 2024 10:00:00 +0000", 5, 3},
      {"05 Mar 2024 10:00:00 GMT", 5, 3},
      {"Sunday, 31 December 1995 23:59:59 -0500 (EST)", 31, 12},
      {"Tue Mar  5 10:07:09 2024", 5, 3},
      {"10:07:09 5 mar 24", 5, 3},
      {"05-Mar-2024", 5, 3},
      {"2024-03-05T10:00:00Z", 0, 0},  // no month name
      {"Mar 2024", 0, 0},              // no day
      {"32 Mar 2024", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const DayMonth got = day_month(c.date);
    EXPECT_EQ(got.day, c.day) << c.date;
    EXPECT_EQ(got.month, c.month) << c.date;
  }
  EXPECT_EQ(month_name(3), "Mar");
  EXPECT_EQ(month_name(0), "");
  // A month out of range falls back to the empty entry at index 0.
  EXPECT_EQ(month_name(13), "");
}

TEST(SummaryTest, ReadsTheHeadDecodedAndUnfolded) {
  testutil::TempTree tree;
  // The raw byte 0xF6 in the Subject is what makes read_summary look up the charset of
  // Content-Type.
  const std::string path =
      tree.write("1",
                 "Path: a!b\r\nFrom: =?UTF-8?Q?J=C3=BCrgen?= <j@example.de>\r\n"
                 "subject: =?ISO-8859-1?Q?Gr=FC=DFe?= aus\r\n\tK\xF6ln\r\n"
                 "Date: Tue, 5 Mar 2024 10:00:00 +0000\r\nLines: 12\r\n"
                 "Message-ID: <b@example.de> (the id)\r\nReferences: <r1@x>\r\n <r2@x>\r\n"
                 "Content-Type: text/plain; charset=ISO-8859-1\r\n\r\nbody Subject: not this\r\n");
  const std::optional<Summary> s = read_summary(path);
  ASSERT_TRUE(s);
  // The literal is split because the e after \x9F would be read as another hex digit.
  EXPECT_EQ(s->subject,
            "Gr\xC3\xBC\xC3\x9F"
            "e aus K\xC3\xB6ln");
  EXPECT_EQ(s->author, "J\xC3\xBCrgen");
  EXPECT_EQ(s->day, 5);
  EXPECT_EQ(s->month, 3);
  EXPECT_EQ(s->lines, 12);
  // The text after the first closing bracket is dropped.
  EXPECT_EQ(s->message_id, "<b@example.de>");
  EXPECT_EQ(s->references, "<r1@x> <r2@x>");

  // A head with none of the fields, and a Lines that is no number.
  const std::optional<Summary> bare = read_summary(tree.write("2", "Lines: many\n\nbody\n"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->subject, "");
  EXPECT_EQ(bare->author, "");
  EXPECT_EQ(bare->lines, -1);
  EXPECT_EQ(bare->message_id, "");

  EXPECT_FALSE(read_summary(tree.path("missing")));
  // A directory can be opened for reading, so it is the regular file check that turns it away.
  EXPECT_FALSE(read_summary(tree.mkdir("dir")));
}

}  // namespace
}  // namespace spool
