// Saving on the grid with files in a temporary directory: the line-end conversion across
// block boundaries, the "File already exists." box, append and overwrite, every failure and
// its message, and the rebuilding of sequential names.
#include "save/save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "testutil/text.h"
#include "testutil/wire_texts.h"
#include "ui/status.h"

namespace save {
namespace {

// The text at path as the screens hand it to a save: classified when it can be read.
spool::Article text_at(const std::string& path) {
  // open_text gives an empty result for a text it cannot read. The plain Article made from the
  // path then still goes to save_to_file, so the tests of missing sources see the save's own
  // failure message.
  const std::optional<spool::Article> text = spool::open_text(path);
  return text ? *text : spool::Article{path};
}

using testutil::trim_right;
using testutil::with_crs;

namespace fs = std::filesystem;

// The message on the program's status line (row 5, after its leading blank).
std::string status_message(const ui::Grid& g) {
  // Taking 77 characters from column 2 sets the longest message these tests can see. trim_right
  // drops the padding, so blanks at the end of a message would go unnoticed.
  return trim_right(ui::row_text(g, 5).substr(2, 77));
}
std::string status_message() { return status_message(ui::grid()); }

std::string read_file(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, so comparing with "" does not prove
  // that the file exists; a test that cares has to check that separately.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
  // An existing file is replaced, not added to. The stream closes when the function returns, so
  // the bytes are in the file before a save opens it.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Each test gets a fresh fixture: its own screen, key queue and temporary directory. The queue
// must hold the keys before the save is called, because the save asks for them while it runs.
class SaveTest : public ::testing::Test {
 protected:
  SaveTest() : dir(tree.root()) {
    ui::set_backend(&keys);
    // The window covers the whole 25 by 80 grid and stays open for the test. The checks that
    // ui::depth() is 0 after a save therefore mean that the boxes opened above it are closed
    // again.
    ui::open_window(0, 0, 24, 79, ui::color_scheme()[ui::kBaseColors].attribute());
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // The sound events pile up over the whole test, so this tells only that some alert came since
  // the test began. A test that needs one per save compares event counts instead.
  bool alerted() const { return !screen.sound.events().empty(); }

  ui::TestScreen screen;
  ui::RecordingBackend keys;
  testutil::TempTree tree;
  // Must stay declared after tree: members are initialised in declaration order, and the
  // constructor takes dir from tree.root().
  fs::path dir;
};

TEST_F(SaveTest, LineEndsBecomeCrLfAndCrLfBecomesCrCrLf) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string saved;
  };
  // A CR already in the text is an ordinary byte, so only the LF gains one: CR LF comes out as CR
  // CR LF. The last row needs the s suffix, since a plain literal would end at its NUL.
  const Case cases[] = {
      {"a\nb\nc\n", "a\r\nb\r\nc\r\n"},
      {"x\r\ny\r\n", "x\r\r\ny\r\r\n"},
      {"no line end", "no line end"},
      {"\n\n", "\r\n\r\n"},
      {"\x1a\xff\r\0z\n"s, "\x1a\xff\r\0z\r\n"s},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    // New names for each case keep the "File already exists." box away, so no key has to be
    // queued.
    const std::string src = path("src" + std::to_string(i));
    std::string dst = path("dst" + std::to_string(i));
    ++i;
    write_file(src, c.text);
    save_to_file(text_at(src), dst, false, ui::show_status);
    EXPECT_EQ(read_file(dst), c.saved);
    EXPECT_EQ(status_message(), "Saved file: " + dst);
    EXPECT_FALSE(alerted());
  }
}

TEST_F(SaveTest, BinaryBytesAndNulsAreCopiedUnchanged) {
  std::string text;
  // Of the 256 byte values only 10, the LF, gains a CR, which makes the 257 bytes expected below.
  for (int b = 0; b < 256; ++b) text.push_back(static_cast<char>(b));
  write_file(path("src"), text);
  std::string dst = path("dst");
  save_to_file(text_at(path("src")), dst, false, ui::show_status);
  EXPECT_EQ(read_file(dst), with_crs(text));
  EXPECT_EQ(read_file(dst).size(), 257u);
}

TEST_F(SaveTest, BlockBoundariesAndWorstCaseConversion) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string patterned;
  // The text is two full blocks and 1234 bytes more, with a LF at offset 0 and at each multiple of
  // 37, so the line ends do not fall into step with the block size.
  for (std::size_t i = 0; i < kReadBlock * 2 + 1234; ++i)
    patterned.push_back(i % 37 == 0 ? '\n' : static_cast<char>('a' + i % 26));
  std::string many_lfs(kReadBlock, 'x');
  // The last LF goes to offset 4999 * 5 = 24995, inside the block of 28672 bytes.
  for (std::size_t i = 0; i < 5000; ++i) many_lfs[i * 5] = '\n';
  // A block of nothing but LF doubles from 28672 to 57344 bytes, one less than kConvertBlock. In
  // lf_at_block_edges the two LFs are at offsets 28671 and 28672, the last byte of one block and
  // the first of the next.
  const Case cases[] = {
      {"more_than_one_block", patterned},
      {"exactly_one_block", patterned.substr(0, kReadBlock)},
      {"exactly_two_blocks", patterned.substr(0, kReadBlock * 2)},
      {"one_block_all_lf", std::string(kReadBlock, '\n')},
      {"all_lf_then_more", std::string(kReadBlock + 10, '\n')},
      {"lf_at_block_edges", std::string(kReadBlock - 1, 'q') + "\n\n" + "end\n"},
      {"five_thousand_lfs_in_a_block", many_lfs + many_lfs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = path(std::string(c.name) + ".src");
    std::string dst = path(std::string(c.name) + ".orv");
    write_file(src, c.text);
    save_to_file(text_at(src), dst, false, ui::show_status);
    const std::string saved = read_file(dst);
    EXPECT_EQ(saved.size(), with_crs(c.text).size());
    // Compared inside EXPECT_TRUE so that a failure does not print tens of thousands of bytes; the
    // size check before it gives the short diagnosis.
    EXPECT_TRUE(saved == with_crs(c.text));
    EXPECT_EQ(status_message(), "Saved file: " + dst);
  }
}

TEST_F(SaveTest, EmptySourceGivesEmptyFileOrLeavesAppendedOneAlone) {
  write_file(path("empty"), "");
  std::string dst = path("new.orv");
  save_to_file(text_at(path("empty")), dst, false, ui::show_status);
  // Needed because read_file also returns "" for a file that was never made.
  ASSERT_TRUE(fs::exists(dst));
  EXPECT_EQ(read_file(dst), "");
  EXPECT_EQ(status_message(), "Saved file: " + dst);

  write_file(dst, "kept\r\n");
  // The destination now exists, so the box comes up and 'a' has to be waiting. Appending nothing
  // must leave the old bytes and still count as a save.
  keys.push_keys({'a'});
  save_to_file(text_at(path("empty")), dst, false, ui::show_status);
  EXPECT_EQ(read_file(dst), "kept\r\n");
  EXPECT_EQ(status_message(), "Saved file: " + dst);
}

TEST_F(SaveTest, AppendTwiceGivesTheTextTwiceBackToBack) {
  write_file(path("art"), "one\ntwo\n");
  std::string dst = path("keep.orv");
  save_to_file(text_at(path("art")), dst, false, ui::show_status);
  keys.push_keys({'a'});
  save_to_file(text_at(path("art")), dst, false, ui::show_status);
  keys.push_keys({'A'});
  save_to_file(text_at(path("art")), dst, false, ui::show_status);
  EXPECT_EQ(read_file(dst), "one\r\ntwo\r\none\r\ntwo\r\none\r\ntwo\r\n");
  // Both keys were used, so the box asked before each of the two appends and took the small and
  // the capital letter alike.
  EXPECT_EQ(keys.keys_left(), 0u);
}

// A wire-format file is saved as its native form would be: each line once with CR LF, no
// doubled dots, no final dot line; every other file by the rule for native text, byte for
// byte. Named and sequential saves, overwriting and appending, all go through one copy.
TEST_F(SaveTest, WireFormatIsSavedAsTheNativeText) {
  int i = 0;
  for (const testutil::WireCase& c : testutil::wire_cases()) {
    SCOPED_TRACE(c.name);
    const std::string src = path("wire" + std::to_string(i));
    write_file(src, c.file);
    // One file goes through three saves: created without a box, appended to, then overwritten.
    // Getting a single copy back at the end shows that overwriting drops the doubled contents
    // instead of writing over their first half.
    std::string named = path("named" + std::to_string(i) + ".orv");
    save_to_file(text_at(src), named, false, ui::show_status);
    EXPECT_TRUE(read_file(named) == with_crs(c.shown));
    keys.push_keys({'a'});
    save_to_file(text_at(src), named, false, ui::show_status);
    EXPECT_TRUE(read_file(named) == with_crs(c.shown) + with_crs(c.shown));
    keys.push_keys({'o'});
    save_to_file(text_at(src), named, false, ui::show_status);
    EXPECT_TRUE(read_file(named) == with_crs(c.shown));
    EXPECT_EQ(status_message(), "Saved file: " + named);
    ++i;
  }
  // Literally: the article's own lines, and a file cut before its dot line, as it is.
  write_file(path("small"), "Path: a\r\n..b\r\n.c\r\n\r\n...\r\n.\r\n");
  // In the small text "..b" loses one dot and "..." becomes "..", while ".c", whose dot was not
  // doubled, stays. The last line, a dot alone, is not saved.
  std::string seq_save_name = path("save_1.orv");
  save_to_file(text_at(path("small")), seq_save_name, false, ui::show_status);
  EXPECT_EQ(read_file(path("save_1.orv")), "Path: a\r\n.b\r\n.c\r\n\r\n..\r\n");
  write_file(path("cut"), "Path: a\r\n..b\r\n");
  std::string cut = path("cut.orv");
  save_to_file(text_at(path("cut")), cut, false, ui::show_status);
  // Without the final dot line the text counts as native: the doubled dot stays, and each CR LF
  // becomes CR CR LF.
  EXPECT_EQ(read_file(cut), "Path: a\r\r\n..b\r\r\n");
}

// The doubled dot of a line that begins where a read block ends, or one byte before it.
TEST_F(SaveTest, WireFormatDotsAtTheReadBlockEdges) {
  for (const std::size_t edge : {kReadBlock, 2 * kReadBlock}) {
    for (const std::size_t before : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << edge << " - " << before);
      const std::string native = testutil::dots_at_edges({edge - before + 1}, {edge + 100});
      write_file(path("edges"), testutil::wire_form(native));
      std::string dst = path("edges.orv");
      // The same name serves all six rounds, so the file is removed first; otherwise the box would
      // come up with no key queued for it.
      fs::remove(dst);
      save_to_file(text_at(path("edges")), dst, false, ui::show_status);
      EXPECT_TRUE(read_file(dst) == with_crs(native));
    }
  }
  // A text whose last byte is a line's only dot, at the end of a block.
  std::string text = "Path: e\r\n";
  // The heading line is 9 bytes and the tail 3, so 28660 x's fill the block exactly and the dot is
  // its last byte. What the dot means depends on the next block: here another dot line follows, so
  // this one is text and is kept, and only the final one is dropped.
  text += std::string(kReadBlock - text.size() - 3, 'x') + "\r\n.";
  ASSERT_EQ(kReadBlock, text.size());
  write_file(path("lastdot"), text + "\r\n.\r\n");
  std::string dst = path("lastdot.orv");
  save_to_file(text_at(path("lastdot")), dst, false, ui::show_status);
  EXPECT_TRUE(read_file(dst) == text + "\r\n");
}

TEST_F(SaveTest, ExistsBoxKeys) {
  struct Case {
    ui::KeyCode key;
    const char* result;
    const char* message;
  };
  // These two pointers also serve as tags: the loop compares c.message with saved by address,
  // which works because the rows hold these same pointers.
  const char* saved = "Saved file: ";
  const char* aborted = "File save aborted";
  // Enter and Space abort, so the box has no choice that a careless key could take. The low byte
  // of 0x0161 is 0x61, the letter 'a'; expecting an abort shows that key codes are compared whole
  // and not cut to a char.
  const Case cases[] = {
      {'a', "OLD\r\nnew\r\n", saved},
      {'A', "OLD\r\nnew\r\n", saved},
      {'o', "new\r\n", saved},
      {'O', "new\r\n", saved},
      {ui::key::kEsc, "OLD\r\n", aborted},
      {ui::key::kEnter, "OLD\r\n", aborted},
      {ui::key::kSpace, "OLD\r\n", aborted},
      {'x', "OLD\r\n", aborted},
      {ui::key::kF1, "OLD\r\n", aborted},
      {0x0161, "OLD\r\n", aborted},
  };
  write_file(path("art"), "new\n");
  std::string dst = path("exists.orv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    write_file(dst, "OLD\r\n");
    // Cleared for each case so that front() below is this case's box and not a picture left from
    // the case before.
    keys.shots.clear();
    const ui::Grid before = ui::grid();
    keys.push_keys({c.key});
    save_to_file(text_at(path("art")), dst, false, ui::show_status);
    EXPECT_EQ(read_file(dst), c.result);
    const std::string expected =
        c.message == saved ? std::string(saved) + dst : std::string(aborted);
    EXPECT_EQ(status_message(), expected);
    EXPECT_EQ(ui::depth(), 0);

    // The box while it waited for the key; everything but the status line is back after it.
    ASSERT_FALSE(keys.shots.empty());
    // The box spans rows 16 to 21 and columns 25 to 50. The cells at columns 24 and 51 must match
    // the earlier grid, so nothing is drawn beside the frame on its top row.
    const ui::Grid& box = keys.shots.front().grid;
    EXPECT_EQ(box[16][25], (ui::Cell{0xC9, 0x70}));
    EXPECT_EQ(box[21][50], (ui::Cell{0xBC, 0x70}));
    EXPECT_EQ(ui::row_text(box, 17).substr(26, 20), "File already exists.");
    EXPECT_EQ(ui::row_text(box, 18).substr(28, 15), "Append      [A]");
    EXPECT_EQ(ui::row_text(box, 19).substr(28, 15), "Overwrite   [O]");
    EXPECT_EQ(ui::row_text(box, 20).substr(28, 17), "Abort       [ESC]");
    EXPECT_EQ(box[16][24], before[16][24]);
    EXPECT_EQ(box[16][51], before[16][51]);
    // Starts below the status line on row 5, which the save has changed, and takes in the rows the
    // box covered.
    for (int r = 6; r < 24; ++r) EXPECT_EQ(ui::grid()[r], before[r]) << r;
  }
}

TEST_F(SaveTest, NamePromptEscAbortsAndKeepsTheName) {
  write_file(path("art"), "text\n");
  std::string save_name = path("article.orv");
  const std::string before = save_name;
  // Had the edit been accepted, Backspace and 'z' would have turned article.orv into article.orz.
  // Esc must discard the edit, so the test looks for a file under either name.
  keys.push_keys({ui::key::kBackspace, 'z', ui::key::kEsc});
  save_to_file(text_at(path("art")), save_name, true, ui::show_status);
  EXPECT_EQ(save_name, before);
  EXPECT_EQ(status_message(), "File save aborted");
  EXPECT_FALSE(fs::exists(before));
  EXPECT_FALSE(fs::exists(path("article.orz")));
}

TEST_F(SaveTest, NameTypedInThePromptIsKeptAndSavedInto) {
  write_file(path("art"), "text\n");
  std::string name = "article.orv";
  // The typed path has to end up as the whole name, so Tab must first take away the name offered.
  keys.push_keys({ui::key::kTab});
  keys.push_text(path("typed.orv"));
  keys.push_keys({ui::key::kEnter});
  save_to_file(text_at(path("art")), name, true, ui::show_status);
  EXPECT_EQ(name, path("typed.orv"));
  EXPECT_EQ(read_file(path("typed.orv")), "text\r\n");
  EXPECT_EQ(ui::depth(), 0);
}

TEST_F(SaveTest, WriteErrorOnFullDeviceIsAFailure) {
  write_file(path("art"), "text that does not fit\n");
  std::string dst = "/dev/full";
  // The device exists, so the box comes up and needs an answer. The message expected is the one
  // for a refused name and not one from incomplete_message, as for /dev/null further down.
  keys.push_keys({'o'});
  save_to_file(text_at(path("art")), dst, false, ui::show_status);
  EXPECT_EQ(status_message(), "Cannot save in that file name.");
  EXPECT_TRUE(alerted());
}

TEST_F(SaveTest, ShortWriteThenErrorIsAFailure) {
  // A file size limit makes the first write short and the next one fail.
  std::string text;
  // 2000 lines of 22 bytes make 44000 bytes, well over the limit of 10000 set below.
  for (int i = 0; i < 2000; ++i) text += "a line of the article\n";
  write_file(path("art"), text);
  std::string dst = path("limited.orv");

  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
  // back without privileges.
  struct rlimit limit = old_limit;
  limit.rlim_cur = 10000;
  // By default SIGXFSZ ends the process. With it ignored, a write beyond the limit fails with
  // EFBIG, which the save can report. Limit and handler belong to the whole process, so both are
  // restored before the checks.
  void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  save_to_file(text_at(path("art")), dst, false, ui::show_status);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(status_message(), "Incomplete save: File too large");
  EXPECT_TRUE(alerted());
  // The 10000 bytes that fitted stay on disk: a failed save leaves its partial file, and the
  // message calls it incomplete.
  EXPECT_EQ(read_file(dst), with_crs(text).substr(0, 10000));
}

TEST_F(SaveTest, FailureAfterTheFileWasOpenedSaysWhatHappened) {
  struct Case {
    int error;
    std::string message;
  } cases[] = {
      {ENOSPC, "Disk full: the saved file is incomplete."},
      {EDQUOT, "Disk full: the saved file is incomplete."},
      {EIO, "Incomplete save: Input/output error"},
      {EFBIG, "Incomplete save: File too large"},
  };
  // A full disk and a used-up quota share one message; the other errors carry the system's own
  // text. The disk-full message is exactly 40 characters long, so one more letter would fail the
  // last check.
  for (const Case& c : cases) {
    EXPECT_EQ(incomplete_message(c.error), c.message);
    EXPECT_LE(incomplete_message(c.error).size(), 79u);
  }
  // The disk-full message fits the pager's status row, which shows 40 characters of it.
  EXPECT_LE(incomplete_message(ENOSPC).size(), 40u);
}

// Opens a FIFO for reading when a save has not come back after a while, so that a save that
// waits for a reader is freed and the test fails instead of hanging.
class FifoRescue {
 public:
  explicit FifoRescue(std::string path)
      : path_(std::move(path)), thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          // wait_for returns false only when the five seconds passed with done_ still unset.
          // Opening the reading end with O_NONBLOCK returns at once and releases a writer blocked
          // in its own open.
          if (!done_cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; }))
            reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        }) {}
  ~FifoRescue() {
    {
      // done_ is set under the mutex so that the waiting thread cannot miss it between its test
      // and its sleep. The lock must be gone before join, because the thread takes the mutex again
      // to finish; after join, reader_ can be read without it.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
    if (reader_ >= 0) ::close(reader_);
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  int reader_ = -1;
  // Declared last so that the mutex, the condition variable and the flags exist before the thread
  // starts to use them.
  std::thread thread_;
};

TEST_F(SaveTest, TargetThatIsNoRegularFileIsRefusedWithoutWaiting) {
  write_file(path("art"), "text\n");
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = path("sock");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less, because copy adds no NUL: the terminating one is a byte left zero by addr{}.
  ASSERT_LT(socket_path.size(), sizeof(addr.sun_path));
  socket_path.copy(addr.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  fs::create_symlink(fifo, dir / "link_to_fifo");

  for (const std::string& target :
       {fifo, path("link_to_fifo"), std::string("/dev/null"), socket_path}) {
    // Overwriting and appending are both tried, since each opens the target in its own way and
    // neither may wait on the FIFO.
    for (ui::KeyCode k : {ui::KeyCode{'o'}, ui::KeyCode{'a'}}) {
      SCOPED_TRACE(target + " " + static_cast<char>(k));
      std::string name = target;
      keys.push_keys({k});
      // alerted() stays true after the first refusal, so the count shows that this save alerted
      // too.
      const std::size_t alerts_before = screen.sound.events().size();
      {
        // The inner block ends the rescue, and joins its thread, as soon as the save returns, so a
        // save that does not wait costs no five seconds.
        FifoRescue rescue(fifo);
        save_to_file(text_at(path("art")), name, false, ui::show_status);
      }
      EXPECT_EQ(keys.keys_left(), 0u);  // the box was shown and took the key
      EXPECT_EQ(status_message(), "Cannot save in that file name.");
      EXPECT_GT(screen.sound.events().size(), alerts_before);
    }
  }
  ::close(sock);
  // The FIFO must still be there; a save that removed the name and made a regular file in its
  // place would fail here.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A link of the user's own leads the save into the file it names, which keeps working for a file
// kept in a repository elsewhere; a link to no file is never followed to create one.
TEST_F(SaveTest, ALinkIsSavedThroughOnlyToAFileThatExists) {
  write_file(path("art"), "new\n");
  fs::create_directory(dir / "dotfiles");
  write_file(dir / "dotfiles" / "kept.orv", "OLD\r\n");
  // The link targets are relative, so they are resolved from dir, where the links themselves are.
  fs::create_symlink("dotfiles/kept.orv", dir / "kept");
  fs::create_symlink("dotfiles/made_by_the_save.orv", dir / "dangling");
  struct Case {
    const char* name;
    ui::KeyCode key;
    std::string message;
    const char* kept;  // what dotfiles/kept.orv holds afterwards
  };
  // The rows share one file and must run in this order: the append gives OLD and new, the
  // overwrite leaves new alone, and the dangling rows expect just that to remain.
  const Case cases[] = {
      {"kept", 'a', "Saved file: " + path("kept"), "OLD\r\nnew\r\n"},
      {"kept", 'o', "Saved file: " + path("kept"), "new\r\n"},
      {"dangling", 'o', "Cannot save in that file name.", "new\r\n"},
      {"dangling", 'a', "Cannot save in that file name.", "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << static_cast<char>(c.key));
    std::string name = path(c.name);
    keys.push_keys({c.key});
    save_to_file(text_at(path("art")), name, false, ui::show_status);
    // The box comes up for the dangling link too, so a link counts as an existing name even when
    // it leads nowhere.
    EXPECT_EQ(keys.keys_left(), 0u);  // the box was shown and took the key
    EXPECT_EQ(status_message(), c.message);
    EXPECT_EQ(read_file(dir / "dotfiles" / "kept.orv"), c.kept);
    // The save writes into the file behind the link and does not replace the link with a file of
    // its own.
    EXPECT_TRUE(fs::is_symlink(name));
  }
  EXPECT_FALSE(fs::exists(dir / "dotfiles" / "made_by_the_save.orv"));
  EXPECT_TRUE(alerted());
}

// A link is followed when the user or the owner of its directory owns it; one that anybody else
// planted in a directory open to all is refused, and the user's file it leads to keeps its bytes.
TEST_F(SaveTest, ALinkPlantedByAnotherUserIsNotFollowed) {
  // Only root can give files to other owners, which the chown and lchown calls below do.
  if (::geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  constexpr uid_t kUser = 65534;  // as_unprivileged runs as this user
  constexpr uid_t kOther = 12345;
  struct Case {
    const char* what;
    uid_t dir_owner;
    uid_t link_owner;
    bool followed;
  };
  // The last row shows that owning the directory is not enough for the user: the link there
  // belongs to neither the user nor the directory's owner, as these are the same.
  const Case cases[] = {
      {"the user's", 0, kUser, true},
      {"the directory owner's", kOther, kOther, true},
      {"planted", 0, kOther, false},
      {"planted in the user's directory", kUser, kOther, false},
  };
  write_file(path("art"), "new\n");
  const fs::path home = dir / "home";
  const fs::path profile = home / "profile";
  const fs::path shared = dir / "shared";
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
  fs::create_directory(shared);
  // Anyone may create names here, while the sticky bit restricts who may remove them, the usual
  // setting of a shared temporary directory.
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  tree.open_to_others();
  const fs::path link = shared / "save_1.orv";
  for (const Case& c : cases) {
    for (ui::KeyCode k : {ui::KeyCode{'o'}, ui::KeyCode{'a'}}) {
      SCOPED_TRACE(testing::Message() << c.what << " " << static_cast<char>(k));
      write_file(profile, "OLD\r\n");
      // The user owns the file behind the link and could write to it directly, so a refusal comes
      // from the rule on links and not from file permissions.
      ASSERT_EQ(::chown(profile.c_str(), kUser, kUser), 0);
      ASSERT_EQ(::chown(shared.c_str(), c.dir_owner, c.dir_owner), 0);
      fs::remove(link);
      fs::create_symlink("../home/profile", link);
      // lchown changes the owner of the link itself; chown would follow it and give away the
      // profile.
      ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
      testutil::as_unprivileged([&] {
        std::string name = link.string();
        keys.push_keys({k});
        save_to_file(text_at(path("art")), name, false, ui::show_status);
        EXPECT_EQ(status_message(),
                  c.followed ? "Saved file: " + name : "Cannot save in that file name.");
      });
      const char* saved = k == 'a' ? "OLD\r\nnew\r\n" : "new\r\n";
      EXPECT_EQ(read_file(profile), c.followed ? saved : "OLD\r\n");
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
}

TEST_F(SaveTest, UnreadableSourceNeverTouchesTheDestination) {
  fs::create_directory(dir / "a_directory");
  // A directory is a source whose path exists but which cannot be read as text, so a check for
  // existence alone would not catch it.
  const std::string sources[] = {path("missing"), path("a_directory")};
  for (const std::string& src : sources) {
    SCOPED_TRACE(src);
    std::string fresh = path("fresh.orv");
    save_to_file(text_at(src), fresh, false, ui::show_status);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(status_message(), "Cannot read the text to save.");

    std::string old = path("old.orv");
    write_file(old, "precious\r\n");
    // Overwrite is the dangerous answer: if the destination were emptied before the source proved
    // readable, the old contents would be lost.
    keys.push_keys({'o'});
    save_to_file(text_at(src), old, false, ui::show_status);
    EXPECT_EQ(read_file(old), "precious\r\n");
    EXPECT_EQ(status_message(), "Cannot read the text to save.");
  }
  EXPECT_TRUE(alerted());
}

TEST_F(SaveTest, DirectoryNameGivesTheBoxThenCannotSave) {
  write_file(path("art"), "text\n");
  fs::create_directory(dir / "sub");
  for (ui::KeyCode k : {ui::KeyCode{'a'}, ui::KeyCode{'o'}}) {
    std::string name = path("sub");
    keys.shots.clear();
    keys.push_keys({k});
    save_to_file(text_at(path("art")), name, false, ui::show_status);
    EXPECT_EQ(keys.keys_left(), 0u);  // the box took the key
    EXPECT_EQ(status_message(), "Cannot save in that file name.");
    // Nothing may be saved inside the directory under some other name either.
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
  }
}

TEST_F(SaveTest, MissingDirectoryCannotSave) {
  write_file(path("art"), "text\n");
  std::string name = path("no/such/dir/file.orv");
  save_to_file(text_at(path("art")), name, false, ui::show_status);
  EXPECT_EQ(status_message(), "Cannot save in that file name.");
  EXPECT_TRUE(alerted());
}

TEST_F(SaveTest, SavingAFileOntoItselfIsRefusedAndLosesNothing) {
  write_file(path("art"), "the only copy\n");
  // The hard link is the same file under a second name, so comparing names would miss it.
  // Overwriting would empty the source before it was read, and appending could keep reading back
  // what it had just written.
  fs::create_hard_link(dir / "art", dir / "link");
  for (ui::KeyCode k : {ui::KeyCode{'o'}, ui::KeyCode{'a'}}) {
    for (const char* name : {"art", "link"}) {
      std::string dst = path(name);
      keys.push_keys({k});
      save_to_file(text_at(path("art")), dst, false, ui::show_status);
      EXPECT_EQ(status_message(), "Cannot save in that file name.");
      EXPECT_EQ(read_file(path("art")), "the only copy\n");
    }
  }
}

TEST_F(SaveTest, LongNameMessagesAreCut) {
  write_file(path("art"), "text\n");
  const std::string prefix = path("");
  // Padded to exactly 70 characters, beyond both cuts: 13 + 66 and 12 + 67 each make 79.
  std::string name = prefix + std::string(70 - prefix.size(), 'n');
  ASSERT_EQ(name.size(), 70u);
  EXPECT_EQ(saving_message(name), "Saving file: " + name.substr(0, 66));
  EXPECT_EQ(saved_message(name), "Saved file: " + name.substr(0, 67));
  EXPECT_EQ(saving_message(name).size(), 79u);
  EXPECT_EQ(saved_message(name).size(), 79u);

  // The status line holds the first 77 characters of each, shown in turn.
  save_to_file(text_at(path("art")), name, false, ui::show_status);
  ASSERT_FALSE(keys.shots.empty());
  EXPECT_EQ(status_message(keys.shots.back().grid), saving_message(name).substr(0, 77));
  EXPECT_EQ(status_message(), saved_message(name).substr(0, 77));
  // Only the messages are cut; the file is made under the full name.
  EXPECT_EQ(read_file(name), "text\r\n");
}

TEST_F(SaveTest, ProgressMessageIsShownBeforeTheCopy) {
  write_file(path("art"), "text\n");
  std::string dst = path("x.orv");
  save_to_file(text_at(path("art")), dst, false, ui::show_status);
  // One picture means that no box was shown, and it was taken while the progress message still
  // stood on the status line.
  ASSERT_EQ(keys.shots.size(), 1u);
  EXPECT_EQ(status_message(keys.shots.front().grid), "Saving file: " + dst);
}

// One name before rebuilding, then the result without advancing and the result with it.
struct SeqCase {
  const char* before;
  const char* kept;
  const char* advanced;
};

// Digits are gathered in order behind the letters, so a1b2c3 gives abc123. The number takes its
// places first: article9 advanced needs two digits and keeps six letters, articl10, while
// x00000000012345678 keeps no letter at all. A name without digits gets 1 even when advancing, so
// notes gives notes1 and not notes2. The last dot starts the extension, but in X.Y/FILE it lies in
// the directory part, and the whole name falls back to SAVE_1.ORV.
const SeqCase kSeqCases[] = {
    {"save_1.orv", "save_1.orv", "save_2.orv"},
    {"save_9.orv", "save_9.orv", "save_10.orv"},
    {"article9.orv", "article9.orv", "articl10.orv"},
    {"a1b2c3.txt", "abc123.txt", "abc124.txt"},
    {"file007.orv", "file7.orv", "file8.orv"},
    {"notes", "notes1.orv", "notes1.orv"},
    {"REPORT.TEXT", "REPORT1.TEX", "REPORT1.TEX"},
    {"C:/NEWS/PART9.TXT", "C:/NEWS/PART9.TXT", "C:/NEWS/PART10.TXT"},
    {"LONGNAME99.ORV", "LONGNA99.ORV", "LONGN100.ORV"},
    {"99999999.ORV", "99999999.ORV", "99999999.ORV"},
    {"my file 2.orv", "myfile2.orv", "myfile3.orv"},
    {"a.b.c", "a.b1.c", "a.b1.c"},
    {"X.Y/FILE", "SAVE_1.ORV", "SAVE_1.ORV"},
    {"", "1.orv", "1.orv"},
    {"B:/KEEP/NEWS.TXT", "B:/KEEP/NEWS1.TXT", "B:/KEEP/NEWS1.TXT"},
    {"B:/KEEP/NEWS1.TXT", "B:/KEEP/NEWS1.TXT", "B:/KEEP/NEWS2.TXT"},
    {"C:name5.orv", "C:name5.orv", "C:name6.orv"},
    {"123456789012.x", "12345678.x", "12345679.x"},
    {"SAVE_1.ORV", "SAVE_1.ORV", "SAVE_2.ORV"},
    // Leading zeros take no place in the number, so no digit spills into the letters.
    {"_0000000000000000", "_0.orv", "_1.orv"},
    {"0000000123.txt", "123.txt", "124.txt"},
    {"x00000000012345678.orv", "12345678.orv", "12345679.orv"},
    {"file000", "file0.orv", "file1.orv"},
};

TEST_F(SaveTest, SequentialNameRules) {
  for (const SeqCase& c : kSeqCases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(rebuild_seq_name(c.before, false), c.kept);
    EXPECT_EQ(rebuild_seq_name(c.before, true), c.advanced);
    // A rebuilt name rebuilds to itself.
    EXPECT_EQ(rebuild_seq_name(c.kept, false), c.kept);
  }
}

TEST_F(SaveTest, SequentialNameWithLongDirectoryPart) {
  // The directory part is 300 characters with its slash; the limit of 8 applies only to the name
  // after it. A directory with no name behind it gets 1.orv, as the empty name does.
  const std::string directory = std::string(299, 'd') + "/";
  EXPECT_EQ(rebuild_seq_name(directory + "part9.txt", true), directory + "part10.txt");
  EXPECT_EQ(rebuild_seq_name(directory, false), directory + "1.orv");
  // The only dot is inside the directory part, so the long path is dropped for the default name,
  // as with X.Y/FILE in the table.
  const std::string dotted = std::string(150, 'd') + "." + std::string(149, 'e') + "/x";
  EXPECT_EQ(rebuild_seq_name(dotted, false), "SAVE_1.ORV");
}

TEST_F(SaveTest, UpdateSeqNameReportsOnlyWhenNotAdvancing) {
  std::string name = "my file 2.orv";
  update_seq_name(name, false, ui::show_status);
  EXPECT_EQ(name, "myfile2.orv");
  EXPECT_EQ(status_message(), "Sequential save file: myfile2.orv");
  // Puts a known text on the status line, so that a report from the advancing call would be seen
  // to replace it.
  ui::show_status("other");
  update_seq_name(name, true, ui::show_status);
  EXPECT_EQ(name, "myfile3.orv");
  EXPECT_EQ(status_message(), "other");
}

TEST_F(SaveTest, MaxNumberKeepsSavingIntoTheSameFileThroughTheBox) {
  write_file(path("art"), "x\n");
  std::string name = path("99999999.orv");
  save_to_file(text_at(path("art")), name, false, ui::show_status);
  // The number is already the largest of eight digits, so advancing leaves the name alone. The
  // next save then meets the file just written, and the box asks instead of the text being
  // replaced unasked.
  update_seq_name(name, true, ui::show_status);
  EXPECT_EQ(name, path("99999999.orv"));
  keys.push_keys({'a'});
  save_to_file(text_at(path("art")), name, false, ui::show_status);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(read_file(name), "x\r\nx\r\n");
}

}  // namespace
}  // namespace save
