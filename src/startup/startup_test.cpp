// Start-up in its order, the search along PATH and terminate, on the memory backend.
#include "startup/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"

namespace startup {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("spool/comp/1", "Subject: a\n");
    tree.mkdir("work");
  }

  // Runs the whole program; returns how it ended, or nullopt when the keys ran out first.
  std::optional<ui::ProgramExit> run(std::initializer_list<ui::KeyCode> keys, const char* path,
                                     const std::string& cwd) {
    testutil::ChangeDir in(cwd);
    screen.backend.push_keys(keys);
    try {
      run_program(tree.path("spool"), path);
    } catch (const ui::ProgramExit& e) {
      return e;
    } catch (const ui::NoMoreKeys&) {
    }
    return std::nullopt;
  }

  ui::TestScreen screen;
  ui::ExitThrows exit_throws;
  testutil::TempTree tree;
};

TEST_F(StartupTest, FindOnPathSearchesCurrentDirectoryThenPath) {
  tree.write("a/ORVANERC.DAT", "");
  tree.write("b/ORVANERC.DAT", "");
  tree.write("b/ORVANE.HLP", "");
  tree.mkdir("c/ORVANE.HLP");  // a directory of that name counts too
  testutil::ChangeDir in(tree.path("work"));
  struct Case {
    std::string path;
    const char* name;
    int result;
    std::string found;
  } cases[] = {
      {tree.path("a") + "/::" + tree.path("b"), "ORVANERC.DAT", 0,
       tree.path("a") + "/ORVANERC.DAT"},
      // std::string(":") rather than the literal on the left: GCC 12 at -O3 reports a false
      // -Wrestrict inside libstdc++ for a one-character literal joined to a temporary.
      {std::string(":") + tree.path("x") + "::" + tree.path("b"), "ORVANE.HLP", 0,
       tree.path("b") + "/ORVANE.HLP"},
      {tree.path("c"), "ORVANE.HLP", 0, tree.path("c") + "/ORVANE.HLP"},
      {tree.path("x"), "ORVANE.HLP", -1, ""},
      {"", "ORVANE.HLP", -1, ""},
      {"::", "ORVANE.HLP", -1, ""},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(find_on_path(out, c.name, c.path), c.result) << c.path;
    EXPECT_EQ(out, c.found) << c.path;
  }
  // The current directory wins and gives the bare name.
  tree.write("work/ORVANERC.DAT", "");
  std::string out;
  EXPECT_EQ(find_on_path(out, "ORVANERC.DAT", tree.path("a")), 0);
  EXPECT_EQ(out, "ORVANERC.DAT");
}

TEST_F(StartupTest, FirstRunCreatesTheReadStateFileAndShowsTheBaseScreen) {
  EXPECT_FALSE(run({}, nullptr, tree.path("work")));
  EXPECT_EQ(tree.read("work/ORVANERC.DAT"), "");
  EXPECT_TRUE(std::filesystem::exists(tree.path("work/ORVANERC.DAT")));
  {
    testutil::ChangeDir in(tree.path("work"));
    const articles::Session found = locate_files("");
    EXPECT_EQ(found.newsrc_path, "ORVANERC.DAT");
    EXPECT_TRUE(found.help_missing());
  }
  EXPECT_EQ(ui::row_text(1).substr(2, 46), "REV: 1.22                 >>>>>> ORVANE <<<<<<");
  EXPECT_EQ(ui::cell_at(0, 0), (ui::Cell{0xC9, 0x17}));
  EXPECT_EQ(ui::cell_at(1, 2).attr, 0x17);
  EXPECT_EQ(ui::cell_at(5, 1).attr, 0x71);
  EXPECT_FALSE(ui::cursor_shown());
  // The warning came with the alert melody and five seconds (91 ticks) of pause.
  EXPECT_FALSE(screen.sound.events().empty());
  EXPECT_GE(screen.sound.reads(), 91);
}

TEST_F(StartupTest, ReadStateAndHelpFoundAlongPath) {
  tree.write("bin/ORVANERC.DAT", "comp 0      \r\n");
  tree.write("bin/ORVANE.HLP", "help\n");
  const std::string path = tree.path("nowhere") + ":" + tree.path("bin");
  EXPECT_FALSE(run({ui::key::kEnter}, path.c_str(), tree.path("work")));
  {
    testutil::ChangeDir in(tree.path("work"));
    const articles::Session found = locate_files(path);
    EXPECT_EQ(found.newsrc_path, tree.path("bin") + "/ORVANERC.DAT");
    EXPECT_EQ(found.help_path, tree.path("bin") + "/ORVANE.HLP");
  }
  EXPECT_FALSE(std::filesystem::exists(tree.path("work/ORVANERC.DAT")));
  EXPECT_EQ(ui::row_text(4).substr(2, 25), "Last article read: 0     ");
  EXPECT_TRUE(screen.sound.events().empty());  // no warning
}

TEST_F(StartupTest, EscAtTheRootEndsWithStatusZeroAndTheScreenCleared) {
  auto end = run({ui::key::kEsc}, nullptr, tree.path("work"));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 0);
  EXPECT_EQ(end->message, "");
  EXPECT_EQ(ui::depth(), -1);
  EXPECT_TRUE(ui::cursor_shown());
  for (int r = 0; r < ui::kRows; ++r) EXPECT_EQ(ui::row_text(r), std::string(80, ' '));
  EXPECT_EQ(ui::cell_at(0, 0).attr, 0x07);
}

TEST_F(StartupTest, UnwritableCurrentDirectoryEndsWithStatusZero) {
  const std::string gone = tree.mkdir("gone");
  testutil::ChangeDir in(gone);
  std::filesystem::remove(gone);  // nothing can be created in a directory that no longer exists
  screen.backend.push_keys({});
  try {
    run_program(tree.path("spool"), nullptr);
    FAIL();
  } catch (const ui::ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(screen.sound.events().size(), 36u);  // two alerts
}

// A link named ORVANERC.DAT that leads nowhere is followed to create the file only when it is
// the user's (or the directory owner's); one of anybody else creates nothing and ends the run.
TEST_F(StartupTest, ALinkOfAnotherUserIsNotFollowedToCreateTheReadState) {
  std::filesystem::create_symlink("../made", tree.path("work/ORVANERC.DAT"));
  EXPECT_FALSE(run({}, nullptr, tree.path("work")));
  EXPECT_TRUE(std::filesystem::exists(tree.path("made")));  // the user's own link

  if (::geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  std::filesystem::remove(tree.path("made"));
  ASSERT_EQ(::lchown(tree.path("work/ORVANERC.DAT").c_str(), 12345, 12345), 0);
  auto end = run({}, nullptr, tree.path("work"));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 0);
  EXPECT_FALSE(std::filesystem::exists(tree.path("made")));
}

TEST_F(StartupTest, MonochromeDisplayDrawsEverythingGreyOnBlack) {
  screen.backend.set_video_mode(7);
  EXPECT_FALSE(run({}, nullptr, tree.path("work")));
  EXPECT_EQ(ui::cell_at(0, 0).attr, 0x07);
  EXPECT_EQ(ui::cell_at(1, 2).attr, 0x07);
  EXPECT_EQ(ui::cell_at(5, 1).attr, 0x70);
  EXPECT_EQ(ui::cell_at(8, 2).attr, 0x70);  // the highlight
  for (const ui::ColorPair& p : ui::color_scheme()) EXPECT_EQ(p.attribute(), 0x07);
}

// The message of an empty spool is printed after the screen is given back, where it stays.
TEST_F(StartupTest, EmptySpoolRootEndsTheProgramNormallyWithItsMessage) {
  const std::string empty = tree.mkdir("emptyspool");
  testutil::ChangeDir in(tree.path("work"));
  try {
    run_program(empty, nullptr);
    FAIL();
  } catch (const ui::ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.message, "Sorry!   Empty newsgroup. Try another one.");
  }
  EXPECT_FALSE(screen.sound.events().empty());  // with the alert melody
  EXPECT_EQ(ui::depth(), -1);
}

TEST(SpoolRoot, WhatCannotBeReadAsADirectoryIsNamedWithTheReason) {
  testutil::TempTree tree;
  tree.mkdir("spool");
  tree.write("file", "");
  struct Case {
    std::string dir;
    std::string failure;  // empty: usable
  } cases[] = {
      {tree.path("spool"), ""},
      {"", ""},  // the root directory
      {tree.path("missing"), "Cannot read the news spool \"" + tree.path("missing") +
                                 "\" (ORVANEDIR): No such file or directory."},
      {tree.path("file"),
       "Cannot read the news spool \"" + tree.path("file") + "\" (ORVANEDIR): Not a directory."},
      {tree.path("file") + "/x",
       "Cannot read the news spool \"" + tree.path("file") + "/x\" (ORVANEDIR): Not a directory."},
      {"/no/such\x1b[2J\ndir",
       "Cannot read the news spool \"/no/such\\x1b[2J\\x0adir\" (ORVANEDIR): No such file or "
       "directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(spool_root_failure(c.dir), c.failure);
  }
  if (::geteuid() != 0) {  // permissions do not stop the superuser
    const std::string locked = tree.mkdir("locked");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_EQ(spool_root_failure(locked),
              "Cannot read the news spool \"" + locked + "\" (ORVANEDIR): Permission denied.");
  }
}

TEST(SetupHelp, NamesTheVariableAndTheNewsHostInThisPlatformsTerms) {
  const std::string text = setup_help_text();
  EXPECT_EQ(text.rfind("\n\nORVANE: Cannot find variable ORVANEDIR\n\n", 0), 0u);
  EXPECT_NE(text.find("\nAdd 'export ORVANEDIR=/path' to your shell's profile to let this\n"
                      "program know where to find the news articles.\n"
                      "Where '/path' is the directory where the network file system is\n"
                      "mounted that holds the "),
            std::string::npos);
  EXPECT_NE(text.find(" directory\n/usr/spool/news\n\n"), std::string::npos);
  for (const char* dos : {"AUTOEXEC", "NET USE", "SET ", "drive", "X:"})
    EXPECT_EQ(text.find(dos), std::string::npos) << dos;
  // As many lines as ever, none wider than the screen.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u);
}

}  // namespace
}  // namespace startup
