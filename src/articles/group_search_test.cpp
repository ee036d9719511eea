// Search in a group: what of an article is searched (Subject and From decoded, the body as its
// reading view shows it, in UTF-8 whatever its charset) and what is not, and the walk over a
// group's articles.
#include "articles/group_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil/file_source.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "ui/screen.h"

namespace articles {
namespace {

class GroupSearchTest : public ::testing::Test {
 protected:
  bool holds(const std::string& text, const std::string& needle) {
    // Asked of the article alone, and of a group that holds it alone: both answer the same.
    const std::optional<spool::Article> article = spool::read_article(tree.write("g/1", text));
    EXPECT_TRUE(article);
    const text::TextFinder finder(needle);
    const bool holds = article && article_holds(*article, finder);
    ui::Progress progress([](std::string_view) {});
    const SearchResult in_group =
        find_in_group(spool::local_spool(), tree.path("g"), {1}, 0, finder, progress, {});
    EXPECT_EQ(in_group.outcome, holds ? SearchResult::kFound : SearchResult::kNotFound) << needle;
    return holds;
  }

  ui::TestScreen screen;
  testutil::TempTree tree;
};

TEST_F(GroupSearchTest, SearchesSubjectFromAndTheDecodedBody) {
  const std::string plain =
      "Subject: Portable LINE reading\nFrom: =?UTF-8?Q?J=C3=BCrgen_Kraus?= <jk@x>\n"
      "Organization: Tarnwood Labs\nDate: Tue, 5 Mar 2024\n\nUse fgets in a loop.\n";
  const std::string qp =
      "Subject: s\nContent-Type: text/plain; charset=UTF-8\n"
      "Content-Transfer-Encoding: quoted-printable\n\nsoft=\nbreak and caf=C3=A9\n";
  const std::string base64 =
      "Subject: s\nContent-Transfer-Encoding: base64\n\naGlkZGVuIGluIGJhc2U2NA==\n";
  const std::string multipart =
      "Subject: s\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=b\n\n"
      "--b\nContent-Type: text/plain\n\nthe plain part\n--b\nContent-Type: text/html\n\n"
      "<p>only in html</p>\n--b--\n";
  const std::string wire = "Subject: s\r\nFrom: w@x\r\n\r\n..dot line\r\nlast line\r\n.\r\n";
  // "Grüße" in UTF-8, in ISO-8859-1 as stored and quoted-printable, in undeclared 8-bit text
  // (windows-1252, with its quotation marks) and in an encoded word; and the UTF-8 bytes of it in
  // an ISO-8859-1 body, which read as other letters there.
  const std::string utf8 =
      "Subject: s\nContent-Type: text/plain; charset=UTF-8\n\nViele Gr\u00FC\u00DFe\n";
  const std::string latin1 =
      "Subject: s\nContent-Type: text/plain; charset=ISO-8859-1\n\nViele Gr\xFC\xDF"
      "e\n";
  const std::string latin1_qp =
      "Subject: s\nContent-Type: text/plain; charset=ISO-8859-1\n"
      "Content-Transfer-Encoding: quoted-printable\n\nViele Gr=FC=DFe\n";
  const std::string cp1252 =
      "Subject: s\n\nViele \x93Gr\xFC\xDF"
      "e\x94\n";
  const std::string encoded_word = "Subject: =?ISO-8859-1?Q?Viele_Gr=FC=DFe?=\n\nbody\n";
  const std::string utf8_as_latin1 =
      "Subject: s\nContent-Type: text/plain; charset=ISO-8859-1\n\nViele Gr\u00FC\u00DFe\n";
  struct Case {
    const std::string* text;
    const char* needle;
    bool found;
  };
  const Case cases[] = {
      {&plain, "line reading", true},         // Subject, case ignored
      {&plain, "j\xC3\xBCrgen kraus", true},  // From, decoded
      {&plain, "FGETS IN", true},             // the body
      {&plain, "Subject", false},             // a field's name is not its text
      {&plain, "Tarnwood", false},            // nor are the other fields searched
      {&qp, "softbreak", true},               // quoted-printable undone
      {&qp, "CAF\xC3\x89", true},             // and its UTF-8, Latin case ignored
      {&qp, "=C3", false},
      {&base64, "hidden in base64", true},
      {&base64, "aGlkZGVu", false},
      {&multipart, "plain part", true},
      {&multipart, "only in html", false},  // of an alternative, the plain text alone
      {&wire, "last line", true},
      {&utf8, "gr\u00FC\u00DFe", true},
      {&utf8, "GR\u00DC\u00DFE", true},  // Latin case ignored; ß has no capital
      {&utf8, "GRUSSE", false},
      {&latin1, "GR\u00DC\u00DFE", true},
      {&latin1_qp, "gr\u00FC\u00DFe", true},
      {&cp1252, "\u201CGr\u00FC\u00DFe\u201D", true},
      {&encoded_word, "viele gr\u00FC\u00DFe", true},
      {&utf8_as_latin1, "gr\u00FC\u00DFe", false},
      {&utf8_as_latin1, "gr\u00C3\u00BC\u00C3", true},  // what those bytes read as
  };
  for (const Case& c : cases)
    EXPECT_EQ(holds(*c.text, c.needle), c.found) << c.needle << " in " << *c.text;
}

TEST_F(GroupSearchTest, FindsATextAcrossTheReadsOfALongBody) {
  const std::string body(64 * 1024 - 3, 'x');
  EXPECT_TRUE(holds("Subject: s\n\n" + body + "needle\n", "needle"));
  EXPECT_TRUE(holds("Subject: s\n\n" + std::string(200000, 'y') + "needle", "NEEDLE"));
  EXPECT_FALSE(holds("Subject: s\n\n" + body + "needl\n", "needle"));
}

TEST_F(GroupSearchTest, WalksTheGroupFromTheArticleAfterTheCurrentOne) {
  const std::vector<spool::ArticleNum> numbers = {3, 5, 7, 9, 11};
  for (spool::ArticleNum n : numbers)
    tree.write("g/" + std::to_string(n), "Subject: number " + std::to_string(n) + "\n\nbody\n");
  tree.write("g/9", "Subject: the one\n\nbody\n");
  std::filesystem::remove(tree.path("g/7"));  // expired since the scan: passed over
  const std::string dir = tree.path("g");
  ui::Progress progress([](std::string_view) {});
  const auto find = [&](std::size_t from, const char* needle) {
    return find_in_group(spool::local_spool(), dir, numbers, from, text::TextFinder(needle),
                         progress, {});
  };
  SearchResult r = find(1, "THE ONE");
  EXPECT_EQ(r.outcome, SearchResult::kFound);
  EXPECT_EQ(r.index, 3u);
  EXPECT_EQ(find(4, "the one").outcome, SearchResult::kNotFound);  // no going round
  EXPECT_EQ(find(5, "body").outcome, SearchResult::kNotFound);     // past the last
  r = find(0, "number 3");
  EXPECT_EQ(r.index, 0u);
}

TEST_F(GroupSearchTest, ThroughAnotherSourceEachArticleIsItsFileAndAFailureEndsTheSearch) {
  const std::vector<spool::ArticleNum> numbers = {3, 5, 7, 9, 11};
  for (spool::ArticleNum n : numbers)
    tree.write("cache/" + std::to_string(n), "Subject: number " + std::to_string(n) + "\n\nb\n");
  ui::Progress progress([](std::string_view) {});
  testutil::FileSource source(tree.path("cache"), 11, {7});
  SearchResult r =
      find_in_group(source, "news.group", numbers, 1, text::TextFinder("number 9"), progress, {});
  EXPECT_EQ(r.outcome, SearchResult::kFound);
  EXPECT_EQ(r.index, 3u);
  EXPECT_EQ(source.asked, (std::vector<spool::ArticleNum>{5, 7, 9}));  // 7 gone: passed over
  r = find_in_group(source, "news.group", numbers, 0, text::TextFinder("nowhere"), progress, {});
  EXPECT_EQ(r.outcome, SearchResult::kFailed);
  EXPECT_EQ(r.index, 4u);
  EXPECT_EQ(r.failure, testutil::kSourceFailure);
}

TEST_F(GroupSearchTest, EscStopsTheSearchOnceItsProgressShows) {
  std::vector<spool::ArticleNum> numbers;
  for (spool::ArticleNum n = 1; n <= 50; ++n) {
    tree.write("g/" + std::to_string(n), "Subject: s\n\nbody\n");
    numbers.push_back(n);
  }
  struct Restore {
    std::chrono::milliseconds after = ui::progress_after();
    ~Restore() { ui::progress_after() = after; }
  } restore;
  ui::progress_after() = std::chrono::milliseconds(0);
  std::vector<std::string> shown;
  ui::Progress progress([&](std::string_view text) { shown.emplace_back(text); });
  screen.backend.push_keys({'x', ui::key::kEsc, 'y'});
  const SearchResult r = find_in_group(spool::local_spool(), tree.path("g"), numbers, 10,
                                       text::TextFinder("nowhere"), progress, {});
  EXPECT_EQ(r.outcome, SearchResult::kStopped);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Searching: 0 of 40 articles. ESC stops.");
  EXPECT_EQ(screen.backend.keys_left(), 1u);  // the key after ESC is left for what follows
}

}  // namespace
}  // namespace articles
