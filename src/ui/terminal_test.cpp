// The terminal backend driven on a pseudo-terminal: keys written to the master side come back as
// PC key codes, what the backend writes is read back from it, and child processes show that the
// terminal settings come back after stop(), a signal or a crash.
#include "ui/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ui/terminate.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal pair of a given size; the backend runs on the slave side.
class Pty {
 public:
  explicit Pty(int rows = kRows, int cols = kCols) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    resize(rows, cols);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  void resize(int rows, int cols) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Types bytes at the keyboard.
  void type(std::string_view bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads what the terminal was sent until text appears or the deadline passes; true if it did.
  bool read_until(std::string_view text, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return output_.find(text) != std::string::npos;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Reads whatever is waiting, without blocking.
  void drain() {
    for (;;) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  std::string& output() { return output_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string output_;
};

// The environment a test terminal runs in: a known TERM, a UTF-8 locale, no size overrides.
void set_terminal_env(const char* term, const char* locale = "C.UTF-8") {
  if (term == nullptr) {
    unsetenv("TERM");
  } else {
    setenv("TERM", term, 1);
  }
  setenv("LC_ALL", locale, 1);
  unsetenv("LINES");
  unsetenv("COLUMNS");
  unsetenv("NO_COLOR");
  unsetenv("ESCDELAY");
}

Grid text_grid(std::string_view top_line, std::uint8_t attr = 0x17) {
  Grid grid{};
  for (Row& row : grid) row.fill(Cell{' ', attr});
  for (std::size_t i = 0; i < top_line.size() && i < kCols; ++i) {
    grid[0][i] = Cell{static_cast<std::uint8_t>(top_line[i]), attr};
  }
  return grid;
}

std::size_t count_of(std::string_view text, char ch) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), ch));
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalUsable, RefusesWhatCursesCannotDrive) {
  struct Case {
    const char* term;  // null: TERM unset
    bool on_pty;
    bool usable;
    const char* message_part;
  };
  const Case cases[] = {
      {"xterm-256color", true, true, ""},
      {"vt100", true, true, ""},
      {nullptr, true, false, "TERM environment variable is not set"},
      {"", true, false, "TERM environment variable is not set"},
      {"no-such-terminal-type", true, false, "\"no-such-terminal-type\" (from TERM) is not known"},
      {"dumb", true, false, "has no cursor addressing"},
      {"xterm-256color", false, false, "is not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term == nullptr ? "(unset)" : c.term);
    set_terminal_env(c.term);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const int in = c.on_pty ? pty.slave() : pipe_fds[0];
    const int out = c.on_pty ? pty.slave() : pipe_fds[1];
    std::string why;
    EXPECT_EQ(TerminalBackend::terminal_usable(why, in, out), c.usable);
    EXPECT_NE(why.find(c.message_part), std::string::npos) << why;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The check writes nothing to the terminal.
    pty.drain();
    EXPECT_EQ(pty.output(), "");
  }
}

TEST(TerminalBackend, VideoModeFollowsColoursAndNoColor) {
  struct Case {
    const char* term;
    const char* no_color;  // null: unset
    int mode;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, 3}, {"xterm-256color", "", 3}, {"xterm-256color", "1", 7},
      {"linux", nullptr, 3},          {"vt100", nullptr, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " NO_COLOR=" + (c.no_color ? c.no_color : "(unset)"));
    set_terminal_env(c.term);
    if (c.no_color != nullptr) setenv("NO_COLOR", c.no_color, 1);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TerminalBackend before(pty.slave(), pty.slave());
    EXPECT_EQ(before.video_mode(), c.mode);
    TerminalBackend backend(pty.slave(), pty.slave());
    std::string why;
    ASSERT_TRUE(backend.start(why)) << why;
    EXPECT_EQ(backend.video_mode(), c.mode);
    backend.stop();
  }
}

// Whatever TERM says, the usual sequences of every key arrive as its PC key code.
class TerminalKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalKeys, SequencesArriveAsPcKeys) {
  struct Case {
    std::string_view typed;
    KeyCode key;
  };
  const Case cases[] = {
      {"a", 0x0061},
      {"\r", key::kEnter},
      {"\n", key::kEnter},
      {"\x7f", key::kBackspace},
      {"\b", key::kBackspace},
      {"\t", key::kTab},
      {"\x03", 0x0003},
      {"\033OP", key::kF1},
      {"\033[11~", key::kF1},
      {"\033[[A", key::kF1},
      {"\033OS", key::kF4},
      {"\033[14~", key::kF4},
      {"\033[15~", key::kF5},
      {"\033[[E", key::kF5},
      {"\033[17~", key::kF6},
      {"\033[21~", key::kF10},
      {"\033[A", key::kUp},
      {"\033OA", key::kUp},
      {"\033[B", key::kDown},
      {"\033OD", key::kLeft},
      {"\033[C", key::kRight},
      {"\033[H", key::kHome},
      {"\033OH", key::kHome},
      {"\033[1~", key::kHome},
      {"\033[7~", key::kHome},
      {"\033[F", key::kEnd},
      {"\033OF", key::kEnd},
      {"\033[4~", key::kEnd},
      {"\033[8~", key::kEnd},
      {"\033[5~", key::kPgUp},
      {"\033[6~", key::kPgDn},
      {"\033[2~", key::kIns},
      {"\033[3~", key::kDel},
      {"\033[1;5D", key::kCtrlLeft},
      {"\033[1;5C", key::kCtrlRight},
      {"\033[1;5H", key::kCtrlHome},
      {"\033[1;5F", key::kCtrlEnd},
      {"\033[5;5~", key::kCtrlPgUp},
      {"\033[6;5~", key::kCtrlPgDn},
      {"\033a", 0x1E00},
      {"\033X", 0x2D00},
      {"\0330", 0x8100},
      {"\0331", 0x7800},
      {"\033", key::kEsc},
  };
  set_terminal_env(GetParam());
  Pty pty;
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave());
  std::string why;
  ASSERT_TRUE(backend.start(why)) << why;
  for (const Case& c : cases) {
    pty.type(c.typed);
    EXPECT_EQ(backend.read_key(), c.key) << "typed \\e" << c.typed.substr(1);
    pty.drain();
  }
  // An ESC with a cursor key right behind it is ESC, then that key.
  pty.type("\033\033[A");
  EXPECT_EQ(backend.read_key(), key::kEsc);
  EXPECT_EQ(backend.read_key(), key::kUp);
  // ESC with a non-letter behind it gives both keys.
  pty.type("\033[x");
  EXPECT_EQ(backend.read_key(), key::kEsc);
  EXPECT_EQ(backend.read_key(), 0x005B);
  EXPECT_EQ(backend.read_key(), 0x0078);
  backend.stop();
}

// A poll gives none at once while nothing is typed, and then the keys typed, decoded as read_key
// decodes them.
TEST(TerminalBackend, PollTakesTheKeysTypedAndNeverWaits) {
  set_terminal_env("xterm-256color");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave());
  std::string why;
  ASSERT_TRUE(backend.start(why)) << why;
  EXPECT_EQ(backend.poll_key(), std::nullopt);
  // Typed bytes reach the terminal's side after a moment: polled until they are there.
  auto next_key = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::optional<KeyCode> key;
    while (!key && std::chrono::steady_clock::now() < deadline) key = backend.poll_key();
    return key;
  };
  pty.type("x\033[A\033");
  EXPECT_EQ(next_key(), KeyCode{'x'});
  EXPECT_EQ(next_key(), key::kUp);
  EXPECT_EQ(next_key(), key::kEsc);
  EXPECT_EQ(backend.poll_key(), std::nullopt);
  backend.stop();
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalKeys,
                         ::testing::Values("xterm-256color", "vt100", "screen", "linux"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(TerminalBackend, StopGivesTheTerminalBackAndIsIdempotent) {
  set_terminal_env("xterm-256color");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  TerminalBackend backend(pty.slave(), pty.slave());
  std::string why;
  ASSERT_TRUE(backend.start(why)) << why;
  backend.present(text_grid("READY"), 3, 4, true);
  ASSERT_TRUE(pty.read_until("READY"));
  termios during{};
  ASSERT_EQ(tcgetattr(pty.slave(), &during), 0);
  EXPECT_FALSE(same_settings(before, during));
  backend.stop();
  backend.stop();
  EXPECT_FALSE(backend.started());
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_TRUE(same_settings(before, after));
  // The alternate screen is left and the cursor shown (xterm's rmcup and cnorm).
  pty.drain();
  const std::string tail = pty.output().substr(pty.output().rfind("READY"));
  EXPECT_NE(tail.find("\033[?1049l"), std::string::npos);
  EXPECT_NE(tail.find("\033[?25h"), std::string::npos);
  // A stopped backend can start again.
  ASSERT_TRUE(backend.start(why)) << why;
  backend.stop();
}

// Cell bytes never add anything to what the terminal is sent but their glyphs: a screen of
// control bytes costs the same escape sequences as a screen of letters.
TEST(TerminalBackend, CellBytesNeverReachTheTerminalRaw) {
  auto escapes_for = [](std::uint8_t byte) {
    Pty pty;
    TerminalBackend backend(pty.slave(), pty.slave());
    std::string why;
    EXPECT_TRUE(backend.start(why)) << why;
    Grid grid{};
    for (Row& row : grid) row.fill(Cell{byte, 0x17});
    grid[24][79] = Cell{'Z', 0x17};  // the last cell drawn, to know the update is all here
    backend.present(grid, 0, 0, false);
    EXPECT_TRUE(pty.read_until("Z"));
    backend.stop();
    return pty.output();
  };
  set_terminal_env("xterm-256color");
  const std::string letters = escapes_for('A');
  for (std::uint8_t byte : {std::uint8_t{0x1B}, std::uint8_t{0x07}, std::uint8_t{0x9B},
                            std::uint8_t{0x0D}, std::uint8_t{0x08}, std::uint8_t{0x0A}}) {
    SCOPED_TRACE(int{byte});
    const std::string controls = escapes_for(byte);
    EXPECT_EQ(count_of(controls, '\033'), count_of(letters, '\033'));
    EXPECT_EQ(count_of(controls, '\a'), 0u);
    EXPECT_EQ(count_of(controls, '\r'), count_of(letters, '\r'));
    EXPECT_EQ(count_of(controls, '\b'), count_of(letters, '\b'));
  }
  // The glyph of 0x1B is there, as UTF-8; 0x00 is a blank, as a space is.
  EXPECT_NE(escapes_for(0x1B).find("←"), std::string::npos);
  EXPECT_EQ(count_of(escapes_for(0x00), '\033'), count_of(escapes_for(' '), '\033'));
}

// Without a UTF-8 locale every byte goes out as 7-bit ASCII or line drawing.
TEST(TerminalBackend, NonUtf8LocaleSendsOnlyAscii) {
  set_terminal_env("xterm-256color", "C");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave());
  std::string why;
  ASSERT_TRUE(backend.start(why)) << why;
  Grid grid = text_grid("");
  for (int byte = 0; byte < 256; ++byte) {
    grid[static_cast<std::size_t>(1 + byte / 64)][static_cast<std::size_t>(byte % 64)] =
        Cell{static_cast<std::uint8_t>(byte), 0x17};
  }
  grid[24][79] = Cell{'Z', 0x17};
  backend.present(grid, 0, 0, false);
  ASSERT_TRUE(pty.read_until("Z"));
  backend.stop();
  for (char ch : pty.output()) EXPECT_EQ(static_cast<unsigned char>(ch) & 0x80, 0);
}

// Once started, a return to the base colours after a coloured cell comes without sgr0's
// character-set designation, and the line-drawing set is still always turned off again: an
// update leaves the terminal in ASCII.
TEST(TerminalBackend, AttributeResetsCarryNoDesignationAndLineDrawingEnds) {
  set_terminal_env("xterm-256color", "C");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave());
  std::string why;
  ASSERT_TRUE(backend.start(why)) << why;
  Grid grid = text_grid(
      "a"
      "\xCD\xCD"
      "b");
  grid[0][1].attr = 0x71;  // a line-drawing glyph in another colour pair, then plain cells
  grid[2][5] = Cell{0xBA, 0x71};
  grid[24][79] = Cell{'Z', 0x71};
  backend.present(grid, 0, 0, false);
  ASSERT_TRUE(pty.read_until("Z"));
  pty.drain();
  pty.output().clear();
  grid[2][5] = Cell{0xC9, 0x17};  // the next update ends on a cell out of pair 0's colours
  grid[24][79] = Cell{'Y', 0x71};
  backend.present(grid, 0, 0, false);
  ASSERT_TRUE(pty.read_until("Y"));
  pty.drain();
  const std::string& out = pty.output();
  EXPECT_NE(out.find("\033[m"), std::string::npos);
  EXPECT_EQ(out.find("\033(B\033[m"), std::string::npos);
  const std::size_t drawing = out.rfind("\033(0");
  ASSERT_NE(drawing, std::string::npos);
  EXPECT_NE(out.find("\033(B", drawing), std::string::npos);
  backend.stop();
}

// A terminal smaller than the grid shows its top-left part; growing it repaints all of it.
TEST(TerminalBackend, SmallTerminalThenResizeRepaints) {
  set_terminal_env("xterm-256color");
  Pty pty(10, 40);
  ASSERT_TRUE(pty.ok());
  TerminalBackend backend(pty.slave(), pty.slave());
  std::string why;
  ASSERT_TRUE(backend.start(why)) << why;
  Grid grid = text_grid("TOP");
  const std::string_view far = "FAR-BOTTOM";
  for (std::size_t i = 0; i < far.size(); ++i) {
    grid[20][50 + i] = Cell{static_cast<std::uint8_t>(far[i]), 0x17};
  }
  // Too small to draw on: the notice alone, nothing of the grid.
  backend.present(grid, 20, 50, true);
  ASSERT_TRUE(pty.read_until(std::string(kSmallTerminalNotice)));
  pty.drain();
  EXPECT_EQ(pty.output().find("TOP"), std::string::npos);
  EXPECT_EQ(pty.output().find("FAR-BOTTOM"), std::string::npos);

  pty.output().clear();
  pty.resize(25, 80);
  ASSERT_EQ(raise(SIGWINCH), 0);
  pty.type("k");
  // The resize is reported first, and nothing is drawn until the screen is presented at the new
  // size; then the key.
  EXPECT_EQ(backend.read_key(), key::kResize);
  pty.drain();
  EXPECT_EQ(pty.output().find("TOP"), std::string::npos);
  EXPECT_EQ(backend.size(), (ScreenSize{25, 80}));
  backend.present(grid, 20, 50, true);
  EXPECT_TRUE(pty.read_until("FAR-BOTTOM"));
  EXPECT_NE(pty.output().find("TOP"), std::string::npos);
  EXPECT_EQ(backend.read_key(), 0x006B);
  backend.stop();
}

// The terminal side of the pty a child of run_child runs its backend on.
int g_child_tty = -1;

// Runs a backend in a child process that shows READY and then waits for a key or crashes.
// Returns the child's wait status; the terminal settings must be as before afterwards. output,
// when given, receives what the terminal was sent from READY on.
int run_child(void (*after_ready)(), int signal_to_send, std::string* output = nullptr) {
  set_terminal_env("xterm-256color");
  Pty pty;
  EXPECT_TRUE(pty.ok());
  g_child_tty = pty.slave();
  termios before{};
  EXPECT_EQ(tcgetattr(pty.slave(), &before), 0);
  const pid_t child = fork();
  if (child == 0) {
    TerminalBackend backend(pty.slave(), pty.slave());
    std::string why;
    if (!backend.start(why)) _exit(90);
    backend.present(text_grid("READY"), 0, 0, false);
    after_ready();
    backend.read_key();
    _exit(91);
  }
  EXPECT_TRUE(pty.read_until("READY"));
  if (signal_to_send != 0) kill(child, signal_to_send);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  termios after{};
  EXPECT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_TRUE(same_settings(before, after));
  pty.drain();
  const std::string tail = pty.output().substr(pty.output().rfind("READY"));
  EXPECT_NE(tail.find("\033[?1049l"), std::string::npos) << "alternate screen not left";
  EXPECT_NE(tail.find("\033[?25h"), std::string::npos) << "cursor not shown";
  if (output != nullptr) *output = tail;
  return status;
}

TEST(TerminalBackend, EndingSignalsExitWith128PlusTheSignal) {
  for (int signal_number :
       {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGALRM, SIGPIPE, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
    SCOPED_TRACE(signal_number);
    const int status = run_child([] {}, signal_number);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
  }
}

// Where the child's signal exit action tells what it found.
char g_action_report[4096];

// The signal exit action runs before the terminal is given back, with the ending signals
// blocked: a second signal waits, and the exit status is the first one's.
TEST(TerminalBackend, TheSignalExitActionRunsFirstAndASecondSignalWaits) {
  std::snprintf(g_action_report, sizeof g_action_report, "%s/orvane-action-XXXXXX",
                std::filesystem::temp_directory_path().c_str());
  const int report_fd = mkstemp(g_action_report);
  ASSERT_GE(report_fd, 0);
  close(report_fd);
  std::string output;
  const int status = run_child(
      [] {
        static SignalExitAction action([] {
          raise(SIGTERM);
          sigset_t pending;
          sigpending(&pending);
          const bool waits = sigismember(&pending, SIGTERM) == 1;
          (void)!write(g_child_tty, "ACTION", 6);
          if (std::FILE* report = std::fopen(g_action_report, "w")) {
            std::fputs(waits ? "second signal waits" : "second signal not blocked", report);
            std::fclose(report);
          }
        });
      },
      SIGHUP, &output);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  std::string report;
  if (std::FILE* file = std::fopen(g_action_report, "r")) {
    char text[64] = {};
    report = std::fgets(text, sizeof text, file) ? text : "";
    std::fclose(file);
  }
  std::remove(g_action_report);
  EXPECT_EQ(report, "second signal waits");
  const std::size_t action = output.find("ACTION");
  ASSERT_NE(action, std::string::npos);
  EXPECT_LT(action, output.find("\033[?1049l")) << "the terminal was given back first";
}

TEST(TerminalBackend, CrashGivesTheTerminalBack) {
  const int segv = run_child([] { raise(SIGSEGV); }, 0);
  ASSERT_TRUE(WIFSIGNALED(segv)) << segv;
  EXPECT_EQ(WTERMSIG(segv), SIGSEGV);
  const int abrt = run_child([] { std::abort(); }, 0);
  ASSERT_TRUE(WIFSIGNALED(abrt)) << abrt;
  EXPECT_EQ(WTERMSIG(abrt), SIGABRT);
  const int bus = run_child([] { raise(SIGBUS); }, 0);
  ASSERT_TRUE(WIFSIGNALED(bus)) << bus;
  EXPECT_EQ(WTERMSIG(bus), SIGBUS);
}

// While the backend runs, a write past the file-size limit fails with EFBIG instead of ending
// the process; afterwards SIGXFSZ is as found.
TEST(TerminalBackend, FileSizeLimitFailsTheWriteWhileRunning) {
  const int status = run_child(
      [] {
        rlimit limit{};
        limit.rlim_cur = 1000;
        limit.rlim_max = RLIM_INFINITY;
        std::FILE* file = std::tmpfile();
        if (file == nullptr || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(92);
        const int fd = fileno(file);
        const std::string block(4000, 'x');
        const ssize_t first = write(fd, block.data(), block.size());  // cut at the limit
        const ssize_t second = write(fd, block.data(), block.size());
        if (first != 1000 || second != -1 || errno != EFBIG) _exit(93);
      },
      SIGTERM);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);

  set_terminal_env("xterm-256color");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &before), 0);
  TerminalBackend backend(pty.slave(), pty.slave());
  std::string why;
  ASSERT_TRUE(backend.start(why)) << why;
  backend.stop();
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Other terminals ring once a melody; the Linux console sounds every note at its own pitch.
// No terminal is ever flashed.
TEST(TerminalSound, BellOncePerMelodyExceptOnTheLinuxConsole) {
  struct Case {
    const char* term;
    std::size_t bells;
    bool pitches;
  };
  for (const Case& c : {Case{"xterm-256color", 1, false}, Case{"linux", 3, true}}) {
    SCOPED_TRACE(c.term);
    set_terminal_env(c.term);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TerminalBackend terminal(pty.slave(), pty.slave());
    std::string why;
    ASSERT_TRUE(terminal.start(why)) << why;
    terminal.present(text_grid("READY"), 0, 0, false);
    ASSERT_TRUE(pty.read_until("READY"));
    pty.output().clear();
    TerminalSound sound(terminal);
    for (int divisor : {2651, 1403, 2386}) {
      sound.speaker_on(static_cast<std::uint16_t>(divisor), divisor == 2651);
      sound.speaker_off();
    }
    terminal.present(text_grid("DONE"), 0, 0, false);
    ASSERT_TRUE(pty.read_until("DONE"));
    terminal.stop();
    EXPECT_EQ(count_of(pty.output(), '\a'), c.bells);
    // 1193180 / 2651 = 450 Hz, the melody's first note.
    EXPECT_EQ(pty.output().find("\033[10;450]") != std::string::npos, c.pitches);
    EXPECT_EQ(pty.output().find("\033[?5h"), std::string::npos);
  }
}

TEST(TerminalSound, TicksFromNanoseconds) {
  struct Case {
    std::int64_t ns;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {54'945'054, 0},  // just short of the first boundary, 1/18.2 s
      {54'945'055, 1},
      {1'000'000'000, 18},
      {5'000'000'000, 91},
      {86'399'999'999'999, 1'572'479},  // the last tick of the day
  };
  for (const Case& c : cases) EXPECT_EQ(ticks_from_nanoseconds(c.ns), c.ticks) << c.ns;
}

TEST(TerminalSound, IdleWaitsForTheNextTick) {
  TerminalBackend terminal(0, 1);  // never started: nothing is drawn or rung
  TerminalSound sound(terminal);
  for (int i = 0; i < 3; ++i) {
    const TickRead first = sound.read_ticks();
    sound.idle();
    const TickRead second = sound.read_ticks();
    EXPECT_TRUE(second.count > first.count || second.midnight);
    // Not more than one boundary is slept past, with room for a slow machine.
    if (!second.midnight) {
      EXPECT_LE(second.count - first.count, 3u);
    }
  }
}

}  // namespace
}  // namespace ui
