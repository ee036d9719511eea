// The charset chosen for an article from its declaration and first bytes, and decoding from it.
#include "text/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

TEST(Charset, ChosenFromTheDeclarationOrTheBytes) {
  struct Case {
    std::string declared;
    std::string probe;
    Charset want;
  };
  const std::string umlauts =
      "Gr\xC3\xBC\xC3\x9F"
      "e\n";
  for (const Case& c : std::vector<Case>{
           {"utf-8", "abc\n", Charset::kUtf8},
           {"UTF8", "\xE9\n", Charset::kUtf8},  // declared wins over the bytes
           {"ISO-8859-1", umlauts, Charset::kLatin1},
           {"iso-8859-15", "x", Charset::kLatin9},
           {"windows-1252", "x", Charset::kWindows1252},
           {"us-ascii", "\x93quoted\x94\n", Charset::kWindows1252},
           {"koi8-r", umlauts, Charset::kCp437},  // a charset of others: not one of ours
           {"", umlauts, Charset::kUtf8},         // undeclared, valid UTF-8
           {"", "plain ASCII\n", Charset::kWindows1252},
           {"", "J\xFCrgen\n", Charset::kWindows1252},          // Latin-1, undeclared
           {"", "\xC3\xBC and \xFC\n", Charset::kWindows1252},  // not valid UTF-8
       }) {
    EXPECT_EQ(charset_for(c.declared, c.probe), c.want) << c.declared << " " << c.probe;
  }
  // A sequence cut by the end of the probe is taken as valid.
  std::string cut = "\xC3\xBC" + std::string(kCharsetProbe - 4, 'a') + "\xE4\xB8\xAD";
  EXPECT_EQ(charset_for("", cut), Charset::kUtf8);
  // Bytes past the probe are not looked at.
  std::string late(kCharsetProbe, 'a');
  late += "\xFF";
  EXPECT_EQ(charset_for("", "\xC3\xBC" + late), Charset::kUtf8);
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
