// The search rule: what case folding joins and what it keeps apart, and needles split between
// the pieces of a stream.
#include "text/find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

TEST(FindTest, IgnoresCaseOfAsciiAndLatinLettersOnly) {
  struct Case {
    const char* needle;
    const char* text;
    std::size_t at;
  };
  constexpr std::size_t kNone = std::string_view::npos;
  const Case cases[] = {
      {"abc", "xxABCxx", 2},
      {"ABC", "xxabcxx", 2},
      {"Hello World", "say hello world", 4},
      {"abc", "ab", kNone},
      {"", "anything", kNone},
      // Latin-1 letters in UTF-8, either case in needle or text.
      {"\xC3\xA4rger", "Das \xC3\x84RGER", 4},          // ärger in ÄRGER
      {"\xC3\x89T\xC3\x89", "l'\xC3\xA9t\xC3\xA9", 2},  // ÉTÉ in été
      {"\xC3\xB7", "\xC3\x97", kNone},                  // ÷ is not the small ×
      {"\xC3\x9F", "\xC3\xBF", kNone},                  // ß has no capital here, ÿ stays ÿ
      // A byte 0x80-0x9E after any other lead byte is no Latin capital: left alone.
      {"\xE2\xA0\x9C", "\xE2\x80\x9C", kNone},
      {"\xE2\x80\x9C", "x \xE2\x80\x9C", 2},
      // Punctuation and digits are compared as they stand.
      {"[f8]", "[F8]", 0},
      {"1a", "1A", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextFinder(c.needle).find_in(c.text), c.at) << c.needle << " in " << c.text;
  }
  EXPECT_TRUE(TextFinder("plain ascii").ascii());
  EXPECT_FALSE(TextFinder("\xC3\xA4").ascii());
}

TEST(FindTest, AsciiFoldingChangesTheCapitalsAloneAtEveryPlace) {
  // Every byte value at every place of a word of eight and of the rest after it.
  for (int offset = 0; offset < 11; ++offset) {
    for (int b = 0; b < 256; ++b) {
      std::string text(11, 'x');
      text[static_cast<std::size_t>(offset)] = static_cast<char>(b);
      std::string folded;
      append_ascii_folded(text, folded);
      const char want = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b);
      ASSERT_EQ(folded[static_cast<std::size_t>(offset)], want) << b << " at " << offset;
      ASSERT_EQ(folded.size(), text.size());
    }
  }
}

TEST(FindTest, FindsANeedleSplitAnywhereBetweenPieces) {
  const std::string text = "lorem ipsum dolor sit AMET, \xC3\x84rger und mehr";
  for (const char* needle : {"amet,", "\xC3\xA4rger", "m", "lorem", "mehr"}) {
    const TextFinder finder(needle);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      for (std::size_t second = cut; second <= text.size(); second += 5) {
        StreamFinder stream(finder);
        stream.feed(text.substr(0, cut));
        stream.feed(text.substr(cut, second - cut));
        EXPECT_TRUE(stream.feed(text.substr(second)))
            << needle << " cut at " << cut << ", " << second;
      }
    }
  }
  // The same, the pieces folded where they stand.
  for (const char* needle : {"amet,", "\xC3\xA4rger", "m"}) {
    const TextFinder finder(needle);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      std::string first = text.substr(0, cut), second = text.substr(cut);
      StreamFinder stream(finder);
      stream.feed_in_place(first.data(), first.size());
      EXPECT_TRUE(stream.feed_in_place(second.data(), second.size())) << needle << " at " << cut;
    }
  }
  // And not found where it is not, however the text is cut; found stays found after reset
  // only when found again.
  const TextFinder missing("ameta");
  StreamFinder stream(missing);
  for (char c : text) EXPECT_FALSE(stream.feed(std::string(1, c)));
  const TextFinder present("und");
  StreamFinder again(present);
  EXPECT_TRUE(again.feed(text));
  again.reset();
  EXPECT_FALSE(again.feed("u"));
  EXPECT_TRUE(again.feed("nd"));
}

}  // namespace
}  // namespace text
