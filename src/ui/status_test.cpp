// Status line, menu bars and the text-fitting helpers.
#include "ui/status.h"

#include <gtest/gtest.h>

#include "testutil/memory_backend.h"

namespace ui {
namespace {

// Checks the status line, alerts, row blanking, menu bars and name shortening against the cells
// and sound events a test screen records. The fixture's screen member exists before SetUp opens
// the base window on rows 0-24 and columns 0-79, so the interior that the tests compare is columns
// 1 to 78. The name-shortening test draws nothing and does without the fixture.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override { open_window(0, 0, 24, 79, 0x17); }
  TestScreen screen;
};

TEST_F(StatusTest, StatusLineIsPaddedOrCutToTheInterior) {
  struct Case {
    std::string message;
    std::string shown;  // columns 1-78
  } cases[] = {
      {"", std::string(78, ' ')},
      {std::string(77, 'm'), " " + std::string(77, 'm')},
      {std::string(100, 'x'), " " + std::string(77, 'x')},
      {"Scanning newsgroup.", " Scanning newsgroup." + std::string(58, ' ')},
  };
  for (const Case& c : cases) {
    show_status(c.message);
    EXPECT_EQ(row_text(5).substr(1, 78), c.shown);
    // Reverse video swaps the two halves of the window's attribute: 0x17 becomes 0x71.
    for (int col = 1; col <= 78; ++col) ASSERT_EQ(cell_at(5, col).attr, 0x71);
    EXPECT_EQ(cell_at(5, 79), (Cell{0xBA, 0x17}));  // nothing beyond column 78
    // The reverse setting must not leak into whatever is drawn next.
    EXPECT_EQ(current_attribute(), 0x17);
  }
}

TEST_F(StatusTest, AlertPlaysTheWholeMelodyBeforeTheMessage) {
  alert_status("Sorry!");
  ASSERT_FALSE(screen.sound.events().empty());
  EXPECT_FALSE(screen.speaker_sounding());
  EXPECT_EQ(row_text(5).substr(1, 7), " Sorry!");
  // Nine notes, each switched on and off.
  EXPECT_EQ(screen.sound.events().size(), 18u);
}

TEST_F(StatusTest, PadRight) {
  std::string a = "abc";
  pad_right(a, 5);
  EXPECT_EQ(a, "abc  ");
  std::string b = "abcdefg";
  pad_right(b, 5);
  EXPECT_EQ(b, "abcde");
}

TEST_F(StatusTest, BlankRowsCoversOnlyTheRowsAsked) {
  for (int r = 2; r <= 6; ++r) {
    tw_goto(0, r, 1);
    tw_print(std::string(78, '#'));
  }
  // The end row is exclusive: 3 to 5 blanks rows 3 and 4 and leaves 5 alone.
  blank_rows(window_at(0), 3, 5);
  EXPECT_EQ(row_text(2).substr(1, 78), std::string(78, '#'));
  EXPECT_EQ(row_text(3).substr(1, 78), std::string(78, ' '));
  EXPECT_EQ(row_text(4).substr(1, 78), std::string(78, ' '));
  EXPECT_EQ(row_text(5).substr(1, 78), std::string(78, '#'));
  // Equal first and end rows make an empty range, so row 6 keeps its text.
  blank_rows(window_at(0), 6, 6);
  EXPECT_EQ(row_text(6).substr(1, 78), std::string(78, '#'));
}

TEST_F(StatusTest, MenuBarDrawsEachLabelAtItsPlaceAndEndsAtRowZero) {
  const MenuEntry table[] = {{6, 32, "HEADING"}, {21, 2, "[F1] = one"}, {0, 5, "never"}};
  draw_menu_bar(table);
  EXPECT_EQ(row_text(6).substr(32, 7), "HEADING");
  EXPECT_EQ(row_text(21).substr(2, 10), "[F1] = one");
  // Compares the whole grid, so a stray write anywhere would show, not just one at the entry's own
  // position.
  const Grid before = grid();
  const MenuEntry empty[] = {{0, 5, "never"}};
  draw_menu_bar(empty);
  EXPECT_EQ(grid(), before);
}

TEST(ShortenDottedName, DropsLeadingComponents) {
  struct Case {
    const char* name;
    std::size_t width;
    const char* expected;
  } cases[] = {
      {"comp.sys.ibm.pc.hardware", 10, "hardware"},
      {"comp.sys.ibm.pc.hardware", 15, "ibm.pc.hardware"},
      {"comp.sys.ibm.pc.hardware", 14, "pc.hardware"},
      {"comp.sys.ibm.pc.hardware", 64, "comp.sys.ibm.pc.hardware"},
      {"comp", 10, "comp"},
      {"averyveryverylongcomponent", 5, "averyveryverylongcomponent"},
      {"", 3, ""},
  };
  // At width 15, "ibm.pc.hardware" just fits; at 14 one more component goes, leaving the 11
  // characters of "pc.hardware". With no dot left, the name stays whole even when too long.
  for (const Case& c : cases) EXPECT_EQ(shorten_dotted_name(c.name, c.width), c.expected);
}

}  // namespace
}  // namespace ui
