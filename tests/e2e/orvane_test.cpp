// ORVANE end to end: the real binary in a pseudo-terminal, its screen read back through a
// terminal emulator. One test per journey; finer checks live with the grid's unit tests.
#include <signal.h>
#include <string.h>

#include <thread>

#include "app.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// How long an idle program may take to act on a signal. Its key wait has no timeout and waits
// for keys and signals alike: a signal it did not wake for would wait for the next key, for
// ever. The bound is generous so that a loaded machine never fails the test; it is no timing.
constexpr Millis kSignalDeadline{5000};

TEST(Orvane, WithoutOrvanedirShowsSetupHelpAndExitsOne) {
  App app;
  TerminalOptions opt = app.options();
  opt.env["ORVANEDIR"] = std::nullopt;
  Terminal term(opt);
  EXPECT_EQ(term.wait_exit(), 1) << term.dump();
  EXPECT_TRUE(term.contains("ORVANE: Cannot find variable ORVANEDIR")) << term.dump();
  EXPECT_TRUE(term.contains("/usr/spool/news"));
  EXPECT_TRUE(term.contains("Add 'export ORVANEDIR=/path' to your shell's profile")) << term.dump();
  EXPECT_FALSE(term.contains("AUTOEXEC.BAT"));
  EXPECT_FALSE(term.alt_screen());
  EXPECT_FALSE(std::filesystem::exists(app.work / "ORVANERC.DAT"));
}

TEST(Orvane, UnusableTerminalIsRefusedBeforeTheScreenIsTouched) {
  App app;
  for (std::optional<std::string> term_name :
       {std::optional<std::string>("no-such-terminal"), std::optional<std::string>()}) {
    TerminalOptions opt = app.options();
    opt.env["TERM"] = term_name;
    Terminal term(opt);
    EXPECT_EQ(term.wait_exit(), 1) << term.dump();
    EXPECT_TRUE(term.contains("orvane:")) << term.dump();
    EXPECT_FALSE(term.alt_screen());
    EXPECT_TRUE(term.termios_restored()) << term.termios_differences();
  }
}

TEST(Orvane, HostileTermIsShownEscapedInTheRefusal) {
  App app;
  TerminalOptions opt = app.options();
  opt.env["TERM"] = "\x1b]0;pwned\x07\x1b[2J";
  Terminal term(opt);
  EXPECT_EQ(term.wait_exit(), 1) << term.dump();
  EXPECT_TRUE(term.contains("\"\\x1b]0;pwned\\x07\\x1b[2J\" (from TERM)")) << term.dump();
  EXPECT_EQ(term.output_log().find('\x1b'), std::string::npos);
  EXPECT_FALSE(term.title().has_value());
  EXPECT_EQ(term.bell_count(), 0);
}

TEST(Orvane, SpoolRootThatCannotBeReadIsAFailure) {
  App app;
  write_file(app.dir.path() / "a_file", "");
  for (const std::string name : {"missing", "a_file"}) {
    TerminalOptions opt = app.options();
    const std::string dir = (app.dir.path() / name).string();
    opt.env["ORVANEDIR"] = dir;
    Terminal term(opt);
    EXPECT_EQ(term.wait_exit(), 1) << term.dump();
    const std::string reason = name == "missing" ? "No such file or directory" : "Not a directory";
    EXPECT_TRUE(term.contains("orvane: Cannot read the news spool \"" + dir)) << term.dump();
    EXPECT_TRUE(term.contains("(ORVANEDIR):")) << term.dump();
    EXPECT_TRUE(term.contains(reason + ".")) << term.dump();  // the line may wrap before it
    EXPECT_FALSE(term.alt_screen());
    EXPECT_TRUE(term.termios_restored()) << term.termios_differences();
    EXPECT_FALSE(std::filesystem::exists(app.work / "ORVANERC.DAT"));
  }
}

TEST(Orvane, EmptySpoolRootLeavesItsMessageToBeRead) {
  App app;
  write_file(app.work / "ORVANERC.DAT", "");
  Terminal term(app.options());
  EXPECT_EQ(term.wait_exit(), 0) << term.dump();
  EXPECT_FALSE(term.alt_screen());
  EXPECT_TRUE(term.contains("Sorry!   Empty newsgroup. Try another one.")) << term.dump();
  EXPECT_TRUE(term.termios_restored()) << term.termios_differences();
}

TEST(Orvane, FirstRunCreatesReadStateAndShowsTheBaseScreen) {
  App app;
  make_article(app.spool / "comp", 5, "Subject: x\n\nbody\n");
  make_article(app.spool / "misc", 7, "Subject: y\n\nbody\n");
  Terminal term(app.options());
  E2E_ASSERT_TEXT(term,
                  "Cannot find ORVANERC.DAT along PATH. Will create one in present directory.");
  EXPECT_TRUE(text_at(term, 5, 2, "Cannot find ORVANERC.DAT"));
  // Held for five seconds, then the root level appears.
  E2E_ASSERT_TEXT(term, "SUB-NEWSGROUPS", 15000ms);
  EXPECT_EQ(app.read_state(), "");

  EXPECT_TRUE(text_at(term, 1, 2, "REV: 1.22                 >>>>>> ORVANE <<<<<<"));
  EXPECT_TRUE(text_at(term, 2, 2, "Newsgroup: "));
  EXPECT_TRUE(text_at(term, 6, 32, "SUB-NEWSGROUPS"));
  EXPECT_TRUE(text_at(term, 8, 2, "comp"));
  EXPECT_TRUE(text_at(term, 21, 2, "[F1] = Quit ORVANE"));
  EXPECT_TRUE(text_at(term, 22, 26, "[\u2191\u2192\u2193\u2190] = Move Highlight"));
  EXPECT_TRUE(text_at(term, 23, 53, "[ESC] = Exit this level"));
  EXPECT_TRUE(term.alt_screen());
  EXPECT_FALSE(term.cursor_visible());

  // Border, base window and status line in their colours: grey on blue, reversed for the bar.
  E2E_ASSERT_WAIT(term, [&] {
    return term.cell(0, 0).bg == pc_color(1) && term.cell(24, 79).text == "\u255d" &&
           term.cell(8, 8).text == "m" && term.cell(8, 8).bg == pc_color(1);
  });
  const Cell corner = term.cell(0, 0);
  EXPECT_EQ(corner.text, "\u2554");
  EXPECT_EQ(corner.fg, pc_color(7));
  EXPECT_EQ(corner.bg, pc_color(1));
  EXPECT_EQ(term.cell(24, 79).text, "\u255d");
  EXPECT_EQ(term.cell(10, 0).text, "\u2551");
  const Cell bar = term.cell(5, 40);
  EXPECT_TRUE((bar.fg == pc_color(1) && bar.bg == pc_color(7)) || bar.reverse) << term.dump();
  const Cell lit = term.cell(8, 2);
  EXPECT_TRUE((lit.fg == pc_color(1) && lit.bg == pc_color(7)) || lit.reverse);
  const Cell plain = term.cell(8, 8);  // 13 columns of 4-character names
  EXPECT_EQ(plain.text, "m");
  EXPECT_EQ(plain.bg, pc_color(1));
  EXPECT_FALSE(plain.reverse);
}

TEST(Orvane, WalksTheHierarchyResetsAndLeaves) {
  App app;
  for (int n = 120; n <= 180; n += 2) make_article(app.spool / "comp", n, "Subject: x\n\n");
  make_article(app.spool / "comp" / "sys" / "ibm", 42, "Subject: x\n\n");
  make_dirs(app.spool / "misc");
  write_file(app.spool / "misc" / ".keep", "");
  auto term = app.start();
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");

  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp ")) << term->dump();
  EXPECT_TRUE(
      text_at(*term, 3, 2, "Number of Articles: 31               Article Numbers: 120 - 180"));
  EXPECT_TRUE(text_at(*term, 4, 2, "Last article read: None  "));
  term->send_key(Key::F3);
  ASSERT_TRUE(text_at(*term, 4, 2, "Last article read: 119   ")) << term->dump();
  EXPECT_EQ(app.read_state(), "comp 119    \r\n");

  term->send_key(Key::Enter);
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp.sys.ibm ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "[no sub-newsgroups]"));
  term->send_key(Key::Esc);
  term->send_key(Key::Esc);
  term->send_key(Key::Esc);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup:  ")) << term->dump();
  // Back at the root with the highlight on the group left.
  E2E_ASSERT_WAIT(*term, [&] {
    return term->cell(8, 2).text == "c" &&
           (term->cell(8, 2).reverse || term->cell(8, 2).bg == pc_color(7));
  });

  term->send_key(Key::Right);  // misc: an empty group
  term->send_key(Key::Enter);
  E2E_ASSERT_TEXT(*term, "Sorry!   Empty newsgroup. Try another one.");
  term->send_key(Key::Esc);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
  EXPECT_FALSE(term->alt_screen());
  EXPECT_TRUE(term->cursor_visible());
  EXPECT_TRUE(term->termios_restored()) << term->termios_differences();
}

TEST(Orvane, F1QuitsFromDepthAndAltKeysChooseNothing) {
  App app;
  make_article(app.spool / "a" / "b" / "c", 1, "x\n");
  auto term = app.start();
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
  term->send_alt('0');
  term->send_key(Key::CtrlPgUp);
  term->send_key(Key::Enter);
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: a.b ")) << term->dump();
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
  EXPECT_FALSE(term->alt_screen());
  EXPECT_TRUE(term->termios_restored()) << term->termios_differences();
}

// Every signal whose default ends a process gives the terminal back first: the ones sent from
// outside end the program with status 128 + the signal, the faults let it die of the signal
// (which the harness reports as the same number).
TEST(Orvane, SignalsGiveTheTerminalBack) {
  App app;
  make_article(app.spool / "comp", 1, "x\n");
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGPIPE, SIGUSR1, SIGUSR2, SIGVTALRM,
                  SIGPROF, SIGSEGV, SIGABRT, SIGBUS}) {
    SCOPED_TRACE(strsignal(sig));
    auto term = app.start();
    E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
    term->wait_quiet();  // idle in its key wait
    term->kill(sig);
    EXPECT_TRUE(term->wait_for([&] { return !term->alt_screen(); }, kSignalDeadline))
        << "signal " << sig << " not acted on within the deadline";
    EXPECT_EQ(term->wait_exit(), 128 + sig) << term->dump();
    EXPECT_FALSE(term->alt_screen());
    EXPECT_TRUE(term->cursor_visible());
    EXPECT_TRUE(term->termios_restored()) << term->termios_differences();
  }
}

TEST(Orvane, HostileNamesShowAsGlyphsAndLeaveTheTerminalAlone) {
  App app;
  make_article(app.spool / "\x1b]0;pwned\x07", 1, "x\n");
  make_article(app.spool / "\x1b[2J\x1b[31mred", 1, "x\n");
  make_article(app.spool / "caf\xe9", 1, "x\n");
  auto term = app.start();
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
  // Names sort by bytes: ESC (0x1B) first, then "caf\xe9".
  EXPECT_TRUE(text_at(*term, 8, 2, "\u2190[2J\u2190[31mred")) << term->dump();
  E2E_EXPECT_TEXT(*term, "\u2190]0;pwned\u2022");
  E2E_EXPECT_TEXT(*term, "caf\u0398");
  term->send_key(Key::Right);
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: \u2190]0;pwned\u2022")) << term->dump();
  EXPECT_FALSE(term->title().has_value());
  EXPECT_EQ(term->bell_count(), 0);
  EXPECT_TRUE(text_at(*term, 1, 2, "REV: 1.22"));
  EXPECT_EQ(term->output_log().find("\x1b]0;pwned"), std::string::npos);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

TEST(Orvane, ResizeRepaintsAndASmallTerminalBreaksNothing) {
  App app;
  make_article(app.spool / "comp", 1, "x\n");
  auto term = app.start();
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
  term->resize(20, 60);
  // Too small: one line asks for room, and the keys still act on the screen behind it.
  E2E_ASSERT_WAIT(*term, [&] { return term->row_text(0) == "ORVANE needs at least 80x24"; });
  EXPECT_FALSE(term->contains("SUB-NEWSGROUPS")) << term->dump();
  term->send_key(Key::Enter);
  term->wait_quiet();  // idle in its key wait, behind the notice
  term->resize(30, 100);
  E2E_ASSERT_WAIT(*term, [&] { return text_at(*term, 2, 2, "Newsgroup: comp "); });
  // The bottom-right corner lies outside the small screen: only the repaint can draw it.
  EXPECT_TRUE(term->wait_for([&] { return term->cell(24, 79).text == "\u255d"; }, kSignalDeadline))
      << "resize not repainted within the deadline\n"
      << term->dump();
  EXPECT_TRUE(text_at(*term, 21, 2, "[F1] = Quit ORVANE"));
  E2E_EXPECT_WAIT(*term, [&] { return term->cell(24, 79).text == "\u255d"; });
  // Outside the 80 x 25 screen: blank, black, beside it and below it.
  for (Pos p : {Pos{5, 90}, Pos{27, 10}, Pos{29, 99}}) {
    E2E_EXPECT_WAIT(*term, [&] {
      const Cell cell = term->cell(p.row, p.col);
      return cell.bg == 0 && cell.text == " ";
    });
  }
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

TEST(Orvane, MonochromeWhenColourIsRefused) {
  App app;
  make_article(app.spool / "comp", 1, "x\n");
  TerminalOptions opt = app.options();
  opt.env["NO_COLOR"] = "1";
  auto term = app.start(opt);
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
  // The highlight is the last thing the picker draws.
  E2E_ASSERT_WAIT(*term, [&] { return term->cell(8, 2).reverse && term->cell(5, 10).reverse; });
  const Cell corner = term->cell(0, 0);
  EXPECT_TRUE(corner.bg == kDefaultColor || corner.bg == 0) << corner.bg;
  EXPECT_TRUE(corner.fg == kDefaultColor || corner.fg == 7) << corner.fg;
  EXPECT_TRUE(term->cell(5, 10).reverse);
  EXPECT_TRUE(term->cell(8, 2).reverse);
  EXPECT_FALSE(term->cell(21, 2).reverse);
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0);
}

// SIGKILL at moments spread from just after F3 to after the store: the read state is always the
// old file or the new one, whole, and the later kills find the store done. Whether any kill
// lands inside the store is left to timing; that a store cut off at any of its steps leaves
// the old or the new file is shown step by step by
// ReadStateTest.AStoreEndedAtAnyStepLeavesOldOrNewAndNoLitter.
TEST(Orvane, KilledAroundAStoreLeavesTheOldOrTheNewReadState) {
  App app;
  make_article(app.spool / "comp", 120, "x\n");
  make_article(app.spool / "comp", 121, "x\n");
  // A hand-edited line of another length forces the whole file to be written anew.
  const std::string others = "alt.x 5      \r\n";
  const std::string tail = "rec.y 77     \r\n";
  int stored = 0;
  for (int round = 0; round < 12; ++round) {
    write_file(app.work / "ORVANERC.DAT", others + "comp    4\r\n" + tail);
    auto term = app.start();
    E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
    term->send_key(Key::Enter);
    ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: comp ")) << term->dump();
    term->send_key(Key::F3);
    // Kill at a different moment each round, from at once to after the store; the last round
    // waits until the file shows the store, however slow the machine.
    if (round < 11) {
      std::this_thread::sleep_for(std::chrono::microseconds(round * 300));
    } else {
      EXPECT_TRUE(
          term->wait_for([&] { return app.read_state().find("comp 119") != std::string::npos; }));
    }
    term->kill(SIGKILL);
    term->wait_exit();
    const std::string now = app.read_state();
    const bool is_new = now == others + "comp 119    \r\n" + tail;
    EXPECT_TRUE(is_new || now == others + "comp    4\r\n" + tail)
        << "round " << round << ": " << now;
    stored += is_new;
  }
  // The last round killed after the store: it went through.
  EXPECT_GT(stored, 0);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST(Orvane, SampleSpoolScrollsAndJumpsPastThePage) {
  App app;
  TerminalOptions opt = app.options();
  opt.env["ORVANEDIR"] = (std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / "spool").string();
  auto term = app.start(opt);
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
  term->send_key(Key::Enter);  // alt: 110 sub-groups, more than the 91 cells of a page
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt ")) << term->dump();
  EXPECT_TRUE(text_at(*term, 8, 2, "1d"));
  term->send("z");  // zines, the last name: the band scrolls until it is on the bottom row
  E2E_ASSERT_WAIT(*term, [&] {
    const Cell c = term->cell(20, 2 + 11 * (109 % 7));
    return c.text == "z" && (c.reverse || c.bg == pc_color(7));
  });
  EXPECT_FALSE(term->contains("1d")) << term->dump();
  term->send_key(Key::Enter);
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt.zines ")) << term->dump();
  term->send_key(Key::Esc);
  // Back with zines lit again, beyond the first page.
  E2E_ASSERT_WAIT(
      *term, [&] { return text_at(*term, 2, 2, "Newsgroup: alt ") && term->contains("zines"); });
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The cell at (row, col) holds the start of name and is lit.
bool lit_at(Terminal& term, int row, int col, std::string_view name) {
  const Cell c = term.cell(row, col);
  return term.row_text(row, false).find(std::string(name)) != std::string::npos &&
         c.text == std::string(1, name[0]) && (c.reverse || c.bg == pc_color(7));
}

// Row row of the band begins with name, lit or not.
bool row_begins_with(Terminal& term, int row, std::string_view name) {
  return term.row_text(row, false).find("\u2551 " + std::string(name) + " ") == 0;
}

TEST(Orvane, PickerPageKeysAndAKeepingHighlightInALongList) {
  App app;
  TerminalOptions opt = app.options();
  opt.env["ORVANEDIR"] = (std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / "spool").string();
  auto term = app.start(opt);
  E2E_ASSERT_TEXT(*term, "SUB-NEWSGROUPS");
  term->send_key(Key::Enter);  // alt: 110 sub-groups in 16 rows of 7, 13 rows a page
  ASSERT_TRUE(text_at(*term, 2, 2, "Newsgroup: alt ")) << term->dump();
  term->send_key(Key::End);  // zines, the last name, on the bottom row
  E2E_ASSERT_WAIT(*term, [&] { return lit_at(*term, 20, 2 + 11 * (109 % 7), "zines"); });
  term->send_key(Key::Home);
  E2E_ASSERT_WAIT(*term, [&] { return lit_at(*term, 8, 2, "1d") && !term->contains("zines"); });
  term->send_key(Key::PgDn);  // soc, 13 rows on; the band stops where the list ends
  E2E_ASSERT_WAIT(*term, [&] {
    return lit_at(*term, 18, 2, "soc") && row_begins_with(*term, 8, "books") &&
           !term->contains("1d");
  });
  // Keys the level takes without leaving it leave the highlight and the band as they were.
  term->send_key(Key::Tab);
  term->send_key(Key::F3);
  term->send_key(Key::F2);  // no help file here: an alert, and the level stays
  E2E_ASSERT_WAIT(*term, [&] {
    return lit_at(*term, 18, 2, "soc") && row_begins_with(*term, 8, "books") &&
           term->contains("Sorry. Can't find help file orvane.hlp");
  });
  term->send_key(Key::PgUp);
  E2E_ASSERT_WAIT(*term, [&] { return lit_at(*term, 8, 2, "1d") && !term->contains("soc "); });
  term->send_key(Key::F1);
  EXPECT_EQ(term->wait_exit(), 0) << term->dump();
}

}  // namespace
}  // namespace e2e
