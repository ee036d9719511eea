// The terminal backend's updates, read back through the terminal emulator: after every step of a
// seeded random sequence of grids, the screen that the changes drawn one after another left
// behind is the screen that a fresh backend painting the same grid from scratch shows, cell by
// cell (characters and colours) and cursor. The grids hold what the program's screens hold:
// CP437 bytes, characters beyond CP437 with their combining marks, wide characters and halves of
// them left alone, cells whose foreground equals their background, and rectangles scrolled as
// the pager scrolls its text.
//
// Each backend runs in a child process on a pseudo-terminal of its own, so that its signal
// handlers, curses and the locale it sets stay there; a marker written after each step cuts
// what it wrote into the steps' updates.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "ui/screen.h"
#include "ui/terminal.h"

namespace e2e {
namespace {

using ui::Grid;
using ui::kCols;
using ui::kRows;

struct Step {
  Grid grid;
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = false;
};

// The seeded changes from one grid to the next. Only the generator's raw output is used (no
// distributions, whose results differ between libraries), so a seed gives the same grids
// everywhere.
class Script {
 public:
  explicit Script(std::uint32_t seed) : rng_(seed) {}

  std::vector<Step> steps(int count) {
    std::vector<Step> out;
    Step step;
    for (auto& row : step.grid) row.fill(ui::Cell{' ', 0x17});
    for (int i = 0; i < count; ++i) {
      const int changes = 1 + below(i % 5 == 0 ? 200 : 12);
      for (int k = 0; k < changes; ++k) change(step.grid);
      step.cursor_visible = below(3) == 0;
      step.cursor_row = below(kRows);
      step.cursor_col = below(kCols);
      out.push_back(step);
    }
    return out;
  }

 private:
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  // Any attribute, and one in four with its foreground equal to its background.
  std::uint8_t attribute() {
    const int bg = below(16);
    const int fg = below(4) == 0 ? bg : below(16);
    return static_cast<std::uint8_t>(bg << 4 | fg);
  }

  char32_t narrow_char() {
    constexpr char32_t kChars[] = {0x00E9, 0x0416, 0x03A9, 0x2248, 0xFFFD, 0x00A0, 0x20AC};
    return kChars[below(std::size(kChars))];
  }
  char32_t wide_char() {
    constexpr char32_t kChars[] = {0x4E2D, 0x300C, 0xAC00, 0xFF21, 0x5E74};
    return kChars[below(std::size(kChars))];
  }
  char32_t mark() {
    constexpr char32_t kMarks[] = {0x0301, 0x0323, 0x0308};
    return kMarks[below(std::size(kMarks))];
  }

  void add_marks(ui::Cell& cell) {
    const int marks = below(4) == 0 ? 1 + below(2) : 0;
    for (int m = 0; m < marks; ++m) cell.marks[static_cast<std::size_t>(m)] = mark();
  }

  void change(Grid& grid) {
    const int row = below(kRows);
    const int col = below(kCols);
    ui::Cell& cell = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    switch (below(9)) {
      case 0:  // a byte
        cell = ui::Cell{static_cast<std::uint8_t>(below(256)), attribute()};
        break;
      case 1: {  // a run of decoded text: letters, some with marks, in one attribute
        const std::uint8_t attr = attribute();
        for (int c = col, end = std::min(kCols, col + 1 + below(30)); c < end; ++c) {
          ui::Cell& at = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
          at = ui::Cell{static_cast<std::uint8_t>('a' + below(26)), attr};
          add_marks(at);
        }
        break;
      }
      case 2:  // a character beyond CP437, with or without marks
        cell = ui::Cell{'?', attribute(), narrow_char()};
        add_marks(cell);
        break;
      case 3: {  // a wide character, its halves now and then in different attributes
        if (col + 1 >= kCols) break;
        const std::uint8_t attr = attribute();
        cell = ui::Cell{'?', attr, wide_char()};
        grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col) + 1] =
            ui::Cell{' ', below(4) == 0 ? attribute() : attr, ui::kWideRight};
        break;
      }
      case 4:  // an attribute changed under whatever the cell holds
        cell.attr = attribute();
        break;
      case 5:  // a half of a wide character left alone
        cell = below(2) == 0 ? ui::Cell{' ', attribute(), ui::kWideRight}
                             : ui::Cell{'?', attribute(), wide_char()};
        break;
      case 6: {  // a rectangle filled with blanks, as a window opens
        const int bottom = std::min(kRows - 1, row + below(8));
        const int right = std::min(kCols - 1, col + below(40));
        const std::uint8_t attr = attribute();
        for (int r = row; r <= bottom; ++r)
          for (int c = col; c <= right; ++c)
            grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = ui::Cell{' ', attr};
        break;
      }
      default:
        scroll(grid, row);
        break;
    }
  }

  // Rows of a rectangle moved up or down by one to three, the freed rows blank: mostly the
  // pager's text area of whole rows, now and then a narrower one.
  void scroll(Grid& grid, int top) {
    const bool whole = below(4) != 0;
    if (whole) top = 1 + below(3);
    const int bottom = whole ? kRows - 2 : std::min(kRows - 1, top + 1 + below(10));
    const int left = whole ? 0 : below(kCols / 2);
    const int right = whole ? kCols - 1 : std::min(kCols - 1, left + 1 + below(60));
    const bool up = below(2) == 0;
    const std::uint8_t attr = attribute();
    for (int n = 1 + below(3); n > 0; --n) {
      for (int i = 0; i < bottom - top; ++i) {
        const int to = up ? top + i : bottom - i;
        const int from = up ? to + 1 : to - 1;
        for (int c = left; c <= right; ++c)
          grid[static_cast<std::size_t>(to)][static_cast<std::size_t>(c)] =
              grid[static_cast<std::size_t>(from)][static_cast<std::size_t>(c)];
      }
      const int freed = up ? bottom : top;
      for (int c = left; c <= right; ++c)
        grid[static_cast<std::size_t>(freed)][static_cast<std::size_t>(c)] = ui::Cell{' ', attr};
    }
  }

  std::mt19937 rng_;
};

// Written to the terminal after each step's update (a window title, which the emulator is
// never fed): it cuts the output into steps.
constexpr std::string_view kStepEnd = "\033]2;end of step\007";
// Written before each fresh backend starts.
constexpr std::string_view kFreshStart = "\033]2;fresh start\007";

// What a backend is run with: the terminal type, the locale and NO_COLOR.
struct Setting {
  const char* name;
  const char* term;
  const char* locale;
  bool no_color;
};

// Runs draw in a child process on a new 25 x 80 pseudo-terminal, in the environment of the
// setting; returns every byte it wrote there. The child's failure fails the test.
std::string output_of(const Setting& setting, const std::function<bool(int fd)>& draw) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kCols;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed";
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    setenv("TERM", setting.term, 1);
    setenv("LC_ALL", setting.locale, 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    unsetenv("ESCDELAY");
    if (setting.no_color) {
      setenv("NO_COLOR", "1", 1);
    } else {
      unsetenv("NO_COLOR");
    }
    _exit(draw(slave) ? 0 : 1);
  }
  close(slave);
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the drawing child did not finish in time";
      kill(child, SIGKILL);
      break;
    }
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[65536];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO: the child has closed the terminal
    out.append(buffer, static_cast<std::size_t>(got));
  }
  close(master);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the drawing child failed";
  return out;
}

void send(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// One backend shows every step in turn.
bool draw_step_by_step(int fd, const std::vector<Step>& steps) {
  ui::TerminalBackend backend(fd, fd);
  std::string why;
  if (!backend.start(why)) return false;
  for (const Step& s : steps) {
    backend.present(s.grid, s.cursor_row, s.cursor_col, s.cursor_visible);
    backend.send_control(std::string(kStepEnd).c_str());
  }
  backend.stop();
  return true;
}

// A fresh backend for each step shows its grid alone.
bool draw_each_fresh(int fd, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    send(fd, kFreshStart);
    ui::TerminalBackend backend(fd, fd);
    std::string why;
    if (!backend.start(why)) return false;
    backend.present(s.grid, s.cursor_row, s.cursor_col, s.cursor_visible);
    backend.send_control(std::string(kStepEnd).c_str());
    backend.stop();
  }
  return true;
}

// What the emulator shows: every cell and the cursor.
struct Shown {
  std::vector<Cell> cells;
  bool cursor_visible = false;
  Pos cursor;
};

Shown shown(const Emulator& emulator) {
  Shown s;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) s.cells.push_back(emulator.cell(r, c));
  s.cursor_visible = emulator.cursor_visible();
  s.cursor = emulator.cursor();
  return s;
}

// The output of one step after another: the screen after each, fed to one emulator.
std::vector<Shown> screens_step_by_step(std::string_view out) {
  std::vector<Shown> screens;
  Emulator emulator;
  for (std::size_t end; (end = out.find(kStepEnd)) != std::string_view::npos;) {
    emulator.feed(out.substr(0, end));
    screens.push_back(shown(emulator));
    out.remove_prefix(end + kStepEnd.size());
  }
  return screens;
}

// The output of the fresh backends: the screen of each, on an emulator of its own.
std::vector<Shown> screens_fresh(std::string_view out) {
  std::vector<Shown> screens;
  for (std::size_t start; (start = out.find(kFreshStart)) != std::string_view::npos;) {
    out.remove_prefix(start + kFreshStart.size());
    const std::size_t end = out.find(kStepEnd);
    if (end == std::string_view::npos) break;
    Emulator emulator;
    emulator.feed(out.substr(0, end));
    screens.push_back(shown(emulator));
  }
  return screens;
}

bool same(const Cell& a, const Cell& b) {
  return a.text == b.text && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.reverse == b.reverse && a.underline == b.underline && a.blink == b.blink &&
         a.width == b.width;
}

std::string describe(const Cell& c) {
  std::ostringstream out;
  out << "\"" << c.text << "\" fg " << c.fg << " bg " << c.bg << (c.bold ? " bold" : "")
      << (c.reverse ? " reverse" : "") << (c.underline ? " underline" : "")
      << (c.blink ? " blink" : "") << " width " << c.width;
  return out.str();
}

std::string describe(const ui::Cell& c) {
  std::ostringstream out;
  out << "ch 0x" << std::hex << int{c.ch} << " attr 0x" << int{c.attr} << " uc 0x"
      << static_cast<std::uint32_t>(c.uc);
  for (char32_t m : c.marks)
    if (m != 0) out << " mark 0x" << static_cast<std::uint32_t>(m);
  return out.str();
}

// The differences between the two screens of one step, at most a few.
std::string differences(const Shown& drawn, const Shown& fresh, const Step& step) {
  std::ostringstream out;
  int found = 0;
  for (int r = 0; r < kRows && found < 6; ++r) {
    for (int c = 0; c < kCols && found < 6; ++c) {
      const std::size_t at = static_cast<std::size_t>(r * kCols + c);
      const Cell& a = drawn.cells[at];
      const Cell& b = fresh.cells[at];
      // The right half of a wide character is drawn in the colours of the left, whatever the
      // emulator keeps for it.
      if (c > 0 && drawn.cells[at - 1].width == 2 && fresh.cells[at - 1].width == 2) continue;
      if (same(a, b)) continue;
      ++found;
      const ui::Row& row = step.grid[static_cast<std::size_t>(r)];
      out << "  cell " << r << "," << c << " (grid: " << describe(row[static_cast<std::size_t>(c)]);
      if (c > 0) out << ", left of it " << describe(row[static_cast<std::size_t>(c) - 1]);
      if (c + 1 < kCols) out << ", right of it " << describe(row[static_cast<std::size_t>(c) + 1]);
      out << "): step by step " << describe(a) << ", fresh " << describe(b) << "\n";
    }
  }
  if (drawn.cursor_visible != fresh.cursor_visible ||
      (fresh.cursor_visible && !(drawn.cursor == fresh.cursor))) {
    out << "  cursor: step by step " << drawn.cursor.row << "," << drawn.cursor.col
        << (drawn.cursor_visible ? " shown" : " hidden") << ", fresh " << fresh.cursor.row << ","
        << fresh.cursor.col << (fresh.cursor_visible ? " shown" : " hidden") << "\n";
  }
  return out.str();
}

void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.name; }

class Repaint : public ::testing::TestWithParam<Setting> {};

TEST_P(Repaint, StepByStepShowsWhatAFreshPaintShows) {
  constexpr int kSteps = 100;
  for (std::uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Step> steps = Script(seed).steps(kSteps);
    const std::vector<Shown> drawn = screens_step_by_step(
        output_of(GetParam(), [&](int fd) { return draw_step_by_step(fd, steps); }));
    const std::vector<Shown> fresh =
        screens_fresh(output_of(GetParam(), [&](int fd) { return draw_each_fresh(fd, steps); }));
    ASSERT_EQ(drawn.size(), steps.size());
    ASSERT_EQ(fresh.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string diff = differences(drawn[i], fresh[i], steps[i]);
      // After the first difference every later step may differ too: one is enough.
      ASSERT_TRUE(diff.empty()) << "step " << i << ":\n" << diff;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Repaint,
                         ::testing::Values(Setting{"colours16", "xterm-256color", "C.UTF-8", false},
                                           Setting{"colours8", "xterm", "C.UTF-8", false},
                                           Setting{"monochrome", "xterm-256color", "C.UTF-8", true},
                                           Setting{"ascii", "xterm-256color", "C", false}),
                         [](const ::testing::TestParamInfo<Setting>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace e2e
