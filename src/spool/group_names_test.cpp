// leafnode's directory names for real group names, and its groupinfo read into the names that
// differ from them.
#include "spool/group_names.h"

#include <gtest/gtest.h>

#include "testutil/temp_tree.h"

namespace spool {
namespace {

// Checks the naming rule on single names, then a whole groupinfo written to a temporary tree and
// read back as a map.
TEST(LeafnodeDirName, LowerCasedWithADashBeforeAllDigitComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"alt.2600", "alt.-2600"},         {"alt.Fan.Monty-Python", "alt.fan.monty-python"},
      {"comp.sys.486", "comp.sys.-486"}, {"comp.lang.c", "comp.lang.c"},
      {"alt.2600a.x1", "alt.2600a.x1"},  {"42", "-42"},
      {"de.\xC4rger", "de.\xC4rger"},  // bytes beyond ASCII as they are
  };
  for (const auto& [real, dir] : cases) EXPECT_EQ(leafnode_dir_name(real), dir) << real;
}

TEST(ReadGroupNames, KeepsTheNamesThatDifferFromTheirDirectories) {
  testutil::TempTree tree;
  // The lines cover a directory shared by two names, an empty line, a TAB after the name, a CR LF
  // ending and a last line without LF.
  tree.write("spool/leaf.node/groupinfo",
             "alt.2600 4 2 1700000000 Hackers\n"
             "alt.Fan.Monty-Python 3 2 1700000000 Spam, spam\n"
             "comp.lang.c 9 2 1700000000 C\n"
             "alt.fan.Monty-python 3 2 1700000000 the same directory again\n"
             "\n"
             "alt.tab\t1 1 1 TAB-separated\r\n"
             "alt.Last 1 1 1 no line end");
  // comp.lang.c and alt.tab are absent because their directories have the same names, and
  // alt.fan.Monty-python because an earlier line took its directory.
  EXPECT_EQ(read_group_names(tree.path("spool")),
            (GroupNames{{"alt.-2600", "alt.2600"},
                        {"alt.fan.monty-python", "alt.Fan.Monty-Python"},
                        {"alt.last", "alt.Last"}}));
  // No groupinfo exists under this root, so the stream fails to open and no line is read.
  EXPECT_EQ(read_group_names(tree.path("elsewhere")), GroupNames{});
}

}  // namespace
}  // namespace spool
