// The reading view's text: the decoded head lines, then the body as stored (plain articles) or
// decoded by the MIME walk (transfer encodings, parts, charsets, flowed text); places mapped
// between it and the article as stored; and hostile bodies shown bounded and as valid UTF-8
// (what a part declared UTF-8 holds goes as it is: the pager's tests show it on the grid).
#include "spool/reading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testutil/temp_tree.h"
#include "testutil/view.h"
#include "text/convert.h"

namespace spool {
namespace {

class ReadingTest : public ::testing::Test {
 protected:
  // The reading view of bytes as an article, at width 79.
  std::optional<ReadingText> make(const std::string& bytes, int width = 79) {
    const std::optional<Article> article = read_article(tree.write("1", bytes));
    if (!article) return std::nullopt;
    notices = 0;
    return ReadingText::make(*article, width, [this] { ++notices; });
  }
  std::string reading(const std::string& bytes, int width = 79) {
    const std::optional<ReadingText> text = make(bytes, width);
    return text ? testutil::paged_bytes(text->page()) : "(none)";
  }
  testutil::TempTree tree;
  int notices = 0;
};

TEST_F(ReadingTest, PlainArticleIsItsShownHeadersThenItsBodyFromTheFile) {
  const std::string article =
      "Path: a!b\nSubject: s\nX-Other: o\nFrom: f\nSubject: second\nLines: 2\n\nbody\n\xFC\n";
  const std::optional<ReadingText> text = make(article);
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->decoded());
  EXPECT_EQ(notices, 0);
  const PagedText page = text->page();
  EXPECT_EQ(page.prefix, "Subject: s\nFrom: f\nLines: 2\n\n");
  EXPECT_EQ(page.from, static_cast<std::int64_t>(article.find("body")));
  EXPECT_EQ(page.charset, text::Charset::kWindows1252);
  // Places in the body map byte for byte; the head rows map to the article's start.
  const auto prefix = static_cast<std::int64_t>(page.prefix.size());
  EXPECT_EQ(text->to_stored(prefix + 2), page.from + 2);
  EXPECT_EQ(text->to_reading(page.from + 5), prefix + 5);
  EXPECT_EQ(text->to_stored(3), 0);
  EXPECT_EQ(text->to_reading(4), 0);
  // Declared charsets of ORVANE's own, and 7bit or 8bit, are paged as stored too.
  for (const char* head : {"Content-Type: text/plain; charset=ISO-8859-1\n",
                           "Content-Type: TEXT/PLAIN\nContent-Transfer-Encoding: 8bit\n",
                           "MIME-Version: 1.0\nContent-Transfer-Encoding: 7BIT\n"}) {
    const std::optional<ReadingText> t = make(std::string(head) + "\nx\n");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->decoded()) << head;
  }
}

TEST_F(ReadingTest, WireFormArticleKeepsItsFormInTheBody) {
  const std::string article = "Subject: s\r\n\r\n..dot\r\nx\r\n.\r\n";
  const std::optional<ReadingText> text = make(article);
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->decoded());
  const PagedText page = text->page();
  EXPECT_TRUE(page.wire);
  EXPECT_EQ(page.wire_end, static_cast<std::int64_t>(article.size() - 3));
  // Decoded, the doubled dot is undone and the final dot line is no text.
  EXPECT_EQ(reading("Subject: s\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                    "..a=3Db\r\n.\r\n"),
            "Subject: s\n\n.a=b\n");
}

TEST_F(ReadingTest, BodiesAreDecoded) {
  struct Case {
    const char* what;
    std::string article;
    std::string body;  // the reading view after its head rows and the empty row
  };
  const std::string mime = "Subject: s\nMIME-Version: 1.0\n";
  const std::vector<Case> cases = {
      {"quoted-printable with soft breaks",
       mime + "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: "
              "quoted-printable\n\nStra=C3=9Fe n=\naar =3D=\n\nend  \n",
       "Straße naar =\nend\n"},
      {"bad escapes kept",
       mime + "Content-Transfer-Encoding: Quoted-Printable\n\n=ZZ =4 x=\n=", "=ZZ =4 x=\n"},
      {"base64",
       mime + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
              "R3LDvMOfZSBhdXMg\nS8O2bG4K\n",
       "Grüße aus Köln\n"},
      {"a charset through iconv",
       mime + "Content-Type: text/plain; charset=koi8-r\n\n\xF0\xD2\xC9\xD7\xC5\xD4\n", "Привет\n"},
      {"ISO-2022-JP",
       mime + "Content-Type: text/plain; charset=ISO-2022-JP\n\n"
              "\x1B$B$3$s$K$A$O\x1B(B world\n",
       "こんにちは world\n"},
      {"Shift_JIS", mime + "Content-Type: text/plain; charset=Shift_JIS\n\n\x93\xFA\x96\x7B\n",
       "日本\n"},
      {"EUC-KR", mime + "Content-Type: text/plain; charset=euc-kr\n\n\xC7\xD1\xB1\xB9\n", "한국\n"},
      {"GB2312", mime + "Content-Type: text/plain; charset=gb2312\n\n\xD6\xD0\xCE\xC4\n", "中文\n"},
      {"Big5", mime + "Content-Type: text/plain; charset=big5\n\n\xA4\xA4\xA4\xE5\n", "中文\n"},
      {"ISO-8859-2",
       mime + "Content-Type: text/plain; charset=iso-8859-2\n\n\xB3\xF3"
              "d\xBC\n",
       "łódź\n"},
      {"windows-1251", mime + "Content-Type: text/plain; charset=windows-1251\n\n\xC4\xE0\n",
       "Да\n"},
      {"UTF-16 in base64",
       mime + "Content-Type: text/plain; charset=UTF-16LE\nContent-Transfer-Encoding: base64\n\n"
              "SABpAAoA\n",
       "Hi\n"},
      {"UTF-8 as it is, for the view to show",
       mime + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
              "Yf9iCg==\n",
       "a\xFF"
       "b\n"},
      {"an invalid sequence is one replacement",
       mime + "Content-Type: text/plain; charset=shift_jis\nContent-Transfer-Encoding: base64\n\n"
              "gqD/Cg==\n",
       "\u3042\uFFFD\n"},
      {"a charset no converter knows: CP437 glyphs",
       mime + "Content-Type: text/plain; charset=x-unknown-set\nContent-Transfer-Encoding: "
              "quoted-printable\n\nJ=81rgen\n",
       "J\u00FCrgen\n"},
      {"flowed text joined and wrapped, quotes kept",
       mime + "Content-Type: text/plain; format=flowed\n\n"
              "> one two \n> three\nfour five \nsix seven\n-- \nsig\n",
       "> one two three\nfour five six seven\n-- \nsig\n"},
      {"flowed with delsp",
       mime + "Content-Type: text/plain; format=flowed; delsp=yes\n\nHello wor \nld\n",
       "Hello world\n"},
      {"a non-text article is one attachment row",
       mime + "Content-Type: application/pdf; name=\"a.pdf\"\nContent-Transfer-Encoding: "
              "base64\n\nAAAA\n",
       "[Attachment 1: application/pdf, a.pdf, 3 bytes]\n"},
  };
  for (const Case& c : cases) {
    const std::string text = reading(c.article);
    const std::size_t body = text.find("\n\n");
    ASSERT_NE(body, std::string::npos) << c.what << ": " << text;
    EXPECT_EQ(text.substr(body + 2), c.body) << c.what;
  }
  // Flowed paragraphs are cut at the width given.
  EXPECT_EQ(reading(mime + "Content-Type: text/plain; format=flowed\n\n"
                           "aaaa bbbb \ncccc dddd\n",
                    10),
            "Subject: s\n\naaaa bbbb\ncccc dddd\n");
}

TEST_F(ReadingTest, MultipartIsWalked) {
  const std::string article =
      "Subject: s\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed;\n boundary=\"outer\"\n\n"
      "This is a preamble.\n"
      "--outer\n"
      "Content-Type: multipart/alternative; boundary=inner\n\n"
      "--inner\n"
      "Content-Type: text/html; charset=utf-8\n\n<p>html</p>\n"
      "--inner\n"
      "Content-Type: text/plain; charset=iso-8859-1\n"
      "Content-Transfer-Encoding: quoted-printable\n\n"
      "caf=E9\n"
      "--inner--\n"
      "--outer\n"
      "Content-Type: text/plain; charset=koi8-r\n\n\xC4\xC1\n"
      "--outer\n"
      "Content-Type: image/png\n"
      "Content-Disposition: attachment; filename*=UTF-8''%C3%A9t%C3%A9.png\n"
      "Content-Transfer-Encoding: base64\n\n" +
      std::string(76, 'A') + "\n" + std::string(76, 'A') + "\n" +
      "--outer\n"
      "Content-Type: application/octet-stream; name==?UTF-8?Q?r=C3=A9sum=C3=A9.bin?=\n\n" +
      std::string(3000, 'x') + "\n" +
      "--outer--\n"
      "An epilogue.\n";
  EXPECT_EQ(reading(article),
            "Subject: s\n\n"
            "café\n"
            "да\n"
            "[Attachment 4: image/png, été.png, 114 bytes]\n"
            "[Attachment 5: application/octet-stream, résumé.bin, 3 KB]\n");
  EXPECT_EQ(notices, 1);
  // An alternative without text/plain names what it held.
  EXPECT_EQ(reading("Subject: s\nContent-Type: multipart/alternative; boundary=b\n\n--b\n"
                    "Content-Type: text/html\n\n<b>x</b>\n--b\nContent-Type: text/enriched\n\n"
                    "x\n--b--\n"),
            "Subject: s\n\n[Alternative: text/html, text/enriched]\n");
  // A boundary that never closes ends with the article; a part with no head is text/plain.
  EXPECT_EQ(reading("Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\none\n"
                    "--b\n\ntwo"),
            "Subject: s\n\none\ntwo\n");
}

TEST_F(ReadingTest, DecodingCallsTheNoticeAsItGoesOn) {
  // 1 MB of body: at its start and after every 256 KB.
  const std::string line = std::string(1023, 'x') + "\n";
  std::string body;
  while (body.size() < 1024 * 1024) body += line;
  ASSERT_TRUE(make("Subject: s\nContent-Transfer-Encoding: quoted-printable\n\n" + body));
  EXPECT_EQ(notices, 4);
  // A body paged as stored is not decoded, and calls nothing.
  ASSERT_TRUE(make("Subject: s\n\n" + body));
  EXPECT_EQ(notices, 0);
}

TEST_F(ReadingTest, PlacesMapThroughAnchors) {
  std::string body;
  for (int i = 0; i < 2000; ++i) body += "line=20" + std::to_string(i) + "\n";
  const std::string article = "Subject: s\nContent-Transfer-Encoding: quoted-printable\n\n" + body;
  const std::optional<ReadingText> text = make(article);
  ASSERT_TRUE(text);
  const std::string decoded = testutil::paged_bytes(text->page());
  // A place in the decoded text maps to the start of a stored line at or before it, not far off.
  const auto at = static_cast<std::int64_t>(decoded.find("line 1000\n"));
  const std::int64_t stored = text->to_stored(at);
  const auto want = static_cast<std::int64_t>(article.find("line=201000\n"));
  EXPECT_LE(stored, want);
  EXPECT_GT(stored, want - 4096);
  EXPECT_EQ(article[static_cast<std::size_t>(stored - 1)], '\n');
  // And back: near where it came from, at the start of a line.
  const std::int64_t back = text->to_reading(stored);
  EXPECT_LE(back, at);
  EXPECT_GT(back, at - 4096);
  EXPECT_EQ(decoded[static_cast<std::size_t>(back - 1)], '\n');
}

TEST_F(ReadingTest, HostileBodiesAreShownBoundedAndValid) {
  std::string deep = "Subject: s\nContent-Type: multipart/mixed; boundary=b0\n\n";
  for (int i = 1; i <= 1000; ++i)
    deep += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=b" +
            std::to_string(i) + "\n\n";
  deep += "deepest\n";
  const std::vector<std::string> cases = {
      "Subject: s\nContent-Transfer-Encoding: base64\n\n" + std::string(1 << 20, 'Q'),
      "Subject: s\nContent-Transfer-Encoding: quoted-printable\n\n" + std::string(1 << 20, '='),
      "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n" + std::string(1 << 20, 'h') +
          "\n\nbody\n",
      "Subject: s\nContent-Type: text/plain; charset=" + std::string(10000, 'k') + "\n\nx\n",
      "Subject: s\nContent-Type: text/plain; format=flowed\n\n" + std::string(1 << 20, ' ') + "\n",
      "Subject: s\nContent-Type: text/plain; charset=iso-2022-jp\nContent-Transfer-Encoding: "
      "quoted-printable\n\n=1B[2J=C2=9B=00=FF=1B$B=E4=B8\n",
      "Subject: s\nContent-Type: image/p\xFFng\n\nx\n",  // a type that is no UTF-8, named
      deep,
  };
  for (const std::string& article : cases) {
    const std::string text = reading(article);
    EXPECT_TRUE(text::valid_utf8(text)) << article.substr(0, 80);
    EXPECT_LT(text.size(), article.size() + 4096) << article.substr(0, 80);
  }
  // Base64 without end decodes to its bytes; the deep nesting ends as one attachment row.
  EXPECT_EQ(reading(cases[0]).size(), std::string("Subject: s\n\n").size() + (3 << 20) / 4 + 1);
  EXPECT_NE(reading(deep).find("[Attachment 1: multipart/mixed, "), std::string::npos);
}

// The sample spool's articles as posted today read decoded, each with the line that shows it.
TEST_F(ReadingTest, TheSampleSpoolsArticlesOfTodayReadDecoded) {
  const std::filesystem::path group =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
      "examples/spool/misc/test";
  const struct {
    const char* name;
    std::vector<std::string> shown;
  } cases[] = {
      {"1",
       {"Subject: Gr\u00FC\u00DFe aus K\u00F6ln: quoted-printable\n",
        "From: J\u00FCrgen Wei\u00DF <jw@sample.example>\n",
        "mit weichen Zeilenumbr\u00FCchen auf mehrere Zeilen verteilt"}},
      {"2",
       {"Subject: \u041F\u0440\u0438\u0432\u0435\u0442: KOI8-R in base64\n",
        "\u041F\u0440\u0438\u0432\u0435\u0442 \u0438\u0437 \u041C\u043E\u0441\u043A\u0432\u044B!"}},
      {"3",
       {"Of the alternative only this plain text part is shown",
        "[Attachment 3: image/png, fractal.png, 768 bytes]\n"}},
      {"4",
       {"Subject: \u65E5\u672C\u8A9E\u306E\u8A18\u4E8B\n",
        "\u3053\u3093\u306B\u3061\u306F\u3001\u4E16\u754C\u3002"}},
      {"5", {"> This quoted paragraph was written as several short lines, each but the last\n"}},
  };
  for (const auto& c : cases) {
    const std::optional<Article> article = read_article((group / c.name).string());
    ASSERT_TRUE(article) << c.name;
    const std::optional<ReadingText> text = ReadingText::make(*article, 79, {});
    ASSERT_TRUE(text) << c.name;
    const std::string shown = testutil::paged_bytes(text->page());
    for (const std::string& line : c.shown)
      EXPECT_NE(shown.find(line), std::string::npos) << c.name << ": " << line << "\n" << shown;
    EXPECT_EQ(shown.find("<html>"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace spool
