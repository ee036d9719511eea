// The terminal backend: shows the grid on the terminal through ncursesw, in the terminal's
// alternate screen, sending only the cells that changed since the last present(), every byte cell
// as its CP437 glyph and every character cell as its character (ui/cell_glyph.h); reads keys and
// turns them into PC key codes; gives the terminal back as found on stop(), on SIGTERM, SIGHUP,
// SIGQUIT, SIGINT, SIGALRM, SIGPIPE, SIGUSR1, SIGUSR2, SIGVTALRM and SIGPROF (after the screen's
// signal exit action, ui/terminate.h; exit status 128 + the signal) and on a crash (SIGSEGV,
// SIGABRT, SIGBUS: the process dies of it). SIGXFSZ is ignored while it runs, so that a write past
// the file-size limit fails with EFBIG. TerminalSound tells time by the system clock and rings the
// terminal bell for the speaker.
//
// Call order: terminal_usable(), then start(), then present() / read_key() as the layer needs,
// then stop() (also safe from the program's one way out, and more than once). One backend at a
// time: the signal handlers and curses' screen are process-wide.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/screen.h"
#include "ui/sound.h"

namespace ui {

// What a terminal smaller than the program can draw on shows instead of the screen.
inline constexpr std::string_view kSmallTerminalNotice = "ORVANE needs at least 80x24";

class TerminalBackend : public Backend {
 public:
  // The terminal's input and output descriptors: standard input and output unless a test
  // hands over a pseudo-terminal.
  explicit TerminalBackend(int in_fd = 0, int out_fd = 1);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Whether curses can drive the terminal: both descriptors are terminals and TERM is set, known
  // to terminfo and has cursor addressing. Writes nothing. When not, why holds one sentence for
  // the user; the caller prints it on standard error and ends with status 1.
  static bool terminal_usable(std::string& why, int in_fd = 0, int out_fd = 1);

  // Installs the signal handlers, saves the terminal settings and starts curses in the alternate
  // screen with the cursor hidden. False (why set, nothing changed) when curses cannot start.
  // Does nothing when already started.
  bool start(std::string& why);
  // Ends curses: the cursor shows again, the alternate screen is left, the settings and signal
  // handlers are as found. Does nothing when not started.
  void stop() override;
  bool started() const { return started_; }

  // Shows the grid, or, on a terminal smaller than 80 x 24, the one line kSmallTerminalNotice.
  void present(const Grid& grid, int cursor_row, int cursor_col, bool cursor_visible) override;
  // Waits for a key; a resize returns key::kResize and the next present() paints afresh; a caught
  // signal ends the program (check_signals).
  KeyCode read_key() override;
  ScreenSize size() override;
  // As read_key, but gives none at once when no key is waiting.
  std::optional<KeyCode> poll_key() override;
  void bell() override;
  // 7 when the terminal has no colours (or fewer than 8) or NO_COLOR is set and not empty; else 3.
  int video_mode() override;

  // The terminal-ending signal caught and not yet acted on, or 0.
  static int pending_signal();
  // When such a signal was caught: run the signal exit action with the ending signals blocked,
  // stop() and end the process with status 128 + the signal.
  void check_signals();

  // Whether TERM names the Linux console, which can sound the bell at a given pitch.
  bool linux_console() const { return linux_console_; }
  // Sends a fixed control sequence of our own (never cell text) to the terminal, after
  // anything curses still holds.
  void send_control(const char* sequence);

 private:
  void draw_cell(int row, int col, const Row& cells, int cols);
  // Whether a cell of attribute attr shows as a blank: its foreground is its background, as far
  // as the terminal's colours tell them apart.
  bool blank_attribute(std::uint8_t attr) const;
  // Blanks, light grey on black, every cell of a terminal larger than the grid outside it.
  void draw_margin(int rows, int cols);
  // Shows or hides the cursor as wanted, within rows x cols, and sends the update.
  void place_cursor(int rows, int cols);
  // Blanks the whole terminal and writes kSmallTerminalNotice on its first row, cut to fit.
  void draw_notice(int all_rows, int all_cols);
  // When the first rows that changed are, as a block of three or more, rows the terminal shows
  // one row lower or higher: scrolls curses' window alike, so that curses is handed the move
  // rather than every cell of the rows moved, and shifts front_ (the new row unknown, so that it
  // is drawn). True when it scrolled.
  bool scroll_rows(const Grid& grid, int rows);
  // Sends what curses holds for the terminal (doupdate), then send_caught.
  void update();
  // When curses' output is caught (update_file_ open): sends what it wrote since the last call,
  // passed through keep_region, in one write.
  void send_caught();
  // Points curses' descriptor at a memory file for good (see terminal.cpp); nothing changes
  // when one cannot be had.
  void catch_updates();
  // Drops from one update of curses the region settings that would set the region the terminal
  // has already, and the givings back of the whole screen after its scrolls; puts one back before
  // any scroll that needs the whole screen.
  void keep_region(std::string& out);
  // Appends what gives the terminal the whole screen as its region again, the cursor kept.
  void whole_region(std::string& out);
  // Notes the region the terminal now has (rows counted from 0) for keep_region and a crash.
  void set_region(int top, int bottom);
  bool region_whole() const;
  void send_bytes(std::string_view bytes);
  // The curses colour pair of a foreground and background in curses colour numbers.
  short color_pair(int fg, int bg);
  [[noreturn]] void exit_on_signal(int signal_number);
  // Waits, without a timeout, for input or a caught signal; a terminal that hung up ends the
  // program.
  void wait_for_input();

  struct FileCloser {
    void operator()(std::FILE* file) const;
  };
  using File = std::unique_ptr<std::FILE, FileCloser>;

  int in_fd_;
  int out_fd_;
  File in_file_;
  File out_file_;
  bool started_ = false;
  bool utf8_ = false;
  bool mono_ = false;
  bool linux_console_ = false;
  bool has_bell_ = false;
  int colors_ = 0;
  int probed_mode_ = 0;  // video mode found before start; 0 until asked
  // What the terminal shows (valid once something was drawn).
  Grid front_{};
  bool front_valid_ = false;
  bool notice_shown_ = false;  // the terminal is too small and shows the notice
  // Where curses' output is caught (a memory file its descriptor points at), and the terminal's
  // own descriptor that it is pointed back at in the end; -1 when curses writes to the terminal.
  int update_file_ = -1;
  int tty_fd_ = -1;
  // The start of update_file_ mapped, where one update's bytes are read from (a longer one is
  // read with pread), and a buffer for them.
  static constexpr std::size_t kCaughtMapped = std::size_t{1} << 22;
  void* caught_map_ = nullptr;
  std::string caught_;
  // The terminal's scrolling region (rows from 0): whole, or top to bottom; not known after a
  // resize until curses sets one.
  bool region_known_ = true;
  bool region_whole_ = true;
  int region_top_ = 0;
  int region_bottom_ = 0;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  bool cursor_wanted_ = false;
  int cursor_state_ = -1;  // what curs_set last made it: -1 unknown, 0 hidden, 1 shown
  // Colour pair numbers by curses foreground * 16 + background; 0 until allocated.
  std::array<short, 256> pairs_{};
  short next_pair_ = 1;
  int empty_reads_ = 0;  // reads in a row that found nothing though input was said to be ready
};

class TerminalSound : public SoundDevice {
 public:
  // The terminal that rings and whose signal check runs while waiting; not owned.
  explicit TerminalSound(TerminalBackend& terminal) : terminal_(terminal) {}

  // Ticks of 1/18.2 s since local midnight; midnight is set when the count went back.
  TickRead read_ticks() override;
  // Sleeps until just past the next tick boundary, then acts on a caught signal.
  void idle() override;
  // The Linux console sounds each note at its pitch; other terminals ring the bell once a melody.
  void speaker_on(std::uint16_t divisor, bool first_of_melody) override;
  void speaker_off() override;
  std::int64_t milliseconds() override { return monotonic_milliseconds(); }

 private:
  TerminalBackend& terminal_;
  bool have_last_ = false;
  std::uint32_t last_count_ = 0;
};

// Ticks of 1/18.2 s in a span of nanoseconds: floor(ns * 18.2 / 10^9).
std::uint32_t ticks_from_nanoseconds(std::int64_t ns);

}  // namespace ui
