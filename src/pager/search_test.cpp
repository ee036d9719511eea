// Finding text in bytes and in a text view: the byte finder agrees with the program's one search
// rule (text::TextFinder) in UTF-8 and, over the decoded text, in every single-byte charset, by
// each of its scans; the passes over a view find the first and the last match across
// the buffer's slides, the prefix of a reading view and the end of the text.
#include "pager/search.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "spool/article.h"
#include "testutil/temp_tree.h"
#include "testutil/view.h"
#include "text/find.h"
#include "ui/cp437.h"
#include "ui/unicode.h"

namespace pager {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr Scan kScans[] = {Scan::kFast, Scan::kPortable};

// Where the search rule finds needle first and last in text.
std::size_t rule_first(std::string_view needle, std::string_view text) {
  return text::TextFinder(needle).find_in(text);
}
std::size_t rule_last(std::string_view needle, std::string_view text) {
  const text::TextFinder finder(needle);
  std::size_t last = kNone;
  for (std::size_t from = 0; from < text.size(); ++from) {
    const std::size_t at = finder.find_in(text.substr(from));
    if (at == kNone) break;
    last = from + at;
    from = last;
  }
  return last;
}

TEST(ByteFinderTest, AgreesWithTheSearchRuleInUtf8) {
  // Pieces rich in what folding joins and keeps apart: capitals and small letters, the Latin
  // lead byte alone, continuation bytes after other lead bytes, x and the division sign.
  const std::vector<std::string> pieces = {
      "a",        "A",        "b",        "B",    "\xC3\xA4", "\xC3\x84",     "\xC3\x97",
      "\xC3\xB7", "\xC3\x9F", "\xC3\xBF", "\xC3", "\x84",     "\xE2\x80\x9C", "\xE2\xA0\x9C",
      " ",        "\xC3\x9E", "\xC3\xBE"};
  const std::vector<std::string> valid = {
      "a",        "A",        "b",        "B",        "\xC3\xA4",
      "\xC3\x84", "\xC3\x97", "\xC3\xB7", "\xC3\x9F", "\xE2\x80\x9C",
      " ",        "\xC3\x9E", "\xC3\xBE"};
  std::mt19937 random(7);
  auto pick = [&random](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text, needle;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += pick(pieces);
    const int needle_length = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < needle_length; ++i) needle += pick(valid);
    const ByteFinder finder(needle, text::Charset::kUtf8);
    ASSERT_TRUE(finder.can_match());
    ASSERT_EQ(finder.length(), needle.size());
    SCOPED_TRACE(testing::PrintToString(needle) + " in " + testing::PrintToString(text));
    const std::size_t first = rule_first(needle, text), last = rule_last(needle, text);
    for (Scan scan : kScans) {
      EXPECT_EQ(finder.find(text, false, scan), first) << static_cast<int>(scan);
      EXPECT_EQ(finder.find(text, true, scan), last) << static_cast<int>(scan);
    }
  }
}

// The character each byte of a single-byte charset shows, as UTF-8.
std::string shown_utf8(unsigned char b, text::Charset charset) {
  const char c = static_cast<char>(b);
  const char32_t cp = charset == text::Charset::kCp437
                          ? ui::cp437_to_unicode(b)
                          : text::decode_text(std::string_view(&c, 1), charset)[0];
  std::string out;
  ui::append_utf8(out, cp);
  return out;
}

TEST(ByteFinderTest, AgreesWithTheSearchRuleOverTheTextAsShownInSingleByteCharsets) {
  std::mt19937 random(11);
  for (text::Charset charset : {text::Charset::kCp437, text::Charset::kLatin1,
                                text::Charset::kLatin9, text::Charset::kWindows1252}) {
    SCOPED_TRACE(static_cast<int>(charset));
    // Bytes from a small set, so that matches are common: letters of both cases, Latin letters
    // of both cases in each charset's places, and others.
    const std::string alphabet = "aAbB\xC4\xE4\xC9\xE9\x8E\x84\x90\x82\xD7\xF7\xDF\xFF\x80\x81 ";
    for (int round = 0; round < 1500; ++round) {
      std::string bytes, shown, needle;
      std::vector<std::size_t> byte_at;  // the byte each byte of shown stands for
      const int length = static_cast<int>(random() % 50);
      for (int i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(alphabet[random() % alphabet.size()]);
        bytes.push_back(static_cast<char>(b));
        const std::string s = shown_utf8(b, charset);
        shown += s;
        byte_at.insert(byte_at.end(), s.size(), bytes.size() - 1);
      }
      // A needle of characters the charset shows, its letters of either case.
      const int needle_length = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < needle_length; ++i)
        needle +=
            shown_utf8(static_cast<unsigned char>(alphabet[random() % alphabet.size()]), charset);
      const ByteFinder finder(needle, charset);
      ASSERT_TRUE(finder.can_match()) << needle;
      SCOPED_TRACE(needle + " in " + shown);
      const std::size_t first = rule_first(needle, shown), last = rule_last(needle, shown);
      for (Scan scan : kScans) {
        EXPECT_EQ(finder.find(bytes, false, scan), first == kNone ? kNone : byte_at[first]);
        EXPECT_EQ(finder.find(bytes, true, scan), last == kNone ? kNone : byte_at[last]);
      }
    }
  }
}

TEST(ByteFinderTest, LatinLettersFoldInEachCharset) {
  struct Case {
    text::Charset charset;
    const char* needle;  // UTF-8, as typed
    const char* bytes;
    std::size_t at;
  };
  const Case cases[] = {
      {text::Charset::kUtf8, "\xC3\xA4rger", "Das \xC3\x84RGER", 4},         // ärger in ÄRGER
      {text::Charset::kLatin1, "\xC3\xA4rger", "Das \xC4RGER", 4},           // the same in Latin-1
      {text::Charset::kWindows1252, "\xC3\x89t\xC3\xA9", "l'\xE9T\xC9", 2},  // Été in éTÉ
      {text::Charset::kCp437, "\xC3\xA4rger", "Das \x8ERGER", 4},            // Ä is 0x8E in CP437
      {text::Charset::kCp437, "\xC3\x84", "\x84", 0},                        // and ä 0x84
      {text::Charset::kLatin1, "\xC3\x97", "\xF7", kNone},    // × is no capital of ÷
      {text::Charset::kLatin9, "\xE2\x82\xAC", "5 \xA4", 2},  // € is 0xA4 in Latin-9
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteFinder(c.needle, c.charset).find_first(c.bytes), c.at)
        << c.needle << " in " << c.bytes << " (" << static_cast<int>(c.charset) << ")";
  }
}

TEST(ByteFinderTest, NeedlesThatCannotMatch) {
  EXPECT_FALSE(ByteFinder("", text::Charset::kUtf8).can_match());
  EXPECT_FALSE(ByteFinder("\xC3", text::Charset::kUtf8).can_match());            // not UTF-8
  EXPECT_FALSE(ByteFinder("\xE2\x82\xAC", text::Charset::kLatin1).can_match());  // no €
  EXPECT_FALSE(ByteFinder("\xE4\xB8\xAD", text::Charset::kCp437).can_match());   // no 中
  EXPECT_TRUE(ByteFinder("\xE4\xB8\xAD", text::Charset::kUtf8).can_match());
  EXPECT_EQ(ByteFinder("\xE2\x82\xAC", text::Charset::kLatin1).find_first("\xA4"), kNone);
}

class SearchPassTest : public ::testing::Test {
 protected:
  // Opens view on bytes in charset.
  void open(const std::string& bytes, text::Charset charset = text::Charset::kCp437) {
    ASSERT_EQ(testutil::open_view(view, tree.write("text", bytes), charset), 0);
  }
  testutil::TempTree tree;
  TextView view;
};

// A text of 200 KB with the needle planted once in every 24 KB, each time across a block
// boundary (where the buffer's pieces begin and end) at another place of the needle, and at both
// ends: from every KB, the passes find what a search of the whole text in memory finds.
TEST_F(SearchPassTest, FindsWhatTheWholeTextHoldsAcrossSlides) {
  std::string text(200 * 1024, 'x');
  for (std::size_t i = 0; i < text.size(); i += 61) text[i] = '\n';
  const std::string needle = "Needle";
  std::vector<std::size_t> planted = {0, text.size() - needle.size()};
  for (std::size_t j = 1; j < 8; ++j) planted.push_back(j * 6 * kBlockSize - j % needle.size());
  for (std::size_t at : planted) text.replace(at, needle.size(), "nEEDLE");
  open(text);
  const Needle n(needle);
  for (std::int64_t from = 0; from <= static_cast<std::int64_t>(text.size()); from += 1024) {
    SCOPED_TRACE(from);
    const std::size_t next = rule_first(needle, std::string_view(text).substr(from));
    const SearchResult forward = search_forward(view, n, from, nullptr);
    if (next == kNone) {
      EXPECT_EQ(forward.outcome, SearchResult::kNotFound);
    } else {
      EXPECT_EQ(forward.outcome, SearchResult::kFound);
      EXPECT_EQ(forward.at, from + static_cast<std::int64_t>(next));
    }
    // Backward: the last match that begins before from, wherever it ends.
    const std::size_t expected = rule_last(
        needle, std::string_view(text).substr(
                    0, std::min(text.size(), static_cast<std::size_t>(from) + needle.size() - 1)));
    const SearchResult backward = search_backward(view, n, from, nullptr);
    if (expected == kNone) {
      EXPECT_EQ(backward.outcome, SearchResult::kNotFound);
    } else {
      EXPECT_EQ(backward.outcome, SearchResult::kFound);
      EXPECT_EQ(backward.at, static_cast<std::int64_t>(expected));
    }
  }
}

// A reading view: a head in UTF-8 held in memory, then a body in Latin-1 from the file. A
// needle is found in each part in the part's own charset, never across the two.
TEST_F(SearchPassTest, EachPartOfAReadingViewInItsCharset) {
  const std::string body = "caf\xE9 one\nCAF\xC9 two\n";
  const std::string file = "Subject: x\n\n" + body;
  tree.write("article", file);
  std::optional<spool::Article> article = spool::open_text(tree.path("article"));
  ASSERT_TRUE(article);
  article->charset = text::Charset::kLatin1;
  std::optional<spool::PagedText> paged = spool::stored_text(*article);
  ASSERT_TRUE(paged);
  paged->prefix = "Subject: Caf\xC3\xA9 head\n\n";
  paged->from = static_cast<std::int64_t>(file.size() - body.size());
  ASSERT_EQ(view_open(view, std::move(*paged)), 0);
  ASSERT_EQ(view.prefix_charset, text::Charset::kUtf8);
  const auto head = static_cast<std::int64_t>(view.prefix.size());
  const Needle cafe("caf\xC3\xA9");  // café, typed
  std::vector<std::int64_t> found;
  for (std::int64_t from = 0;;) {
    const SearchResult r = search_forward(view, cafe, from, nullptr);
    if (r.outcome != SearchResult::kFound) break;
    found.push_back(r.at);
    from = r.at + 1;
  }
  EXPECT_EQ(found, (std::vector<std::int64_t>{9, head, head + 9}));
  std::vector<std::int64_t> back;
  for (std::int64_t before = text_end(view);;) {
    const SearchResult r = search_backward(view, cafe, before, nullptr);
    if (r.outcome != SearchResult::kFound) break;
    back.push_back(r.at);
    before = r.at;
  }
  EXPECT_EQ(back, (std::vector<std::int64_t>{head + 9, head, 9}));
  // "head\n\nc" would only match across the end of the prefix: it never does.
  EXPECT_EQ(search_forward(view, Needle("\n\ncaf"), 0, nullptr).outcome, SearchResult::kNotFound);
}

TEST_F(SearchPassTest, AStopAskedEndsThePassBetweenPieces) {
  open(std::string(100000, 'x'));
  int asked = 0;
  const SearchResult r = search_forward(view, Needle("y"), 0, [&asked] { return ++asked == 3; });
  EXPECT_EQ(r.outcome, SearchResult::kStopped);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(search_backward(view, Needle("y"), 100000, [] { return true; }).outcome,
            SearchResult::kStopped);
  EXPECT_EQ(search_forward(view, Needle("y"), 0, nullptr).outcome, SearchResult::kNotFound);
}

}  // namespace
}  // namespace pager
