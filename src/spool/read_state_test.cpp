// Tests of the read-state file and the line reader: every file is built in a temporary directory
// per test and compared byte for byte after each call.
#include "spool/read_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testutil/temp_tree.h"
#include "util/names.h"

namespace spool {
namespace {

namespace fs = std::filesystem;

class ReadStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {names::newsrc_path, names::group_name};
    file_ = dir_ / "ORVANERC.DAT";
    names::newsrc_path = file_.string();
    names::group_name = "COMP.SYS";
  }
  void TearDown() override {
    names::newsrc_path = saved_.first;
    names::group_name = saved_.second;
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
  fs::path file_;
  std::pair<std::string, std::string> saved_;
};

TEST_F(ReadStateTest, EmptyFileGetsItsFirstLine) {
  write(file_, "");
  EXPECT_EQ(read_state_entry(0, false), -1);
  EXPECT_EQ(read(file_), "");  // a lookup never adds a line
  EXPECT_EQ(read_state_entry(119, true), -1);
  EXPECT_EQ(read(file_), "COMP.SYS 119    \r\n");
  EXPECT_EQ(read_state_entry(0, false), 119);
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
    names::group_name = c.group;
    EXPECT_EQ(read_state_entry(0, false), c.expected) << c.group << " in " << c.contents;
    EXPECT_EQ(read(file_), c.contents);
  }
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
      {"A 1      \r\nCOMP.SYS 5 and more bytes than a line holds", "COMP.SYS", 119,
       "A 1      \r\nCOMP.SYS 119    \r\n", -1},
  };
  for (const Case& c : cases) {
    write(file_, c.before);
    names::group_name = c.group;
    EXPECT_EQ(read_state_entry(c.value, true), c.old_value) << c.before;
    EXPECT_EQ(read(file_), c.after) << c.before;
    EXPECT_EQ(read_state_entry(0, false), c.value) << c.before;
  }
  EXPECT_EQ(dir_entries(), std::vector<std::string>{"ORVANERC.DAT"});
}

TEST_F(ReadStateTest, NoPathNoGroupOrNoFileTouchesNothing) {
  const std::string contents = "COMP.SYS 5      \r\n";
  write(file_, contents);

  names::group_name = "";
  EXPECT_EQ(read_state_entry(9, true), -1);
  EXPECT_EQ(read_state_entry(9, false), -1);
  EXPECT_EQ(read(file_), contents);

  // A name with white space could not be read back as one name, nor hold its own line.
  for (const char* name : {"ALT.two words", "ALT.x\r\nCOMP.SYS", "ALT.tab\tname"}) {
    names::group_name = name;
    EXPECT_EQ(read_state_entry(9, true), -1);
    EXPECT_EQ(read_state_entry(9, false), -1);
    EXPECT_EQ(read(file_), contents);
  }

  names::group_name = "COMP.SYS";
  names::newsrc_path = "";
  EXPECT_EQ(read_state_entry(9, true), -1);
  EXPECT_EQ(read_state_entry(9, false), -1);
  EXPECT_EQ(read(file_), contents);

  names::newsrc_path = (dir_ / "missing" / "ORVANERC.DAT").string();
  EXPECT_EQ(read_state_entry(9, true), -1);
  names::newsrc_path = (dir_ / "ORVANERC.NEW").string();
  EXPECT_EQ(read_state_entry(9, true), -1);
  EXPECT_FALSE(fs::exists(names::newsrc_path));  // a store never creates the file

  names::newsrc_path = dir_.string();  // a directory is no read-state file
  EXPECT_EQ(read_state_entry(9, true), -1);
  EXPECT_EQ(read_state_entry(9, false), -1);

  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // nor is a pipe, and it never blocks
  names::newsrc_path = (dir_ / "fifo").string();
  EXPECT_EQ(read_state_entry(9, false), -1);
  EXPECT_EQ(read_state_entry(9, true), -1);
}

TEST_F(ReadStateTest, ReadOnlyFileIsLookedUpButNotWritten) {
  const std::string contents = "COMP.SYS 5      \r\n";
  write(file_, contents);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read);
  tree_.open_to_others();
  fs::permissions(file_, fs::perms::others_read, fs::perm_options::add);
  testutil::as_unprivileged([&] {
    EXPECT_EQ(read_state_entry(0, false), 5);
    EXPECT_EQ(read_state_entry(6, true), -1);
  });
  EXPECT_EQ(read(file_), contents);
}

TEST_F(ReadStateTest, HandlesFilesBeyond32767Bytes) {
  std::string contents;
  for (int i = 0; i < 3000; ++i) contents += "GROUP.NUMBER" + std::to_string(i) + " 123    \r\n";
  ASSERT_GT(contents.size(), 65536u);
  const std::string tail = "Z.LAST 1      \r\n";
  write(file_, contents + "COMP.SYS 119    \r\n" + tail);

  EXPECT_EQ(read_state_entry(0, false), 119);
  EXPECT_EQ(read_state_entry(4321, true), 119);
  EXPECT_EQ(read(file_), contents + "COMP.SYS 4321   \r\n" + tail);

  names::group_name = "NEW.GROUP";
  EXPECT_EQ(read_state_entry(7, true), -1);
  EXPECT_EQ(read(file_), contents + "COMP.SYS 4321   \r\n" + tail + "NEW.GROUP 7      \r\n");
  EXPECT_EQ(read_state_entry(0, false), 7);
}

TEST_F(ReadStateTest, HandlesLongNamesWhole) {
  const std::string long_name = "ALT." + std::string(300, 'L');
  names::group_name = long_name;
  write(file_, "A 1      \r\n");
  EXPECT_EQ(read_state_entry(42, true), -1);
  EXPECT_EQ(read_state_entry(0, false), 42);
  EXPECT_EQ(read_state_entry(12345, true), 42);
  EXPECT_EQ(read(file_), "A 1      \r\n" + long_name + " 12345  \r\n");

  // A long line whose bytes beyond any line piece look like another group's line is one line.
  std::string decoy = std::string(256, 'X') + " COMP.SYS 5      \r\n";
  write(file_, decoy + "B 2      \r\n");
  names::group_name = "COMP.SYS";
  EXPECT_EQ(read_state_entry(0, false), -1);
  EXPECT_EQ(read_state_entry(9, true), -1);
  EXPECT_EQ(read(file_), decoy + "B 2      \r\n" + "COMP.SYS 9      \r\n");
}

TEST_F(ReadStateTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  write(file_, "A 1      \r\nCOMP.SYS 5\r\nZ 9      \r\n");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(read_state_entry(77, true), 5);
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
  EXPECT_EQ(read_state_entry(6, true), 5);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(read(real), "COMP.SYS 6      \r\nZ 9      \r\n");
  EXPECT_EQ(dir_entries(), (std::vector<std::string>{"ORVANERC.DAT", "home"}));
  std::vector<std::string> home;
  for (const auto& entry : fs::directory_iterator(dir_ / "home")) {
    home.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(home, std::vector<std::string>{"state.dat"});
}

TEST_F(ReadStateTest, RewriteInAnUnwritableDirectoryChangesNothing) {
  const std::string contents = "COMP.SYS 5\r\nZ 9      \r\n";
  write(file_, contents);
  fs::permissions(file_, fs::perms::all);  // the file itself may be written; its directory not
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  testutil::as_unprivileged([&] { read_state_entry(6, true); });
  EXPECT_EQ(read(file_), contents);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads bytes with next_line until end of file, as (result, text) pairs.
std::vector<std::pair<int, std::string>> read_lines(const std::string& bytes, bool text_mode) {
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::rewind(file.get());
  std::vector<std::pair<int, std::string>> lines;
  std::string buffer = "leftover";
  for (int calls = 0; calls < 100; ++calls) {
    int n = next_line(file.get(), buffer, text_mode);
    lines.emplace_back(n, buffer);
    if (n == -1) break;
  }
  // End of file stays end of file.
  EXPECT_EQ(next_line(file.get(), buffer, text_mode), -1);
  return lines;
}

TEST(NextLineTest, ReadsLinesAndPiecesOfAtMost256) {
  using Lines = std::vector<std::pair<int, std::string>>;
  const std::string x255(255, 'x');
  const std::string x256(256, 'x');
  struct Case {
    std::string bytes;
    bool text_mode;
    Lines expected;
  };
  const Case cases[] = {
      {"", false, {{-1, ""}}},
      {"ab\ncd\n", false, {{3, "ab\n"}, {3, "cd\n"}, {-1, ""}}},
      {"ab\ncd", false, {{3, "ab\n"}, {-1, "cd"}}},
      {"\n\n", false, {{1, "\n"}, {1, "\n"}, {-1, ""}}},
      {x255 + "\n", false, {{256, x255 + "\n"}, {-1, ""}}},
      {x256 + "\n", false, {{256, x256}, {1, "\n"}, {-1, ""}}},
      {x256 + x256 + "yz\n", false, {{256, x256}, {256, x256}, {3, "yz\n"}, {-1, ""}}},
      {x256, false, {{256, x256}, {-1, ""}}},
      {std::string("a\0b\r\n", 5), false, {{5, std::string("a\0b\r\n", 5)}, {-1, ""}}},
      {"a\x1A\n", false, {{3, "a\x1A\n"}, {-1, ""}}},
      {"a\r\nb\rc\r\n", true, {{2, "a\n"}, {3, "bc\n"}, {-1, ""}}},
      {std::string(10, '\r') + x256 + "\r\n", true, {{256, x256}, {1, "\n"}, {-1, ""}}},
      {"a\n\x1A"
       "b\n",
       true,
       {{2, "a\n"}, {-1, ""}}},
      {"ab\x1A"
       "cd\n",
       true,
       {{-1, "ab"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_lines(c.bytes, c.text_mode), c.expected)
        << (c.text_mode ? "text: " : "binary: ") << c.bytes;
  }
}

}  // namespace
}  // namespace spool
