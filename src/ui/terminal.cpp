// What this backend asks of the terminal, through curses and terminfo but for the last item:
// - smcup / rmcup (curses' start and end): the alternate screen, so the user's screen comes back;
// - civis / cnorm (curs_set): the cursor hidden except where the layer shows it;
// - colour pairs set up as first used, never the terminal's default colours; pair 0, which
//   curses goes back to after each update, is the commonest cell colours (assume_default_colors);
// - csr with index / reverse index, or insert / delete line (idlok): curses' own scroll
//   optimisation, so a pager row move costs under 300 bytes instead of a whole page; rows of the
//   grid that moved as a block are handed to curses as a scroll of its window (scroll_rows).
//   Curses sets the scrolling region before each scroll and gives the whole screen back after
//   it. Where csr is the ANSI one (ESC [ top ; bottom r) and a write to the last column does not
//   wrap at once, curses' output is caught (its descriptor points at a memory file) and sent on
//   after each update, with the region left set: the setting is dropped while the terminal's region
//   is already the one asked for, and so is each giving back, until curses scrolls otherwise than
//   in a region it has set (a whole-screen scroll, lines inserted or deleted), before which the
//   whole screen is given back. A pager row move then costs a cursor move, an index and the row.
//   The update goes out in one write;
// - bel (beep, only when the entry has one, since curses flashes the screen otherwise);
// - on the Linux console only, ESC [10;hz] ESC [11;ms] before each note's bell to set its pitch
//   and length, and ESC [10] ESC [11] after it to give the console its own bell back.
// The crash handlers write sgr0, cnorm, rmkx and rmcup, fetched at start, with write(2). Curses
// sends sgr0 without its leading ESC ( B once started (trim_sgr0_designation).

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "ui/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "ui/cell_glyph.h"
#include "ui/keys.h"
#include "ui/terminate.h"
#include "ui/terminfo.h"

namespace ui {
namespace {

// What front_ holds for a cell whose content on the terminal is not known: no grid holds it.
constexpr char32_t kUnknownCell = 0xFFFFFFFE;
// ERR reads in a row, with input said to be ready, after which the terminal counts as gone.
constexpr int kMaxEmptyReads = 50;
// How long the Linux console sounds each note: one tick, the length of the melody's notes here.
constexpr unsigned kConsoleNoteMilliseconds = 55;

// PC colour 0-7 to the curses colour of the same look.
constexpr std::array<short, 8> kPcToCurses = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                              COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};

// The curses colours of pair 0; see start().
constexpr short kBaseForeground = COLOR_WHITE;
constexpr short kBaseBackground = COLOR_BLUE;

// Signals that end the process by default. Those sent from outside (kill, a timer, a pipe
// without a reader) end the program through endwin; the faults give the terminal back in their
// handler and die of the signal. SIGXFSZ is ignored instead, so that a write past the file-size
// limit fails with EFBIG and the save says so.
constexpr std::array<int, 10> kExitSignals = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT,    SIGALRM,
                                              SIGPIPE, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
constexpr std::array<int, 3> kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS};

// Process-wide state that the signal handlers read; set up by start(), cleared by stop().
volatile std::sig_atomic_t g_caught_signal = 0;
// The self-pipe: a caught signal (ending or resize) writes a byte, so the key wait, which has no
// timeout, wakes even when the signal came just before it began. Both ends non-blocking.
int g_wake_read = -1;
volatile std::sig_atomic_t g_wake_write = -1;
// Curses' own resize handler, put back at the end; valid while g_winch_installed.
struct sigaction g_curses_winch {};
bool g_winch_installed = false;
// A resize came and poll_key has not yet reported it.
volatile std::sig_atomic_t g_winch_pending = 0;
std::array<struct sigaction, kExitSignals.size()> g_previous_exit{};
std::array<bool, kExitSignals.size()> g_exit_installed{};
std::array<struct sigaction, kCrashSignals.size()> g_previous_crash{};
bool g_crash_installed = false;
struct sigaction g_previous_xfsz {};
bool g_xfsz_ignored = false;
termios g_saved_termios{};
volatile std::sig_atomic_t g_have_termios = 0;
int g_tty_fd = -1;
int g_out_fd = -1;
char g_restore[512];
volatile std::sig_atomic_t g_restore_length = 0;
SCREEN* g_screen = nullptr;
bool g_backend_active = false;

void wake_the_wait() {
  const int saved_errno = errno;
  if (g_wake_write >= 0) {
    const char byte = 0;
    const ssize_t written = write(g_wake_write, &byte, 1);  // a full pipe already wakes it
    static_cast<void>(written);
  }
  errno = saved_errno;
}

void on_exit_signal(int signal_number) {
  g_caught_signal = signal_number;
  wake_the_wait();
}

// The backend follows resizes itself (poll_key asks the terminal for its size and tells curses
// with resizeterm); curses' own handler is not called, so that curses never asks for the size
// itself, which it would do of whatever its descriptor points at (see update).
void on_winch_signal(int, siginfo_t*, void*) {
  g_winch_pending = 1;
  wake_the_wait();
}

bool open_wake_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  g_wake_read = ends[0];
  g_wake_write = ends[1];
  return true;
}

void close_wake_pipe() {
  const int write_end = g_wake_write;
  g_wake_write = -1;
  if (write_end >= 0) close(write_end);
  if (g_wake_read >= 0) close(g_wake_read);
  g_wake_read = -1;
}

// Empties the self-pipe; the flags it stood for are looked at by the caller.
void drain_wake_pipe() {
  char bytes[64];
  while (read(g_wake_read, bytes, sizeof bytes) > 0) {
  }
}

// Puts ours in the place of curses' resize handler: a resize is noted and wakes the key wait.
void install_winch_handler() {
  g_winch_installed = false;
  g_winch_pending = 0;
  if (sigaction(SIGWINCH, nullptr, &g_curses_winch) != 0) return;
  struct sigaction action {};
  action.sa_sigaction = on_winch_signal;
  action.sa_mask = g_curses_winch.sa_mask;
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART, as for the ending signals
  g_winch_installed = sigaction(SIGWINCH, &action, nullptr) == 0;
}

void restore_winch_handler() {
  if (g_winch_installed) sigaction(SIGWINCH, &g_curses_winch, nullptr);
  g_winch_installed = false;
}

// Gives the terminal back with async-signal-safe calls only, then dies of the signal.
void on_crash_signal(int signal_number) {
  if (g_have_termios) tcsetattr(g_tty_fd, TCSANOW, &g_saved_termios);
  if (g_restore_length > 0) {
    const ssize_t written = write(g_out_fd, g_restore, static_cast<size_t>(g_restore_length));
    static_cast<void>(written);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_exit_handlers() {
  for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = on_exit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait ends early and sees the flag
    g_exit_installed[i] = false;
    if (sigaction(kExitSignals[i], nullptr, &g_previous_exit[i]) != 0) continue;
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (g_previous_exit[i].sa_handler == SIG_IGN) continue;
    g_exit_installed[i] = sigaction(kExitSignals[i], &action, nullptr) == 0;
  }
}

void restore_exit_handlers() {
  for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
    if (g_exit_installed[i]) sigaction(kExitSignals[i], &g_previous_exit[i], nullptr);
    g_exit_installed[i] = false;
  }
}

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  g_xfsz_ignored = sigaction(SIGXFSZ, &ignore, &g_previous_xfsz) == 0;
}

void restore_file_size_signal() {
  if (g_xfsz_ignored) sigaction(SIGXFSZ, &g_previous_xfsz, nullptr);
  g_xfsz_ignored = false;
}

void install_crash_handlers() {
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = on_crash_signal;
    sigemptyset(&action.sa_mask);
    sigaction(kCrashSignals[i], &action, &g_previous_crash[i]);
  }
  g_crash_installed = true;
}

void restore_crash_handlers() {
  if (!g_crash_installed) return;
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &g_previous_crash[i], nullptr);
  }
  g_crash_installed = false;
}

// A terminfo string of the current terminal, or empty when it has none.
std::string_view terminfo_string(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// The strings that give the terminal back, as fetched at start.
std::string g_restore_base;

// Fills g_restore with prefix and the strings that give the terminal back.
void set_crash_prefix(std::string_view prefix) {
  const std::string restore = std::string(prefix) + g_restore_base;
  const std::size_t length = std::min(restore.size(), sizeof g_restore);
  g_restore_length = 0;
  std::memcpy(g_restore, restore.data(), length);
  g_restore_length = static_cast<std::sig_atomic_t>(length);
}

// Fills g_restore with the strings that give the terminal back, padding marks ($<..>) dropped
// since the crash handler writes them without tputs.
void prepare_restore_strings() {
  std::string restore;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    std::string_view value = terminfo_string(name);
    while (!value.empty()) {
      const std::size_t pad = value.find("$<");
      if (pad == std::string_view::npos) {
        restore += value;
        break;
      }
      restore += value.substr(0, pad);
      const std::size_t end = value.find('>', pad);
      value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
    }
  }
  g_restore_base = restore;
  set_crash_prefix("");
}

// xterm-like entries begin sgr0 with ESC ( B, which makes ASCII the first character set, and
// curses ends each update that drew a cell out of pair 0's colours with sgr0: 3 bytes each time.
// Where the entry has sgr, curses turns its own line-drawing set off by sgr or by rmacs, never
// by sgr0 alone, and nothing else writes to this terminal; curses' start (settle_curses_output)
// has sent the whole sgr0 once. So the designation is dropped from the sgr0 curses holds from
// then on (tigetstr gives the entry's own storage). The crash-time restore strings, fetched
// before, keep the whole sgr0.
void trim_sgr0_designation() {
  constexpr std::string_view kAscii = "\033(B";
  char* const sgr0 = tigetstr("sgr0");
  if (sgr0 == nullptr || sgr0 == reinterpret_cast<char*>(-1) || terminfo_string("sgr").empty())
    return;
  const std::string_view value = sgr0;
  if (!value.starts_with(kAscii) || value.size() == kAscii.size()) return;
  std::memmove(sgr0, sgr0 + kAscii.size(), value.size() - kAscii.size() + 1);
}

bool no_color_requested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

bool term_is_linux_console() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term).starts_with("linux");
}

// Opens a stdio stream on a duplicate of fd, so closing it leaves fd open.
std::FILE* open_duplicate(int fd, const char* mode) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* file = fdopen(copy, mode);
  if (file == nullptr) close(copy);
  return file;
}

// Whether the cell at col must be drawn again because the other half of a wide character it
// is (or was) part of changed.
bool wide_neighbour_changed(const Row& cells, const Row& shown, int col, int cols) {
  const auto c = static_cast<std::size_t>(col);
  if (col + 1 < cols && cells[c + 1] != shown[c + 1] &&
      (cells[c + 1].uc == kWideRight || shown[c + 1].uc == kWideRight))
    return true;
  return col > 0 && cells[c - 1] != shown[c - 1] &&
         (cells[c].uc == kWideRight || shown[c].uc == kWideRight);
}

}  // namespace

void TerminalBackend::FileCloser::operator()(std::FILE* file) const { std::fclose(file); }

TerminalBackend::TerminalBackend(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

TerminalBackend::~TerminalBackend() { stop(); }

bool TerminalBackend::terminal_usable(std::string& why, int in_fd, int out_fd) {
  if (isatty(in_fd) == 0) {
    why = "Standard input is not a terminal; the program needs one to read keys from.";
    return false;
  }
  if (isatty(out_fd) == 0) {
    why = "Standard output is not a terminal; the program needs one to show its screen on.";
    return false;
  }
  TerminfoProbe probe = probe_terminfo(out_fd);
  if (!probe.usable) {
    why = probe.why;
    return false;
  }
  return true;
}

bool TerminalBackend::start(std::string& why) {
  if (started_) return true;
  if (g_backend_active) {
    why = "Another terminal backend is already running.";
    return false;
  }
  if (!open_wake_pipe()) {
    why = "The terminal cannot be set up for full-screen use.";
    return false;
  }
  // Ours before curses starts: curses hooks only the signals still at their default.
  g_caught_signal = 0;
  install_exit_handlers();
  ignore_file_size_signal();
  g_tty_fd = isatty(out_fd_) != 0 ? out_fd_ : in_fd_;
  g_out_fd = out_fd_;
  g_have_termios = tcgetattr(g_tty_fd, &g_saved_termios) == 0 ? 1 : 0;

  // Only the character type: wide characters and UTF-8 output need it, and the rest of the
  // program keeps the C conventions for numbers and byte comparison.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  in_file_.reset(open_duplicate(in_fd_, "r"));
  out_file_.reset(open_duplicate(out_fd_, "w"));
  if (in_file_ != nullptr && out_file_ != nullptr) {
    g_screen = newterm(nullptr, out_file_.get(), in_file_.get());
  }
  if (g_screen == nullptr) {
    in_file_.reset();
    out_file_.reset();
    restore_file_size_signal();
    restore_exit_handlers();
    close_wake_pipe();
    g_have_termios = 0;
    why = "The terminal cannot be set up for full-screen use.";
    return false;
  }
  set_term(g_screen);
  settle_curses_output();
  install_winch_handler();
  g_backend_active = true;
  started_ = true;

  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Row moves of the grid become the terminal's scrolling region or line insert and delete.
  idlok(stdscr, TRUE);
  idcok(stdscr, TRUE);
  // The window itself never scrolls: writing the bottom-right cell must not move the screen.
  scrollok(stdscr, FALSE);
  // Every update runs to its end, even with keys waiting: the screen is whole before each wait.
  typeahead(-1);
  // Reads never block inside curses; read_key waits in poll so that signals are seen.
  wtimeout(stdscr, 0);
  leaveok(stdscr, TRUE);

  mono_ = !has_colors() || no_color_requested();
  if (!mono_) {
    start_color();
    // Pair 0, which curses returns to after every update, as the commonest cell colours (light
    // grey on blue): an update that starts and ends on such cells sends no colour codes.
    assume_default_colors(kBaseForeground, kBaseBackground);
    colors_ = COLORS;
    if (colors_ < 8) mono_ = true;
  }
  pairs_.fill(0);
  next_pair_ = 1;
  linux_console_ = term_is_linux_console();
  has_bell_ = !terminfo_string("bel").empty();

  set_escape_delay();
  register_key_variants();
  curs_set(0);
  cursor_state_ = 0;
  front_valid_ = false;

  prepare_restore_strings();
  trim_sgr0_designation();
  // Curses' updates caught to keep the scrolling region set: see the top of this file.
  const std::string_view csr = terminfo_string("csr");
  const bool keeps_region = csr == "\033[%i%p1%d;%p2%dr" && !terminfo_string("ind").empty() &&
                            (tigetflag("xenl") > 0 || tigetflag("am") <= 0);
  update_file_ = -1;
  tty_fd_ = -1;
  if (keeps_region) catch_updates();
  region_known_ = true;
  region_whole_ = true;
  // Characters inserted or deleted would need the whole screen as the region each time.
  if (update_file_ >= 0) idcok(stdscr, FALSE);
  install_crash_handlers();
  return true;
}

void TerminalBackend::stop() {
  if (!started_) return;
  if (update_file_ >= 0) {
    // The region curses left set goes back to the whole screen, and curses' descriptor to the
    // terminal, before curses ends.
    update();
    if (!region_whole()) {
      std::string whole;
      whole_region(whole);
      send_bytes(whole);
    }
    dup2(tty_fd_, fileno(out_file_.get()));
    munmap(caught_map_, kCaughtMapped);
    close(update_file_);
    close(tty_fd_);
    update_file_ = tty_fd_ = -1;
    caught_map_ = nullptr;
  }
  started_ = false;
  restore_crash_handlers();
  g_restore_length = 0;
  restore_winch_handler();
  endwin();
  delscreen(g_screen);
  g_screen = nullptr;
  in_file_.reset();
  out_file_.reset();
  g_have_termios = 0;
  restore_file_size_signal();
  restore_exit_handlers();
  close_wake_pipe();
  g_backend_active = false;
  front_valid_ = false;
  cursor_state_ = -1;
}

int TerminalBackend::video_mode() {
  if (started_) return mono_ ? 7 : 3;
  if (probed_mode_ == 0) {
    TerminfoProbe probe = probe_terminfo(out_fd_);
    probed_mode_ = (probe.colors < 8 || no_color_requested()) ? 7 : 3;
  }
  return probed_mode_;
}

short TerminalBackend::color_pair(int fg, int bg) {
  if (fg == kBaseForeground && bg == kBaseBackground) return 0;
  const std::size_t index = static_cast<std::size_t>(fg * 16 + bg);
  if (pairs_[index] != 0) return pairs_[index];
  if (next_pair_ >= COLOR_PAIRS) return 0;  // out of pairs: the base colours
  if (init_pair(next_pair_, static_cast<short>(fg), static_cast<short>(bg)) != OK) return 0;
  pairs_[index] = next_pair_;
  return next_pair_++;
}

bool TerminalBackend::blank_attribute(std::uint8_t attr) const {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  return !mono_ && colors_ < 16 ? (fg & 7) == (bg & 7) : fg == bg;
}

void TerminalBackend::draw_cell(int row, int col, const Row& cells, int cols) {
  const Cell& cell = cells[static_cast<std::size_t>(col)];
  int fg = cell.attr & 0x0F;
  int bg = cell.attr >> 4;
  attr_t attributes = A_NORMAL;
  short pair = 0;
  const bool blank = blank_attribute(cell.attr);
  if (mono_) {
    if (bg != 0) attributes |= A_REVERSE;
    if ((fg & 8) != 0) attributes |= A_BOLD;
  } else if (colors_ >= 16) {
    int curses_fg = kPcToCurses[static_cast<std::size_t>(fg & 7)] + ((fg & 8) != 0 ? 8 : 0);
    const int curses_bg = kPcToCurses[static_cast<std::size_t>(bg & 7)] + ((bg & 8) != 0 ? 8 : 0);
    if (blank) curses_fg = curses_bg == COLOR_WHITE ? COLOR_BLACK : COLOR_WHITE;
    pair = color_pair(curses_fg, curses_bg);
  } else {
    // Eight colours: a bright foreground is bold, a bright background is lost.
    fg &= 7;
    bg &= 7;
    if ((cell.attr & 0x08) != 0) attributes |= A_BOLD;
    if (blank) {
      attributes = A_NORMAL;
      fg = bg == 7 ? 0 : 7;
    }
    pair = color_pair(kPcToCurses[static_cast<std::size_t>(fg)],
                      kPcToCurses[static_cast<std::size_t>(bg)]);
  }
  // A wide character goes out whole from its left half, in that half's colours, and its right
  // half adds nothing; when the left half is a blank, the right one is a blank of its own.
  const bool shows_blank =
      cell.uc == kWideRight
          ? col > 0 && blank_attribute(cells[static_cast<std::size_t>(col) - 1].attr)
          : blank;
  const CellGlyph glyph =
      shows_blank ? cell_glyph(Row{}, 0, 1, utf8_) : cell_glyph(cells, col, cols, utf8_);
  if (glyph.kind == CellGlyph::kSkip) return;
  if (glyph.kind == CellGlyph::kText) {
    cchar_t wide;
    setcchar(&wide, glyph.text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &wide);
  } else {
    const chtype ch = glyph.line_drawing
                          ? NCURSES_ACS(glyph.ascii)
                          : static_cast<chtype>(static_cast<unsigned char>(glyph.ascii));
    mvwaddch(stdscr, row, col, ch | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

void TerminalBackend::draw_margin(int rows, int cols) {
  if (mono_) return;  // without colours the terminal's own blank is the margin already
  const int all_rows = getmaxy(stdscr);
  const int all_cols = getmaxx(stdscr);
  const short pair = color_pair(COLOR_WHITE, COLOR_BLACK);
  for (int row = 0; row < all_rows; ++row) {
    for (int col = row < rows ? cols : 0; col < all_cols; ++col) {
      if (utf8_) {
        const wchar_t text[2] = {L' ', L'\0'};
        cchar_t blank;
        setcchar(&blank, text, A_NORMAL, pair, nullptr);
        mvwadd_wch(stdscr, row, col, &blank);
      } else {
        mvwaddch(stdscr, row, col, ' ' | static_cast<chtype>(COLOR_PAIR(pair)));
      }
    }
  }
}

void TerminalBackend::place_cursor(int rows, int cols) {
  const bool show = cursor_wanted_ && cursor_row_ >= 0 && cursor_row_ < rows && cursor_col_ >= 0 &&
                    cursor_col_ < cols;
  if (show) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, cursor_row_, cursor_col_);
    wnoutrefresh(stdscr);
    doupdate();
    if (cursor_state_ != 1) {
      curs_set(1);
      cursor_state_ = 1;
    }
  } else {
    // Hidden before the update, so it never blinks across the screen.
    if (cursor_state_ != 0) {
      curs_set(0);
      cursor_state_ = 0;
    }
    leaveok(stdscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
  }
  send_caught();
}

namespace {

// Reads the number at text[i...], moving i past it; -1 when there is none.
int read_number(std::string_view text, std::size_t& i) {
  int n = -1;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    n = (n < 0 ? 0 : n * 10) + (text[i] - '0');
    ++i;
  }
  return n;
}

// The control sequence that starts at text[i] (an ESC): its length, and for ESC [ n ; m r the
// region (1-based rows); 0 when it is cut off at the end.
struct Sequence {
  std::size_t length = 0;
  int top = -1, bottom = -1;  // a region setting when top >= 0
  char final_byte = 0;        // the final byte of a CSI sequence, or the byte after ESC
  bool csi = false;
};

Sequence read_sequence(std::string_view text, std::size_t i) {
  Sequence seq;
  if (i + 1 >= text.size()) return seq;
  if (text[i + 1] != '[') {
    seq.final_byte = text[i + 1];
    // ESC ( B and the like take one more byte.
    const bool designation = text[i + 1] == '(' || text[i + 1] == ')';
    seq.length = designation ? (i + 2 < text.size() ? 3 : 0) : 2;
    return seq;
  }
  seq.csi = true;
  std::size_t j = i + 2;
  const int first = read_number(text, j);
  int second = -1;
  if (j < text.size() && text[j] == ';') {
    ++j;
    second = read_number(text, j);
  }
  while (j < text.size() && (text[j] < 0x40 || text[j] > 0x7E)) ++j;  // other parameters
  if (j >= text.size()) return seq;
  seq.final_byte = text[j];
  seq.length = j + 1 - i;
  if (seq.final_byte == 'r' && first > 0 && second > 0) {
    seq.top = first;
    seq.bottom = second;
  }
  return seq;
}

}  // namespace

void TerminalBackend::keep_region(std::string& out) {
  const int whole_bottom = getmaxy(stdscr);  // 1-based
  std::string kept;
  kept.reserve(out.size());
  const std::string_view text = out;
  bool in_scroll = false;  // between curses' setting of a region and its giving back
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n' && !in_scroll && !region_whole()) {
      // An index outside a region of curses' own: a whole-screen scroll.
      whole_region(kept);
    }
    if (c != '\033') {
      kept.push_back(c);
      ++i;
      continue;
    }
    const Sequence seq = read_sequence(text, i);
    if (seq.length == 0) {  // never cut by curses; kept as it stands
      kept.append(text.substr(i));
      break;
    }
    const std::string_view bytes = text.substr(i, seq.length);
    if (seq.top > 0) {
      const int top = seq.top - 1, bottom = seq.bottom - 1;
      const bool whole = top == 0 && bottom == whole_bottom - 1;
      if (whole) {
        in_scroll = false;  // curses gives the whole screen back: the region stays set instead
      } else {
        in_scroll = true;
        if (!region_known_ || top != region_top_ || bottom != region_bottom_) {
          kept.append(bytes);
          set_region(top, bottom);
        } else if (kept.size() >= 2 && std::string_view(kept).ends_with("\0337") &&
                   text.substr(i + seq.length).starts_with("\0338")) {
          // Cursor saved only to survive the setting, which is dropped: drop the pair too.
          kept.resize(kept.size() - 2);
          i += 2;
        }
      }
      i += seq.length;
      continue;
    }
    // What works on the whole screen, outside a region curses set for it: lines inserted or
    // deleted, ESC D, ESC M and the parameter forms of index; and characters inserted or
    // deleted, which terminals refuse outside the region (not sent with idcok off).
    const bool scrolls =
        seq.csi ? (seq.final_byte == 'L' || seq.final_byte == 'M' || seq.final_byte == 'S' ||
                   seq.final_byte == 'T' || seq.final_byte == '@' || seq.final_byte == 'P')
                : (seq.final_byte == 'D' || seq.final_byte == 'M' || seq.final_byte == 'E');
    if (scrolls && !in_scroll && !region_whole()) whole_region(kept);
    kept.append(bytes);
    i += seq.length;
  }
  out.swap(kept);
}

bool TerminalBackend::region_whole() const { return region_known_ && region_whole_; }

void TerminalBackend::catch_updates() {
  const int curses_fd = fileno(out_file_.get());
  const int tty = fcntl(curses_fd, F_DUPFD_CLOEXEC, 0);
  const int file = tty < 0 ? -1 : memfd_create("orvane-update", MFD_CLOEXEC);
  void* map = MAP_FAILED;
  if (file >= 0 && ftruncate(file, static_cast<off_t>(kCaughtMapped)) == 0)
    map = mmap(nullptr, kCaughtMapped, PROT_READ, MAP_SHARED, file, 0);
  if (map == MAP_FAILED || dup2(file, curses_fd) < 0) {
    if (map != MAP_FAILED) munmap(map, kCaughtMapped);
    if (file >= 0) close(file);
    if (tty >= 0) close(tty);
    return;  // curses writes to the terminal as it always did
  }
  tty_fd_ = tty;
  update_file_ = file;
  caught_map_ = map;
}

void TerminalBackend::whole_region(std::string& out) {
  // Saved and restored round the setting, which sends the cursor home.
  out += "\0337";
  out += tiparm(tigetstr("csr"), 0, getmaxy(stdscr) - 1);
  out += "\0338";
  set_region(0, getmaxy(stdscr) - 1);
}

void TerminalBackend::set_region(int top, int bottom) {
  region_known_ = true;
  region_whole_ = top == 0 && bottom == getmaxy(stdscr) - 1;
  region_top_ = top;
  region_bottom_ = bottom;
  // A crash gives the whole screen back as the region first.
  set_crash_prefix(region_whole_ ? std::string()
                                 : std::string(tiparm(tigetstr("csr"), 0, getmaxy(stdscr) - 1)));
}

void TerminalBackend::update() {
  doupdate();
  send_caught();
}

void TerminalBackend::send_caught() {
  if (update_file_ < 0) return;
  const off_t length = lseek(update_file_, 0, SEEK_CUR);
  if (length <= 0) return;
  const auto size = static_cast<std::size_t>(length);
  if (size <= kCaughtMapped) {
    caught_.assign(static_cast<const char*>(caught_map_), size);
  } else {
    caught_.resize(size);
    const ssize_t got = pread(update_file_, caught_.data(), size, 0);
    caught_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  lseek(update_file_, 0, SEEK_SET);
  keep_region(caught_);
  send_bytes(caught_);
}

void TerminalBackend::send_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(out_fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool TerminalBackend::scroll_rows(const Grid& grid, int rows) {
  // The first row that changed; the rows from there that the grid holds one row higher (a scroll
  // up) or lower (down) than the terminal shows them.
  int first = 0;
  while (first < rows &&
         grid[static_cast<std::size_t>(first)] == front_[static_cast<std::size_t>(first)])
    ++first;
  int up = 0;
  while (first + up + 1 < rows && grid[static_cast<std::size_t>(first + up)] ==
                                      front_[static_cast<std::size_t>(first + up + 1)])
    ++up;
  // Fewer rows are cheaper drawn again than scrolled.
  constexpr int kLeastRowsMoved = 3;
  int down = 0;
  while (up < kLeastRowsMoved && first + down + 1 < rows &&
         grid[static_cast<std::size_t>(first + down + 1)] ==
             front_[static_cast<std::size_t>(first + down)])
    ++down;
  const int moved = std::max(up, down);
  if (moved < kLeastRowsMoved) return false;
  const bool scroll_up = up >= down;
  const int top = first, bottom = first + moved;
  // Curses gets the move as a scroll of its window, not cell by cell, and finds it again when
  // it compares its window with the terminal: it sends it as the terminal's own scroll.
  wsetscrreg(stdscr, top, bottom);
  scrollok(stdscr, TRUE);
  wscrl(stdscr, scroll_up ? 1 : -1);
  scrollok(stdscr, FALSE);
  wsetscrreg(stdscr, 0, getmaxy(stdscr) - 1);
  // What curses' window holds now: the rows moved, and a new blank row, drawn again whole.
  if (scroll_up) {
    std::rotate(front_.begin() + top, front_.begin() + top + 1, front_.begin() + bottom + 1);
  } else {
    std::rotate(front_.begin() + top, front_.begin() + bottom, front_.begin() + bottom + 1);
  }
  Cell unknown{};
  unknown.uc = kUnknownCell;
  front_[static_cast<std::size_t>(scroll_up ? bottom : top)].fill(unknown);
  return true;
}

ScreenSize TerminalBackend::size() {
  if (!started_) return {};
  return {getmaxy(stdscr), getmaxx(stdscr)};
}

void TerminalBackend::draw_notice(int all_rows, int all_cols) {
  const short pair = mono_ ? 0 : color_pair(COLOR_WHITE, COLOR_BLACK);
  const std::string_view notice = kSmallTerminalNotice;
  for (int row = 0; row < all_rows; ++row) {
    for (int col = 0; col < all_cols; ++col) {
      const std::size_t c = static_cast<std::size_t>(col);
      const char ch = row == 0 && c < notice.size() ? notice[c] : ' ';
      mvwaddch(stdscr, row, col,
               static_cast<chtype>(static_cast<unsigned char>(ch)) |
                   static_cast<chtype>(COLOR_PAIR(pair)));
    }
  }
}

void TerminalBackend::present(const Grid& grid, int cursor_row, int cursor_col,
                              bool cursor_visible) {
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  cursor_wanted_ = cursor_visible;
  if (!started_) return;
  const int all_rows = getmaxy(stdscr);
  const int all_cols = getmaxx(stdscr);
  if (all_rows < kMinRows || all_cols < kMinCols) {
    // Too small to draw on: one line asks for more room until the terminal grows again.
    if (!notice_shown_) {
      draw_notice(all_rows, all_cols);
      notice_shown_ = true;
      front_valid_ = false;
    }
    cursor_wanted_ = false;
    place_cursor(0, 0);
    return;
  }
  if (notice_shown_) {
    notice_shown_ = false;
    front_valid_ = false;
  }
  const int rows = std::min(all_rows, grid.rows());
  const int cols = std::min(all_cols, grid.cols());
  if (front_valid_ && (front_.rows() != grid.rows() || front_.cols() != grid.cols()))
    front_valid_ = false;
  if (!front_valid_) draw_margin(rows, cols);
  if (front_valid_ && cols == all_cols) scroll_rows(grid, rows);
  if (!front_valid_) front_ = Grid(grid.rows(), grid.cols());
  for (int row = 0; row < rows; ++row) {
    const Row& cells = grid[static_cast<std::size_t>(row)];
    Row& shown = front_[static_cast<std::size_t>(row)];
    if (front_valid_ && cells == shown) continue;
    for (int col = 0; col < cols; ++col) {
      const std::size_t c = static_cast<std::size_t>(col);
      if (!front_valid_ || cells[c] != shown[c] || wide_neighbour_changed(cells, shown, col, cols))
        draw_cell(row, col, cells, cols);
    }
    shown = cells;
  }
  front_valid_ = true;
  place_cursor(rows, cols);
}

int TerminalBackend::pending_signal() { return static_cast<int>(g_caught_signal); }

void TerminalBackend::check_signals() {
  if (const int signal_number = pending_signal(); signal_number != 0) exit_on_signal(signal_number);
}

void TerminalBackend::exit_on_signal(int signal_number) {
  // What the screen on show keeps is stored first, whole: a second signal neither interrupts
  // its calls nor ends the process part-way. The signals stay blocked to the end.
  sigset_t ending;
  sigemptyset(&ending);
  for (int ending_signal : kExitSignals) sigaddset(&ending, ending_signal);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  run_signal_exit_action();
  stop();
  std::_Exit(128 + signal_number);
}

void TerminalBackend::wait_for_input() {
  // No timeout: an idle program does not wake. A signal interrupts the wait or, when it came
  // before the wait began, has left a byte in the self-pipe.
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
  const int ready = poll(fds, 2, -1);
  if (ready <= 0) return;  // a signal: the caller looks at the flag
  if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
  const pollfd& input = fds[0];
  if (input.revents == 0) return;
  // Called only after a read found nothing, so a hang-up here means no key can come any more.
  if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) exit_on_signal(SIGHUP);
  // Ready but nothing to read, over and over: the input has reached its end.
  empty_reads_ = (input.revents & POLLIN) != 0 ? empty_reads_ + 1 : 0;
  if (empty_reads_ > kMaxEmptyReads) exit_on_signal(SIGHUP);
}

KeyCode TerminalBackend::read_key() {
  for (;;) {
    if (const std::optional<KeyCode> key = poll_key()) return *key;
    wait_for_input();
  }
}

std::optional<KeyCode> TerminalBackend::poll_key() {
  for (;;) {
    check_signals();
    if (!started_) throw std::logic_error("read_key before the terminal was started");
    if (g_winch_pending != 0) {
      // A resize: curses learns the size, nothing is drawn, and the next update paints the
      // whole screen afresh at whatever size the layer then asks. One coming meanwhile is
      // noted again and reported on the next call.
      g_winch_pending = 0;
      winsize size{};
      if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
      region_known_ = false;  // a terminal may set its region anew when its size changes
      clearok(curscr, TRUE);
      front_valid_ = false;
      notice_shown_ = false;
      return key::kResize;
    }
    const int value = wgetch(stdscr);
    if (value == ERR) return std::nullopt;
    empty_reads_ = 0;
    if (value == KEY_RESIZE) continue;  // resizeterm's own note of the resize reported above
    std::optional<int> next;
    if (value == 27) {
      // The rest of an Alt key is already here; a lone ESC has curses' ESC delay behind it.
      const int following = wgetch(stdscr);
      if (following != ERR) next = following;
    }
    const DecodedKey decoded = decode_key(value, next);
    if (next && !decoded.used_next) ungetch(*next);
    if (decoded.key) return *decoded.key;
  }
}

void TerminalBackend::bell() {
  if (!started_ || !has_bell_) return;
  beep();
  send_caught();
}

void TerminalBackend::send_control(const char* sequence) {
  if (!started_) return;
  // putp would write to standard output, not to this terminal: send the bytes ourselves, after
  // what curses still holds (an update with nothing to change only flushes).
  update();
  send_bytes(sequence);
}

std::uint32_t ticks_from_nanoseconds(std::int64_t ns) {
  return static_cast<std::uint32_t>(ns * 182 / 10'000'000'000);
}

namespace {

// Nanoseconds since local midnight by the system clock.
std::int64_t nanoseconds_since_midnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::time_t seconds = now.tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::int64_t day_seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return day_seconds * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

TickRead TerminalSound::read_ticks() {
  const std::uint32_t count = ticks_from_nanoseconds(nanoseconds_since_midnight());
  TickRead read{count, have_last_ && count < last_count_};
  have_last_ = true;
  last_count_ = count;
  return read;
}

void TerminalSound::idle() {
  const std::int64_t now = nanoseconds_since_midnight();
  const std::int64_t tick = ticks_from_nanoseconds(now);
  // The next boundary, rounded up, plus a millisecond so the next read is past it.
  const std::int64_t boundary = ((tick + 1) * 10'000'000'000 + 181) / 182;
  std::int64_t wait = boundary - now + 1'000'000;
  wait = std::clamp<std::int64_t>(wait, 1'000'000, 60'000'000);
  timespec pause{0, static_cast<long>(wait)};
  nanosleep(&pause, nullptr);
  terminal_.check_signals();
}

void TerminalSound::speaker_on(std::uint16_t divisor, bool first_of_melody) {
  if (terminal_.linux_console()) {
    // A divisor of 0 counts 65536 on the timer.
    const unsigned hz = 1193180u / (divisor == 0 ? 65536u : divisor);
    char sequence[48];
    std::snprintf(sequence, sizeof sequence, "\033[10;%u]\033[11;%u]", hz,
                  kConsoleNoteMilliseconds);
    terminal_.send_control(sequence);
    terminal_.bell();
  } else if (first_of_melody) {
    terminal_.bell();
  }
}

void TerminalSound::speaker_off() {
  // The console's bell goes back to its own pitch and length; the note already sounding ends
  // by itself.
  if (terminal_.linux_console()) terminal_.send_control("\033[10]\033[11]");
}

}  // namespace ui
