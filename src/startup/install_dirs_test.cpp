// The installed data directory, found from a program's path.
#include "startup/install_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testutil/temp_tree.h"

namespace startup {
namespace {

TEST(InstallDirs, FindsTheDataFileFromTheProgramsDirectory) {
  testutil::TempTree tree;
  tree.write("usr/share/orvane/ORVANE.HLP", "help\n");
  tree.mkdir("usr/bin");
  // This bin has no share directory beside it, so a lookup from here must fail.
  tree.mkdir("elsewhere/bin");
  const std::string help = tree.path("usr/share/orvane/ORVANE.HLP");
  // The path is normalised before it is returned, so "usr/bin/../share/orvane" compares equal to
  // help. An absolute data_from_bin replaces the program's directory when the two are joined. A
  // bare "orvane" has no directory part and fails before the disk is asked.
  struct Case {
    std::string program;
    std::string data_from_bin;
    int result;
    std::string found;
  } cases[] = {
      {tree.path("usr/bin/orvane"), "../share/orvane", 0, help},
      {tree.path("usr/bin/orvane"), "../share/orvane/", 0, help},
      {tree.path("usr/bin/orvane"), tree.path("usr/share/orvane"), 0, help},
      {tree.path("usr/orvane"), "share/orvane", 0, help},
      {tree.path("elsewhere/bin/orvane"), "../share/orvane", -1, ""},
      {tree.path("usr/bin/orvane"), "../share/other", -1, ""},
      {"orvane", "../share/orvane", -1, ""},
      {"", "../share/orvane", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " with " + c.data_from_bin);
    // The old value shows that a failed lookup empties out as well.
    std::string out = "stale";
    EXPECT_EQ(find_data_file(out, c.program, c.data_from_bin, "ORVANE.HLP"), c.result);
    EXPECT_EQ(out, c.found);
  }
}

TEST(InstallDirs, RunningProgramPathNamesThisBinary) {
  const std::string self = running_program_path();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  // Compares the files themselves, not the spelling of their paths.
  EXPECT_TRUE(std::filesystem::equivalent(self, "/proc/self/exe"));
}

}  // namespace
}  // namespace startup
