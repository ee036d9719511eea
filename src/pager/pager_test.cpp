// The pager on the grid: the first page and its status, moves by rows and pages at both
// edges, start and end, the help window and the key that closes it, what leaving leaves on
// the screen, the title and status rows, untrusted bytes, and the save commands.
#include "pager/pager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "save/save.h"
#include "spool/article.h"
#include "testutil/memory_backend.h"
#include "testutil/temp_tree.h"
#include "testutil/text.h"
#include "testutil/wire_texts.h"
#include "ui/status.h"

namespace pager {
namespace {

using namespace ui::key;
using testutil::trim_right;

// How many of the screens shown had "Reading file" on the status row.
int reading_notices(const ui::RecordingBackend& backend) {
  int n = 0;
  for (const ui::Shot& shot : backend.shots)
    if (ui::row_text(shot.grid, 24).rfind("Reading file", 0) == 0) ++n;
  return n;
}

// "line 1\n" to "line n\n".
std::string numbered_lines(int n, int from = 1) {
  std::string text;
  for (int i = from; i < from + n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// The 23 text rows as they would show lines first.. of numbered_lines, blank after last.
std::vector<std::string> expected_rows(int first, int last) {
  std::vector<std::string> rows;
  for (int i = first; i < first + kPageRows; ++i)
    rows.push_back(i <= last ? "line " + std::to_string(i) : "");
  return rows;
}

std::vector<std::string> text_rows(const ui::Grid& g) {
  std::vector<std::string> rows;
  for (int r = 1; r <= kPageRows; ++r) rows.push_back(trim_right(ui::row_text(g, r)));
  return rows;
}

// The status row of a grid, without its trailing blanks.
std::string status_of(const ui::Grid& g) { return trim_right(ui::row_text(g, 24).substr(0, 79)); }

std::string message_of(const ui::Grid& g) { return trim_right(ui::row_text(g, 24).substr(0, 40)); }
std::string percent_of(const ui::Grid& g) {
  const std::string row = ui::row_text(g, 24).substr(0, 79);
  const std::size_t eq = row.find("Text read = ");
  return eq == std::string::npos ? "" : trim_right(row.substr(eq + 12));
}

class PagerTest : public ::testing::Test {
 protected:
  PagerTest() : cwd(tree.root()) {
    ui::set_backend(&keys);
    ui::open_window(0, 0, 24, 79, ui::color_scheme()[ui::kBaseColors].attribute());
    ui::tw_goto(0, 3, 2);
    ui::tw_print("what the base window shows");
    ui::show_status("before the pager");
  }

  // Pages text (written to name) with keys; the pager must leave on the last of them.
  int page(const std::string& text, const std::vector<ui::KeyCode>& k,
           const std::string& name = "42") {
    file = tree.write(name, text);
    keys.push_keys(k);
    const int result = page_file(file, group_name, save_names);
    EXPECT_EQ(keys.keys_left(), 0u) << "the pager left before its last key";
    return result;
  }

  // Pages bytes as an article (written to name) with keys, as page does.
  int page_article(const std::string& bytes, const std::vector<ui::KeyCode>& k,
                   const std::string& name = "42") {
    file = tree.write(name, bytes);
    const std::optional<spool::Article> article = spool::read_article(file);
    EXPECT_TRUE(article);
    keys.push_keys(k);
    const int result = page_text(*article, group_name, save_names);
    EXPECT_EQ(keys.keys_left(), 0u) << "the pager left before its last key";
    return result;
  }

  ui::TestScreen screen;
  ui::ExitThrows exit_throws;
  std::string group_name = "comp.sys.ibm";
  save::SaveNames save_names;
  ui::RecordingBackend keys;
  testutil::TempTree tree;
  testutil::ChangeDir cwd;
  std::string file;
};

TEST_F(PagerTest, TextOfTenLines) {
  EXPECT_EQ(page(numbered_lines(10), {kDown, kPgDn, kEsc}), 0);
  ASSERT_EQ(keys.at_key.size(), 3u);
  for (const ui::Grid& g : keys.at_key) {
    EXPECT_EQ(text_rows(g), expected_rows(1, 10));
    EXPECT_EQ(status_of(g),
              "End of text.                             '?' = Help     Text read = 100%");
  }
  const ui::Grid& first = keys.at_key.front();
  EXPECT_EQ(first[1][0], (ui::Cell{'l', 0x17}));
  EXPECT_EQ(first[23][79], (ui::Cell{' ', 0x17}));
  EXPECT_EQ(first[24][0].attr, 0x71);
  EXPECT_EQ(first[0][79].attr, 0x71);
}

TEST_F(PagerTest, TextOfExactly23Lines) {
  page(numbered_lines(23), {kPgDn, 'f', kSpace});
  ASSERT_EQ(keys.at_key.size(), 3u);
  for (const ui::Grid& g : keys.at_key) {
    EXPECT_EQ(text_rows(g), expected_rows(1, 23));
    EXPECT_EQ(message_of(g), "End of text.");
    EXPECT_EQ(percent_of(g), "100%");
  }
}

TEST_F(PagerTest, FirstPageEndingAtByte600Of1000ShowsMoreAnd60Percent) {
  std::string text;
  for (int i = 0; i < 22; ++i) text += std::string(25, 'a') + "\n";
  text += std::string(27, 'b') + "\n";
  ASSERT_EQ(text.size(), 600u);
  for (int i = 0; i < 10; ++i) text += std::string(39, 'c') + "\n";
  ASSERT_EQ(text.size(), 1000u);
  page(text, {kEsc});
  const ui::Grid& g = keys.at_key.front();
  EXPECT_EQ(status_of(g),
            " -- MORE --                              '?' = Help     Text read = 60%");
  EXPECT_EQ(trim_right(ui::row_text(g, 23)), std::string(27, 'b'));
}

TEST_F(PagerTest, RowMovesScrollTheWindowAndStopAtBothEdges) {
  // 30 lines: Down, Up, Up at the start, seven Down to the end, Down at the end, Up.
  page(numbered_lines(30),
       {kDown, kUp, 'k', 'j', 'J', kEnter, kDown, kDown, kDown, kDown, kDown, 'K', kEsc});
  const auto& at = keys.at_key;
  ASSERT_EQ(at.size(), 13u);
  EXPECT_EQ(text_rows(at[1]), expected_rows(2, 30));
  EXPECT_EQ(message_of(at[1]), " -- MORE --");
  EXPECT_EQ(percent_of(at[1]),
            std::to_string(numbered_lines(24).size() * 100 / numbered_lines(30).size()) + "%");
  EXPECT_EQ(text_rows(at[2]), expected_rows(1, 30));
  EXPECT_EQ(text_rows(at[3]), expected_rows(1, 30));
  EXPECT_EQ(message_of(at[3]), "Beginning of text.");
  EXPECT_EQ(text_rows(at[10]), expected_rows(8, 30));  // after seven rows forward
  EXPECT_EQ(message_of(at[10]), "End of text.");
  EXPECT_EQ(text_rows(at[11]), expected_rows(8, 30));  // one more changes nothing
  EXPECT_EQ(percent_of(at[11]), "100%");
  // The bottom edge followed the row that scrolled out at the bottom: the page ends at line 29.
  const ui::Grid& last = at[12];
  EXPECT_EQ(trim_right(ui::row_text(last, 1)), "line 7");
  EXPECT_EQ(trim_right(ui::row_text(last, 23)), "line 29");
  EXPECT_EQ(message_of(last), " -- MORE --");
}

TEST_F(PagerTest, RowForwardScrollsOnlyTheTextWindow) {
  page(numbered_lines(30), {kDown, kEsc});
  const ui::Grid& before = keys.at_key[0];
  const ui::Grid& after = keys.at_key[1];
  for (int r = 1; r < 23; ++r) EXPECT_EQ(after[r], before[r + 1]) << r;
}

TEST_F(PagerTest, PageMovesAndTheirEdges) {
  page(numbered_lines(60), {kPgDn, kPgDn, kPgDn, 'b', 'B', kPgUp, 'F', kUp, kEsc});
  const auto& at = keys.at_key;
  ASSERT_EQ(at.size(), 9u);
  EXPECT_EQ(text_rows(at[1]), expected_rows(24, 60));
  EXPECT_EQ(text_rows(at[2]), expected_rows(47, 60));  // 14 rows and 9 blank
  EXPECT_EQ(message_of(at[2]), "End of text.");
  EXPECT_EQ(text_rows(at[3]), expected_rows(47, 60));  // at the end: nothing changes
  EXPECT_EQ(message_of(at[3]), "End of text.");
  EXPECT_EQ(text_rows(at[4]), expected_rows(24, 60));
  EXPECT_EQ(text_rows(at[5]), expected_rows(1, 60));
  EXPECT_EQ(text_rows(at[6]), expected_rows(1, 60));  // at the start: the first page again
  EXPECT_EQ(message_of(at[6]), " -- MORE --");
  EXPECT_EQ(text_rows(at[7]), expected_rows(24, 60));
  // The top moved with the page: one row back shows line 23 above line 24.
  EXPECT_EQ(text_rows(at[8]), expected_rows(23, 60));
}

TEST_F(PagerTest, SpaceAtTheEndLeavesOtherPageKeysStay) {
  page(numbered_lines(30), {kSpace, kPgDn, kSpace});
  EXPECT_EQ(text_rows(keys.at_key[1]), expected_rows(24, 30));
  EXPECT_EQ(text_rows(keys.at_key[2]), expected_rows(24, 30));
}

TEST_F(PagerTest, StartAndEndOfText) {
  page(numbered_lines(100), {kEnd, kHome, 'e', 'h', 'E', 'H', kEsc});
  const auto& at = keys.at_key;
  for (int i : {1, 3, 5}) {
    EXPECT_EQ(text_rows(at[i]), expected_rows(78, 100));
    EXPECT_EQ(message_of(at[i]), "End of text.");
  }
  for (int i : {2, 4, 6}) {
    EXPECT_EQ(text_rows(at[i]), expected_rows(1, 100));
    EXPECT_EQ(message_of(at[i]), " -- MORE --");
    EXPECT_EQ(percent_of(at[i]),
              std::to_string(numbered_lines(23).size() * 100 / numbered_lines(100).size()) + "%");
  }
}

// A wire-format article pages as its native form does, key for key: the same rows, and
// "End of text." and 100% exactly when the native text shows them.
TEST_F(PagerTest, WireFormatPagesAsTheNativeText) {
  const std::vector<ui::KeyCode> walk = {kPgDn, kDown, kPgDn, kEnd,  kUp,   kDown, kPgDn,
                                         kPgUp, kUp,   kHome, kPgDn, kPgDn, kDown, kEsc};
  std::string numbered;
  for (int i = 1; i <= 70; ++i) {
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict inside libstdc++ for
    // a literal plus a temporary string.
    if (i % 4 == 0) numbered += '.';
    numbered += std::to_string(i);
    numbered += '\n';
  }
  const std::string edges = testutil::dots_at_edges({4096, 16384}, {8192, 20480});
  for (const std::string& native : {numbered, edges}) {
    page(native, walk, "native");
    const std::vector<ui::Grid> native_screens = keys.at_key;
    keys.at_key.clear();
    page(testutil::wire_form(native), walk, "wire");
    ASSERT_EQ(native_screens.size(), keys.at_key.size());
    for (std::size_t i = 0; i < walk.size(); ++i) {
      SCOPED_TRACE(i);
      const ui::Grid& n = native_screens[i];
      const ui::Grid& w = keys.at_key[i];
      EXPECT_EQ(text_rows(n), text_rows(w));
      EXPECT_EQ(message_of(n) == "End of text.", message_of(w) == "End of text.");
      EXPECT_EQ(percent_of(n) == "100%", percent_of(w) == "100%");
    }
    keys.at_key.clear();
  }
}

// A page holding a line of 40000 CR bytes spans more than the buffer: after End and 25 rows
// back the share is that of the page's end, and rows forward go on from the page's end.
TEST_F(PagerTest, PageHoldingARunOfCrBytes) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "before " + std::to_string(i) + "\n";
  text += "mid" + std::string(40000, '\r') + "X\n";
  for (int i = 1; i <= 30; ++i) text += "after " + std::to_string(i) + "\n";
  std::vector<ui::KeyCode> k = {kEnd};
  for (int i = 0; i < 25; ++i) k.push_back(kUp);
  for (int i = 0; i < 3; ++i) k.push_back(kDown);
  k.push_back(kEsc);
  page(text, k);
  std::vector<std::string> rows;
  for (int i = 1; i <= 30; ++i) rows.push_back("before " + std::to_string(i));
  rows.push_back("midX");
  for (int i = 1; i <= 30; ++i) rows.push_back("after " + std::to_string(i));
  auto page_from = [&](std::size_t first) {
    return std::vector<std::string>(rows.begin() + static_cast<long>(first),
                                    rows.begin() + static_cast<long>(first) + kPageRows);
  };
  auto percent_before = [&](const std::string& line) {
    return std::to_string(text.find(line + "\n") * 100 / text.size()) + "%";
  };
  const auto& at = keys.at_key;
  EXPECT_EQ(text_rows(at[26]), page_from(13));
  EXPECT_EQ(percent_of(at[26]), percent_before("after 6"));
  EXPECT_EQ(text_rows(at[27]), page_from(14));
  EXPECT_EQ(percent_of(at[27]), percent_before("after 7"));
  EXPECT_EQ(text_rows(at[29]), page_from(16));
}

// "Reading file" shows only when a command has gone on for a while before a read: on a clock that
// moves past the delay at every look, on every command that reads; on a clock that stands
// still, never, and each key then costs one update.
TEST_F(PagerTest, LargeTextShowsReadingNoticeOnlyWhenReadingTakesLong) {
  const std::string text = numbered_lines(10000);
  ASSERT_GT(text.size(), 4u * kBufferSize);
  screen.sound.set_millisecond_step(ui::kNoticeDelayMilliseconds + 1);
  page(text, {kEnd, kUp, kHome, kEsc});
  EXPECT_GE(reading_notices(keys), 3);  // first page, end, start
  EXPECT_EQ(text_rows(keys.at_key[1]), expected_rows(9978, 10000));
  EXPECT_EQ(text_rows(keys.at_key[2]), expected_rows(9977, 10000));
  EXPECT_EQ(text_rows(keys.at_key[3]), expected_rows(1, 10000));
  for (const ui::Grid& g : keys.at_key) EXPECT_NE(message_of(g), "Reading file");

  screen.sound.set_millisecond_step(0);
  keys.shots.clear();
  page(text, {kEnd, kUp, kHome, kEsc});
  EXPECT_EQ(reading_notices(keys), 0);
  EXPECT_EQ(keys.shots.size(), 4u);  // one update before each key
}

const char* const kHelpRows[] = {
    " Home         or 'H'  - Go to begining of text",
    " End          or 'E'  - Go to end of text",
    " Pg Up        or 'B'  - Go back one page",
    " Pg Dn, Space or 'F'  - Go forward one page",
    " \x18            or 'K'  - Go back one line",
    " \x19, Enter     or 'J'  - Go forward one line",
    " F1, Esc      or 'Q'  - Quit reading text",
    " F2           or 'S'  - Save text into file",
    " F9           or '#'  - Set Seq Save file",
    " F10          or '/'  - Save to next file",
};

TEST_F(PagerTest, HelpWindowShowsTheKeysAndTheNextKeyClosesItAndActs) {
  page(numbered_lines(40), {'?', '?', kDown, '?', kEsc});
  const auto& at = keys.at_key;
  ASSERT_EQ(at.size(), 5u);
  for (int i : {1, 2, 4}) {
    const ui::Grid& g = at[i];
    EXPECT_EQ(g[6][15], (ui::Cell{0xC9, 0x30}));
    EXPECT_EQ(g[17][64], (ui::Cell{0xBC, 0x30}));
    for (int k = 0; k < 10; ++k) {
      std::string expected = kHelpRows[k];
      expected.resize(48, ' ');
      EXPECT_EQ(ui::row_text(g, 7 + k).substr(16, 48), expected) << k;
    }
    EXPECT_EQ(g[7][16].attr, 0x30);
    EXPECT_EQ(ui::row_text(g, 24), ui::row_text(at[i - 1], 24))
        << "the status row is not rewritten";
  }
  // Down closed the window and moved one row; the page under the window is whole again.
  EXPECT_EQ(text_rows(at[3]), expected_rows(2, 40));
  for (int r = 1; r <= 23; ++r)
    for (int c = 0; c < 80; ++c) EXPECT_EQ(at[3][r][c].attr, 0x17);
  EXPECT_EQ(ui::depth(), 0);
}

TEST_F(PagerTest, HelpThenEscLeavesOnThatOneKey) {
  page(numbered_lines(40), {'?', kEsc});
  EXPECT_EQ(ui::depth(), 0);
  EXPECT_EQ(ui::layer_window_count(), 1);
}

TEST_F(PagerTest, LeavingRestoresEverythingButTheTitleAndStatusRows) {
  const ui::Grid before = ui::grid();
  page(numbered_lines(40), {kPgDn, 'q'});
  const ui::Grid after = ui::grid();
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(after[r], before[r]) << r;
  EXPECT_EQ(status_of(after),
            "End of text.                             '?' = Help     Text read = 100%");
  EXPECT_EQ(after[24][79], before[24][79]);
  EXPECT_EQ(trim_right(ui::row_text(after, 0)), " ORVANE  Topic: comp.sys.ibm   Article #:42");
  EXPECT_EQ(ui::layer_window_count(), 1);
  EXPECT_EQ(ui::current_attribute(), 0x17);
}

// Unchanged title and status rows are left alone on a key, but rows that something else wrote
// over are put back, and the cursor ends where writing them leaves it.
TEST_F(PagerTest, TitleAndStatusRowsComeBackWhenWrittenOver) {
  struct Cursor {
    int row, col, visible_row, visible_col;
  };
  std::vector<Cursor> cursors;  // at each key read, before anything is written over
  int reads = 0;
  keys.on_read_key([&] {
    cursors.push_back(
        {ui::cursor_row(), ui::cursor_col(), ui::visible_cursor_row(), ui::visible_cursor_col()});
    const int row = ++reads == 1 ? 0 : reads == 2 ? 24 : -1;  // junk over the title, the status
    if (row < 0) return;
    ui::scr_goto(row, 0);
    ui::tw_print_glyphs("junk");
    ui::scr_goto(3, 3);
  });
  // Down at the end of the text asks for the status again, changing nothing; Up then says it
  // is at the beginning.
  page("x\n", {kDown, kDown, kUp, kEsc});
  const auto& at = keys.at_key;
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(status_of(at[0]),
            "End of text.                             '?' = Help     Text read = 100%");
  for (int i : {1, 2}) {
    EXPECT_EQ(at[i][0], at[0][0]) << i;
    EXPECT_EQ(at[i][24], at[0][24]) << i;
    EXPECT_EQ(cursors[static_cast<std::size_t>(i)].row, 24);
    EXPECT_EQ(cursors[static_cast<std::size_t>(i)].col, 79);
    EXPECT_EQ(cursors[static_cast<std::size_t>(i)].visible_row, 24);
    EXPECT_EQ(cursors[static_cast<std::size_t>(i)].visible_col, 79);
  }
  EXPECT_EQ(status_of(at[3]),
            "Beginning of text.                       '?' = Help     Text read = 100%");
}

TEST_F(PagerTest, TitleRowForTheHelpFileEndsWithItsName) {
  group_name.clear();
  page("help text\n", {kF1}, "ORVANE.HLP");
  std::string expected = " ORVANE  Topic:    Article #:ORVANE.HLP";
  expected.resize(80, ' ');
  EXPECT_EQ(ui::row_text(ui::grid(), 0), expected);
  for (int c = 0; c < 80; ++c) EXPECT_EQ(ui::cell_at(0, c).attr, 0x71);
}

TEST_F(PagerTest, LongNewsgroupNameLosesLeadingComponents) {
  // 70 characters: dropping "comp." leaves 65, dropping "sys." too leaves 61.
  group_name = "comp.sys." + std::string(30, 'a') + "." + std::string(30, 'b');
  ASSERT_EQ(group_name.size(), 70u);
  page("x\n", {'Q'}, "7");
  std::string expected =
      " ORVANE  Topic: " + std::string(30, 'a') + "." + std::string(30, 'b') + "   Article #:7";
  expected.resize(80, ' ');
  EXPECT_EQ(ui::row_text(ui::grid(), 0), expected);
}

TEST_F(PagerTest, EscapeAndControlBytesOfTheTextShowAsGlyphsInTheGrid) {
  page("a\x1b[2J\x1b]0;title\x07z\n\x01\x7f\xc9\n", {kEsc});
  const ui::Grid& g = keys.at_key.front();
  EXPECT_EQ(g[1][0].ch, 'a');
  EXPECT_EQ(g[1][1].ch, 0x1B);
  EXPECT_EQ(ui::row_text(g, 1).substr(2, 3), "[2J");
  EXPECT_EQ(g[1][5].ch, 0x1B);
  EXPECT_EQ(ui::row_text(g, 1).substr(6, 8), "]0;title");
  EXPECT_EQ(g[1][14].ch, 'z');  // the BEL took no cell
  EXPECT_EQ(g[2][0].ch, 0x01);
  EXPECT_EQ(g[2][1].ch, 0xC9);  // DEL is skipped
  EXPECT_EQ(ui::row_text(g, 0).substr(0, 16), " ORVANE  Topic: ");
}

// A form feed or vertical tab on the page's last row neither scrolls the screen nor reaches
// the status row; one row forward brings it up with its row.
TEST_F(PagerTest, FormFeedAndVerticalTabStayInTheirRow) {
  page(numbered_lines(22) + "L23 a\fb\fc\n" + "L24 \v\v\n", {kDown, kEsc});
  const ui::Grid& first = keys.at_key.front();
  EXPECT_EQ(trim_right(ui::row_text(first, 1)), "line 1");
  EXPECT_EQ(trim_right(ui::row_text(first, 23)), "L23 a\fb\fc");
  EXPECT_EQ(message_of(first), " -- MORE --");
  const ui::Grid& second = keys.at_key.back();
  EXPECT_EQ(trim_right(ui::row_text(second, 1)), "line 2");
  EXPECT_EQ(trim_right(ui::row_text(second, 22)), "L23 a\fb\fc");
  EXPECT_EQ(trim_right(ui::row_text(second, 23)), "L24 \v\v");
  EXPECT_EQ(percent_of(second), "100%");
}

TEST_F(PagerTest, UntrustedNamesInTitleAndStatusShowAsGlyphs) {
  group_name = "evil\x1b[2J\x07";
  page("x\n", {kEsc}, "a\x1b]0;x\x07\n");
  const ui::Grid& g = keys.at_key.front();
  const std::string title = ui::row_text(g, 0);
  EXPECT_EQ(title.substr(16, 9), "evil\x1b[2J\x07");
  EXPECT_EQ(title.substr(25, 13), "   Article #:");
  EXPECT_EQ(title.substr(38, 8), "a\x1b]0;x\x07\n");
  EXPECT_EQ(keys.bell_count(), 0);
}

TEST_F(PagerTest, MissingFileCannotBeShown) {
  const ui::Grid before = ui::grid();
  EXPECT_EQ(page_file(tree.path("no such file"), group_name, save_names), 1);
  EXPECT_EQ(trim_right(ui::row_text(5).substr(2, 77)), "Cannot open help topic file.");
  for (int r = 0; r < 25; ++r) {
    if (r == 5) continue;
    EXPECT_EQ(ui::grid()[r], before[r]) << r;
  }
  EXPECT_EQ(ui::layer_window_count(), 1);
  EXPECT_EQ(page_file(tree.mkdir("a_dir"), group_name, save_names), 1);
}

TEST_F(PagerTest, EmptyFileShowsEndOfTextAnd100Percent) {
  page("", {kDown, kUp, kPgDn, kPgUp, kEnd, kHome, kSpace});
  for (const ui::Grid& g : keys.at_key) {
    EXPECT_EQ(text_rows(g), expected_rows(1, 0));
    EXPECT_EQ(percent_of(g), "100%");
  }
  EXPECT_EQ(message_of(keys.at_key[0]), "End of text.");
  EXPECT_EQ(message_of(keys.at_key[2]), "Beginning of text.");
}

TEST_F(PagerTest, PercentNeverOverflows) {
  static TextView view;
  view.file_size = std::int64_t{1} << 62;
  view.first_block = (std::int64_t{1} << 61) / kBlockSize;
  view.bottom = 0;
  EXPECT_EQ(percent_read(view), 50);
  view.first_block = view.file_size / kBlockSize - 1;
  view.bottom = kBlockSize;
  EXPECT_EQ(percent_read(view), 100);
  view.bottom = kBlockSize - 1;
  EXPECT_EQ(percent_read(view), 99);
  view.file_size = 0;
  EXPECT_EQ(percent_read(view), 100);
}

TEST_F(PagerTest, PathBaseName) {
  EXPECT_EQ(path_base_name("/news/comp/sys/123"), "123");
  EXPECT_EQ(path_base_name("ORVANE.HLP"), "ORVANE.HLP");
  EXPECT_EQ(path_base_name("X:dir/a:b"), "a:b");
  EXPECT_EQ(path_base_name("dir/"), "");
  EXPECT_EQ(path_base_name("C:\\NEWS\\1"), "C:\\NEWS\\1");
}

TEST_F(PagerTest, KeyTableHasNoKeyTwice) {
  for (std::size_t i = 0; i < pager_keys.size(); ++i)
    for (std::size_t j = i + 1; j < pager_keys.size(); ++j)
      EXPECT_NE(pager_keys[i].key, pager_keys[j].key);
}

TEST_F(PagerTest, UnboundKeysDoNothing) {
  page(numbered_lines(40), {'x', kF3, kLeft, 0x0161, kEsc});
  for (const ui::Grid& g : keys.at_key) EXPECT_EQ(g, keys.at_key.front());
}

TEST_F(PagerTest, SaveKeyCopiesTheWholeFileAndLeavesItsMessage) {
  const std::string text = numbered_lines(60);
  page(text, {kPgDn, 's', kEnter, kEsc});
  EXPECT_EQ(tree.read("article.orv"), [&] {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }());
  const ui::Grid& g = keys.at_key[3];
  EXPECT_EQ(message_of(g), "Saved file: article.orv");
  EXPECT_EQ(text_rows(g), expected_rows(24, 60));  // the page is back under the prompt
  EXPECT_EQ(message_of(ui::grid()), "Saved file: article.orv");
}

TEST_F(PagerTest, SaveKeysFailuresReportOnTheStatusRow) {
  tree.mkdir("adir");
  page("x\n", {'S', kTab, 'a', 'd', 'i', 'r', kEnter, 'o', kF2, kEsc, kEsc});
  EXPECT_EQ(message_of(keys.at_key[8]), "Cannot save in that file name.");
  EXPECT_EQ(message_of(ui::grid()), "File save aborted");
  EXPECT_EQ(save_names.save_name, "adir") << "ESC in the prompt keeps the name last typed";
}

TEST_F(PagerTest, ChooseSequentialFileTabEnter) {
  page("x\n", {kF9, kTab, kEnter, kEsc});
  EXPECT_EQ(save_names.seq_save_name, "1.orv");
  EXPECT_EQ(message_of(keys.at_key[3]), "Sequential save file: 1.orv");
  EXPECT_EQ(percent_of(keys.at_key[3]), "100%");
}

TEST_F(PagerTest, LongStatusMessageIsCutTo40) {
  std::vector<ui::KeyCode> k = {'#', kTab};
  for (char c : std::string("some/dir/path/x.orv")) k.push_back(static_cast<ui::KeyCode>(c));
  k.push_back(kEnter);
  k.push_back(kEsc);
  page("x\n", k);
  EXPECT_EQ(save_names.seq_save_name, "some/dir/path/x1.orv");
  const ui::Grid& g = keys.at_key.back();
  EXPECT_EQ(status_of(g),
            "Sequential save file: some/dir/path/x1.o '?' = Help     Text read = 100%");
}

TEST_F(PagerTest, SaveToNextFileSavesAdvancesAndLeaves) {
  page("a\nb\nc\n", {kF10});
  EXPECT_EQ(tree.read("save_1.orv"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(save_names.seq_save_name, "save_2.orv");
  EXPECT_EQ(message_of(ui::grid()), "Saved file: save_1.orv");
  keys.push_keys({'/'});
  page_file(file, group_name, save_names);
  EXPECT_EQ(tree.read("save_2.orv"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(save_names.seq_save_name, "save_3.orv");
}

TEST_F(PagerTest, SaveToNextFileAbortedStillAdvancesAndLeaves) {
  tree.write("save_1.orv", "old");
  page("a\n", {'/', kEsc});
  EXPECT_EQ(tree.read("save_1.orv"), "old");
  EXPECT_EQ(save_names.seq_save_name, "save_2.orv");
  EXPECT_EQ(message_of(ui::grid()), "File save aborted");
  EXPECT_EQ(ui::layer_window_count(), 1);
}

// A resize lays the pager out again at the new size from the same top row, under an open prompt
// that keeps its text; leaving gives back the base screen, which kept its 25 x 80 layout.
TEST_F(PagerTest, ResizeKeepsTheTopRowAndAnOpenPrompt) {
  const ui::Grid base = ui::grid();
  file = tree.write("42", numbered_lines(100));
  keys.push_keys({kDown, kDown, kDown});
  keys.push_resize(40, 100);
  keys.push_keys({'#', 'a', 'b'});
  keys.push_resize(30, 90);
  keys.push_keys({kEsc});
  keys.push_resize(25, 80);
  keys.push_keys({kEsc});
  page_file(file, group_name, save_names);
  ASSERT_EQ(keys.at_key.size(), 11u);  // each resize is read as a key of its own

  const ui::Grid& wide = keys.at_key[4];  // the next key after the first resize
  ASSERT_EQ(wide.rows(), 40);
  ASSERT_EQ(wide.cols(), 100);
  EXPECT_EQ(trim_right(ui::row_text(wide, 1)), "line 4");
  EXPECT_EQ(trim_right(ui::row_text(wide, 38)), "line 41");
  EXPECT_EQ(trim_right(ui::row_text(wide, 39).substr(0, 12)), " -- MORE --");
  EXPECT_EQ(ui::row_text(wide, 39).size(), 100u);
  EXPECT_EQ(wide[0][99].attr, 0x71);  // the title row across the whole width

  const ui::Grid& prompt = keys.at_key[8];  // the prompt's next key after the second resize
  ASSERT_EQ(prompt.rows(), 30);
  EXPECT_EQ(ui::row_text(prompt, 21).substr(2, 34), "Sequential file name: save_1.orvab");
  EXPECT_EQ(trim_right(ui::row_text(prompt, 1)), "line 4");
  EXPECT_EQ(trim_right(ui::row_text(prompt, 28)), "line 31");
  EXPECT_EQ(trim_right(ui::row_text(prompt, 29).substr(0, 12)), " -- MORE --");

  const ui::Grid& last = keys.at_key[10];
  ASSERT_EQ(last.rows(), 25);
  EXPECT_EQ(text_rows(last), expected_rows(4, 100));
  EXPECT_EQ(message_of(last), "Sequential save file: save_1.orv");

  ASSERT_EQ(ui::grid().rows(), 25);
  for (int r = 1; r < 24; ++r) EXPECT_EQ(ui::row_text(r), ui::row_text(base, r)) << "row " << r;
}

}  // namespace
}  // namespace pager

namespace pager {
namespace {

// "line=20N" for N in first..last, one a line: quoted-printable for "line N".
std::string qp_lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line=20" + std::to_string(i) + "\n";
  return text;
}

// The number N of a text row "line N" or "line=20N"; -1 for any other row.
int line_number(const std::string& row) {
  for (std::string_view lead : {"line=20", "line "})
    if (row.rfind(lead, 0) == 0) return std::stoi(row.substr(lead.size()));
  return -1;
}

// Text row r of g as UTF-8, blanks at its end left off.
std::string utf8_row(const ui::Grid& g, int r) {
  std::string row;
  for (int c = 0; c < 80; ++c) row += ui::cell_utf8(g[r][c]);
  return trim_right(row);
}

TEST_F(PagerTest, ArticleOpensDecodedAndTShowsItAsStored) {
  const std::string head =
      "Path: a!b\nFrom: =?UTF-8?Q?Zo=C3=AB?= <z@x>\nX-Long: x\n y\n"
      "Subject: =?ISO-8859-1?Q?caf=E9?=\nContent-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: quoted-printable\n\n";
  page_article(head + qp_lines(1, 3000), {kPgDn, 't', 't', '?', kEsc});
  const auto& at = keys.at_key;
  ASSERT_EQ(at.size(), 5u);
  // The reading view: the shown headers decoded, an empty row, the body decoded.
  std::vector<std::string> rows = text_rows(at[0]);
  EXPECT_EQ(utf8_row(at[0], 1), "From: Zo\u00EB <z@x>");
  EXPECT_EQ(utf8_row(at[0], 2), "Subject: caf\u00E9");
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[3], "line 1");
  EXPECT_EQ(status_of(at[0]).substr(0, 12), " -- MORE -- ");
  // t after a page: the article as stored, at a line at or a little before the one on top.
  const int top = line_number(text_rows(at[1])[0]);
  ASSERT_EQ(top, 21);
  rows = text_rows(at[2]);
  const int stored_top = line_number(rows[0]);
  EXPECT_LE(stored_top, top) << rows[0];
  EXPECT_GE(stored_top, 1) << rows[0];
  // t again: the reading view, at a line at or a little before that one.
  const int back = line_number(text_rows(at[3])[0]);
  EXPECT_LE(back, stored_top);
  EXPECT_GE(back, stored_top - 200);
  // The key list has the key on its eleventh row, and the keys that find text on its twelfth.
  EXPECT_EQ(at[4][19][64], (ui::Cell{0xBC, 0x30}));
  EXPECT_EQ(trim_right(ui::row_text(at[4], 17).substr(16, 48)),
            "              or 'T'  - Article as stored/read");
  EXPECT_EQ(ui::row_text(at[4], 18).substr(16, 48),
            " F8           or '\\'  - Find text; n/N next/prev");
}

TEST_F(PagerTest, DecodedUtf8ShowsBadBytesAndControlsAsGlyphs) {
  // Base64 of "a", 0xFF, "b", ESC "[2J", the C1 control 0x9B in UTF-8, "c" and a LF.
  page_article(
      "Subject: s\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n"
      "Yf9iG1sySsKbYwo=\n",
      {kEsc});
  EXPECT_EQ(utf8_row(keys.at_key[0], 3), "a\uFFFDb\u2190[2J\uFFFDc");
}

TEST_F(PagerTest, PlainArticleSwitchesViewsAtTheSameLine) {
  std::string text = "Path: a!b\nSubject: plain\nX-A: 1\nX-B: 2\n\n";
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  page_article(text, {kHome, 't', kPgDn, kPgDn, 't', 't', kEsc});
  const auto& at = keys.at_key;
  ASSERT_EQ(at.size(), 7u);
  EXPECT_EQ(text_rows(at[0])[0], "Subject: plain");
  EXPECT_EQ(text_rows(at[0])[2], "line 1");
  // From the top of the reading view to the top of the article.
  EXPECT_EQ(text_rows(at[2])[0], "Path: a!b");
  EXPECT_EQ(text_rows(at[2])[5], "line 1");
  // Two pages down in the stored view, back to the reading view at the same line, and again.
  const std::string stored_top = text_rows(at[4])[0];
  EXPECT_EQ(stored_top, "line 42");
  EXPECT_EQ(text_rows(at[5])[0], stored_top);
  EXPECT_EQ(text_rows(at[6])[0], stored_top);
}

TEST_F(PagerTest, ArticleIsSavedAsStoredFromTheReadingView) {
  const std::string article = "Subject: s\nContent-Transfer-Encoding: base64\n\nR3LDvMOfZQo=\n";
  page_article(article, {kF10});
  std::string crlf;
  for (char c : article) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(tree.read("save_1.orv"), crlf);
}

TEST_F(PagerTest, HelpFileHasNoSecondView) {
  page(numbered_lines(40), {'t', '?', kEsc});
  const auto& at = keys.at_key;
  EXPECT_EQ(text_rows(at[1]), expected_rows(1, 40));
  EXPECT_EQ(at[2][17][64], (ui::Cell{0xBC, 0x30}));
}

}  // namespace
}  // namespace pager

namespace pager {
namespace {

using namespace ui::key;
using testutil::trim_right;

// The keys that ask for typed (its bytes, as a terminal sends them in UTF-8) and look for it:
// F8, TAB to clear what the field offers, the text, Enter.
std::vector<ui::KeyCode> find_keys(std::string_view typed, ui::KeyCode key = kF8) {
  std::vector<ui::KeyCode> k = {key, kTab};
  for (char c : typed) k.push_back(static_cast<unsigned char>(c));
  k.push_back(kEnter);
  return k;
}

std::vector<ui::KeyCode> operator+(std::vector<ui::KeyCode> a, const std::vector<ui::KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Which cells of a grid row are in reverse video ('^') and which in the text colours (' '),
// blanks at the end left off; '?' for any other colours.
std::string marks_of(const ui::Grid& g, int row) {
  std::string marks;
  for (const ui::Cell& cell : g[static_cast<std::size_t>(row)])
    marks += cell.attr == 0x71 ? '^' : cell.attr == 0x17 ? ' ' : '?';
  return trim_right(marks);
}

// The first text row of a grid, and whether any cell of the text window is marked.
std::string top_row(const ui::Grid& g) { return trim_right(ui::row_text(g, 1)); }
bool any_marks(const ui::Grid& g) {
  for (int r = 1; r + 1 < g.rows(); ++r)
    if (!marks_of(g, r).empty()) return true;
  return false;
}

class PagerFindTest : public PagerTest {
 protected:
  // Pages bytes shown in charset, as an article as stored is, with keys.
  void page_in(const std::string& bytes, text::Charset charset, const std::vector<ui::KeyCode>& k) {
    std::optional<spool::Article> text = spool::open_text(tree.write("42", bytes));
    ASSERT_TRUE(text);
    text->charset = charset;
    keys.push_keys(k);
    EXPECT_EQ(page_text(*text, group_name, save_names), 0);
    EXPECT_EQ(keys.keys_left(), 0u);
  }
};

// 6000 lines are some 60 KB, over three buffers: the match lies beyond two slides of it. Its row
// goes on top, in whichever case it was typed; n past the last match says so and moves nothing.
TEST_F(PagerFindTest, FindsForwardAcrossSlidesAndNPastTheLastMatchStays) {
  const std::string text = numbered_lines(6000);
  ASSERT_GT(text.size(), 3u * kBufferSize);
  page(text, find_keys("LINE 4321") + std::vector<ui::KeyCode>{'n', 'n', kDown, kUp, kUp, kEsc});
  const auto& at = keys.at_key;
  const ui::Grid& found = at[at.size() - 6];
  EXPECT_EQ(text_rows(found), expected_rows(4321, 6000));
  EXPECT_EQ(message_of(found), " -- MORE --");
  EXPECT_EQ(marks_of(found, 1), "^^^^^^^^^");
  for (int r = 2; r <= kPageRows; ++r) EXPECT_EQ(marks_of(found, r), "") << r;
  for (const ui::Grid& g : {at[at.size() - 5], at[at.size() - 4]}) {
    EXPECT_EQ(text_rows(g), expected_rows(4321, 6000));
    EXPECT_EQ(message_of(g), "Not found.");
    EXPECT_EQ(marks_of(g, 1), "^^^^^^^^^");
  }
  // The search read on to the end of the text; the rows go on from the page all the same.
  EXPECT_EQ(text_rows(at[at.size() - 3]), expected_rows(4322, 6000));
  EXPECT_EQ(marks_of(at[at.size() - 3], 1), "");
  EXPECT_EQ(text_rows(at[at.size() - 1]), expected_rows(4320, 6000));
  EXPECT_EQ(marks_of(at[at.size() - 1], 2), "^^^^^^^^^");
}

// From the end, a forward search finds nothing; N walks back match by match across the slides,
// stops at the first with "Not found.", and n goes forward again.
TEST_F(PagerFindTest, BackwardWithN) {
  std::string text;
  for (int i = 1; i <= 5000; ++i)
    text += "line " + std::to_string(i) + (i == 100 || i == 2500 || i == 4900 ? " Mark\n" : "\n");
  page(text, std::vector<ui::KeyCode>{kEnd} + find_keys("mark") +
                 std::vector<ui::KeyCode>{'N', 'N', 'N', 'N', 'n', kEsc});
  const auto& at = keys.at_key;  // at each key: End, the field's 7 keys, N, N, N, N, n, Esc
  ASSERT_EQ(at.size(), 14u);
  EXPECT_EQ(top_row(at[8]), "line 4978");  // the end's page
  EXPECT_EQ(message_of(at[8]), "Not found.");
  EXPECT_EQ(top_row(at[9]), "line 4900 Mark");
  EXPECT_EQ(marks_of(at[9], 1), "          ^^^^");
  EXPECT_EQ(top_row(at[10]), "line 2500 Mark");
  EXPECT_EQ(top_row(at[11]), "line 100 Mark");
  EXPECT_EQ(top_row(at[12]), "line 100 Mark");
  EXPECT_EQ(message_of(at[12]), "Not found.");
  EXPECT_EQ(top_row(at[13]), "line 2500 Mark");
  EXPECT_EQ(message_of(at[13]), " -- MORE --");
}

// Latin letters match in either case in UTF-8 and in each single-byte charset, the needle typed
// in UTF-8 and found in the charset the text is shown in; what the charset cannot show, and
// a sign that is no capital, are not found.
TEST_F(PagerFindTest, CaseOfLatinLettersIsIgnoredInEveryCharset) {
  struct Case {
    text::Charset charset;
    std::string line;   // the bytes of the line to find, as stored
    std::string typed;  // UTF-8
    std::string marks;  // of the row found; empty: "Not found."
  };
  const Case cases[] = {
      {text::Charset::kUtf8, "Das \xC3\x84RGER ist gro\xC3\x9F", "\xC3\xA4rger", "    ^^^^^"},
      {text::Charset::kUtf8, "Das \xC3\xA4rger", "\xC3\x84RGER", "    ^^^^^"},
      {text::Charset::kLatin1, "Das \xC4RGER", "\xC3\xA4rger", "    ^^^^^"},
      {text::Charset::kWindows1252, "Un CAF\xC9 noir", "caf\xC3\xA9", "   ^^^^"},
      {text::Charset::kLatin9, "\xDE\xE9", "\xC3\xBE\xC3\x89", "^^"},
      {text::Charset::kCp437, "GR\x9ANE Wiese", "gr\xC3\xBCne", "^^^^^"},  // Ü is 0x9A
      {text::Charset::kLatin1, "x \xF7 y", "\xC3\x97", ""},                // ÷ is no small ×
      {text::Charset::kCp437, "5 EUR", "\xE2\x82\xAC", ""},                // CP437 has no €
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    keys.at_key.clear();
    page_in(numbered_lines(30) + c.line + "\n" + numbered_lines(30, 31), c.charset,
            find_keys(c.typed) + std::vector<ui::KeyCode>{kEsc});
    const ui::Grid& g = keys.at_key.back();
    if (c.marks.empty()) {
      EXPECT_EQ(message_of(g), "Not found.");
      EXPECT_EQ(top_row(g), "line 1");
      EXPECT_FALSE(any_marks(g));
    } else {
      EXPECT_EQ(message_of(g), " -- MORE --");
      EXPECT_EQ(trim_right(ui::row_text(g, 2)), "line 31");
      EXPECT_EQ(marks_of(g, 1), c.marks);
    }
  }
}

// Every match on the page is marked, two in a row, one that a row's end cuts in two, and only
// matches: neither a line's end nor the blanks after it are part of the line. The marks move with
// the rows, and an empty text to find takes them away.
TEST_F(PagerFindTest, MatchesOnThePageShowInReverseVideo) {
  const std::string text =
      "top\na foo b FOO\n" + std::string(78, 'x') + "foo end\nfo\no\nfoo\n" + numbered_lines(40);
  page(text, find_keys("foo") + std::vector<ui::KeyCode>{kDown, kUp} + find_keys("") +
                 find_keys("foo ") + std::vector<ui::KeyCode>{kEsc});
  const auto& at = keys.at_key;
  const ui::Grid& found = at[6];  // the key after the first search
  EXPECT_EQ(top_row(found), "a foo b FOO");
  const std::vector<std::string> marks = {
      "  ^^^   ^^^", std::string(78, ' ') + "^^", "^", "", "", "^^^", ""};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(marks_of(found, r + 1), marks[r]) << r;
  // Down: the rows and their marks move up one, the row cut and its match among them.
  const ui::Grid& down = at[7];
  for (int r = 0; r < 6; ++r) EXPECT_EQ(marks_of(down, r + 1), marks[r + 1]) << r;
  // Up again: all as it was.
  for (int r = 1; r <= kPageRows; ++r) EXPECT_EQ(at[8][r], found[r]) << r;
  // An empty text: no marks, the page stays.
  EXPECT_FALSE(any_marks(at[11]));
  EXPECT_EQ(text_rows(at[11]), text_rows(found));
  // "foo " is next in the row that is cut, and nowhere on the rows below.
  const ui::Grid& last = keys.at_key.back();
  EXPECT_EQ(top_row(last), std::string(78, 'x') + "fo");
  EXPECT_EQ(marks_of(last, 1), std::string(78, ' ') + "^^");
  EXPECT_EQ(marks_of(last, 2), "^^");
  for (int r = 3; r <= kPageRows; ++r) EXPECT_EQ(marks_of(last, r), "") << r;
}

// ESC in the field changes nothing, not the page and not the text last looked for: n then
// finds the next match of that text.
TEST_F(PagerFindTest, EscInTheFieldChangesNothing) {
  page(numbered_lines(500),
       find_keys("line 40") + std::vector<ui::KeyCode>{kF8, 'z', 'z', kEsc, 'n', '\\', kEsc, kEsc});
  const auto& at = keys.at_key;
  const std::size_t before_f8 = 10;  // the page after the search, at the second F8
  ASSERT_EQ(top_row(at[before_f8]), "line 40");
  const ui::Grid& after_esc = at[before_f8 + 4];
  for (int r = 0; r < ui::kRows; ++r) EXPECT_EQ(after_esc[r], at[before_f8][r]) << "row " << r;
  EXPECT_EQ(top_row(at[before_f8 + 5]), "line 400");
  // '\' offers the text as it was before the ESC.
  EXPECT_EQ(ui::row_text(at[before_f8 + 6], 21).substr(2, 13), "Find: line 40");
}

// A long search reads through the buffer with "Reading file" once it has gone on for a while;
// keys typed meanwhile are carried out after it, and ESC gives it up, the page staying.
TEST_F(PagerFindTest, LongSearchShowsReadingFileKeepsKeysTypedAndStopsOnEsc) {
  const std::string text = numbered_lines(20000);
  screen.sound.set_millisecond_step(ui::kNoticeDelayMilliseconds + 1);
  // On a clock that moves, the search looks at the keyboard at once and takes every key queued;
  // q, to leave, comes only when the pager waits for a key again.
  keys.on_read_key([this] {
    if (keys.keys_left() == 0) keys.push_keys({'q'});
  });
  page(text, find_keys("line 15000") + std::vector<ui::KeyCode>{kDown});
  EXPECT_GE(reading_notices(keys), 1);
  EXPECT_EQ(top_row(keys.at_key.back()), "line 15001");  // Down came after the search

  page(text, find_keys("no such line") + std::vector<ui::KeyCode>{kDown, kEsc});
  const ui::Grid& g = keys.at_key.back();
  EXPECT_EQ(message_of(g), "Search stopped.");
  EXPECT_EQ(top_row(g), "line 1");  // the Down typed before ESC went with the search
}

// Search at another size, and marks laid out again after a resize.
TEST_F(PagerFindTest, FindsAtAnySizeAndKeepsMarksAcrossAResize) {
  file = tree.write("42", numbered_lines(100) + std::string(95, '-') + "needle\n");
  keys.push_resize(40, 100);
  keys.push_keys(find_keys("NEEDLE"));
  keys.push_resize(25, 80);
  keys.push_keys({kEsc});
  page_file(file, group_name, save_names);
  const auto& at = keys.at_key;
  const ui::Grid& wide = at[at.size() - 2];  // the resize after the search, read as a key
  ASSERT_EQ(wide.cols(), 100);
  EXPECT_EQ(marks_of(wide, 1), std::string(95, ' ') + "^^^^^");
  EXPECT_EQ(marks_of(wide, 2), "^");  // the row cut at 100 columns
  const ui::Grid& narrow = at.back();
  ASSERT_EQ(narrow.cols(), 80);
  EXPECT_EQ(top_row(narrow), std::string(80, '-'));
  EXPECT_EQ(marks_of(narrow, 1), "");
  EXPECT_EQ(marks_of(narrow, 2), std::string(15, ' ') + "^^^^^^");
}

}  // namespace
}  // namespace pager
