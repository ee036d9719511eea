// Tests of the read-state file and the line reader: every file is built in a temporary directory
// per test and compared byte for byte after each call.
#include "spool/read_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "testutil/temp_tree.h"
#include "util/unique_fd.h"

namespace spool {
namespace {

namespace fs = std::filesystem;

class ReadStateTest : public ::testing::Test {
 protected:
  ~ReadStateTest() override { read_state_seams() = saved_seams_; }

  // A lookup or store of group_ in path_.
  ArticleNum entry(ArticleNum value, bool store, StoreOutcome* outcome = nullptr) {
    return read_state_entry(path_, group_, value, store, outcome);
  }

  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> dir_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testutil::TempTree tree_;
  fs::path dir_ = tree_.root();
  fs::path file_ = dir_ / "ORVANERC.DAT";
  std::string path_ = file_.string();
  std::string group_ = "COMP.SYS";
  ReadStateSeams saved_seams_ = read_state_seams();
};

TEST_F(ReadStateTest, EmptyFileGetsItsFirstLine) {
  write(file_, "");
  EXPECT_EQ(entry(0, false), -1);
  EXPECT_EQ(read(file_), "");  // a lookup never adds a line
  EXPECT_EQ(entry(119, true), -1);
  EXPECT_EQ(read(file_), "COMP.SYS 119    \r\n");
  EXPECT_EQ(entry(0, false), 119);
}

TEST_F(ReadStateTest, LookupTakesTheFirstLineWithTheWholeName) {
  struct Case {
    const char* contents;
    const char* group;
    ArticleNum expected;
  };
  const Case cases[] = {
      {"COMP.SYS.IBM.PC 1234   \r\nCOMP.SYS 119    \r\n", "COMP.SYS", 119},
      {"COMP.SYS 119    \r\nCOMP.SYS.IBM.PC 1234   \r\n", "COMP.SYS.IBM.PC", 1234},
      {"COMP.SYS 119    \r\n", "COMP", -1},
      {"COMP.SYS 1      \r\nCOMP.SYS 2      \r\n", "COMP.SYS", 1},
      {"comp.sys 5      \r\n", "COMP.SYS", -1},
      {"COMP.SYS 5      \r\n", "comp.sys", -1},
      {"\r\n   \r\n\t\r\nCOMP.SYS 5      \r\n", "COMP.SYS", 5},
      {"  COMP.SYS\t 42 trailing words\n", "COMP.SYS", 42},
      {"COMP.SYS 12abc\r\n", "COMP.SYS", 12},
      {"COMP.SYS +12\r\n", "COMP.SYS", 12},
      {"COMP.SYS -3     \r\n", "COMP.SYS", -3},
      {"COMP.SYS 2147483647\r\n", "COMP.SYS", 2147483647},
      {"COMP.SYS -2147483648\r\n", "COMP.SYS", -2147483647 - 1},
      {"COMP.SYS 2147483648\r\n", "COMP.SYS", -1},  // past the 32-bit numbers: none
      {"A 1      \r\nCOMP.SYS 5", "COMP.SYS", -1},  // a last line without LF is not seen
      {"A 1      \r\nCOMP.SYS 5\r", "COMP.SYS", -1},
      // A matching line without a readable number gives -1 and hides any later line.
      {"COMP.SYS\r\nCOMP.SYS 7      \r\n", "COMP.SYS", -1},
      {"COMP.SYS abc\r\n", "COMP.SYS", -1},
      {"COMP.SYS -\r\n", "COMP.SYS", -1},
      {"COMP.SYS 99999999999999999999999\r\n", "COMP.SYS", -1},
  };
  for (const Case& c : cases) {
    write(file_, c.contents);
    group_ = c.group;
    EXPECT_EQ(entry(0, false), c.expected) << c.group << " in " << c.contents;
    EXPECT_EQ(read(file_), c.contents);
  }
}

TEST_F(ReadStateTest, ListingGivesEveryGroupWithTheNumberItsLookupGives) {
  // Lines of every shape the lookup reads, one straddling the listing's 256 KB reads.
  std::string contents =
      "COMP.SYS.IBM.PC 1234   \r\nCOMP.SYS 119    \r\n\r\n   \r\n\t\r\n"
      "  ALT.TEST\t 42 trailing words\nNUM 12abc\r\nPLUS +12\r\nNEG -3     \r\n"
      "BIG 2147483648\r\nNONE\r\nNONE 7      \r\nWORD abc\r\nCOMP.SYS 2      \r\n"
      "CR.ONLY 5\rHIDDEN 6\r\n";
  contents += std::string(256 * 1024 - contents.size() - 4, '#') + "\r\n";
  contents += "ACROSS 77      \r\nLAST 9";  // the last line has no LF: not seen
  write(file_, contents);
  StoreOutcome outcome = StoreOutcome::kLocked;
  const std::vector<ReadStateLine> lines = read_state_lines(path_, &outcome);
  EXPECT_EQ(outcome, StoreOutcome::kOk);
  std::vector<std::string> names;
  for (const ReadStateLine& line : lines) {
    names.push_back(line.name);
    group_ = line.name;
    EXPECT_EQ(line.number, entry(0, false)) << line.name;
  }
  // The filler line's name is its run of '#'.
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names[10].find_first_not_of('#'), std::string::npos);
  names.erase(names.begin() + 10);
  EXPECT_EQ(names,
            (std::vector<std::string>{"COMP.SYS.IBM.PC", "COMP.SYS", "ALT.TEST", "NUM", "PLUS",
                                      "NEG", "BIG", "NONE", "WORD", "CR.ONLY", "ACROSS"}));
  EXPECT_EQ(lines[11].number, 77);
  EXPECT_EQ(read(file_), contents);

  write(file_, "");
  EXPECT_TRUE(read_state_lines(path_, &outcome).empty());
  EXPECT_EQ(outcome, StoreOutcome::kOk);
  EXPECT_TRUE(read_state_lines((dir_ / "missing").string(), &outcome).empty());
  EXPECT_EQ(outcome, StoreOutcome::kCannotRead);
}

TEST_F(ReadStateTest, StoreRewritesOnlyTheGroupsLine) {
  struct Case {
    const char* before;
    const char* group;
    ArticleNum value;
    const char* after;
    ArticleNum old_value;
  };
  const Case cases[] = {
      // A line this program wrote is rewritten in place, its neighbours untouched.
      {"COMP.SYS 119    \r\nMISC.TEST 7      \r\n", "COMP.SYS", 12345,
       "COMP.SYS 12345  \r\nMISC.TEST 7      \r\n", 119},
      {"COMP.SYS.IBM.PC 1234   \r\nCOMP.SYS 5      \r\nZ 1      \r\n", "COMP.SYS", 6,
       "COMP.SYS.IBM.PC 1234   \r\nCOMP.SYS 6      \r\nZ 1      \r\n", 5},
      {"COMP.SYS 1      \r\nCOMP.SYS 2      \r\n", "COMP.SYS", 3,
       "COMP.SYS 3      \r\nCOMP.SYS 2      \r\n", 1},
      {"COMP.SYS 5      \r\n", "COMP.SYS", 0, "COMP.SYS 0      \r\n", 5},
      // A new group is appended; the names must match case and all.
      {"COMP.SYS 119    \r\n", "ALT.FAN", 5, "COMP.SYS 119    \r\nALT.FAN 5      \r\n", -1},
      {"comp.sys 5      \r\n", "COMP.SYS", 6, "comp.sys 5      \r\nCOMP.SYS 6      \r\n", -1},
      // Lines of another length are replaced whole without touching the others.
      {"A 1      \r\nCOMP.SYS 5\r\nZ 9      \r\n", "COMP.SYS", 77,
       "A 1      \r\nCOMP.SYS 77     \r\nZ 9      \r\n", 5},
      {"A 1      \r\n  COMP.SYS      5   \t  \r\nZ 9      \r\n", "COMP.SYS", 8,
       "A 1      \r\nCOMP.SYS 8      \r\nZ 9      \r\n", 5},
      {"COMP.SYS 12345678\r\nZ 9      \r\n", "COMP.SYS", 5, "COMP.SYS 5      \r\nZ 9      \r\n",
       12345678},
      {"COMP.SYS 5      \r\nZ 9      \r\n", "COMP.SYS", 123456789,
       "COMP.SYS 123456789\r\nZ 9      \r\n", 5},
      {"COMP.SYS 5      \nZ 9      \n", "COMP.SYS", 6, "COMP.SYS 6      \r\nZ 9      \n", 5},
      // A matching line without a number is rewritten, not shadowing a line appended later.
      {"COMP.SYS\r\nZ 9      \r\n", "COMP.SYS", 4, "COMP.SYS 4      \r\nZ 9      \r\n", -1},
      // A last line without LF keeps its bytes and the new line starts a line of its own...
      {"COMP.SYS 5      \r\nMISC 42", "ALT", 3, "COMP.SYS 5      \r\nMISC 42\r\nALT 3      \r\n",
       -1},
      {"MISC 42\r", "ALT", 3, "MISC 42\r\r\nALT 3      \r\n", -1},
      // ...unless it is the group's own line cut short, which the new line replaces.
      {"COMP.SYS 5", "COMP.SYS", 119, "COMP.SYS 119    \r\n", -1},
      {"COMP.SYS 5  \r", "COMP.SYS", 119, "COMP.SYS 119    \r\n", -1},
      {"A 1      \r\nCOMP.SYS 5 and more bytes than a line holds", "COMP.SYS", 119,
       "A 1      \r\nCOMP.SYS 119    \r\n", -1},
      // Lines ended by CR alone run into one another. Only the group's own part, up to its
      // first CR, is rewritten; every other line keeps its bytes, and an unterminated run is
      // ended with CR LF.
      {"grp 1\rCOMP.SYS.IBM.PC 1234\rREC.ARTS.SF 5\r", "grp", 0,
       "grp 0      \rCOMP.SYS.IBM.PC 1234\rREC.ARTS.SF 5\r\r\n", -1},
      {"A 1      \r\nCOMP.SYS 5\rZ 9", "COMP.SYS", 119, "A 1      \r\nCOMP.SYS 119    \rZ 9\r\n",
       -1},
      {"A 1      \r\nCOMP.SYS 5\rREC 3\rZ 9\r\nB 2      \r\n", "COMP.SYS", 77,
       "A 1      \r\nCOMP.SYS 77     \rREC 3\rZ 9\r\nB 2      \r\n", 5},
      {"COMP.SYS 5      \rREC 3\r\n", "COMP.SYS", 6, "COMP.SYS 6      \rREC 3\r\n", 5},
      {"COMP.SYS\r5\r\n", "COMP.SYS", 6, "COMP.SYS 6      \r5\r\n", 5},
  };
  for (const Case& c : cases) {
    write(file_, c.before);
    group_ = c.group;
    EXPECT_EQ(entry(c.value, true), c.old_value) << c.before;
    EXPECT_EQ(read(file_), c.after) << c.before;
    EXPECT_EQ(entry(0, false), c.value) << c.before;
  }
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"ORVANERC.DAT"});
}

TEST_F(ReadStateTest, NoPathNoGroupOrNoFileTouchesNothing) {
  const std::string contents = "COMP.SYS 5      \r\n";
  write(file_, contents);

  group_ = "";
  EXPECT_EQ(entry(9, true), -1);
  EXPECT_EQ(entry(9, false), -1);
  EXPECT_EQ(read(file_), contents);

  // A name with white space could not be read back as one name, nor hold its own line.
  for (const char* name : {"ALT.two words", "ALT.x\r\nCOMP.SYS", "ALT.tab\tname"}) {
    group_ = name;
    EXPECT_EQ(entry(9, true), -1);
    EXPECT_EQ(entry(9, false), -1);
    EXPECT_EQ(read(file_), contents);
  }

  group_ = "COMP.SYS";
  path_ = "";
  EXPECT_EQ(entry(9, true), -1);
  EXPECT_EQ(entry(9, false), -1);
  EXPECT_EQ(read(file_), contents);

  path_ = (dir_ / "missing" / "ORVANERC.DAT").string();
  EXPECT_EQ(entry(9, true), -1);
  path_ = (dir_ / "ORVANERC.NEW").string();
  EXPECT_EQ(entry(9, true), -1);
  EXPECT_FALSE(fs::exists(path_));  // a store never creates the file

  path_ = dir_.string();  // a directory is no read-state file
  EXPECT_EQ(entry(9, true), -1);
  EXPECT_EQ(entry(9, false), -1);

  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // nor is a pipe, and it never blocks
  path_ = (dir_ / "fifo").string();
  EXPECT_EQ(entry(9, false), -1);
  EXPECT_EQ(entry(9, true), -1);
}

TEST_F(ReadStateTest, ReadOnlyFileIsLookedUpButNotWritten) {
  const std::string contents = "COMP.SYS 5      \r\n";
  write(file_, contents);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read);
  tree_.open_to_others();
  fs::permissions(file_, fs::perms::others_read, fs::perm_options::add);
  testutil::as_unprivileged([&] {
    EXPECT_EQ(entry(0, false), 5);
    EXPECT_EQ(entry(6, true), -1);
  });
  EXPECT_EQ(read(file_), contents);
}

TEST_F(ReadStateTest, HandlesFilesBeyond32767Bytes) {
  std::string contents;
  for (int i = 0; i < 3000; ++i) contents += "GROUP.NUMBER" + std::to_string(i) + " 123    \r\n";
  ASSERT_GT(contents.size(), 65536u);
  const std::string tail = "Z.LAST 1      \r\n";
  write(file_, contents + "COMP.SYS 119    \r\n" + tail);

  EXPECT_EQ(entry(0, false), 119);
  EXPECT_EQ(entry(4321, true), 119);
  EXPECT_EQ(read(file_), contents + "COMP.SYS 4321   \r\n" + tail);

  group_ = "NEW.GROUP";
  EXPECT_EQ(entry(7, true), -1);
  EXPECT_EQ(read(file_), contents + "COMP.SYS 4321   \r\n" + tail + "NEW.GROUP 7      \r\n");
  EXPECT_EQ(entry(0, false), 7);
}

TEST_F(ReadStateTest, HandlesLongNamesWhole) {
  const std::string long_name = "ALT." + std::string(300, 'L');
  group_ = long_name;
  write(file_, "A 1      \r\n");
  EXPECT_EQ(entry(42, true), -1);
  EXPECT_EQ(entry(0, false), 42);
  EXPECT_EQ(entry(12345, true), 42);
  EXPECT_EQ(read(file_), "A 1      \r\n" + long_name + " 12345  \r\n");

  // A long line whose bytes beyond any line piece look like another group's line is one line.
  std::string decoy = std::string(256, 'X') + " COMP.SYS 5      \r\n";
  write(file_, decoy + "B 2      \r\n");
  group_ = "COMP.SYS";
  EXPECT_EQ(entry(0, false), -1);
  EXPECT_EQ(entry(9, true), -1);
  EXPECT_EQ(read(file_), decoy + "B 2      \r\n" + "COMP.SYS 9      \r\n");
}

TEST_F(ReadStateTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  write(file_, "A 1      \r\nCOMP.SYS 5\r\nZ 9      \r\n");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entry(77, true), 5);
  EXPECT_EQ(read(file_), "A 1      \r\nCOMP.SYS 77     \r\nZ 9      \r\n");
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"ORVANERC.DAT"});
}

TEST_F(ReadStateTest, RewriteThroughASymlinkKeepsTheLink) {
  fs::create_directory(dir_ / "home");
  const fs::path real = dir_ / "home" / "state.dat";
  write(real, "COMP.SYS 5\r\nZ 9      \r\n");
  fs::create_symlink("home/state.dat", file_);
  EXPECT_EQ(entry(6, true), 5);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(read(real), "COMP.SYS 6      \r\nZ 9      \r\n");
  EXPECT_EQ(dir_entries(), (std::vector<std::string>{"ORVANERC.DAT", "home"}));
  std::vector<std::string> home;
  for (const auto& entry : fs::directory_iterator(dir_ / "home")) {
    home.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(home, std::vector<std::string>{"state.dat"});
}

// A symbolic link is followed when the user owns it (a read-state file kept in a repository of
// dotfiles) or the owner of its directory does; one that anybody else planted is no read-state
// file, and the file it leads to is never touched. Also for a link on the way through another.
TEST_F(ReadStateTest, ALinkIsFollowedOnlyFromTheUserOrTheOwnerOfItsDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  constexpr uid_t kUser = 65534;  // as_unprivileged runs as this user
  constexpr uid_t kOther = 12345;
  struct Case {
    const char* what;
    uid_t dir_owner;   // of the directory that holds the links
    uid_t link_owner;  // of ORVANERC.DAT
    uid_t hop_owner;   // of a second link on the way; 0 for none
    bool followed;
  };
  const Case cases[] = {
      {"the user's", 0, kUser, 0, true},
      {"the directory owner's", kOther, kOther, 0, true},
      {"the system's", 0, 0, 0, true},
      {"planted", 0, kOther, 0, false},
      {"planted in the user's directory", kUser, kOther, 0, false},
      {"the user's, through one planted", 0, kUser, kOther, false},
      {"the user's, through one of the directory owner", kOther, kUser, kOther, true},
  };
  const std::string contents = "COMP.SYS 5      \r\nZ 9      \r\n";
  const fs::path home = dir_ / "home";
  const fs::path profile = home / "profile";
  const fs::path links = dir_ / "links";
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
  fs::create_directory(links);
  fs::permissions(links, fs::perms::all | fs::perms::sticky_bit);
  tree_.open_to_others();
  path_ = (links / "ORVANERC.DAT").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(profile, contents);
    ASSERT_EQ(::chown(profile.c_str(), kUser, kUser), 0);
    fs::remove(links / "ORVANERC.DAT");
    fs::remove(links / "hop");
    ASSERT_EQ(::chown(links.c_str(), c.dir_owner, c.dir_owner), 0);
    if (c.hop_owner != 0) {
      fs::create_symlink("../home/profile", links / "hop");
      ASSERT_EQ(::lchown((links / "hop").c_str(), c.hop_owner, c.hop_owner), 0);
    }
    fs::create_symlink(c.hop_owner != 0 ? "hop" : "../home/profile", path_);
    ASSERT_EQ(::lchown(path_.c_str(), c.link_owner, c.link_owner), 0);
    testutil::as_unprivileged([&] {
      StoreOutcome outcome = StoreOutcome::kLocked;
      EXPECT_EQ(entry(0, false, &outcome), c.followed ? 5 : -1);
      EXPECT_EQ(outcome, c.followed ? StoreOutcome::kOk : StoreOutcome::kCannotRead);
      // Of another length, so that a followed link has its file replaced.
      EXPECT_EQ(entry(12345678, true, &outcome), c.followed ? 5 : -1);
      EXPECT_EQ(outcome, c.followed ? StoreOutcome::kOk : StoreOutcome::kCannotWrite);
    });
    EXPECT_EQ(read(profile), c.followed ? "COMP.SYS 12345678\r\nZ 9      \r\n" : contents);
    EXPECT_TRUE(fs::is_symlink(path_));
  }
}

// In a directory that may not be written, the file itself writable: what one write does in the
// file goes through; a change that needs the file replaced changes nothing and says why.
TEST_F(ReadStateTest, AnUnwritableDirectoryTakesOnlyChangesInPlace) {
  struct Case {
    const char* before;
    ArticleNum value;
    StoreOutcome outcome;
    const char* after;
  };
  const Case cases[] = {
      {"COMP.SYS 5\r\nZ 9      \r\n", 6, StoreOutcome::kCannotReplace,
       "COMP.SYS 5\r\nZ 9      \r\n"},
      {"A 1      \r\nCOMP.SYS 12345678\r\n", 6, StoreOutcome::kCannotReplace,
       "A 1      \r\nCOMP.SYS 12345678\r\n"},
      {"COMP.SYS 5      \r\nZ 9      \r\n", 6, StoreOutcome::kOk,
       "COMP.SYS 6      \r\nZ 9      \r\n"},
      {"Z 9      \r\n", 6, StoreOutcome::kOk, "Z 9      \r\nCOMP.SYS 6      \r\n"},
  };
  tree_.open_to_others();
  for (bool tmpfile : {true, false}) {
    read_state_seams().use_tmpfile = tmpfile;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.before);
      fs::permissions(dir_, fs::perms::all);
      write(file_, c.before);
      fs::permissions(file_, fs::perms::all);
      fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
      testutil::as_unprivileged([&] {
        StoreOutcome outcome = StoreOutcome::kLocked;
        entry(c.value, true, &outcome);
        EXPECT_EQ(outcome, c.outcome);
      });
      EXPECT_EQ(read(file_), c.after);
      EXPECT_EQ(dir_entries(), std::vector<std::string>{"ORVANERC.DAT"});
    }
  }
}

TEST_F(ReadStateTest, ReportsWhatBecameOfTheCall) {
  write(file_, "COMP.SYS 5      \r\n");
  StoreOutcome outcome = StoreOutcome::kLocked;
  EXPECT_EQ(entry(0, false, &outcome), 5);
  EXPECT_EQ(outcome, StoreOutcome::kOk);
  outcome = StoreOutcome::kLocked;
  EXPECT_EQ(entry(6, true, &outcome), 5);
  EXPECT_EQ(outcome, StoreOutcome::kOk);
  outcome = StoreOutcome::kLocked;
  EXPECT_EQ(read_state_entry(path_, "", 6, true, &outcome), -1);  // the spool root: nothing to do
  EXPECT_EQ(outcome, StoreOutcome::kOk);

  // Nothing that could hold the read state: a pipe (never waited on), a directory, a device
  // that is always full, no file at all.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "dir");
  fs::create_symlink("/dev/full", dir_ / "full");
  for (const char* name : {"fifo", "dir", "full", "missing"}) {
    const std::string path = (dir_ / name).string();
    outcome = StoreOutcome::kOk;
    EXPECT_EQ(read_state_entry(path, group_, 9, true, &outcome), -1) << name;
    EXPECT_EQ(outcome, StoreOutcome::kCannotWrite) << name;
    outcome = StoreOutcome::kOk;
    EXPECT_EQ(read_state_entry(path, group_, 0, false, &outcome), -1) << name;
    EXPECT_EQ(outcome, StoreOutcome::kCannotRead) << name;
  }

  // A read-only file is read but cannot take a store.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  tree_.open_to_others();
  testutil::as_unprivileged([&] {
    StoreOutcome got = StoreOutcome::kOk;
    EXPECT_EQ(entry(7, true, &got), -1);
    EXPECT_EQ(got, StoreOutcome::kCannotWrite);
    EXPECT_EQ(entry(0, false, &got), 6);
    EXPECT_EQ(got, StoreOutcome::kOk);
  });
  EXPECT_EQ(read(file_), "COMP.SYS 6      \r\n");
}

// How the write seam below misbehaves, and how often it was called.
enum class BadWrite { kShortThenFull, kFull, kZero };
BadWrite bad_write = BadWrite::kFull;
int bad_write_calls = 0;

// A file system that is full: a few bytes go in first (kShortThenFull), or none at all, with
// an error or (kZero) with a result of 0. It gives up after many calls, so that a writer that
// retries forever shows up as too many calls rather than a hang.
ssize_t full_disk_write(int fd, const void* data, std::size_t size, off_t offset) {
  ++bad_write_calls;
  if (bad_write_calls > 1000) {
    errno = EIO;
    return -1;
  }
  if (bad_write == BadWrite::kZero) return 0;
  if (bad_write == BadWrite::kShortThenFull && bad_write_calls == 1)
    return ::pwrite(fd, data, std::min<std::size_t>(size, 5), offset);
  errno = ENOSPC;
  return -1;
}

TEST_F(ReadStateTest, AFailedWriteLeavesTheFileAsItWasAndIsTold) {
  struct Case {
    const char* contents;
    const char* group;
    ArticleNum value;
    ArticleNum found;
  };
  const Case cases[] = {
      {"A 1      \r\n", "grp", 0, -1},                       // an append
      {"A 1      \r\nMISC 4", "grp", 0, -1},                 // an append after a cut line
      {"A 1      \r\ngrp 5      \r\n", "grp", 0, 5},         // in place
      {"A 1      \r\ngrp 5\r\nZ 9      \r\n", "grp", 0, 5},  // the file replaced
      {"A 1      \r\ngrp 5", "grp", 12, -1},                 // the group's cut line at the end
      {"A 1      \r\ngrp 5\rB 1\r", "grp", 12, -1},          // ...run into another line
      {"A 1      \r\ngrp 5      \rB 1\r", "grp", 12, -1},    // in place, then ended
  };
  read_state_seams().write_at = full_disk_write;
  for (BadWrite mode : {BadWrite::kShortThenFull, BadWrite::kFull, BadWrite::kZero}) {
    for (bool tmpfile : {true, false}) {
      read_state_seams().use_tmpfile = tmpfile;
      for (const Case& c : cases) {
        write(file_, c.contents);
        bad_write = mode;
        bad_write_calls = 0;
        StoreOutcome outcome = StoreOutcome::kOk;
        EXPECT_EQ(read_state_entry(path_, c.group, c.value, true, &outcome), c.found) << c.contents;
        EXPECT_EQ(outcome, StoreOutcome::kWriteFailed) << c.contents;
        EXPECT_LT(bad_write_calls, 10) << "a write giving nothing is not retried: " << c.contents;
        EXPECT_EQ(read(file_), c.contents) << static_cast<int>(mode) << " " << c.contents;
        EXPECT_EQ(dir_entries(), std::vector<std::string>{"ORVANERC.DAT"}) << c.contents;
      }
    }
  }
}

// Where the store in a child process is ended: at a named step, or just after its write number
// kill_after_write (counted from 1; 0 for none). What a store passed is recorded first.
const char* kill_step = "";
int kill_after_write = 0;
int writes_made = 0;
std::vector<std::string> steps_passed;

ssize_t counted_write(int fd, const void* data, std::size_t size, off_t offset) {
  const ssize_t n = ::pwrite(fd, data, size, offset);
  if (++writes_made == kill_after_write) ::_exit(0);
  return n;
}

TEST_F(ReadStateTest, AStoreEndedAtAnyStepLeavesOldOrNewAndNoLitter) {
  struct Case {
    const char* before;
    const char* after;
    ArticleNum found;
  };
  const Case cases[] = {
      // A line of another length within the file: the file is replaced.
      {"A 1      \r\nCOMP.SYS 5\r\nZ 9      \r\n", "A 1      \r\nCOMP.SYS 77     \r\nZ 9      \r\n",
       5},
      // The same length: in place.
      {"A 1      \r\nCOMP.SYS 5      \r\nZ 9      \r\n",
       "A 1      \r\nCOMP.SYS 77     \r\nZ 9      \r\n", 5},
      // Added at the end, after a whole line or one cut short.
      {"A 1      \r\n", "A 1      \r\nCOMP.SYS 77     \r\n", -1},
      {"A 1      \r\nMISC 4", "A 1      \r\nMISC 4\r\nCOMP.SYS 77     \r\n", -1},
      // The file's last line grows, or gets shorter.
      {"A 1      \r\nCOMP.SYS 5\r\n", "A 1      \r\nCOMP.SYS 77     \r\n", 5},
      {"A 1      \r\nCOMP.SYS 12345678\r\n", "A 1      \r\nCOMP.SYS 77     \r\n", 12345678},
      {"A 1      \r\nCOMP.SYS 5              \r\n", "A 1      \r\nCOMP.SYS 77     \r\n", 5},
      // The group's line cut short at the end: rewritten shorter, or rewritten and ended.
      {"A 1      \r\nCOMP.SYS 5 and more bytes than a line holds",
       "A 1      \r\nCOMP.SYS 77     \r\n", -1},
      {"A 1      \r\nCOMP.SYS 5      \rB 1\r", "A 1      \r\nCOMP.SYS 77     \rB 1\r\r\n", -1},
  };
  for (bool tmpfile : {true, false}) {
    read_state_seams().use_tmpfile = tmpfile;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (tmpfile ? "unnamed: " : "named: ") << c.before);
      // The steps and writes this store goes through, seen in a run to its end.
      write(file_, c.before);
      steps_passed.clear();
      writes_made = 0;
      kill_after_write = 0;
      read_state_seams().write_at = counted_write;
      read_state_seams().step = [](const char* name) { steps_passed.emplace_back(name); };
      EXPECT_EQ(entry(77, true), c.found);
      ASSERT_EQ(read(file_), c.after);
      const std::vector<std::string> steps = steps_passed;
      const int writes = writes_made;
      EXPECT_GT(writes, 0);

      // Ended at each of them in turn.
      std::vector<std::pair<std::string, int>> ends;
      for (const std::string& step : steps) ends.emplace_back(step, 0);
      for (int w = 1; w <= writes; ++w) ends.emplace_back("", w);
      for (const auto& [step, after_write] : ends) {
        SCOPED_TRACE(step.empty() ? "after write " + std::to_string(after_write) : step);
        write(file_, c.before);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          kill_step = step.c_str();
          kill_after_write = after_write;
          writes_made = 0;
          read_state_seams().write_at = counted_write;
          read_state_seams().step = [](const char* name) {
            if (std::strcmp(name, kill_step) == 0) ::_exit(0);
          };
          entry(77, true);
          ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "never got there";
        const std::string now = read(file_);
        EXPECT_TRUE(now == c.before || now == c.after) << now;
        if (tmpfile && (step.empty() || step == "write" || step == "fsync")) {
          // The replacement has no name until it is complete.
          EXPECT_EQ(dir_entries(), std::vector<std::string>{"ORVANERC.DAT"});
        }
        // The next store clears whatever the ended one left behind.
        read_state_seams().step = nullptr;
        read_state_seams().write_at = ::pwrite;
        EXPECT_EQ(entry(78, true), now == c.before ? c.found : 77);
        EXPECT_EQ(dir_entries(), std::vector<std::string>{"ORVANERC.DAT"});
        EXPECT_EQ(entry(0, false), 78);
      }
    }
  }
}

TEST_F(ReadStateTest, OnlyItsOwnLeftoversAreCleared) {
  write(file_, "COMP.SYS 5\r\n");
  // Names that are not a store's own temporary file stay.
  for (const char* name : {"ORVANERC.DAT.backup", "ORVANERC.DAT.abcdef", "ORVANERC.DAT.abc.tmp",
                           "OTHER.DAT.abcdef.tmp", "ORVANERC.DAT.abcdef.tmp.1"}) {
    write(dir_ / name, "keep me");
  }
  fs::create_directory(dir_ / "ORVANERC.DAT.zzzzzz.tmp");
  EXPECT_EQ(entry(6, true), 5);
  EXPECT_EQ(dir_entries(),
            (std::vector<std::string>{"ORVANERC.DAT", "ORVANERC.DAT.abc.tmp", "ORVANERC.DAT.abcdef",
                                      "ORVANERC.DAT.abcdef.tmp.1", "ORVANERC.DAT.backup",
                                      "ORVANERC.DAT.zzzzzz.tmp", "OTHER.DAT.abcdef.tmp"}));
  write(dir_ / "ORVANERC.DAT.Ab3xY9.tmp", "left by a store that was ended");
  EXPECT_EQ(entry(7, true), 6);
  EXPECT_FALSE(fs::exists(dir_ / "ORVANERC.DAT.Ab3xY9.tmp"));
}

TEST_F(ReadStateTest, TwoProcessesNeverLoseEachOthersStores) {
  write(file_, "A 1      \r\n");
  constexpr int kStores = 400;
  // Numbers of one and of eight digits, so that stores alternate between rewriting in place,
  // appending and replacing the file.
  auto value_at = [](int i) -> ArticleNum { return i % 3 == 0 ? 10000000 + i : i; };
  std::fflush(nullptr);
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = ::fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      const std::string group = p == 0 ? "ONE" : "TWO";
      int wrong = 0;
      for (int i = 1; i <= kStores; ++i) {
        read_state_entry(path_, group, value_at(i), true);
        if (read_state_entry(path_, group, 0, false) != value_at(i)) ++wrong;
      }
      ::_exit(wrong == 0 ? 0 : 1);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a store read back wrong";
  }
  EXPECT_EQ(read_state_entry(path_, "ONE", 0, false), value_at(kStores));
  EXPECT_EQ(read_state_entry(path_, "TWO", 0, false), value_at(kStores));
  EXPECT_EQ(read_state_entry(path_, "A", 0, false), 1);
  const std::string all = read(file_);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3) << all;
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"ORVANERC.DAT"});
}

TEST_F(ReadStateTest, ALockHeldElsewhereIsWaitedForAShortTimeOnly) {
  const std::string contents = "COMP.SYS 5      \r\n";
  write(file_, contents);
  read_state_seams().lock_wait_ms = 100;
  util::UniqueFd other(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_GE(other.get(), 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(other.get(), F_OFD_SETLK, &lock), 0);

  StoreOutcome outcome = StoreOutcome::kOk;
  EXPECT_EQ(entry(6, true, &outcome), -1);
  EXPECT_EQ(outcome, StoreOutcome::kLocked);
  outcome = StoreOutcome::kOk;
  EXPECT_EQ(entry(0, false, &outcome), -1);
  EXPECT_EQ(outcome, StoreOutcome::kLocked);
  EXPECT_EQ(read(file_), contents);

  other.reset();
  EXPECT_EQ(entry(6, true, &outcome), 5);
  EXPECT_EQ(outcome, StoreOutcome::kOk);
}

// With a caller that says to wait on, the lock is waited for past the 2 s (here 0 ms) until it is
// free; the caller is asked with the time waited, and its no ends the wait at once.
TEST_F(ReadStateTest, TheLockIsWaitedForWhileTheCallerSaysSo) {
  const std::string contents = "COMP.SYS 5      \r\n";
  read_state_seams().lock_wait_ms = 0;
  for (bool store : {false, true}) {
    SCOPED_TRACE(store ? "store" : "lookup");
    write(file_, contents);
    util::UniqueFd other(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(other.get(), 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(other.get(), F_OFD_SETLK, &lock), 0);

    // Asked again and again while the lock is held; the other holder lets go at the fifth.
    std::vector<std::chrono::milliseconds> asked;
    EntryOptions options;
    options.still_waiting = [&](std::chrono::milliseconds waited) {
      asked.push_back(waited);
      if (asked.size() == 5) other.reset();
      return true;
    };
    StoreOutcome outcome = StoreOutcome::kLocked;
    EXPECT_EQ(read_state_entry(path_, group_, 6, store, &outcome, options), 5);
    EXPECT_EQ(outcome, StoreOutcome::kOk);
    ASSERT_GE(asked.size(), 5u);
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
    EXPECT_GT(asked.back(), asked.front());
    EXPECT_EQ(read(file_), store ? "COMP.SYS 6      \r\n" : contents);

    // Told not to wait on, the call gives up at the first question.
    write(file_, contents);
    other.reset(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::fcntl(other.get(), F_OFD_SETLK, &lock), 0);
    int questions = 0;
    options.still_waiting = [&](std::chrono::milliseconds) { return ++questions < 1; };
    EXPECT_EQ(read_state_entry(path_, group_, 6, store, &outcome, options), -1);
    EXPECT_EQ(outcome, StoreOutcome::kLocked);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(read(file_), contents);
  }
}

// A store that keeps the higher number writes only when value is higher than the number on the
// group's line, or when there is no such number.
TEST_F(ReadStateTest, AStoreKeepingTheHigherNumberNeverLowersIt) {
  struct Case {
    const char* before;
    ArticleNum value;
    const char* after;
    ArticleNum found;
  };
  const Case cases[] = {
      {"A 1      \r\nCOMP.SYS 130    \r\n", 99, "A 1      \r\nCOMP.SYS 130    \r\n", 130},
      {"A 1      \r\nCOMP.SYS 130    \r\n", 130, "A 1      \r\nCOMP.SYS 130    \r\n", 130},
      {"A 1      \r\nCOMP.SYS 130    \r\n", 131, "A 1      \r\nCOMP.SYS 131    \r\n", 130},
      {"A 1      \r\nCOMP.SYS 12345678\r\nZ 9      \r\n", 99,
       "A 1      \r\nCOMP.SYS 12345678\r\nZ 9      \r\n", 12345678},
      {"A 1      \r\n", 99, "A 1      \r\nCOMP.SYS 99     \r\n", -1},
      {"COMP.SYS\r\n", 99, "COMP.SYS 99     \r\n", -1},
      {"COMP.SYS 130", 99, "COMP.SYS 99     \r\n", -1},  // a line cut short holds no number
  };
  EntryOptions options;
  options.keep_higher = true;
  for (const Case& c : cases) {
    write(file_, c.before);
    StoreOutcome outcome = StoreOutcome::kLocked;
    EXPECT_EQ(read_state_entry(path_, group_, c.value, true, &outcome, options), c.found)
        << c.before;
    EXPECT_EQ(outcome, StoreOutcome::kOk) << c.before;
    EXPECT_EQ(read(file_), c.after) << c.before;
  }
}

long peak_rss_kb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(ReadStateTest, MemoryStaysFlatWhateverTheFileSize) {
  // 512 MB without a line end (a sparse file: no disk space), then the group's line.
  constexpr off_t kRun = off_t{512} << 20;
  const std::string line = "\r\nCOMP.SYS 5      \r\n";
  {
    util::UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_GE(fd.get(), 0);
    ASSERT_EQ(::pwrite(fd.get(), line.data(), line.size(), kRun),
              static_cast<ssize_t>(line.size()));
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const long start = peak_rss_kb();
    const bool ok = entry(0, false) == 5 && entry(6, true) == 5 && entry(0, false) == 6 &&
                    read_state_entry(path_, "NEW.GROUP", 3, true) == -1 &&
                    read_state_entry(path_, "NEW.GROUP", 0, false) == 3;
    const long grown_kb = peak_rss_kb() - start;
    ::_exit(!ok ? 1 : grown_kb > 32 * 1024 ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "wrong results";
  EXPECT_NE(WEXITSTATUS(status), 2) << "memory grew with the file";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kRun + static_cast<off_t>(line.size()) + 19);  // "NEW.GROUP 3      \r\n"
}

}  // namespace
}  // namespace spool
