// The charset chosen for an article from its head, and decoding from it.
#include "text/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

TEST(Charset, ChosenFromTheDeclarationOrTheBytes) {
  struct Case {
    std::string head;
    Charset want;
  };
  const std::string body =
      "\n\nGr\xC3\xBC\xC3\x9F"
      "e\n";
  for (const Case& c : std::vector<Case>{
           {"Subject: x\nContent-Type: text/plain; charset=utf-8\n\nabc\n", Charset::kUtf8},
           {"content-type: text/plain; CHARSET=\"UTF-8\"\n\n\xE9\n", Charset::kUtf8},
           {"Content-Type: text/plain;\n\tcharset=ISO-8859-1\n\n\xC3\xBC\n", Charset::kLatin1},
           {"Content-Type: text/plain; format=flowed; charset=\"iso-8859-15\"; delsp=no\n\nx\n",
            Charset::kLatin9},
           {"Content-Type: text/plain; charset=windows-1252\r\n\r\nx\r\n", Charset::kWindows1252},
           {"Content-Type: text/plain; charset=us-ascii\n\n\x93quoted\x94\n",
            Charset::kWindows1252},
           {"Content-Type: text/plain; charset=koi8-r\n\n\xC3\xBC\n", Charset::kCp437},
           {"Subject: x" + body, Charset::kUtf8},             // undeclared, valid UTF-8
           {"Subject: x\n\nplain ASCII\n", Charset::kCp437},  // no multi-byte sequence
           {"Subject: J\xFCrgen\n\nGr\xFC\xDF"
            "e\n",
            Charset::kCp437},                                       // Latin-1, undeclared
           {"Subject: x\n\n\xC3\xBC and \xFC\n", Charset::kCp437},  // not valid UTF-8
           {"Subject: x\n\nContent-Type: text/plain; charset=iso-8859-1\n\xC3\xBC\n",
            Charset::kUtf8},  // a line of the body declares nothing
           {"Content-Type: text/plain\n" + body, Charset::kUtf8},
       }) {
    EXPECT_EQ(detect_charset(c.head), c.want) << c.head;
  }
  // A sequence cut by the end of the first 4096 bytes is taken as valid.
  std::string cut = "\xC3\xBC" + std::string(4092, 'a') + "\xE4\xB8\xAD";
  EXPECT_EQ(detect_charset(cut), Charset::kUtf8);
  // Bytes past the first 4096 are not looked at.
  std::string late(4096, 'a');
  late += "\xFF";
  EXPECT_EQ(detect_charset("\xC3\xBC" + late), Charset::kUtf8);
}

TEST(Charset, DecodingGivesTheCharactersAndOneReplacementPerBadByte) {
  EXPECT_EQ(decode_text("Tr\xE8s \x85", Charset::kLatin1), U"Tr\u00E8s \u0085");
  EXPECT_EQ(decode_text("\x80\x81\x93x\x94\x9F", Charset::kWindows1252),
            U"\u20AC\uFFFD\u201Cx\u201D\u0178");
  EXPECT_EQ(decode_text("\xA4\xBD\xE8", Charset::kLatin9), U"\u20AC\u0153\u00E8");
  EXPECT_EQ(decode_text("Gr\xC3\xBC\xC3\x9F"
                        "e \xE4\xB8\xAD \xF0\x9F\x98\x80",
                        Charset::kUtf8),
            U"Gr\u00FC\u00DFe \u4E2D \U0001F600");
  EXPECT_EQ(decode_text("\xC3(\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE4\xB8", Charset::kUtf8),
            U"\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace text
