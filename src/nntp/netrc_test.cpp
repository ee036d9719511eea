/*
 * Checks look_up_netrc against real files in a temporary tree: which entry it picks, when it
 * refuses a file, and how it tells a missing file from an unreadable one. The fixture's write()
 * puts the text at home/.netrc, sets its mode and returns the path for the lookup, so the user's
 * own ~/.netrc plays no part. A test may call write() repeatedly, and each call stands for a new
 * file.
 */
#include "nntp/netrc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testutil/temp_tree.h"

namespace nntp {
namespace {

class NetrcTest : public ::testing::Test {
 protected:
  // The mode is set by chmod once the file exists, because chmod ignores the umask and so gives
  // exactly the bits a case asks for. The default 0600 passes the permission check, leaving the
  // parsing to decide.
  std::string write(const std::string& text, mode_t mode = 0600) {
    const std::string path = tree.write("home/.netrc", text);
    ::chmod(path.c_str(), mode);
    return path;
  }
  testutil::TempTree tree;
};

TEST_F(NetrcTest, FindsTheEntryForTheHost) {
  struct Case {
    const char* text;
    const char* host;
    const char* login;  // asked for; "" for any
    NetrcStatus status;
    const char* found_login;
    const char* found_password;
  };
  // A "default" entry placed first must not end the search: the later "machine news" still wins.
  // In the macdef case the macro's body runs to the blank line, so the "evil" entry inside it is
  // text and not a credential.
  const Case cases[] = {
      {"machine news.example.org login ann password s3cret\n", "news.example.org", "",
       NetrcStatus::kFound, "ann", "s3cret"},
      {"machine NEWS.example.org\n\tlogin ann\n\tpassword s3cret\n", "news.example.org", "",
       NetrcStatus::kFound, "ann", "s3cret"},
      {"machine other login bob password b\nmachine news login ann password a\n", "news", "",
       NetrcStatus::kFound, "ann", "a"},
      {"machine news login bob password b\nmachine news login ann password a\n", "news", "ann",
       NetrcStatus::kFound, "ann", "a"},
      {"default login anon password guest\nmachine news login ann password a\n", "news", "",
       NetrcStatus::kFound, "ann", "a"},
      {"machine other login bob password b\ndefault login anon password guest\n", "news", "",
       NetrcStatus::kFound, "anon", "guest"},
      {"machine news login \"an n\" password \"p w\\\"d\"\n", "news", "", NetrcStatus::kFound,
       "an n", "p w\"d"},
      {"macdef init\nmachine news login evil password x\n\nmachine news login ann password a\n",
       "news", "", NetrcStatus::kFound, "ann", "a"},
      {"machine news login ann\n", "news", "", NetrcStatus::kNone, "", ""},
      {"machine other login bob password b\n", "news", "", NetrcStatus::kNone, "", ""},
      {"machine news login bob password b\n", "news", "ann", NetrcStatus::kNone, "", ""},
  };
  for (const Case& c : cases) {
    const NetrcLookup found = look_up_netrc(write(c.text), c.host, c.login);
    EXPECT_EQ(found.status, c.status) << c.text;
    EXPECT_EQ(found.credentials.login, c.found_login) << c.text;
    EXPECT_EQ(found.credentials.password, c.found_password) << c.text;
  }
}

TEST_F(NetrcTest, ANetrcOthersCanReadIsRefusedNamingIt) {
  // Each mode adds one or two bits to 0600. 0620 lets the group write but not read, so a check for
  // reading alone would miss it.
  for (const mode_t mode : {0644, 0640, 0604, 0620}) {
    const std::string path = write("machine news login ann password s3cret\n", mode);
    const NetrcLookup found = look_up_netrc(path, "news", "");
    EXPECT_EQ(found.status, NetrcStatus::kRefused) << std::oct << mode;
    EXPECT_NE(found.message.find(path), std::string::npos) << found.message;
    EXPECT_EQ(found.message.find("s3cret"), std::string::npos);
    EXPECT_TRUE(found.credentials.password.empty());
  }
}

TEST_F(NetrcTest, NoFileIsNoCredentialsAndADirectoryIsUnreadable) {
  // Asked before mkdir, while nothing exists at the path. Swapping the two steps would lose the
  // kNone case.
  EXPECT_EQ(look_up_netrc(tree.path("home/.netrc"), "news", "").status, NetrcStatus::kNone);
  tree.mkdir("home/.netrc");
  EXPECT_EQ(look_up_netrc(tree.path("home/.netrc"), "news", "").status, NetrcStatus::kUnreadable);
}

}  // namespace
}  // namespace nntp
