// Articles as posted today end to end: a quoted-printable one with encoded words in its head,
// shown decoded and, with t, as stored and back; a multipart one with an attachment; and one
// in ISO-2022-JP.
#include "app.h"

namespace e2e {
namespace {

TEST(MimeJourney, DecodedArticlesAndTheArticleAsStored) {
  App app;
  const std::filesystem::path group = app.spool / "mime";
  make_article(group, 1,
               "From: =?ISO-8859-1?Q?J=FCrgen?= <j@example.org>\n"
               "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus?=\n =?UTF-8?Q?_K=C3=B6ln?=\n"
               "MIME-Version: 1.0\n"
               "Content-Type: text/plain; charset=UTF-8\n"
               "Content-Transfer-Encoding: quoted-printable\n\n"
               "Die Stra=C3=9Fe ist lang, sehr lang, so lang, dass die Zeile umgebrochen =\n"
               "werden muss.\n");
  make_article(group, 2,
               "Subject: photo\nMIME-Version: 1.0\n"
               "Content-Type: multipart/mixed; boundary=\"=_x\"\n\n"
               "--=_x\nContent-Type: text/plain; charset=iso-8859-1\n"
               "Content-Transfer-Encoding: quoted-printable\n\nVoil=E0 la photo.\n"
               "--=_x\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n"
               "Content-Disposition: attachment; filename*=UTF-8''%C3%A9t%C3%A9.png\n\n"
               "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk\n"
               "--=_x--\n");
  make_article(group, 3,
               "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\nMIME-Version: 1.0\n"
               "Content-Type: text/plain; charset=ISO-2022-JP\n\n"
               "\x1b$B$3$s$K$A$O\x1b(B\n");
  auto term = app.start();
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
  term->send_key(Key::Enter);
  E2E_ASSERT_TEXT(*term, "Article Numbers: 1 - 3");
  term->send(" ");
  // The summary: encoded words decoded, the folded Subject joined.
  E2E_EXPECT_TEXT(*term, "Subject: Gr\u00FC\u00DFe aus K\u00F6ln");
  E2E_EXPECT_TEXT(*term, "From: J\u00FCrgen <j@example.org>");
  term->send(" ");
  // The reading view: the soft line break joined, no "=C3=9F" left.
  E2E_ASSERT_TEXT(
      *term, "Die Stra\u00DFe ist lang, sehr lang, so lang, dass die Zeile umgebrochen werden");
  term->send("t");
  E2E_ASSERT_TEXT(*term, "Die Stra=C3=9Fe ist lang");
  E2E_EXPECT_TEXT(*term, "Content-Transfer-Encoding: quoted-printable");
  term->send("t");
  E2E_ASSERT_TEXT(*term, "Die Stra\u00DFe ist lang");
  term->send("q");
  E2E_ASSERT_TEXT(*term, "Article #: 2");
  term->send(" ");
  E2E_ASSERT_TEXT(*term, "Voil\u00E0 la photo.");
  E2E_EXPECT_TEXT(*term, "[Attachment 2: image/png, \u00E9t\u00E9.png, 45 bytes]");
  term->send("q");
  E2E_ASSERT_TEXT(*term, "Article #: 3");
  E2E_EXPECT_TEXT(*term, "Subject: \u65E5\u672C\u8A9E");
  term->send(" ");
  E2E_ASSERT_TEXT(*term, "\u3053\u3093\u306B\u3061\u306F");
  term->send_key(Key::F1);  // out of the pager, past the last article: back at the group
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

}  // namespace
}  // namespace e2e
