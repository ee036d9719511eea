// The pseudo-terminal, the emulated screen and the spool-building helpers of the e2e harness.
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Poll interval while nothing arrives: short enough that a predicate on files is seen at once.
constexpr Millis kPollSlice{10};
// Most bytes one pump takes, so that a program that never stops writing cannot hold a wait
// past its deadline.
constexpr std::size_t kPumpLimit = 256 * 1024;

// Returns the time left until `deadline`, never negative, at most `cap`.
Millis time_left(Clock::time_point deadline, Millis cap) {
  // The cast drops fractions, so 0.4 ms left counts as 0 and the next poll does not block; callers
  // loop and test the deadline themselves.
  auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
  // The lower bound matters because poll takes a negative timeout as no limit. With 37 ms left and
  // a cap of 10 the result is 10; past the deadline it is 0.
  return std::clamp(left, Millis{0}, cap);
}

int poll_ms(Millis ms) { return static_cast<int>(ms.count()); }

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Two bytes, for example U+00E9: 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29 give A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes, for example U+2500: the top four bits give E2, the middle six give 94 and the
    // low six give 80.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Returns the palette index of a cell colour, or kDefaultColor / kRgbColor.
int color_index(const VTermColor& c, bool is_fg) {
  // libvterm marks a default colour with flags kept beside its type, so a default would also pass
  // as indexed or RGB; it has to be tested first.
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefaultColor;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return kRgbColor;
}

// The right half of a wide character holds this marker in libvterm.
constexpr uint32_t kWideContinuation = 0xFFFFFFFFu;

// The line settings compared to decide whether the terminal was given back. Left out on purpose:
// flags that `stty sane` and the kernel's fresh-pty defaults disagree on (BRKINT, IMAXBEL, IUTF8)
// and IXON, which `stty sane` does not set back after `stty raw`. A program that gives the
// terminal back through one tcsetattr of the saved settings restores these along with the rest.
struct FlagCheck {
  const char* name;
  // A pointer to member lets one table cover the input, output, control and local flags alike.
  tcflag_t termios::*field;
  tcflag_t mask;
};
// The comparison reduces each entry to on or off, so a mask here must be a single bit. The
// multi-bit CSIZE is compared by value in termios_differences instead.
constexpr FlagCheck kFlagChecks[] = {
    {"ICANON", &termios::c_lflag, ICANON}, {"ECHO", &termios::c_lflag, ECHO},
    {"ECHOE", &termios::c_lflag, ECHOE},   {"ECHOK", &termios::c_lflag, ECHOK},
    {"ECHONL", &termios::c_lflag, ECHONL}, {"ISIG", &termios::c_lflag, ISIG},
    {"IEXTEN", &termios::c_lflag, IEXTEN}, {"ICRNL", &termios::c_iflag, ICRNL},
    {"INLCR", &termios::c_iflag, INLCR},   {"IGNCR", &termios::c_iflag, IGNCR},
    {"ISTRIP", &termios::c_iflag, ISTRIP}, {"OPOST", &termios::c_oflag, OPOST},
    {"ONLCR", &termios::c_oflag, ONLCR},   {"OCRNL", &termios::c_oflag, OCRNL},
    {"PARENB", &termios::c_cflag, PARENB},
};
struct CharCheck {
  const char* name;
  // Position in the c_cc array of termios.
  int index;
};
constexpr CharCheck kCharChecks[] = {{"VINTR", VINTR}, {"VQUIT", VQUIT}, {"VERASE", VERASE},
                                     {"VKILL", VKILL}, {"VEOF", VEOF},   {"VSUSP", VSUSP}};

}  // namespace

// The libvterm screen callbacks, routed to the Terminal they were registered for.
struct TerminalCallbacks {
  // Returning 1 from a callback tells libvterm that the event was handled.
  static int movecursor(VTermPos pos, VTermPos /*oldpos*/, int visible, void* user) {
    auto* t = static_cast<Terminal*>(user);
    t->cursor_ = {pos.row, pos.col};
    t->cursor_visible_ = visible != 0;
    return 1;
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* t = static_cast<Terminal*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        t->cursor_visible_ = val->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        t->alt_screen_ = val->boolean != 0;
        break;
      case VTERM_PROP_TITLE:
        // Assigning even an empty string sets the optional, so a title cleared by the program
        // differs from one that was not set. The null test is needed because std::string cannot be
        // built from a null pointer.
        t->title_ = std::string(val->string != nullptr ? val->string : "");
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<Terminal*>(user)->bells_;
    return 1;
  }
  // Runs inside vterm_input_write, so the bytes are just queued here; feed writes them to the pty
  // once the emulator has returned.
  static void output(const char* bytes, size_t len, void* user) {
    static_cast<Terminal*>(user)->replies_.append(bytes, len);
  }
};

namespace {
// Filled by position, in the order of libvterm's struct. The damage and move entries stay null
// because tests read cells on demand, and the scrollback entries because lines that scroll off are
// not kept.
constexpr VTermScreenCallbacks kScreenCallbacks = {nullptr,
                                                   nullptr,
                                                   &TerminalCallbacks::movecursor,
                                                   &TerminalCallbacks::settermprop,
                                                   &TerminalCallbacks::bell,
                                                   nullptr,
                                                   nullptr,
                                                   nullptr};
}  // namespace

// A state machine over single bytes whose state lives in the members, so a sequence may be split
// at any byte between calls. Escape and control sequences are held in sequence_ until their final
// byte shows whether to pass, drop or rewrite them; text and OSC payloads go straight through.
std::string VtermInput::operator()(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::kText:
        if (b == 0x1B) {
          sequence_.assign(1, byte);
          state_ = State::kEscape;
        } else {
          out += byte;
          // A control byte or a byte of a multi-byte UTF-8 character clears this, so a repeat that
          // follows one reaches libvterm unchanged.
          repeatable_ = b >= 0x20 && b < 0x7F ? byte : '\0';
        }
        break;
      case State::kEscape:
        sequence_ += byte;
        if (b == '[') {
          state_ = State::kCsi;
        } else if (b == ']') {
          state_ = State::kOsc;
        } else if (b < 0x20 || b > 0x2F) {  // anything but an intermediate byte ends it
          // Three bytes with '(' in the middle are a designation into G0. ESC ( B on its own is
          // dropped; ESC ( 0 is passed and sets g0_designated_, so the next ESC ( B is passed too,
          // to bring ASCII back, and clears the flag.
          if (sequence_.size() == 3 && sequence_[1] == '(') {
            const bool ascii = b == 'B';
            if (!ascii || g0_designated_) out += sequence_;
            g0_designated_ = !ascii;
          } else {
            out += sequence_;
          }
          state_ = State::kText;
          repeatable_ = '\0';
        }
        break;
      case State::kCsi:
        sequence_ += byte;
        // A byte from 0x40 to 0x7E is the final byte of a control sequence; parameters and
        // intermediates lie below that range and keep accumulating.
        if (b >= 0x40 && b <= 0x7E) {
          // Skips the leading ESC [ and then the final byte, so for ESC [ 12 b the digits are
          // "12".
          const std::string_view params = std::string_view(sequence_).substr(2);
          const std::string_view digits = params.substr(0, params.size() - 1);
          // At most four digits keeps std::stoi in range (9999 at most), and other parameter forms
          // go to libvterm as they are. After "x", ESC [ 5 b becomes "xxxxx"; a missing or zero
          // count means one. repeatable_ is kept, so a second repeat directly after still works.
          if (b == 'b' && repeatable_ != '\0' &&
              digits.find_first_not_of("0123456789") == std::string_view::npos &&
              digits.size() <= 4) {
            const int count = digits.empty() ? 1 : std::stoi(std::string(digits));
            out.append(static_cast<std::size_t>(std::max(count, 1)), repeatable_);
          } else {
            out += sequence_;
            repeatable_ = '\0';
          }
          state_ = State::kText;
        }
        break;
      case State::kOsc:  // passed on as it comes, up to BEL or ST (ESC \)
        // Holds ESC ] on the first payload byte and is empty afterwards, so the introducer is
        // written once.
        out += sequence_;
        sequence_.clear();
        out += byte;
        repeatable_ = '\0';
        if (b == 0x07) state_ = State::kText;
        if (b == 0x1B) state_ = State::kOscEscape;
        break;
      case State::kOscEscape:
        out += byte;
        state_ = State::kText;
        break;
    }
  }
  return out;
}

// The bytes of each Key, in the order of the enumeration.
constexpr std::string_view kKeyBytes[] = {
    "\x1bOP",    "\x1bOQ",    "\x1bOR",    "\x1bOS",    "\x1b[15~",  "\x1b[17~",
    "\x1b[18~",  "\x1b[19~",  "\x1b[20~",  "\x1b[21~",  "\x1b[A",    "\x1b[B",
    "\x1b[C",    "\x1b[D",    "\x1b[H",    "\x1b[F",    "\x1b[5~",   "\x1b[6~",
    "\x1b[2~",   "\x1b[3~",   "\r",        "\x1b",      "\t",        "\x7f",
    "\x1b[5;5~", "\x1b[6;5~", "\x1b[1;5H", "\x1b[1;5F", "\x1b[1;5D", "\x1b[1;5C",
};
// Breaks the build when a key is added after CtrlRight's position without its bytes, or the
// reverse. It checks the count, not the order, which has to be kept by hand.
static_assert(std::size(kKeyBytes) == static_cast<std::size_t>(Key::CtrlRight) + 1);

std::string_view key_bytes(Key key) { return kKeyBytes[static_cast<std::size_t>(key)]; }

std::string alt_bytes(char c) { return std::string("\x1b") + c; }

std::map<std::string, std::string> base_environment() {
  const char* home = std::getenv("HOME");
  return {{"TERM", "xterm-256color"},
          {"LANG", "C.UTF-8"},
          {"LC_ALL", "C.UTF-8"},
          {"HOME", home != nullptr && *home != '\0' ? home : "/"}};
}

void Terminal::VTermDeleter::operator()(VTerm* vt) const { vterm_free(vt); }

Terminal::Fd::~Fd() { reset(-1); }

// Closes the held descriptor before taking the new one, so `fd` must not be the one already held.
// A value of -1 just lets go.
void Terminal::Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

// Prepares in an order that matters: argument and environment strings, pty, initial termios,
// emulator, then fork. The destructor does not run when a constructor throws, so the descriptors
// and the emulator are held by members and locals that release themselves.
Terminal::Terminal(const TerminalOptions& options) : rows_(options.rows), cols_(options.cols) {
  if (options.argv.empty()) throw std::runtime_error("Terminal: empty argv");

  // Everything the child needs is built before fork: after it, only plain system calls.
  std::map<std::string, std::string> env = base_environment();
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers refer into env_strings, so that vector must be complete first: growing it would
  // move the strings and leave the pointers dangling. The same goes for argv below.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // Copied because execve takes pointers to non-const characters and the options are const.
  std::vector<std::string> argv_strings = options.argv;
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string cwd = options.cwd.string();
  const std::optional<std::uint64_t> file_size_limit = options.file_size_limit;
  const std::optional<std::pair<uid_t, gid_t>> user = options.user;

  // openpty + fork + login_tty is forkpty taken apart, so that the initial termios is recorded
  // before the child can change it.
  int master = -1;
  int slave = -1;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  master_.reset(master);
  // Closes the parent's copy when the constructor ends or throws. The child leaves by execve or
  // _exit, so this destructor does not run there.
  Fd slave_fd(slave);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  if (::tcgetattr(slave, &initial_termios_) != 0) {
    throw std::system_error(errno, std::generic_category(), "tcgetattr");
  }

  vt_.reset(vterm_new(rows_, cols_));
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), &TerminalCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_.get());
  // Registered before the reset below, so that properties the reset announces already reach this
  // object.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  pid_ = ::fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) {
    // Child: the slave becomes the controlling terminal and stdin/stdout/stderr; signals start
    // at their defaults and unblocked, as from a login shell; no descriptor of the test leaks.
    if (::login_tty(slave) != 0) ::_exit(126);
    ::closefrom(3);
    // A blocked-signal mask survives both fork and exec, so one set in the test process would
    // otherwise carry over to the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Ignored signals also stay ignored across exec. The calls for SIGKILL and SIGSTOP fail, which
    // does no harm as those cannot be changed anyway.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    if (file_size_limit) {
      rlimit limit{};
      // Hard and soft limits are set alike, so an unprivileged program cannot raise its limit
      // again.
      limit.rlim_cur = static_cast<rlim_t>(*file_size_limit);
      limit.rlim_max = static_cast<rlim_t>(*file_size_limit);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    // The user id goes last: once it is dropped, the process may no longer have the right to
    // change its groups.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 ||
                 ::setuid(user->first) != 0)) {
      ::_exit(126);
    }
    // Comes after the change of user, so the directory's permissions are checked for the user the
    // program runs as.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      // Descriptor 2 is the pty by now, so the message appears on the emulated screen and in
      // dump(). The size less one leaves out the terminating NUL.
      static constexpr char kMsg[] = "e2e: cannot enter the working directory\r\n";
      (void)!::write(2, kMsg, sizeof kMsg - 1);
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed, since on success it does not return.
    static constexpr char kMsg[] = "e2e: cannot execute the program\r\n";
    (void)!::write(2, kMsg, sizeof kMsg - 1);
    ::_exit(127);
  }
  // Parent: with the slave closed here, the master reports EIO once the child side closes it.
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  // Gives last_output_time() a meaningful value before the first output.
  last_output_ = Clock::now();
}

// An empty status_ means the child has not been reaped, so its pid still belongs to it. The group
// is signalled first, then the process itself, because the child may not yet have reached
// login_tty, which makes it a group leader.
Terminal::~Terminal() {
  if (pid_ > 0 && !status_) {
    ::killpg(pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
  }
}

// The log and the byte count take the bytes as the program wrote them; the emulator gets the
// filtered form, which can be shorter or longer.
void Terminal::feed(const char* bytes, std::size_t len) {
  log_.append(bytes, len);
  bytes_ += len;
  last_output_ = Clock::now();
  const std::string input = vterm_input_(std::string_view(bytes, len));
  vterm_input_write(vt_.get(), input.data(), input.size());
  flush_replies();
}

// Writes the emulator's answers (cursor reports, device attributes) back, as far as they fit.
void Terminal::flush_replies() {
  while (!replies_.empty() && !closed_) {
    ssize_t n = ::write(master_.get(), replies_.data(), replies_.size());
    if (n < 0 && errno == EINTR) continue;
    // The pty is full or failing: the rest stays queued and is tried again after the next output
    // is fed.
    if (n <= 0) break;
    replies_.erase(0, static_cast<std::size_t>(n));
  }
}

bool Terminal::pump(Millis wait) {
  if (closed_) return false;
  pollfd p{master_.get(), POLLIN, 0};
  int r = ::poll(&p, 1, poll_ms(wait));
  // A timeout and an interrupted poll both count as no output; the waiting methods loop and call
  // again.
  if (r <= 0) return false;
  std::size_t got = 0;
  char buf[65536];
  // Reads until the non-blocking master has nothing left. The limit is tested before each read, so
  // the last one may go past it.
  while (got < kPumpLimit) {
    ssize_t n = ::read(master_.get(), buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    closed_ = true;  // EIO (or end of file): every writer of the slave side is gone
    break;
  }
  // Output read in the same call that found the pty closed still counts as true.
  return got > 0;
}

// The deadline is tested only when the pty takes no more, so even a timeout of zero writes what
// fits. On false, a leading part of the bytes may already have been delivered.
bool Terminal::send(std::string_view bytes, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (Clock::now() >= deadline) return false;
    // The program is not reading: keep taking its output so that it cannot block on writing.
    pollfd p{master_.get(), POLLOUT | POLLIN, 0};
    // Wakes for room to write as well as for output, and after 10 ms at most, so that the deadline
    // is looked at again.
    if (::poll(&p, 1, poll_ms(time_left(deadline, kPollSlice))) > 0 && (p.revents & POLLIN)) {
      pump(Millis{0});
    }
  }
  return true;
}

void Terminal::resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // Done first, so that a failure leaves the emulated screen and the stored size as they were.
  if (::ioctl(master_.get(), TIOCSWINSZ, &ws) != 0) {
    throw std::system_error(errno, std::generic_category(), "TIOCSWINSZ");
  }
  vterm_set_size(vt_.get(), rows, cols);
  // These must match the emulated screen: cell() checks its bounds against them and the row
  // readers loop over them.
  rows_ = rows;
  cols_ = cols;
}

// The predicate is tested before the deadline and the closed state, so output taken by the last
// pump still gets its check, and a zero timeout still tests once. It may be called many times and
// should have no side effects that depend on the count.
bool Terminal::wait_for(const std::function<bool()>& pred, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (closed_ || Clock::now() >= deadline) return false;
    pump(time_left(deadline, kPollSlice));
  }
}

bool Terminal::wait_for_text(std::string_view text, Millis timeout) {
  return wait_for([&] { return contains(text); }, timeout);
}

bool Terminal::wait_quiet(Millis quiet, Millis timeout) {
  const auto start = Clock::now();
  const auto deadline = start + timeout;
  for (;;) {
    // Silence is counted from the later of the last output and this call, so earlier quiet does
    // not count. With `quiet` at 100 ms and output 60 ms after the call, it returns about 160 ms
    // after the call.
    const auto since =
        std::chrono::duration_cast<Millis>(Clock::now() - std::max(last_output_, start));
    // A closed pty counts as quiet at once, as nothing more can arrive.
    if (since >= quiet || closed_) return true;
    if (Clock::now() >= deadline) return false;
    pump(time_left(deadline, quiet - since));
  }
}

// Uses the shell's convention: exit(3) gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
void Terminal::reap(int wait_status) {
  if (WIFEXITED(wait_status)) {
    status_ = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    status_ = 128 + WTERMSIG(wait_status);
  } else {
    status_ = -1;
  }
}

std::optional<int> Terminal::wait_exit(Millis timeout) {
  // A child can be reaped once, so later calls return the stored status without waiting.
  if (status_) return status_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // WNOWAIT keeps the exited child a zombie, so its process-group id stays ours to signal.
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when the child is still running, leaving si_pid at the
    // zero set above; the pid comparison tells the two apart.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // pump returns at once on a closed pty, so sleeping in poll keeps this loop from spinning
    // while the program runs on without its terminal.
    if (closed_) {
      ::poll(nullptr, 0, poll_ms(time_left(deadline, kPollSlice)));
    } else {
      pump(time_left(deadline, kPollSlice));
    }
  }
  ::killpg(pid_, SIGKILL);  // what the child left running (a background sleep of a shell, ...)
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  reap(st);
  // Reading until the pty closes collects everything written before the exit: the kernel hands
  // the master pending output before it reports EIO.
  const auto drain_deadline = Clock::now() + Millis{1000};
  while (!closed_ && Clock::now() < drain_deadline) pump(time_left(drain_deadline, kPollSlice));
  return status_;
}

void Terminal::kill(int sig) {
  // Once the child is reaped the system may give its pid to another process, so nothing is sent
  // then.
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

namespace {

// The cell at (row, col) of a libvterm screen of rows x cols, as a test sees it.
Cell screen_cell(VTermScreen* screen, int rows, int cols, int row, int col) {
  if (row < 0 || row >= rows || col < 0 || col >= cols) {
    throw std::out_of_range("cell(" + std::to_string(row) + ", " + std::to_string(col) +
                            ") outside the screen");
  }
  VTermScreenCell vc{};
  vterm_screen_get_cell(screen, VTermPos{row, col}, &vc);
  Cell c;
  // An unwritten cell and the right half of a wide character keep the default Cell, which reads as
  // a space.
  if (vc.chars[0] != 0 && vc.chars[0] != kWideContinuation) {
    c.ch = static_cast<char32_t>(vc.chars[0]);
    c.text.clear();
    // The list ends at a zero, or at the array's end when every slot is used.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
      append_utf8(c.text, vc.chars[i]);
    }
  }
  // Colours and attributes are read for blank cells as well, since an erased area can carry a
  // background.
  c.fg = color_index(vc.fg, true);
  c.bg = color_index(vc.bg, false);
  c.bold = vc.attrs.bold != 0;
  c.reverse = vc.attrs.reverse != 0;
  c.underline = vc.attrs.underline != 0;
  c.blink = vc.attrs.blink != 0;
  c.width = vc.width;
  return c;
}

}  // namespace

Cell Terminal::cell(int row, int col) const { return screen_cell(screen_, rows_, cols_, row, col); }

std::string Terminal::row_text(int row, bool trim) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell vc{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &vc);
    // Skipped so that a wide character adds just its own text, without a space for its right half.
    if (vc.chars[0] == kWideContinuation) continue;
    out += cell(row, col).text;
  }
  // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole row is erased.
  if (trim) out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string Terminal::screen_text() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) out += '\n';
    out += row_text(row);
  }
  return out;
}

std::optional<Pos> Terminal::find(std::string_view text) const {
  // Empty text counts as found at the top left, so waiting for it succeeds at once.
  if (text.empty()) return Pos{0, 0};
  for (int row = 0; row < rows_; ++row) {
    std::string line;
    std::vector<int> col_of_byte;  // the column each byte of `line` belongs to
    for (int col = 0; col < cols_; ++col) {
      const Cell c = cell(row, col);
      VTermScreenCell vc{};
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &vc);
      if (vc.chars[0] == kWideContinuation) continue;
      line += c.text;
      // One entry per byte turns a byte offset back into a column. With é in column 0 and x in
      // column 1 the list is {0, 0, 1}, so x, found at byte 2, maps to column 1.
      col_of_byte.insert(col_of_byte.end(), c.text.size(), col);
    }
    const auto at = line.find(text);
    if (at != std::string::npos) return Pos{row, col_of_byte[at]};
  }
  return std::nullopt;
}

std::string Terminal::dump() const {
  std::ostringstream out;
  out << "screen " << rows_ << "x" << cols_ << ", cursor " << cursor_.row << "," << cursor_.col
      << (cursor_visible_ ? " visible" : " hidden") << ", alternate screen "
      << (alt_screen_ ? "on" : "off");
  if (title_) out << ", title \"" << *title_ << "\"";
  if (status_) out << ", exited with " << *status_;
  out << "\n";
  for (int row = 0; row < rows_; ++row) {
    out << (row < 10 ? " " : "") << row << "|" << row_text(row) << "\n";
  }
  return out.str();
}

std::optional<termios> Terminal::termios_now() const {
  termios t{};
  if (::tcgetattr(master_.get(), &t) != 0) return std::nullopt;
  return t;
}

std::string Terminal::termios_differences() const {
  const auto now = termios_now();
  // This text is not empty, so termios_restored() reports false when the settings cannot be read.
  if (!now) return "termios unreadable";
  std::string out;
  auto note = [&out](bool on, const char* name) {
    if (!out.empty()) out += ' ';
    out += on ? '+' : '-';
    out += name;
  };
  for (const auto& f : kFlagChecks) {
    const bool was = (initial_termios_.*f.field & f.mask) != 0;
    const bool is = ((*now).*f.field & f.mask) != 0;
    if (was != is) note(is, f.name);
  }
  // CSIZE is a field with several values rather than a switch, so any change is noted with '+', as
  // are the changed characters below.
  if ((initial_termios_.c_cflag & CSIZE) != (now->c_cflag & CSIZE)) note(true, "CSIZE");
  for (const auto& c : kCharChecks) {
    if (initial_termios_.c_cc[c.index] != now->c_cc[c.index]) note(true, c.name);
  }
  return out;
}

// The libvterm callbacks of an Emulator: the cursor only.
struct EmulatorCallbacks {
  static int movecursor(VTermPos pos, VTermPos /*oldpos*/, int visible, void* user) {
    auto* e = static_cast<Emulator*>(user);
    e->cursor_ = {pos.row, pos.col};
    e->cursor_visible_ = visible != 0;
    return 1;
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
      static_cast<Emulator*>(user)->cursor_visible_ = val->boolean != 0;
    return 1;
  }
  static void output(const char* /*bytes*/, size_t /*len*/, void* /*user*/) {}
};

namespace {
// The same positional layout as kScreenCallbacks, with the bell left null because an Emulator does
// not count it.
constexpr VTermScreenCallbacks kEmulatorCallbacks = {nullptr,
                                                     nullptr,
                                                     &EmulatorCallbacks::movecursor,
                                                     &EmulatorCallbacks::settermprop,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr};
}  // namespace

Emulator::Emulator(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &EmulatorCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kEmulatorCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// vt_ is a plain pointer owned by this object; the screen belongs to it and goes with it.
Emulator::~Emulator() { vterm_free(vt_); }

void Emulator::feed(std::string_view bytes) {
  // The filter is a member so that a sequence split between two calls is still recognised.
  const std::string input = vterm_input_(bytes);
  vterm_input_write(vt_, input.data(), input.size());
}

Cell Emulator::cell(int row, int col) const { return screen_cell(screen_, rows_, cols_, row, col); }

TempDir::TempDir(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // mkdtemp needs the six trailing X characters and replaces them in place, so `templ` holds the
  // real path afterwards.
  std::string templ = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(templ.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + templ);
  }
  path_ = templ;
}

// Uses the error_code overloads throughout, because an exception leaving a destructor would end
// the test program.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (!ec) return;
  // A test may have left a directory unreadable or unwritable: give the owner access back, retry.
  namespace fs = std::filesystem;
  // The top directory comes first, as the iterator below has to open it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator enters a directory on the increment after visiting it, so the access granted in
  // the loop body is in place by then.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // is_directory and permissions both follow symbolic links; without the second test a link
    // could change the mode of a directory outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ec);
}

void make_dirs(const std::filesystem::path& path) {
  std::error_code ec;
  // A directory that already exists is not an error here.
  std::filesystem::create_directories(path, ec);
  if (ec) throw std::system_error(ec, "create_directories " + path.string());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // A bare file name has no parent, and there is then nothing to create.
  if (path.has_parent_path()) make_dirs(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check after it covers a failed open, a failed write and a
  // full disk alike.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  // An empty file gives an empty string, which callers can tell from the std::nullopt of an
  // unreadable one.
  return content;
}

std::filesystem::path make_article(const std::filesystem::path& dir, std::int64_t number,
                                   std::string_view headers_and_body) {
  const auto path = dir / std::to_string(number);
  // Creates `dir` on the way and replaces an article that already has this number.
  write_file(path, headers_and_body);
  return path;
}

}  // namespace e2e
