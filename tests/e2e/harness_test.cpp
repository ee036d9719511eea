// Self-tests of the e2e harness, driving small shell commands instead of the program.
#include "harness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Options running `script` under /bin/sh with the usual tool directories on PATH.
TerminalOptions shell(const std::string& script) {
  TerminalOptions opt;
  // The script is a single argument for sh to parse, so quoting and `$` inside it follow shell
  // rules.
  opt.argv = {"/bin/sh", "-c", script};
  opt.env["PATH"] = "/usr/bin:/bin";
  return opt;
}

// Options for a child that writes `bytes` exactly and exits.
TerminalOptions printing(const std::string& bytes) {
  // The bytes travel as `$1` and are not pasted into the script, so quotes, backslashes and
  // percent signs in them reach the terminal untouched, with no newline added.
  TerminalOptions opt = shell("printf '%s' \"$1\"");
  // After `-c script`, sh takes the next argument as `$0`. This filler occupies that place;
  // without it the bytes would become `$0` and `$1` would be empty.
  opt.argv.push_back("sh");
  opt.argv.push_back(bytes);
  return opt;
}

TEST(Terminal, ReadsColoursAsPaletteIndices) {
  struct Case {
    const char* sgr;
    int fg;
    int bg;
    bool bold;
    bool reverse;
  };
  // Codes 90-97 and 100-107 are the bright colours, so 91 reads as 8 + 1 = 9 and 105 as 8 + 5 =
  // 13. A direct RGB colour has no palette index and reads as kRgbColor.
  const Case cases[] = {
      {"31;44", 1, 4, false, false},  // ANSI red is 1; the PC's red (4) is pc_color(4) == 1
      {"91;105", 9, 13, false, false},
      {"38;5;200;48;5;17", 200, 17, false, false},
      {"1;7;32", 2, kDefaultColor, true, true},
      {"0", kDefaultColor, kDefaultColor, false, false},
      {"38;2;10;20;30", kRgbColor, kDefaultColor, false, false},
  };
  std::string bytes;
  // One case per row, so a case's index is also its row. The closing reset keeps its attributes
  // from leaking into the next case.
  for (const auto& c : cases) bytes += std::string("\x1b[") + c.sgr + "mX\x1b[0m\n";
  Terminal term(printing(bytes));
  ASSERT_EQ(term.wait_exit(), 0) << term.dump();
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.sgr);
    const Cell cell = term.cell(row, 0);
    EXPECT_EQ(cell.text, "X");
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
  // The PC numbers red 4 and blue 1, ANSI the other way round, so 4 becomes 1. Light magenta has
  // both bits set, so 13 stays 13.
  EXPECT_EQ(pc_color(4), term.cell(0, 0).fg);   // PC red
  EXPECT_EQ(pc_color(13), term.cell(1, 0).bg);  // PC light magenta
}

TEST(Terminal, ReadsUtf8GlyphsByColumn) {
  Terminal term(printing("ab\u2554\u263a\u00e9\n   x"));
  ASSERT_EQ(term.wait_exit(), 0) << term.dump();
  EXPECT_EQ(term.cell(0, 2).ch, U'\u2554');
  EXPECT_EQ(term.cell(0, 2).text, "\u2554");
  EXPECT_EQ(term.cell(0, 3).ch, U'\u263a');
  EXPECT_EQ(term.cell(0, 79).ch, U' ');
  EXPECT_EQ(term.row_text(0), "ab\u2554\u263a\u00e9");
  // Passing false keeps the trailing blanks: five glyphs and 75 spaces fill the 80 columns.
  EXPECT_EQ(term.row_text(0, false), "ab\u2554\u263a\u00e9" + std::string(75, ' '));
  // The smiley starts at byte 5, after two ASCII letters and a three-byte glyph, but at column 3.
  EXPECT_EQ(term.find("\u263a\u00e9"), (Pos{0, 3}));  // a column, not a byte offset
  EXPECT_EQ(term.find("x"), (Pos{1, 3}));
  EXPECT_FALSE(term.contains("xx"));
  // The 25 rows are joined by 24 newlines: one between the two rows of text, 23 for the blank rows
  // below.
  EXPECT_EQ(term.screen_text(), "ab\u2554\u263a\u00e9\n   x" + std::string(23, '\n'));
  EXPECT_THROW(term.cell(25, 0), std::out_of_range);
}

// Where libvterm slips (VtermInput), the screen is still a terminal's: a repeat that leaves the
// last column for the character after it, a mark after a letter in the last column once ASCII
// was designated, line drawing and the ASCII after it; a sequence cut between two reads counts
// whole.
TEST(Terminal, RepeatsAndMarksInTheLastColumnShowAsOnATerminal) {
  // On the first row, x lands in column 72 counted from zero, the repeat fills 73 to 78, and d
  // must take column 79 without wrapping.
  Terminal term(
      printing("\x1b[1;73Hx\x1b[6bd\x1b[2;1H-\x1b[2bZ\x1b[31m\x1b[3;1H\u2554\x1b[2b"
               "\x1b(B\x1b[4;80Hm\u0308\x1b[6;1H\x1b(0lq\x1b(Bq"));
  ASSERT_EQ(term.wait_exit(), 0) << term.dump();
  EXPECT_EQ(term.row_text(0), std::string(72, ' ') + "xxxxxxxd") << term.dump();
  EXPECT_EQ(term.row_text(1), "---Z");
  EXPECT_EQ(term.row_text(2), "\u2554\u2554\u2554");  // left to the emulator itself
  EXPECT_EQ(term.cell(3, 79).text, "m\u0308");
  // The row below the last-column letter stays empty, which shows that neither the letter nor its
  // mark wrapped.
  EXPECT_EQ(term.row_text(4), "");
  EXPECT_EQ(term.row_text(5), "\u250c\u2500q");

  // The filter keeps state between calls, namely an unfinished sequence, the last character and
  // the designated character set, so the order of the calls below matters.
  VtermInput input;
  // A trailing escape could begin a sequence, so it is held back until later input completes it.
  EXPECT_EQ(input("ab\x1b"), "ab");
  EXPECT_EQ(input("[3"), "");
  // The held `ESC[3` and this leading b form a repeat of the earlier b, giving bbb before the c.
  // Style and title sequences pass through unchanged.
  EXPECT_EQ(input("bc\x1b[1mz\x1b[2b\x1b]2;t\x07"), "bbbc\x1b[1mzzz\x1b]2;t\x07");
  EXPECT_EQ(input("\x1b[2b"), "\x1b[2b");  // after a sequence: no character to repeat
  // Designating ASCII while it is already in use is dropped, as at both ends here. The one after
  // line drawing changes the set, so it stays.
  EXPECT_EQ(input("\x1b(Ba\x1b(0q\x1b(Bq\x1b(B"), "a\x1b(0q\x1b(Bq");
}

TEST(Terminal, TracksCursorAndItsVisibility) {
  struct Case {
    const char* bytes;
    Pos cursor;
    bool visible;
  };
  // Positions in the sequences count from 1, Pos from 0: `5;10H` is {4, 9}, and the four letters
  // of "here" move the cursor to column 13.
  const Case cases[] = {
      {"\x1b[5;10Hhere\x1b[?25l", {4, 13}, false},
      {"\x1b[?25l\x1b[?25h\x1b[2;3H", {1, 2}, true},
      {"\x1b[25;80H", {24, 79}, true},
  };
  for (const auto& c : cases) {
    // Skips the leading escape byte so that the trace stays readable.
    SCOPED_TRACE(c.bytes + 1);
    Terminal term(printing(c.bytes));
    ASSERT_EQ(term.wait_exit(), 0) << term.dump();
    EXPECT_EQ(term.cursor(), c.cursor);
    EXPECT_EQ(term.cursor_visible(), c.visible);
  }
}

TEST(Terminal, FollowsTheAlternateScreen) {
  Terminal term(
      shell("printf 'main\\n'; printf '\\033[?1049halt'; read x; printf '\\033[?1049l'; read y"));
  // "alt" is printed after the switch, so once it shows, the alternate screen is already active.
  // The script's `read` then holds it there.
  E2E_ASSERT_TEXT(term, "alt");
  EXPECT_TRUE(term.alt_screen());
  EXPECT_FALSE(term.contains("main"));
  ASSERT_TRUE(term.send_key(Key::Enter));
  // Leaving the alternate screen prints no new text to wait for, so the wait polls the state
  // itself.
  E2E_ASSERT_WAIT(term, [&] { return !term.alt_screen(); });
  EXPECT_TRUE(term.contains("main"));
  EXPECT_FALSE(term.contains("alt"));
  ASSERT_TRUE(term.send_key(Key::Enter));
  EXPECT_EQ(term.wait_exit(), 0) << term.dump();
}

TEST(Terminal, RecordsTheWindowTitleAndKeepsTheRawLog) {
  // The literal is split because a hex escape takes every hex digit after it: joined up, `\x07`
  // would swallow the "af" of "after".
  Terminal titled(
      printing("\x1b]0;evil\x07"
               "after"));
  ASSERT_EQ(titled.wait_exit(), 0) << titled.dump();
  EXPECT_EQ(titled.title(), "evil");
  EXPECT_FALSE(titled.contains("evil"));
  EXPECT_TRUE(titled.contains("after"));
  EXPECT_NE(titled.output_log().find("\x1b]0;evil"), std::string::npos);

  Terminal plain(printing("plain"));
  ASSERT_EQ(plain.wait_exit(), 0) << plain.dump();
  EXPECT_EQ(plain.title(), std::nullopt);
  EXPECT_EQ(plain.output_log(), "plain");
  plain.clear_log();
  EXPECT_EQ(plain.output_log(), "");
}

TEST(Terminal, CountsBytesAndBells) {
  // With echo off, the Enter sent below adds no bytes of its own to the count or the log.
  Terminal term(shell("stty -echo; printf abc; read x; printf 'defg\\a'; read y"));
  E2E_ASSERT_TEXT(term, "abc");
  EXPECT_EQ(term.bytes_received(), 3u);
  // Both are cleared while the child is blocked in `read`, so what follows counts only the second
  // printf.
  term.reset_byte_count();
  term.clear_log();
  ASSERT_TRUE(term.send_key(Key::Enter));
  // The bell is the last of the five bytes, so seeing it means that all of them have arrived.
  E2E_ASSERT_WAIT(term, [&] { return term.bell_count() == 1; });
  EXPECT_EQ(term.bytes_received(), 5u);
  EXPECT_EQ(term.output_log(), "defg\a");
  EXPECT_EQ(term.row_text(0), "abcdefg");
  ASSERT_TRUE(term.send_key(Key::Enter));
  EXPECT_EQ(term.wait_exit(), 0) << term.dump();
}

TEST(Terminal, SendsKeysAsXtermSequences) {
  struct Case {
    Key key;
    std::string_view bytes;
  };
  const Case cases[] = {
      {Key::F1, "\x1bOP"},
      {Key::F2, "\x1bOQ"},
      {Key::F3, "\x1bOR"},
      {Key::F4, "\x1bOS"},
      {Key::F5, "\x1b[15~"},
      {Key::F6, "\x1b[17~"},
      {Key::F7, "\x1b[18~"},
      {Key::F8, "\x1b[19~"},
      {Key::F9, "\x1b[20~"},
      {Key::F10, "\x1b[21~"},
      {Key::Up, "\x1b[A"},
      {Key::Down, "\x1b[B"},
      {Key::Right, "\x1b[C"},
      {Key::Left, "\x1b[D"},
      {Key::Home, "\x1b[H"},
      {Key::End, "\x1b[F"},
      {Key::PgUp, "\x1b[5~"},
      {Key::PgDn, "\x1b[6~"},
      {Key::Ins, "\x1b[2~"},
      {Key::Del, "\x1b[3~"},
      {Key::Enter, "\r"},
      {Key::Esc, "\x1b"},
      {Key::Tab, "\t"},
      {Key::Backspace, "\x7f"},
      {Key::CtrlPgUp, "\x1b[5;5~"},
      {Key::CtrlPgDn, "\x1b[6;5~"},
      {Key::CtrlHome, "\x1b[1;5H"},
      {Key::CtrlEnd, "\x1b[1;5F"},
      {Key::CtrlLeft, "\x1b[1;5D"},
      {Key::CtrlRight, "\x1b[1;5C"},
  };
  // Alt-x comes first here, so it must also be sent first below; the comparison depends on the
  // order.
  std::string expected = alt_bytes('x');
  for (const auto& c : cases) expected += c.bytes;
  std::string hex;
  for (unsigned char b : expected) {
    char buf[4];
    // Each byte becomes a space and two digits, as od prints it; with the terminating zero that
    // exactly fills the four-char buffer.
    std::snprintf(buf, sizeof buf, " %02x", b);
    hex += buf;
  }
  // The child reads the bytes in raw mode, as the program will, and prints them in hex on one
  // row of a screen wide enough to hold it.
  TerminalOptions opt =
      shell("stty raw -echo; echo ready; dd bs=1 count=" + std::to_string(expected.size()) +
            " 2>/dev/null | od -An -tx1 -v -w1000; stty sane");
  // A byte takes three columns. The spare ones matter because a newline in raw mode does not
  // return to column 0, so the hex starts after the five letters of "ready".
  opt.cols = static_cast<int>(hex.size()) + 10;
  Terminal term(opt);
  // Keys sent before raw mode is on could be edited or translated by the terminal driver, for
  // example Enter's CR into a newline.
  E2E_ASSERT_TEXT(term, "ready");
  ASSERT_TRUE(term.send_alt('x'));
  for (const auto& c : cases) ASSERT_TRUE(term.send_key(c.key));
  E2E_EXPECT_TEXT(term, hex);
  EXPECT_EQ(term.wait_exit(), 0) << term.dump();
}

TEST(Terminal, ReportsTheExitStatus) {
  struct Case {
    TerminalOptions options;
    int status;
  };
  // A program that cannot be run and a directory that cannot be entered have statuses of their
  // own, 127 and 126. Death by signal gives 128 plus its number: 143 for TERM, 137 for KILL.
  TerminalOptions missing;
  missing.argv = {"/nonexistent/program"};
  TerminalOptions bad_cwd = shell("exit 0");
  bad_cwd.cwd = "/nonexistent/dir";
  const Case cases[] = {
      {shell("exit 0"), 0},          {shell("exit 3"), 3}, {shell("kill -TERM $$"), 143},
      {shell("kill -KILL $$"), 137}, {missing, 127},       {bad_cwd, 126},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.argv.back());
    Terminal term(c.options);
    EXPECT_EQ(term.wait_exit(), c.status) << term.dump();
    EXPECT_TRUE(term.output_closed());
  }
}

TEST(Terminal, KillEndsTheProgramWithTheSignalStatus) {
  // `exec` replaces the shell with sleep, so the signal hits the process whose status is awaited.
  Terminal term(shell("echo ready; exec sleep 30"));
  E2E_ASSERT_TEXT(term, "ready");
  // A zero timeout only polls, and nullopt means the program is still running.
  EXPECT_EQ(term.wait_exit(0ms), std::nullopt);
  term.kill(SIGTERM);
  EXPECT_EQ(term.wait_exit(), 128 + SIGTERM);
}

TEST(Terminal, EndsWhatTheProgramLeftRunning) {
  // The background sleep holds the pty open: it closes only if the sleep is killed.
  Terminal term(shell("sleep 30 & echo started; exit 5"));
  EXPECT_EQ(term.wait_exit(), 5);
  EXPECT_TRUE(term.output_closed());
  // Output written before the leftover process was ended must still reach the screen.
  EXPECT_TRUE(term.contains("started"));
}

TEST(Terminal, DestructorReapsARunningProgram) {
  pid_t pid = -1;
  {
    Terminal term(shell("echo ready; exec sleep 30"));
    E2E_ASSERT_TEXT(term, "ready");
    pid = term.pid();
  }
  // Cleared so that an ECHILD left by an earlier call cannot pass for the result of the one below.
  errno = 0;
  // Success means there is no such child any more. A return of 0 would mean it still runs, and its
  // pid that it had been left unreaped.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Terminal, WaitsEndAtTheirDeadline) {
  Terminal silent(shell("printf burst; exec sleep 30"));
  auto start = Clock::now();
  EXPECT_FALSE(silent.wait_for_text("never", 200ms));
  auto took = Clock::now() - start;
  EXPECT_GE(took, 200ms);
  // The bounds below guard against hanging, not speed: a loaded machine under the sanitizers
  // can take seconds to feed one read of "yes" output through the emulator.
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(silent.wait_quiet(100ms));
  EXPECT_TRUE(silent.contains("burst"));

  Terminal chatty(shell("exec yes"));
  start = Clock::now();
  // `yes` never pauses for 200 ms, so the overall limit of 500 ms has to end the wait with false.
  EXPECT_FALSE(chatty.wait_quiet(200ms, 500ms));
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_GT(chatty.bytes_received(), 0u);

  // Once the pty has closed nothing can change: a wait gives up at once, not at its deadline.
  Terminal gone(shell("echo done"));
  ASSERT_EQ(gone.wait_exit(), 0);
  start = Clock::now();
  EXPECT_FALSE(gone.wait_for_text("never", 30s));
  EXPECT_LT(Clock::now() - start, 10s);
}

TEST(Terminal, ComparesTermiosWithTheInitialSettings) {
  struct Case {
    const char* script;
    bool restored;
  };
  // The second case relies on the initial settings being equal to what `stty sane` produces. The
  // last two each change a single flag, one local and one for output.
  const Case cases[] = {
      {"true", true},
      {"stty raw -echo; stty sane", true},
      {"stty raw -echo", false},
      {"stty -isig", false},
      {"stty -opost", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Terminal term(shell(c.script));
    ASSERT_EQ(term.wait_exit(), 0) << term.dump();
    // Read on the master after the program is gone: the settings it left behind.
    EXPECT_EQ(term.termios_restored(), c.restored) << term.termios_differences();
  }
}

TEST(Terminal, SeesTermiosChangesWhileTheProgramRuns) {
  Terminal term(shell("stty raw -echo; echo ready; exec sleep 30"));
  EXPECT_TRUE(term.termios_initial().c_lflag & ICANON);
  EXPECT_TRUE(term.termios_initial().c_lflag & ECHO);
  E2E_ASSERT_TEXT(term, "ready");
  // The child holds raw mode while it sleeps, so this reads the live settings, not those taken at
  // the start.
  const auto now = term.termios_now();
  ASSERT_TRUE(now.has_value());
  EXPECT_FALSE(now->c_lflag & ICANON);
  EXPECT_FALSE(now->c_lflag & ECHO);
  const std::string diff = term.termios_differences();
  EXPECT_NE(diff.find("-ICANON"), std::string::npos) << diff;
  EXPECT_NE(diff.find("-ECHO"), std::string::npos) << diff;
  EXPECT_NE(diff.find("-OPOST"), std::string::npos) << diff;
}

TEST(Terminal, DeliversAResize) {
  // A shell runs a trap only after its foreground command ends, but a signal interrupts `wait`.
  // Sleeping in the background lets the size be reported at once.
  Terminal term(shell("trap 'echo \"resized $(stty size)\"' WINCH; echo ready; sleep 30 & wait"));
  E2E_ASSERT_TEXT(term, "ready");
  term.resize(30, 100);
  E2E_EXPECT_TEXT(term, "resized 30 100");
  EXPECT_EQ(term.rows(), 30);
  EXPECT_EQ(term.cols(), 100);
  // This cell lies outside the original 25 by 80 screen, so reading it shows that the emulator
  // grew as well as the pty.
  EXPECT_EQ(term.cell(29, 99).ch, U' ');
}

TEST(Terminal, StartsFromACleanEnvironment) {
  ::setenv("E2E_LEAK", "leaked", 1);
  TempDir dir;
  TerminalOptions opt = shell(
      "echo \"T=$TERM A=$LC_ALL L=${LANG-unset} X=${E2E_LEAK-unset}\"; echo \"O=$ORVANEDIR\"; "
      "pwd");
  opt.env["ORVANEDIR"] = "/spool";
  // nullopt removes the variable rather than emptying it; `${LANG-unset}` would print nothing for
  // an empty one.
  opt.env["LANG"] = std::nullopt;
  opt.cwd = dir.path();
  Terminal term(opt);
  ASSERT_EQ(term.wait_exit(), 0) << term.dump();
  ::unsetenv("E2E_LEAK");
  EXPECT_EQ(term.row_text(0), "T=xterm-256color A=C.UTF-8 L=unset X=unset");
  EXPECT_EQ(term.row_text(1), "O=/spool");
  // `pwd` reports the directory with symbolic links resolved, so the expected path is resolved
  // too.
  EXPECT_EQ(term.row_text(2), std::filesystem::canonical(dir.path()).string());
}

TEST(TempDir, BuildsAndRemovesASpoolTree) {
  std::filesystem::path root;
  {
    TempDir dir;
    root = dir.path();
    ASSERT_TRUE(std::filesystem::is_directory(root));
    const std::string text = "Subject: x\r\n\r\nbody\r\n";
    const auto article = make_article(root / "comp" / "sys", 486, text);
    EXPECT_EQ(article, root / "comp" / "sys" / "486");
    // The CR LF pairs must come back unchanged, which rules out newline translation on writing or
    // reading.
    EXPECT_EQ(read_file(article), text);
    write_file(root / "a" / "b" / "c.txt", "x");
    EXPECT_EQ(read_file(root / "a" / "b" / "c.txt"), "x");
    EXPECT_EQ(read_file(root / "missing"), std::nullopt);
    // A directory that has content but no permissions cannot be listed by an ordinary user, so the
    // destructor has to restore access before it can remove the tree.
    make_dirs(root / "locked" / "inner");
    std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace e2e
