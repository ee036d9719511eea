// Conversion to UTF-8: ORVANE's own charsets and iconv's, invalid and cut-short sequences,
// pieces split anywhere, and names no converter should be asked about.
#include "text/convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace text {
namespace {

using namespace std::string_literals;

// Feeds whole texts to to_utf8 and cut-up ones to Utf8Converter, and compares the UTF-8 that comes
// out. Fixed tables give the expected text for single conversions. Two further tests need no
// expected text: they set one route against another, own charset against iconv alias and one piece
// against many. Where a converter is driven by hand, the order is open, then convert for each
// piece, then finish, which settles a character still held back. An unknown charset in this helper
// fails the test without stopping it, so the comparison still runs on an empty string.
std::string utf8(std::string_view charset, std::string_view bytes) {
  std::string out;
  EXPECT_TRUE(to_utf8(bytes, charset, out)) << charset;
  return out;
}

TEST(Convert, CharactersOfEachCharset) {
  struct Case {
    // Strings with a length, so the rows marked with the s suffix keep their NUL bytes. Some
    // literals are split in two because a hex digit after a \x escape would be read as part of it.
    std::string charset, bytes, want;
  };
  // In the UTF-8 row with "(", C3 lacks its continuation byte and gives one U+FFFD, "(" survives,
  // then ED, A0, 80 and FF give one each: five in all. In UTF-16LE the lone D800 is skipped as two
  // bytes; skipping one would pair D8 with the 41 of "A" and garble what follows.
  for (const Case& c : std::vector<Case>{
           {"utf-8", "Gr\xC3\xBC\xC3\x9F\xE4\xB8\xAD\xF0\x9F\x98\x80", "Grüß中😀"},
           {"UTF8", "\xC3\xA9", "é"},
           {"Latin1", "Tr\xE8s \x85", "Très \u0085"},
           {"ISO-8859-15", "\xA4\xBD", "€œ"},
           {"windows-1252", "\x80\x81\x93x\x94", "€\uFFFD“x”"},
           {"US-ASCII", "\x93x\x94", "“x”"},
           {"iso-8859-2", "\xB1\xE6", "ąć"},
           {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
           {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
           {"iso-2022-jp", "\x1B$B$3$s$K$A$O\x1B(B!", "こんにちは!"},
           {"Shift_JIS", "\x82\xB1\x82\xF1", "こん"},
           {"euc-jp", "\xA4\xB3\xA4\xF3", "こん"},
           {"euc-kr", "\xC7\xD1\xB1\xDB", "한글"},
           {"gb2312", "\xD6\xD0\xCE\xC4", "中文"},
           {"GBK", "\xD6\xD0\xCE\xC4", "中文"},
           {"gb18030", "\x81\x30\x81\x30", "\u0080"},
           {"big5", "\xA4\xA4\xA4\xE5", "中文"},
           {"utf-16",
            "\xFF\xFE"
            "A\0"s,
            "A"},
           {"UTF-16", "\xFE\xFF\0A"s, "A"},
           {"utf-16le", "\x3D\xD8\x00\xDE"s, "😀"},
           // Invalid sequences: one replacement each, and on after it.
           {"euc-kr", "\xC7\x41", "\uFFFDA"},
           {"iso-2022-jp", "\x1B$B$3\xFF$s\x1B(B", "こ\uFFFDん"},
           {"utf-8", "a\xC3(\xED\xA0\x80\xFF", "a\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFD"},
           // A lone surrogate: a replacement for the unit, which keeps the next ones in step.
           {"utf-16le",
            "\x00\xD8"
            "A\0"s,
            "\uFFFDA"},
           {"UTF-32BE", "\0\0\xD8\0\0\0\0A"s, "\uFFFDA"},
           // glibc writes a value beyond U+10FFFF in the old long form: one replacement.
           {"UCS-4", "\0\x11\0\0\0\0\0B"s, "\uFFFDB"},
           {"UCS-4", "\x7F\x11\0\0"s, "\uFFFD"},
           // Cut short by the end: one replacement.
           {"utf-8", "x\xF0\x9F\x98", "x\uFFFD"},
           {"shift_jis", "a\x82", "a\uFFFD"},
           {"utf-16le", "A\0B"s, "A\uFFFD"},
           // Controls are characters like any other.
           {"latin1", "\x1B[31m\0\x85\x7F"s, "\x1B[31m\0\u0085\x7F"s},
           {"utf-8", "\x1B]0;x\x07\xC2\x9B"s, "\x1B]0;x\x07\u009B"},
           {"koi8-r", "\x1B\0"s, "\x1B\0"s},
       }) {
    EXPECT_EQ(utf8(c.charset, c.bytes), c.want) << c.charset << ": " << c.bytes;
  }
}

TEST(Convert, AppendsToWhatIsThere) {
  std::string out = "before:";
  ASSERT_TRUE(to_utf8("\xE9", "koi8-r", out));
  EXPECT_EQ(out, "before:И");
}

TEST(Convert, UnknownAndImplausibleNamesAreRefused) {
  // The names fail for different reasons: "x-unknown-charset" is well formed but unknown, others
  // hold a byte outside the permitted set, and 65 letters are one past the 64-byte limit. The NUL
  // inside "utf\0-8" would end the name early if it were passed on as a C string.
  for (const std::string& name : std::vector<std::string>{
           "",
           "x-unknown-charset",
           "UTF-8//TRANSLIT",
           "UTF-8//IGNORE",
           "../../etc/passwd",
           "utf-8 ",
           "utf\0-8"s,
           "utf-8\xFF",
           std::string(65, 'a'),
           "UTF-8" + std::string(9995, ' '),
           std::string(10000, '8'),
       }) {
    std::string out = "kept";
    EXPECT_FALSE(to_utf8("abc", name, out)) << name.substr(0, 40);
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(Utf8Converter::open(name).has_value());
  }
  // Names with ':' and '_' are asked about.
  EXPECT_TRUE(Utf8Converter::open("ISO_8859-1:1987").has_value());
}

// ORVANE's own single-byte conversions agree with iconv's, asked through aliases that are not
// ORVANE's, byte for byte.
TEST(Convert, OwnCharsetsAgreeWithIconv) {
  struct Case {
    std::string own, iconv_alias;
  };
  for (const Case& c : std::vector<Case>{{"iso-8859-1", "ISO_8859-1:1987"},
                                         {"iso-8859-15", "ISO_8859-15:1998"},
                                         {"windows-1252", "MS-ANSI"}}) {
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      // Bytes without a character count too: 81 in windows-1252 must be U+FFFD by both routes.
      EXPECT_EQ(utf8(c.own, byte), utf8(c.iconv_alias, byte)) << c.own << " byte " << b;
    }
  }
}

// Random texts (bytes of a valid sample mixed with random bytes) in many charsets, converted in
// one piece and in pieces cut at random points: the same valid UTF-8 either way.
TEST(Convert, PiecesCutAnywhereGiveTheSameValidText) {
  struct Case {
    std::string charset, sample;
  };
  // iso-2022-jp and utf-7 carry a shift state across cuts, and utf-16 its byte order. The UCS-4
  // sample is "A" followed by 0x110000, one past the last code point.
  const std::vector<Case> cases = {
      {"utf-8", "Grüß 中文 😀 \xC2\x9B"},
      {"windows-1252", "\x80\x93x\x94\x81"},
      {"iso-8859-2", "\xB1\xE6"},
      {"shift_jis", "\x82\xB1\x82\xF1 abc \x88\x9F"},
      {"euc-jp", "\xA4\xB3\xA4\xF3\x8E\xB1"},
      {"iso-2022-jp", "\x1B$B$3$s\x1B(B abc \x1B$B$K\x1B(B"},
      {"gb18030", "\x81\x30\x81\x30\xD6\xD0"},
      {"big5", "\xA4\xA4\xA4\xE5"},
      {"euc-kr", "\xC7\xD1\xB1\xDB"},
      {"utf-16",
       "\xFF\xFE"
       "A\0\x3D\xD8\x00\xDE"s},
      {"utf-7", "+AGEA4g- x +2D3eAA-"},
      {"UCS-4", "\0\0\0A\0\x11\0\0"s},
  };
  // A fixed seed gives the same texts and cuts on every run, so a failure can be repeated.
  std::mt19937 random(20261225);
  for (const Case& c : cases) {
    for (int round = 0; round < 60; ++round) {
      std::string text;
      const int parts = static_cast<int>(random() % 12);
      for (int p = 0; p < parts; ++p) {
        if (random() % 3 == 0) {
          text.push_back(static_cast<char>(random()));
        } else {
          // Takes the sample from a random offset to its end, so it may start on a trail byte or
          // inside an escape sequence. The offset stays below the size, which means a sample must
          // not be empty.
          text += c.sample.substr(random() % c.sample.size());
        }
      }
      std::string whole;
      ASSERT_TRUE(to_utf8(text, c.charset, whole));
      EXPECT_TRUE(valid_utf8(whole)) << c.charset;

      std::optional<Utf8Converter> converter = Utf8Converter::open(c.charset);
      ASSERT_TRUE(converter.has_value());
      std::string pieces;
      for (std::size_t at = 0; at < text.size();) {
        // Pieces of 0 to 4 bytes, so empty calls are covered. The last may ask for too much: with
        // 6 bytes and at 4, n = 4 takes the remaining 2 and moves at to 8, which ends the loop.
        const std::size_t n = random() % 5;
        converter->convert(std::string_view(text).substr(at, n), pieces);
        at += n;
      }
      // Needed before comparing: whole already has the U+FFFD for a character cut short at the
      // end, while pieces gets it only here.
      converter->finish(pieces);
      EXPECT_EQ(pieces, whole) << c.charset << " round " << round;
    }
  }
}

TEST(Convert, StateCarriesOverBetweenPiecesAndFinishResets) {
  // The copy into std::string makes the comparisons below compare text, not pointers.
  for (const std::string charset : {"utf-8", "shift_jis", "iso-2022-jp"}) {
    std::optional<Utf8Converter> converter = Utf8Converter::open(charset);
    ASSERT_TRUE(converter.has_value());
    // Each start is incomplete: two of the three bytes of 中, a Shift_JIS lead byte, and an escape
    // sequence lacking its last byte.
    const std::string first = charset == "utf-8"       ? "\xE4\xB8"
                              : charset == "shift_jis" ? "\x82"
                                                       : "\x1B$";
    const std::string second = charset == "utf-8"       ? "\xAD"
                               : charset == "shift_jis" ? "\xB1"
                                                        : "B$3";
    const std::string want = charset == "utf-8" ? "中" : "こ";
    std::string out;
    converter->convert(first, out);
    // Held-back bytes must not show yet, not even as U+FFFD.
    EXPECT_EQ(out, "");
    converter->convert(second, out);
    converter->finish(out);
    EXPECT_EQ(out, want) << charset;

    // A text cut short ends in one replacement, and the next text starts afresh.
    out.clear();
    converter->convert(first, out);
    converter->finish(out);
    // Had finish kept the held bytes, "A" would be read together with them; 41 lies in the
    // Shift_JIS trail byte range, for example.
    converter->convert("A", out);
    converter->finish(out);
    EXPECT_EQ(out, "\uFFFDA") << charset;
  }
}

TEST(Convert, MovedConverterKeepsItsState) {
  std::optional<Utf8Converter> converter = Utf8Converter::open("iso-2022-jp");
  ASSERT_TRUE(converter.has_value());
  std::string out;
  // Switches to the two-byte set and writes nothing. The "$3" that follows is こ only if the shift
  // state moves along; in the first state it would be the ASCII characters "$3".
  converter->convert("\x1B$B", out);
  Utf8Converter moved = std::move(*converter);
  // Destroys the moved-from converter while its successor is in use, so it must no longer own the
  // descriptor.
  converter.reset();
  moved.convert("$3", out);
  Utf8Converter assigned = *Utf8Converter::open("utf-8");
  // The target already holds a UTF-8 converter, so assignment has to replace charset, descriptor
  // and shift state together.
  assigned = std::move(moved);
  assigned.convert("$s", out);
  assigned.finish(out);
  EXPECT_EQ(out, "こん");
}

TEST(Convert, ValidUtf8) {
  EXPECT_TRUE(valid_utf8(""));
  EXPECT_TRUE(valid_utf8("a\0\x1B"s));
  EXPECT_TRUE(valid_utf8("中\U0010FFFF"));
  // In turn: a lone continuation byte, an overlong "/", the surrogate D800, 0x110000 just past the
  // limit, a sequence cut short, and a byte that never occurs in UTF-8.
  for (const std::string bad :
       {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "a\xFF"}) {
    EXPECT_FALSE(valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace text
