// End-to-end test harness: runs a program in a pseudo-terminal and reads its screen back.
//
// A `Terminal` starts a program on a pty (25 x 80 unless asked otherwise) in a clean environment,
// feeds everything the program writes to a libvterm screen, and lets a test send keys, wait for a
// condition (always with a deadline, never a fixed sleep) and read back rows, cells, colours, the
// cursor, the alternate screen, the window title and the pty's termios. `TempDir` and the file
// helpers build the spool trees the tests run on. An `Emulator` is the same emulated screen fed
// by hand, for a test that drives the terminal backend itself.
//
// A journey test, in outline:
//
//   e2e::TempDir dir;
//   e2e::make_article(dir.path() / "spool" / "comp", 12, "Subject: hi\n\nbody\n");
//   e2e::TerminalOptions opt;
//   opt.argv = {ORVANE_BINARY};
//   opt.env["ORVANEDIR"] = (dir.path() / "spool").string();
//   opt.env["PATH"] = dir.path().string();
//   opt.cwd = dir.path();
//   e2e::Terminal term(opt);
//   E2E_ASSERT_TEXT(term, "COMP");              // waits; prints the screen if it never appears
//   term.send_key(e2e::Key::F1);
//   EXPECT_EQ(term.wait_exit(), 0) << term.dump();
//   EXPECT_FALSE(term.alt_screen());
//   EXPECT_TRUE(term.cursor_visible());
//   EXPECT_TRUE(term.termios_restored()) << term.termios_differences();
//
// Colours are reported as the terminal's palette indices (ANSI/xterm order: 0 black, 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8-15 their bright forms, 16-255 the
// 256-colour cube), which is not the PC order of the program's attributes: `pc_color` converts.
// The terminal's default colours read as `kDefaultColor`, never as an index.
//
// One Terminal is driven from one thread. Every wait is bounded by its timeout; the destructor
// kills (SIGKILL) and reaps whatever of the child's process group is still running.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using Millis = std::chrono::milliseconds;

// How long a wait lasts when the test names no timeout: generous, for loaded and sanitizer runs.
inline constexpr Millis kDefaultTimeout{5000};

// A cell colour that is the terminal's default (SGR 39 / 49), not a palette entry.
inline constexpr int kDefaultColor = -1;
// A cell colour given as direct RGB (SGR 38;2;r;g;b), not a palette entry.
inline constexpr int kRgbColor = -2;

// Returns the palette index a PC colour (0-15: black, blue, green, cyan, red, magenta, brown,
// light grey, then the bright ones) appears as on a 16-colour terminal.
constexpr int pc_color(int pc) {
  constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPcToAnsi[pc & 7] + (pc & 8);
}

// A screen position, zero-based.
struct Pos {
  int row = 0;
  int col = 0;
  bool operator==(const Pos&) const = default;
};

// One cell of the emulated screen as the test sees it.
struct Cell {
  char32_t ch = U' ';      // first code point; a cell never written reads as a space
  std::string text = " ";  // every code point of the cell (combining marks too) as UTF-8
  int fg = kDefaultColor;  // palette index 0-255, kDefaultColor or kRgbColor
  int bg = kDefaultColor;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool blink = false;
  int width = 1;  // 2 for the left half of a wide character
};

// Named keys, sent as the escape sequences an xterm sends for them.
// clang-format off
enum class Key {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del,
  Enter, Esc, Tab, Backspace,
  CtrlPgUp, CtrlPgDn, CtrlHome, CtrlEnd, CtrlLeft, CtrlRight,
};
// clang-format on

// Returns the bytes an xterm sends for `key` (F1 "\eOP", PgUp "\e[5~", Enter "\r", ...).
std::string_view key_bytes(Key key);

// Returns the bytes for Alt with `c`: ESC followed by the character.
std::string alt_bytes(char c);

// The environment every child starts from: TERM=xterm-256color, LANG and LC_ALL=C.UTF-8, and
// HOME (the test's own, or "/"). Nothing else of the test's environment is passed on.
std::map<std::string, std::string> base_environment();

// What to run and how.
struct TerminalOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path; no PATH search
  // Changes to base_environment(): a value sets the variable, std::nullopt removes it.
  std::map<std::string, std::optional<std::string>> env;
  std::filesystem::path cwd;  // empty: the test's working directory
  int rows = 25;
  int cols = 80;
  // The child's limit on the size of the files it writes (RLIMIT_FSIZE, as `ulimit -f` sets
  // it), in bytes; none when empty.
  std::optional<std::uint64_t> file_size_limit;
  // The user and group the child runs as, without supplementary groups (for a test run by root
  // whose files' permissions must apply); the test's own when empty.
  std::optional<std::pair<uid_t, gid_t>> user;
};

// The bytes a terminal is sent, with two faults of libvterm 0.1.4 worked out of them before it
// sees them, so that its screen is the one a terminal shows:
// - it goes on to the next row after a repeat (REP, CSI n b) that ends in the next-to-last
//   column, so the character sent for the last column lands on the next row: repeats of a
//   printable ASCII character, the only ones curses sends, are written out;
// - once ASCII is designated into G0 (ESC ( B, which sgr0 sends) it decodes plain letters apart
//   from UTF-8, and a combining mark after a letter in the last column becomes a character of
//   its own at the start of the next row: that designation is dropped unless G0 holds another
//   set (the line drawing of a terminal without UTF-8).
// A sequence cut at the end of one call's bytes is finished with the next call's.
class VtermInput {
 public:
  std::string operator()(std::string_view bytes);

 private:
  enum class State { kText, kEscape, kCsi, kOsc, kOscEscape };
  State state_ = State::kText;
  std::string sequence_;        // the escape or control sequence read so far, not yet passed on
  char repeatable_ = 0;         // the printable ASCII character just passed on, or 0
  bool g0_designated_ = false;  // G0 holds a set other than ASCII
};

// A program running on a pseudo-terminal, its output shown on an emulated screen.
class Terminal {
 public:
  // Starts the program; throws std::runtime_error when the pty or the process cannot be made.
  // A program that cannot be executed exits with status 127 (126 when cwd cannot be entered or
  // the user not taken on).
  explicit Terminal(const TerminalOptions& options);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Writes raw bytes to the program; false when they could not all be written within timeout.
  bool send(std::string_view bytes, Millis timeout = kDefaultTimeout);
  // Sends the sequence of a named key.
  bool send_key(Key key) { return send(key_bytes(key)); }
  // Sends Alt with `c` (ESC c).
  bool send_alt(char c) { return send(alt_bytes(c)); }
  // Changes the pty's size (TIOCSWINSZ, so the program gets SIGWINCH) and the emulated screen's.
  void resize(int rows, int cols);

  // Reads what the program wrote (up to 256 KiB at a time), waiting up to `wait` for the first
  // bytes; true if any came.
  bool pump(Millis wait);
  // Pumps output until `pred` holds (true) or the timeout passes or the pty closes with `pred`
  // still false (false). `pred` is also checked every few milliseconds without output, so it may
  // look at files too.
  bool wait_for(const std::function<bool()>& pred, Millis timeout = kDefaultTimeout);
  // Waits until `text` appears on one screen row.
  bool wait_for_text(std::string_view text, Millis timeout = kDefaultTimeout);
  // Waits until no output has arrived for `quiet` (true) or the timeout passes (false).
  bool wait_quiet(Millis quiet = Millis{100}, Millis timeout = kDefaultTimeout);
  // Waits for the program to end, reading its output meanwhile. Returns its exit status, or
  // 128 + the signal that killed it; std::nullopt if it is still running at the timeout. When it
  // has ended, anything it left running in its process group is killed and its final output read.
  std::optional<int> wait_exit(Millis timeout = kDefaultTimeout);
  // Sends a signal to the program (not to the rest of its process group) while it runs.
  void kill(int sig);
  // True once every writer of the pty has closed it: no more output can come.
  bool output_closed() const { return closed_; }

  // Returns the cell at (row, col); throws std::out_of_range outside the screen.
  Cell cell(int row, int col) const;
  // Returns a row's characters as UTF-8, with trailing blanks removed when `trim` is true.
  std::string row_text(int row, bool trim = true) const;
  // Returns every row, trimmed, joined with '\n'.
  std::string screen_text() const;
  // Returns the position of the first cell where `text` starts on a row (rows top to bottom).
  std::optional<Pos> find(std::string_view text) const;
  bool contains(std::string_view text) const { return find(text).has_value(); }
  // Returns the screen as numbered rows, with the cursor and modes: for failure messages.
  std::string dump() const;

  Pos cursor() const { return cursor_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  // The window title last set (OSC 0 or 2), if any was.
  const std::optional<std::string>& title() const { return title_; }
  // How many times the terminal bell (BEL) rang.
  int bell_count() const { return bells_; }

  // When the last bytes from the program were read.
  std::chrono::steady_clock::time_point last_output_time() const { return last_output_; }
  // Bytes received since the start or the last reset_byte_count().
  std::size_t bytes_received() const { return bytes_; }
  void reset_byte_count() { bytes_ = 0; }
  // Every byte received since the start or the last clear_log(), unchanged.
  const std::string& output_log() const { return log_; }
  void clear_log() { log_.clear(); }

  // The pty's termios as it was before the program started.
  const termios& termios_initial() const { return initial_termios_; }
  // The pty's termios now (read on the master side, which reports the slave's settings).
  std::optional<termios> termios_now() const;
  // Lists the line settings (ICANON, ECHO, ISIG, OPOST, ...) that differ from the initial ones,
  // as "-ICANON" (now off) or "+ICANON" (now on); empty when they all match.
  std::string termios_differences() const;
  bool termios_restored() const { return termios_differences().empty(); }

 private:
  struct VTermDeleter {
    void operator()(VTerm* vt) const;
  };
  class Fd {
   public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Takes ownership of `fd`, closing the one held before.
    void reset(int fd);

   private:
    int fd_ = -1;
  };

  void feed(const char* bytes, std::size_t len);
  void flush_replies();
  void reap(int wait_status);
  friend struct TerminalCallbacks;

  int rows_;
  int cols_;
  pid_t pid_ = -1;
  Fd master_;
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermScreen* screen_ = nullptr;
  termios initial_termios_{};
  std::optional<int> status_;  // set once the child is reaped
  bool closed_ = false;
  std::chrono::steady_clock::time_point last_output_;
  std::size_t bytes_ = 0;
  std::string log_;
  std::string replies_;  // the emulator's answers to queries, not yet written to the program
  VtermInput vterm_input_;
  Pos cursor_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  std::optional<std::string> title_;
  int bells_ = 0;
};

// A terminal emulator fed by hand, for a test that drives a terminal backend itself: the bytes
// written to it are shown on a libvterm screen (UTF-8, with the alternate screen), read back as
// a Terminal's are. The emulator's answers to queries are dropped.
class Emulator {
 public:
  explicit Emulator(int rows = 25, int cols = 80);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(std::string_view bytes);
  // Returns the cell at (row, col); throws std::out_of_range outside the screen.
  Cell cell(int row, int col) const;
  Pos cursor() const { return cursor_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  friend struct EmulatorCallbacks;
  int rows_;
  int cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VtermInput vterm_input_;
  Pos cursor_;
  bool cursor_visible_ = true;
};

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "orvane-e2e-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path` exactly (binary, truncating), creating missing parent directories;
// throws std::runtime_error on failure.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Returns the whole content of a file, or std::nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Creates a directory and its missing parents; throws std::runtime_error on failure.
void make_dirs(const std::filesystem::path& path);
// Writes an article file named by its decimal number into `dir` (created if missing) and
// returns its path. `headers_and_body` is written as it stands (no line-end translation).
std::filesystem::path make_article(const std::filesystem::path& dir, std::int64_t number,
                                   std::string_view headers_and_body);

}  // namespace e2e

// GoogleTest assertions that wait and print the whole screen when the wait fails. An optional third
// argument is the timeout; a predicate with a comma outside parentheses needs parentheses round it.
#define E2E_ASSERT_TEXT(term, text, ...)                              \
  ASSERT_TRUE((term).wait_for_text((text)__VA_OPT__(, ) __VA_ARGS__)) \
      << "text never appeared: \"" << (text) << "\"\n"                \
      << (term).dump()
#define E2E_EXPECT_TEXT(term, text, ...)                              \
  EXPECT_TRUE((term).wait_for_text((text)__VA_OPT__(, ) __VA_ARGS__)) \
      << "text never appeared: \"" << (text) << "\"\n"                \
      << (term).dump()
#define E2E_ASSERT_WAIT(term, pred, ...)                         \
  ASSERT_TRUE((term).wait_for((pred)__VA_OPT__(, ) __VA_ARGS__)) \
      << "condition never held: " #pred "\n"                     \
      << (term).dump()
#define E2E_EXPECT_WAIT(term, pred, ...)                         \
  EXPECT_TRUE((term).wait_for((pred)__VA_OPT__(, ) __VA_ARGS__)) \
      << "condition never held: " #pred "\n"                     \
      << (term).dump()
