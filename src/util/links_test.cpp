// Where a chain of links leads as the link rule follows it, with links of the user's own; links of
// other users are refused in the read-state and save tests, which run as another user.
#include "util/links.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testutil/temp_tree.h"

namespace util {
namespace {

namespace fs = std::filesystem;

TEST(FollowAllowedLinks, LeadsToTheFirstNameThatIsNoLink) {
  testutil::TempTree tree;
  tree.write("file", "x");
  tree.mkdir("d/e");
  fs::create_symlink("../file", tree.root() / "d" / "up");
  fs::create_symlink("up", tree.root() / "d" / "next");
  fs::create_symlink(tree.path("file"), tree.root() / "d" / "absolute");
  fs::create_symlink("e/missing", tree.root() / "d" / "dangling");
  fs::create_symlink("loop2", tree.root() / "d" / "loop1");
  fs::create_symlink("loop1", tree.root() / "d" / "loop2");
  struct Case {
    std::string path;
    std::optional<std::string> reached;
  };
  const Case cases[] = {
      {tree.path("file"), tree.path("file")},
      {tree.path("absent"), tree.path("absent")},
      {tree.path("d/up"), tree.path("d/../file")},
      {tree.path("d/next"), tree.path("d/../file")},
      {tree.path("d/absolute"), tree.path("file")},
      {tree.path("d/dangling"), tree.path("d/e/missing")},
      {tree.path("d"), tree.path("d")},
  };
  for (const Case& c : cases) EXPECT_EQ(follow_allowed_links(c.path), c.reached) << c.path;

  errno = 0;
  EXPECT_EQ(follow_allowed_links(tree.path("d/loop1")), std::nullopt);
  EXPECT_EQ(errno, ELOOP);

  // A name without a directory part is a link in the current directory.
  testutil::ChangeDir in_d(tree.root() / "d");
  EXPECT_EQ(follow_allowed_links("next"), "../file");
  EXPECT_EQ(follow_allowed_links("dangling"), "e/missing");
}

}  // namespace
}  // namespace util
