// The line input field on the grid: the editing keys as a table of key sequences, the window
// and its hint, the reverse-video field, and the cursor shown only while editing.
#include "ui/input_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil/memory_backend.h"
#include "ui/status.h"

namespace ui {
namespace {

std::string cells_text(const Grid& g, int row, int col, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s.push_back(static_cast<char>(g[row][static_cast<std::size_t>(col) + i].ch));
  return s;
}

// "" when the grids are equal, else where they first differ.
std::string grid_diff(const Grid& a, const Grid& b) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      if (!(a[r][c] == b[r][c]))
        return "cell (" + std::to_string(r) + "," + std::to_string(c) +
               "): " + std::to_string(a[r][c].ch) + "/" + std::to_string(a[r][c].attr) + " vs " +
               std::to_string(b[r][c].ch) + "/" + std::to_string(b[r][c].attr);
  return "";
}

class InputFieldTest : public ::testing::Test {
 protected:
  InputFieldTest() {
    set_backend(&keys);
    scr_hide_cursor();  // as start-up leaves it
    open_window(0, 0, 24, 79, color_scheme()[kBaseColors].attribute());
  }
  TestScreen screen;
  RecordingBackend keys;
};

struct EditCase {
  const char* name;
  const char* initial;
  int width;
  std::vector<KeyCode> keys;
  const char* expected;
  int result;
  int cursor;          // text position of the cursor before the last key
  int shown_from = 0;  // text position of the field's first cell then
};

constexpr KeyCode kCtrlA = 0x0001;

const EditCase kEditCases[] = {
    {"type_appends", "42", 12, {'7', key::kEnter}, "427", 1, 3},
    {"home_del", "42", 12, {'7', key::kHome, key::kDel, key::kEnter}, "27", 1, 0},
    {"tab_clears_then_types", "42", 12, {key::kTab, '5', key::kEnter}, "5", 1, 1},
    {"esc_after_editing_restores", "42", 12, {'7', key::kHome, key::kDel, key::kEsc}, "42", 0, 0},
    {"esc_after_backspaces",
     "article.orv",
     69,
     {key::kBackspace, key::kBackspace, key::kBackspace, key::kBackspace, key::kEsc},
     "article.orv",
     0,
     7},
    {"thirteenth_char_ignored",
     "",
     12,
     {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', key::kLeft, 'x',
      key::kEnter},
     "abcdefghijkl",
     1,
     11},
    {"right_at_end_nothing", "ab", 12, {key::kRight, 'c', key::kEnter}, "abc", 1, 3},
    {"left_at_start_nothing", "ab", 12, {key::kHome, key::kLeft, 'c', key::kEnter}, "cab", 1, 1},
    {"bs_at_start_nothing", "ab", 12, {key::kHome, key::kBackspace, key::kEnter}, "ab", 1, 0},
    {"del_at_end_nothing", "ab", 12, {key::kDel, key::kEnter}, "ab", 1, 2},
    {"tab_enter_empty", "save_1.orv", 53, {key::kTab, key::kEnter}, "", 1, 0},
    {"ignored_keys",
     "ab",
     12,
     {key::kF1, key::kPgUp, key::kUp, key::kDown, kCtrlA, 0x00E9, key::kIns, key::kEnter},
     "ab",
     1,
     2},
    {"insert_and_bs_in_middle",
     "abcd",
     12,
     {key::kLeft, key::kLeft, 'X', key::kBackspace, key::kDel, key::kEnter},
     "abd",
     1,
     2},
    {"del_char_code_is_backspace", "abc", 12, {key::kDelChar, key::kEnter}, "ab", 1, 2},
    {"home_end", "abc", 12, {key::kHome, 'x', key::kEnd, 'y', key::kEnter}, "xabcy", 1, 5},
    {"longer_text_shortens_not_grows",
     "abcdef",
     3,
     {'x', key::kBackspace, key::kEnter},
     "abcde",
     1,
     5,
     2},
    {"full_field_ignores_typing", "abc", 3, {key::kHome, 'x', key::kEnter}, "abc", 1, 0},
};

TEST_F(InputFieldTest, EditingKeysTable) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.name);
    keys.clear_keys();
    keys.push_keys(std::vector<KeyCode>(c.keys.begin(), c.keys.end()));
    keys.shots.clear();
    const Grid before = grid();
    std::string buffer = c.initial;
    // Each width in the window of the program's caller that uses it.
    const bool wide = c.width > 12;
    const std::string prompt = c.width == 69 ? "File: " : "Sequential file name: ";
    const int field_col = wide ? 2 + static_cast<int>(prompt.size()) : 38;
    const int result = wide ? prompt_input_hint(prompt, buffer, c.width, 20, 1)
                            : prompt_input("Article #:", buffer, c.width, 20, 27);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(buffer, c.expected);
    EXPECT_EQ(keys.keys_left(), 0u);
    EXPECT_EQ(grid_diff(grid(), before), "");
    EXPECT_EQ(depth(), 0);
    EXPECT_FALSE(cursor_shown());

    // The display before the last key: the field holds the text being edited in reverse
    // video, blanks after it, and the caret stands at the cursor position.
    ASSERT_FALSE(keys.shots.empty());
    const Shot& last = keys.shots.back();
    EXPECT_TRUE(last.cursor_visible);
    EXPECT_EQ(last.row, 21);
    EXPECT_EQ(last.col, field_col + c.cursor - c.shown_from);
    if (c.result == 1) {
      std::string shown = std::string(c.expected).substr(static_cast<std::size_t>(c.shown_from));
      shown.resize(static_cast<std::size_t>(c.width), ' ');
      EXPECT_EQ(cells_text(last.grid, 21, field_col, shown.size()), shown);
      EXPECT_EQ(last.grid[21][field_col].attr, 0x74);
    }
  }
}

// A text to find takes the characters of one column that a terminal sends in UTF-8, byte by
// byte, and edits them as whole characters; the program's other fields keep to ASCII.
TEST_F(InputFieldTest, TextToFindTakesCharactersOfOneColumn) {
  struct Case {
    const char* name;
    std::string initial;
    std::vector<KeyCode> keys;  // before Enter
    std::string expected;
    std::u32string shown;  // the field's first cells before Enter
    int width = 12;
  };
  auto bytes = [](std::string_view s) {
    std::vector<KeyCode> k;
    for (char c : s) k.push_back(static_cast<unsigned char>(c));
    return k;
  };
  const Case cases[] = {
      {"latin_letters", "", bytes("gr\xC3\xBCn \xC3\x89t\xC3\xA9"), "gr\xC3\xBCn \xC3\x89t\xC3\xA9",
       U"gr\u00FCn \u00C9t\u00E9"},
      {"euro_and_greek", "x", bytes("\xE2\x82\xAC\xCE\xB1"), "x\xE2\x82\xAC\xCE\xB1",
       U"x\u20AC\u03B1"},
      // A wide character, a combining mark, a C1 control and a format character are refused.
      {"refused", "a", bytes("\xE4\xB8\xAD\xCC\x81\xC2\x85\xE2\x80\xAE"), "a", U"a"},
      // A sequence broken off by another key, a stray continuation byte, an overlong form.
      {"broken", "",
       bytes("\xC3"
             "A\xA4\xC0\xAF"
             "b"),
       "Ab", U"Ab"},
      // A second byte no character has there (E0 80) ends the sequence at once: the next goes on.
      {"bad_second_byte_then_a_letter", "", bytes("\xE0\x80\xC3\xA4"), "\xC3\xA4", U"\u00E4"},
      {"backspace_and_left_take_whole_characters",
       "\xC3\xA4\xC3\xB6\xC3\xBC",
       {key::kBackspace, key::kLeft, 'x'},
       "\xC3\xA4x\xC3\xB6",
       U"\u00E4x\u00F6"},
      {"width_counts_characters", "", bytes("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"),
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", U"\u00E4\u00E4\u00E4\u00E4", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys.clear_keys();
    keys.push_keys(c.keys);
    keys.push_keys({key::kEnter});
    keys.shots.clear();
    std::string buffer = c.initial;
    EXPECT_EQ(prompt_input("Find: ", buffer, c.width, 20, 1, FieldChars::kText), 1);
    EXPECT_EQ(buffer, c.expected);
    const Grid& g = keys.shots.back().grid;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const Cell& cell = g[21][8 + i];
      EXPECT_EQ(cell.uc != 0 ? cell.uc : char32_t{cell.ch}, c.shown[i]) << i;
      EXPECT_EQ(cell.attr, 0x74) << i;
    }
  }
  // ESC gives the text back as it was; the ASCII fields ignore such bytes.
  keys.push_keys({0xC3, 0xA4, key::kEsc});
  std::string kept = "\xC3\x89";
  EXPECT_EQ(prompt_input("Find: ", kept, 4, 20, 1, FieldChars::kText), 0);
  EXPECT_EQ(kept, "\xC3\x89");
  keys.push_keys({0xC3, 0xA4, key::kEnter});
  std::string ascii = "a";
  EXPECT_EQ(prompt_input("Article #:", ascii, 12, 20, 27), 1);
  EXPECT_EQ(ascii, "a");
}

TEST_F(InputFieldTest, HintWindowLayoutAndColours) {
  const Grid before = grid();
  keys.push_keys({'x', key::kEnter});
  std::string name = "article.orv";
  EXPECT_EQ(prompt_input_hint("File: ", name, 69, 20, 1), 1);
  EXPECT_EQ(name, "article.orvx");
  EXPECT_EQ(grid_diff(grid(), before), "");

  ASSERT_EQ(keys.shots.size(), 2u);
  const Grid& g = keys.shots.front().grid;
  // Window rows 20-23, columns 1-78, double border in the prompt colours.
  EXPECT_EQ(g[20][1], (Cell{0xC9, 0x47}));
  EXPECT_EQ(g[23][78], (Cell{0xBC, 0x47}));
  EXPECT_EQ(g[20][79].ch, 0xB3);  // the base window's border went single
  EXPECT_EQ(cells_text(g, 21, 2, 6), "File: ");
  EXPECT_EQ(g[21][2].attr, 0x47);
  const std::string hint =
      std::string("TAB = clear, HOME = begining, END = end, ") + "\x1a\x1b" + " BS DEL = obvious";
  EXPECT_EQ(hint.size(), 60u);
  EXPECT_EQ(cells_text(g, 22, 9, hint.size()), hint);
  EXPECT_EQ(g[22][9].attr, 0x47);
  // The field: 69 reverse-video cells after the prompt, the text at its start.
  EXPECT_EQ(cells_text(g, 21, 8, 11), "article.orv");
  for (int c = 8; c < 8 + 69; ++c) EXPECT_EQ(g[21][c].attr, 0x74) << c;
  EXPECT_EQ(g[21][77], (Cell{' ', 0x47}));  // the spare cell after the field
  EXPECT_TRUE(keys.shots.front().cursor_visible);
  EXPECT_EQ(keys.shots.front().row, 21);
  EXPECT_EQ(keys.shots.front().col, 19);
}

// A sequential name rebuilt to 58 characters in its field of 53: the field shows the part
// around the cursor, nothing is written past it, and closing the window restores every cell.
TEST_F(InputFieldTest, TextLongerThanTheFieldScrollsWithinIt) {
  const std::string text = std::string(51, 'd') + "/x1.orv";
  ASSERT_EQ(text.size(), 58u);
  // Over the pager's text window, as F9 in the pager opens it, with marks just past the window.
  PlainWindow text_window(1, 0, 23, 79, 0x17);
  scr_goto(21, 79);
  tw_print_glyphs("#");
  scr_goto(22, 0);
  tw_print_glyphs("@");
  const Grid before = grid();
  std::vector<KeyCode> k = {key::kHome};
  for (int i = 0; i < 53; ++i) k.push_back(key::kRight);
  k.push_back(key::kBackspace);
  k.push_back(key::kEnd);
  k.push_back(key::kLeft);
  k.push_back(key::kEnter);
  keys.push_keys(k);
  std::string buffer = text;
  EXPECT_EQ(prompt_input_hint("Sequential file name: ", buffer, 53, 20, 1), 1);
  EXPECT_EQ(buffer, std::string(51, 'd') + "/1.orv");
  EXPECT_EQ(grid_diff(grid(), before), "");

  ASSERT_EQ(keys.shots.size(), k.size());
  struct Shown {
    std::size_t shot;
    std::string field;  // the 53 cells of the field
    int col;            // the caret's screen column
  } expected[] = {
      {0, text.substr(5), 77},         // at the end: the tail
      {1, text.substr(0, 53), 24},     // Home: the start
      {54, text.substr(1, 53), 76},    // Right 53 times: one further
      {55, buffer.substr(1, 53), 75},  // BS: the x goes
      {56, buffer.substr(4), 77},      // End
      {57, buffer.substr(4), 76},      // Left
  };
  for (const Shown& e : expected) {
    SCOPED_TRACE(e.shot);
    const Shot& shot = keys.shots[e.shot];
    EXPECT_EQ(cells_text(shot.grid, 21, 24, 53), e.field);
    EXPECT_EQ(shot.grid[21][77], (Cell{' ', 0x47}));  // the spare cell
    EXPECT_EQ(shot.grid[21][78], (Cell{0xBA, 0x47}));
    EXPECT_EQ(shot.grid[21][79], before[21][79]);
    EXPECT_EQ(shot.grid[22][0], before[22][0]);
    EXPECT_EQ(shot.row, 21);
    EXPECT_EQ(shot.col, e.col);
  }
}

TEST_F(InputFieldTest, MonochromeFieldIsReverseOfPlain) {
  for (ColorPair& pair : color_scheme()) pair = ColorPair{0x07, 0x00};
  keys.push_keys({key::kEnter});
  std::string text = "5";
  EXPECT_EQ(prompt_input("Article #:", text, 12, 20, 27), 1);
  const Grid& g = keys.shots.back().grid;
  EXPECT_EQ(g[20][27], (Cell{0xC9, 0x07}));
  EXPECT_EQ(g[21][38], (Cell{'5', 0x70}));
  EXPECT_EQ(g[21][49], (Cell{' ', 0x70}));
  EXPECT_EQ(g[21][50], (Cell{' ', 0x07}));
}

TEST_F(InputFieldTest, DeletionsRewriteTheRestOneColumnLeft) {
  keys.push_keys({key::kHome, key::kRight, key::kDel, key::kRight, key::kBackspace, key::kEnter});
  std::string text = "abcde";
  EXPECT_EQ(prompt_input("Article #:", text, 12, 20, 27), 1);
  EXPECT_EQ(text, "ade");
  const Grid& g = keys.shots.back().grid;
  EXPECT_EQ(cells_text(g, 21, 38, 12), "ade         ");
  EXPECT_EQ(g[21][41].attr, 0x74);
}

TEST_F(InputFieldTest, EscKeepsBackupOfTheTextAtTheCall) {
  keys.push_keys({key::kTab, 'z', key::kEsc});
  std::string text = "keep me";
  EXPECT_EQ(prompt_input("Article #:", text, 12, 20, 27), 0);
  EXPECT_EQ(text, "keep me");
}

TEST_F(InputFieldTest, StatusLineUntouchedWhileEditing) {
  show_status("a message");
  const std::string status = row_text(5);
  keys.push_keys({'a', key::kEnter});
  std::string text;
  EXPECT_EQ(prompt_input("Article #:", text, 12, 20, 27), 1);
  EXPECT_EQ(row_text(5), status);
}

}  // namespace
}  // namespace ui
