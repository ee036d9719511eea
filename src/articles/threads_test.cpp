// The thread builder: a small group laid out exactly (replies out of number order, a missing
// parent, Subject-only threads), and whatever References say, every article exactly once.
#include "articles/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace articles {
namespace {

// The strings are CP437 bytes, two per level, so a marks size of 2 * depth counts levels. None of
// the characters after the escapes is a hex digit, so each escape ends after its two digits.
const std::string kReply = "\xC3>";   // ├>
const std::string kLast = "\xC0>";    // └>
const std::string kGoesOn = "\xB3 ";  // │
const std::string kBlank = "  ";

// Owns its text, where ThreadInput only views it, so a test can build ids and References at run
// time.
struct Article {
  std::string id, references, subject;
};

// The Message-ID "<n>".
std::string id_of(std::size_t n) {
  std::string id(1, '<');
  id += std::to_string(n);
  id += '>';
  return id;
}

// The views made here point into articles, which must outlive the call. The returned rows hold
// only indexes and their own marks, so they stay valid afterwards.
std::vector<ThreadRow> order(const std::vector<Article>& articles) {
  std::vector<ThreadInput> in;
  for (const Article& a : articles) in.push_back({a.id, a.references, a.subject});
  return thread_order(in);
}

// Stands in for ThreadRow with equality and printing, so EXPECT_EQ can compare whole layouts and a
// failure shows each row as its index and bracketed marks.
struct Row {
  std::uint32_t index;
  std::string marks;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.index << " [" << r.marks << "]";
  }
};

std::vector<Row> rows_of(const std::vector<ThreadRow>& rows) {
  std::vector<Row> out;
  for (const ThreadRow& r : rows) out.push_back({r.index, r.marks});
  return out;
}

// Whether rows hold every index below n exactly once.
bool each_once(const std::vector<ThreadRow>& rows, std::size_t n) {
  // The range test comes first because it guards the access to seen. With no index repeated or out
  // of range, a row count of n means that none is missing: for n = 3, rows 0 and 2 pass the loop
  // but fail on the size.
  std::vector<int> seen(n, 0);
  for (const ThreadRow& r : rows) {
    if (r.index >= n || seen[r.index]++ != 0) return false;
  }
  return rows.size() == n;
}

TEST(ThreadsTest, LaysOutRepliesUnderTheirParentsInTheOrderOfTheirFirstArticles) {
  const std::vector<Article> group = {
      {"<a>", "", "Hardware question"},                  // 0
      {"<b>", "<a>", "Re: Hardware question"},           // 1
      {"<c>", "<a> <b>", "Re: Hardware question"},       // 2
      {"<d>", "", "Another topic"},                      // 3
      {"<e>", "<a> <gone>", "Re: Hardware question"},    // 4: its parent is missing
      {"<f>", "", "Re: Another topic"},                  // 5: Subject alone
      {"<g>", "<a>\r\n\t<b>", "Re: Hardware question"},  // 6
      {"<h>", "<z>", "Re: lost"},                        // 7: two replies to a missing one
      {"<i>", "<z>", "Re: lost"},                        // 8
      {"<j>", "<y>", "Re: alone"},                       // 9: one reply to a missing one
      {"<k>", "<n>", "Re: Late"},                        // 10: replies to a higher number
      {"<n>", "", "Late"},                               // 11
  };
  // Article 4 falls back from the missing <gone> to <a>, which makes it the last reply to 0. So 1
  // has a later sibling, and 2 and 6 beneath it carry the "goes on" mark. The missing <z> gets no
  // row, but 7 and 8 are still marked as replies. Article 11 starts its thread, so it comes before
  // the lower-numbered 10.
  EXPECT_EQ(rows_of(order(group)), (std::vector<Row>{
                                       {0, ""},
                                       {1, kReply},
                                       {2, kGoesOn + kReply},
                                       {6, kGoesOn + kLast},
                                       {4, kLast},
                                       {3, ""},
                                       {5, kLast},
                                       {7, kReply},
                                       {8, kLast},
                                       {9, ""},
                                       {11, ""},
                                       {10, kLast},
                                   }));
}

TEST(ThreadsTest, JoinsBySubjectOnlyWithoutReferences) {
  struct Case {
    const char* name;
    std::vector<Article> group;
    std::vector<Row> rows;
  };
  // In the second case the thread without an original takes its place from index 0, so both of its
  // replies come before article 1. In the fourth, the reply joins the earlier of the two equal
  // originals.
  const Case cases[] = {
      {"replies before their original",
       {{"", "", "Re: Q"}, {"", "", "re:RE: Q "}, {"", "", "Q"}},
       {{2, ""}, {0, kReply}, {1, kLast}}},
      {"replies without an original make a thread under it",
       {{"", "", "Re: Q"}, {"<x>", "", "Other"}, {"", "", "Re: Q"}},
       {{0, kReply}, {2, kLast}, {1, ""}}},
      {"one reply alone stays a thread", {{"", "", "Re: Q"}, {"", "", "Q?"}}, {{0, ""}, {1, ""}}},
      {"two originals stay apart",
       {{"", "", "Q"}, {"", "", "Q"}, {"", "", "Re: Q"}},
       {{0, ""}, {2, kLast}, {1, ""}}},
      {"an article with References never joins by Subject",
       {{"<o>", "", "Q"}, {"<r>", "<elsewhere>", "Re: Q"}},
       {{0, ""}, {1, ""}}},
      {"an empty Subject joins nothing",
       {{"", "", ""}, {"", "", "Re:"}, {"", "", "Re: "}},
       {{0, ""}, {1, ""}, {2, ""}}},
  };
  // The case's name goes into the failure text, and EXPECT lets the remaining cases run after a
  // mismatch.
  for (const Case& c : cases) EXPECT_EQ(rows_of(order(c.group)), c.rows) << c.name;
}

TEST(ThreadsTest, LoopsSelfReferencesAndDuplicatesCountForNothing) {
  struct Case {
    const char* name;
    std::vector<Article> group;
    std::vector<Row> rows;
  };
  // Where a loop is cut shows in the rows: the article with the lowest index starts the thread. In
  // the loop of three, <a> loses its parent <c>, then <b> hangs under <a>, and <c> and <d> under
  // <b>. Their first level is blank because <b> is the last reply to <a>.
  const Case cases[] = {
      {"each the other's parent",
       {{"<a>", "<b>", "x"}, {"<b>", "<a>", "x"}},
       {{0, ""}, {1, kLast}}},
      {"its own parent", {{"<a>", "<a>", "x"}, {"<b>", "<a> <b>", "x"}}, {{0, ""}, {1, kLast}}},
      {"a loop of three, entered from the side",
       {{"<a>", "<c>", "x"}, {"<b>", "<a>", "x"}, {"<c>", "<b>", "x"}, {"<d>", "<b>", "x"}},
       {{0, ""}, {1, kLast}, {2, kBlank + kReply}, {3, kBlank + kLast}}},
      {"a second article with the same id is nobody's parent",
       {{"<a>", "", "x"}, {"<a>", "", "y"}, {"<c>", "<a>", "z"}},
       {{0, ""}, {2, kLast}, {1, ""}}},
      {"junk in References",
       {{"<a>", "", "x"}, {"<b>", "a> <no good <a> <", "x"}},
       {{0, ""}, {1, kLast}}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows_of(order(c.group)), c.rows) << c.name;
}

TEST(ThreadsTest, AThousandDeepChainShowsItsLastLevelsOfMarks) {
  std::vector<Article> chain;
  for (int i = 0; i < 1000; ++i) {
    std::string references;
    // Each article names at most its 20 nearest ancestors, oldest first, so the last id is its
    // direct parent. Article 0 gets no References and starts the thread.
    for (int k = std::max(0, i - 20); k < i; ++k)
      references += id_of(static_cast<std::size_t>(k)) + " ";
    chain.push_back({id_of(static_cast<std::size_t>(i)), references, "deep"});
  }
  std::reverse(chain.begin(), chain.end());  // the deepest reply has the lowest number
  // After the reversal, the article at depth r has index 999 - r, so the rows must run from 999
  // down to 0.
  const std::vector<ThreadRow> rows = order(chain);
  ASSERT_TRUE(each_once(rows, chain.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].index, chain.size() - 1 - r);
    // Row 3 has three levels, or 6 bytes; row 500 is held to seven, or 14 bytes.
    const std::size_t depth = std::min<std::size_t>(r, kMarkLevels);
    EXPECT_EQ(rows[r].marks.size(), 2 * depth) << r;
  }
  // No article in the chain has a sibling, so the levels above the last mark are all blank: 12
  // blanks, then the mark of a last reply.
  EXPECT_EQ(rows.back().marks, std::string(2 * (kMarkLevels - 1), ' ') + kLast);
}

TEST(ThreadsTest, EveryArticleOnceWhateverReferencesSay) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + random() % 60;
    // With n = 10 and ids = 3, articles must share ids; with ids = 20, at least half of the ids
    // name no article.
    const std::size_t ids = 1 + random() % (2 * n);  // some missing, some shared
    std::vector<Article> group(n);
    for (Article& a : group) {
      if (random() % 8 != 0) a.id = id_of(random() % ids);
      const std::size_t refs = random() % 6;
      // The ids are drawn freely, so an article may name itself, a later article, a missing one or
      // the same one twice, and loops can arise.
      for (std::size_t k = 0; k < refs; ++k) a.references += id_of(random() % ids) + " ";
      // Only four base Subjects exist, so articles without References often meet the rule that
      // joins by Subject.
      a.subject = (random() % 2 ? "Re: s" : "s") + std::to_string(random() % 4);
    }
    const std::vector<ThreadRow> rows = order(group);
    ASSERT_TRUE(each_once(rows, n)) << "round " << round;
    for (const ThreadRow& r : rows) ASSERT_LE(r.marks.size(), 2u * kMarkLevels);
  }
}

TEST(ThreadsTest, BaseSubjectDropsLeadingRe) {
  bool reply = false;
  EXPECT_EQ(base_subject("Re: Re:  Hardware ", &reply), "Hardware");
  EXPECT_TRUE(reply);
  EXPECT_EQ(base_subject("RE:x", &reply), "x");
  // Here reply still holds true from the calls before, so the check that follows also shows that a
  // Subject without the prefix sets it to false.
  EXPECT_EQ(base_subject("Re x", &reply), "Re x");
  EXPECT_FALSE(reply);
  EXPECT_EQ(base_subject("Fwd: Re: x", &reply), "Fwd: Re: x");
}

}  // namespace
}  // namespace articles
