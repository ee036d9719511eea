// The spools of real servers end to end: leafnode's, with its own dotted directories beside the
// groups and the groups' real names in leaf.node/groupinfo.
#include "app.h"

namespace e2e {
namespace {

std::string article(int n) {
  return "Subject: article " + std::to_string(n) + "\nFrom: poster@example.org\n\nbody\n";
}

// A spool as leafnode 2 leaves it under /var/spool/news: group directories lower-cased with '-'
// before all-digit components, an .overview in each, numbers from 2, and its own directories.
void make_leafnode_spool(const std::filesystem::path& spool) {
  write_file(spool / "leaf.node" / "groupinfo",
             "alt.2600 3 2 1700000000 Hackers and phreaks\n"
             "alt.Fan.Monty-Python 4 2 1700000000 Nudge nudge\n"
             "comp.lang.c 2 2 1700000000 C\n");
  write_file(spool / "leaf.node" / "lastfetch", "");
  for (const char* dir : {"failed.postings", "message.id/000", "message.id/999", "out.going",
                          "temp.files", "interesting.groups"})
    make_dirs(spool / dir);
  write_file(spool / "interesting.groups" / "alt.2600", "");
  write_file(spool / "interesting.groups" / "alt.Fan.Monty-Python", "");
  for (const auto& [dir, last] : {std::pair{"alt/-2600", 3}, {"alt/fan/monty-python", 4}}) {
    std::string overview;
    for (int n = 2; n <= last; ++n) {
      make_article(spool / dir, n, article(n));
      overview += std::to_string(n) + "\tarticle " + std::to_string(n) + "\n";
    }
    write_file(spool / dir / ".overview", overview);
  }
}

TEST(LeafnodeSpool, ItsOwnDirectoriesAreHiddenAndGroupsHaveTheirRealNames) {
  App app;
  make_leafnode_spool(app.spool);
  // Stored before the server's names were known: the directory's name still finds its line.
  write_file(app.work / "ORVANERC.DAT", "alt.fan.monty-python 2      \r\n");
  auto term = app.start();
  ASSERT_TRUE(text_at(*term, 8, 2, "alt ")) << term->dump();
  for (const char* own :
       {"leaf.node", "message.id", "failed", "out.going", "temp.files", "interesting"})
    EXPECT_FALSE(term->contains(own)) << own << "\n" << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "2600")) << term->dump();
  E2E_EXPECT_TEXT(*term, "fan");
  EXPECT_FALSE(term->contains("-2600")) << term->dump();

  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt.2600 ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 2 ")) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 1 ")) << term->dump();
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt ")) << term->dump();

  term->send("f");
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt.fan ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "Monty-Python")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt.Fan.Monty-Python ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 4, 2, "Last article read: 2 ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 3 ")) << term->dump();
  term->send(" ");
  ASSERT_TRUE(text_at(*term, 0, 0, " ORVANE  Topic: alt.Fan.Monty-Python   Article #:3"))
      << term->dump();
  term->send(" ");  // the end of the text: the next article
  ASSERT_TRUE(text_at(*term, 6, 30, "Article #: 4 ")) << term->dump();
  term->send("n");  // past the last
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 4 ")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
  EXPECT_EQ(app.read_state(),
            "alt.fan.monty-python 2      \r\nalt.2600 1      \r\nalt.Fan.Monty-Python 4      \r\n");
}

}  // namespace
}  // namespace e2e
