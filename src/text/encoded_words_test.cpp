// Header decoding: RFC 2047's own examples, the forms of encoded words and the malformed ones,
// and the raw text around them.
#include "text/encoded_words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/convert.h"

namespace text {
namespace {

using namespace std::string_literals;

struct Case {
  std::string raw, want;
};

void expect_decoded(const std::vector<Case>& cases, std::string_view declared = "") {
  for (const Case& c : cases) {
    EXPECT_EQ(decode_header_text(c.raw, declared), c.want) << c.raw;
  }
}

TEST(EncodedWords, TheRfcsExamples) {
  expect_decoded({
      {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>"},
      {"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
       "Keld Jørn Simonsen <keld@dkuug.dk>"},
      {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
       "André Pirard <PIRARD@vm1.ulg.ac.be>"},
      {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n"
       "    =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
       "If you can read this you understand the example."},
      {"=?ISO-8859-1?Q?Olle_J=E4rnefors?= <ojarnef@admin.kth.se>",
       "Olle Järnefors <ojarnef@admin.kth.se>"},
      {"Nathaniel Borenstein <nsb@thumper.bellcore.com>\r\n"
       "    (=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)",
       "Nathaniel Borenstein <nsb@thumper.bellcore.com>\r\n"
       "    (\u05DD\u05D5\u05DC\u05E9 \u05DF\u05D1 \u05D9\u05DC\u05D8\u05E4\u05E0)"},
      {"(=?ISO-8859-1?Q?a?=)", "(a)"},
      {"(=?ISO-8859-1?Q?a?= b)", "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a_b?=)", "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a b)"},
  });
}

TEST(EncodedWords, Forms) {
  expect_decoded({
      {"=?utf-8?b?w7w=?= =?UTF-8?q?=c3=bc?=", "üü"},
      {"=?UTF-8?B?w7w?=", "ü"},  // padding left out
      {"=?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=", "Grüße"},
      {"=?utf-8*en-US?B?w7w=?=", "ü"},
      {"=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=", "こんにちは"},
      {"=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "Привет"},
      // A character split between words comes out whole: base64, Q, and the two mixed.
      {"=?UTF-8?B?4oI=?= =?UTF-8?B?rA==?=", "€"},
      {"=?UTF-8?Q?=E2?= =?UTF-8?Q?=82=AC?=", "€"},
      {"=?utf-8?B?4oI=?=\t\n =?UTF-8?q?=AC?=", "€"},
      {"=?ISO-2022-JP?B?GyRCJDMk?= =?ISO-2022-JP?B?cxsoQg==?=", "こん"},
      // Words in different charsets are not joined; one cut short is one replacement.
      {"=?UTF-8?Q?=E2=82?= =?ISO-8859-1?Q?=AC?=", "\uFFFD¬"},
      {"=?UTF-8?Q?=E2=82?= x", "\uFFFD x"},
      // Text between words stays, words stand anywhere.
      {"=?UTF-8?Q?a?= - =?UTF-8?Q?b?=", "a - b"},
      {"Re:=?UTF-8?Q?=C3=BC?=x", "Re:üx"},
      {"\"=?UTF-8?Q?M=C3=BCller?=\" <m@example.org>", "\"Müller\" <m@example.org>"},
      {"=?=?UTF-8?Q?a?=", "=?a"},
      // Controls are characters: the screen makes them visible.
      {"=?UTF-8?Q?=1B[2J=00=C2=9B?=", "\x1B[2J\0\u009B"s},
      {"=?UTF-8?B?/w==?=", "\uFFFD"},
      {"=?ISO-8859-1?Q?=1B=85?=", "\x1B\u0085"},
  });
}

TEST(EncodedWords, MalformedWordsStandAsTheyAre) {
  const std::string long_charset = "=?" + std::string(10000, 'a') + "?Q?x?=";
  const std::vector<std::string> malformed = {
      "=?UTF-8?B?@@@@?=",
      "=?UTF-8?B?w?=",      // a group of one character
      "=?UTF-8?B?w7w==?=",  // padding past the group
      "=?UTF-8?B?w7=w?=",   // padding in the middle
      "=?UTF-8?B?w7w=a===?=",
      "=?UTF-8?Q?a b?=",
      "=?UTF-8?Q?a?b?=",
      "=?UTF-8?Q?"
      "?=",  // empty
      "=?UTF-8?B?"
      "?=",
      "=?UTF-8?Q?=4?=",
      "=?UTF-8?Q?=ZZ?=",
      "=?UTF-8?Q?\xC3\xBC?=",
      "=?UTF-8?X?abc?=",
      "=?UTF-8?QQ?abc?=",
      "=??Q?abc?=",
      "=?UTF 8?Q?abc?=",
      "=?x-unknown?Q?abc?=",
      "=?UTF-8//TRANSLIT?Q?abc?=",
      "=?UTF-8?Q?abc",
      "=?UTF-8?Q?abc?",
      "=?UTF-8?Q?",
      "=?UTF-8?",
      "=?",
      "=",
      long_charset,
  };
  for (const std::string& raw : malformed) {
    EXPECT_EQ(decode_header_text(raw, ""), raw) << raw.substr(0, 40);
    // Next to a good word it stays text, and so do the blanks between them.
    EXPECT_EQ(decode_header_text(raw + " =?UTF-8?Q?=C3=BC?=", ""), raw + " ü") << raw.substr(0, 40);
  }
}

TEST(EncodedWords, RawTextIsUtf8OrInTheDeclaredCharsetOrWindows1252) {
  struct DeclaredCase {
    std::string raw, declared, want;
  };
  for (const DeclaredCase& c : std::vector<DeclaredCase>{
           {"Gr\xC3\xBC\xC3\x9F"
            "e",
            "iso-8859-1", "Grüße"},  // valid UTF-8 stays
           {"J\xFCrgen \x80", "iso-8859-1", "Jürgen \u0080"},
           {"J\xFCrgen \x80", "", "Jürgen €"},
           {"J\xFCrgen \x80", "utf-8", "Jürgen €"},
           {"J\xFCrgen \x80", "x-unknown", "Jürgen €"},
           {"J\xFCrgen \x80", std::string(10000, 'k'), "Jürgen €"},
           {"\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r", "Привет"},
           {"\x82\xB1\x82\xF1", "shift_jis", "こん"},
           // Each stretch between words is judged on its own.
           {"\xC3\xBC =?UTF-8?Q?x?= \xFC", "", "ü x ü"},
           {"\xFC =?UTF-8?Q?=C3=BC?=", "iso-8859-15", "ü ü"},
       }) {
    EXPECT_EQ(decode_header_text(c.raw, c.declared), c.want)
        << c.raw << " in " << c.declared.substr(0, 20);
  }
}

// Whatever the bytes, made of the pieces of encoded words and odd bytes: valid UTF-8.
TEST(EncodedWords, AnyInputGivesValidUtf8) {
  const std::vector<std::string> pieces = {"=?",          "?=",   "?",    "=",   "UTF-8", "utf-16",
                                           "iso-2022-jp", "?B?",  "?Q?",  "_",   "=E2",   "=82",
                                           "4oI",         "GyRC", "/w==", " ",   "\r\n ", "\x1B",
                                           "\xC3",        "\xBC", "\xFF", "\0"s, "\x9B",  "a"};
  const std::vector<std::string> declared = {"", "utf-8", "iso-8859-1", "shift_jis", "utf-16"};
  std::mt19937 random(2047);
  for (int round = 0; round < 3000; ++round) {
    std::string raw;
    for (std::size_t n = random() % 30; n > 0; --n) raw += pieces[random() % pieces.size()];
    const std::string& charset = declared[random() % declared.size()];
    EXPECT_TRUE(valid_utf8(decode_header_text(raw, charset))) << testing::PrintToString(raw);
  }
}

}  // namespace
}  // namespace text
